#include "widgets/theme.h"

#include "core/prefs.h"
#include "state/offthread.h"
#include "widgets/style.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPointer>
#include <QProcessEnvironment>
#include <QWidget>

#include <algorithm>

namespace Theme {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal's answer: 1 prefers dark, 2 prefers light, 0 no preference.
Scheme fromPortal(const QVariant& value)
{
    QVariant v = value;
    // Read() wraps the value in one or two variants depending on the portal's version.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v.toUInt() == 1 ? Scheme::dark : Scheme::light;
}

// The desktop's scheme as last heard from the portal; none until it has answered.
std::optional<Scheme> heard;
// How many changes the portal has signalled: an answer asked for before the last is older than it.
int signalled = 0;

// Follows the portal's SettingChanged signal and re-applies the stored appearance.
class SystemWatcher : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
  public Q_SLOTS:
    void settingChanged(const QString& ns, const QString& key, const QDBusVariant& value)
    {
        if (ns != appearanceNamespace || key != colorSchemeKey)
            return;
        heard = fromPortal(value.variant());
        ++signalled;
        apply(Prefs::read(Prefs::appearance));
    }
};

SystemWatcher* watcher = nullptr;

void setColors(QPalette& p, QPalette::ColorGroup group, const QColor& window, const QColor& text, const QColor& base,
               const QColor& button)
{
    p.setColor(group, QPalette::Window, window);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Base, base);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::Button, button);
    p.setColor(group, QPalette::ButtonText, text);
}

} // namespace

QPalette palette(Scheme scheme)
{
    QPalette p;
    const bool dark = scheme == Scheme::dark;
    const QColor window = dark ? QColor(0x26, 0x26, 0x28) : QColor(0xF2, 0xF2, 0xF3);
    const QColor base = dark ? QColor(0x1E, 0x1E, 0x20) : QColor(0xFF, 0xFF, 0xFF);
    const QColor alternate = dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xF6, 0xF6, 0xF7);
    const QColor button = dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xFC, 0xFC, 0xFC);
    const QColor text = dark ? QColor(0xEC, 0xEC, 0xEE) : QColor(0x1D, 0x1D, 0x1F);
    // Dimmed, yet readable at 4.5:1 on the window, the fields, the buttons and a disabled prominent
    // button's faint tint.
    const QColor disabled = dark ? QColor(0xA6, 0xA6, 0xAC) : QColor(0x5E, 0x5E, 0x63);
    const QColor accent = Colors::value(NamedColor::accent, dark);

    for (auto group : {QPalette::Active, QPalette::Inactive})
        setColors(p, group, window, text, base, button);
    setColors(p, QPalette::Disabled, window, disabled, base, button);
    p.setColor(QPalette::AlternateBase, alternate);
    p.setColor(QPalette::ToolTipBase, dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dark ? QColor(0x9C, 0x9C, 0xA2) : QColor(0x6E, 0x6E, 0x73));
    p.setColor(QPalette::BrightText, Colors::value(NamedColor::red, dark));
    p.setColor(QPalette::Light, dark ? QColor(0x55, 0x55, 0x58) : QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Midlight, dark ? QColor(0x44, 0x44, 0x47) : QColor(0xE4, 0xE4, 0xE6));
    p.setColor(QPalette::Mid, dark ? QColor(0x30, 0x30, 0x33) : QColor(0xC6, 0xC6, 0xC9));
    p.setColor(QPalette::Dark, dark ? QColor(0x18, 0x18, 0x1A) : QColor(0xA0, 0xA0, 0xA4));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    p.setColor(QPalette::Highlight, Colors::underWhiteText(accent));
    p.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Disabled, QPalette::Highlight, Colors::underWhiteText(disabled));
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::LinkVisited, Colors::value(NamedColor::purple, dark));
    return p;
}

Scheme schemeFor(const QString& appearance, Scheme system)
{
    if (appearance == QLatin1String("light"))
        return Scheme::light;
    if (appearance == QLatin1String("dark"))
        return Scheme::dark;
    return system;
}

std::optional<Scheme> contentScheme(const std::optional<QString>& environment)
{
    if (environment == QLatin1String("dark"))
        return Scheme::dark;
    if (environment == QLatin1String("light"))
        return Scheme::light;
    return std::nullopt;
}

std::optional<Scheme> contentScheme()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    const QString name = QStringLiteral("KORVALO_APPEARANCE");
    return contentScheme(env.contains(name) ? std::optional<QString>(env.value(name)) : std::nullopt);
}

std::optional<Scheme> readPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    // A desktop without the portal answers with an error at once; a slow one is not waited for long.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 300);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return fromPortal(reply.arguments().constFirst());
}

Scheme systemScheme()
{
    return heard.value_or(Scheme::light);
}

void askSystemScheme(std::function<std::optional<Scheme>()> read)
{
    OffThread::run(qApp, std::move(read), [asked = signalled](const std::optional<Scheme>& answer) {
        // A change the portal signalled meanwhile is newer than this answer.
        if (!answer || asked != signalled)
            return;
        const Scheme before = systemScheme();
        heard = answer;
        if (*answer != before)
            apply(Prefs::read(Prefs::appearance));
    });
}

Scheme shownScheme(const QString& appearance)
{
    if (const auto forced = contentScheme())
        return *forced;
    return appearance == QLatin1String("light") || appearance == QLatin1String("dark")
               ? schemeFor(appearance, Scheme::light)
               : systemScheme();
}

void apply(const QString& appearance)
{
    QApplication::setPalette(palette(shownScheme(appearance)));
}

void install()
{
    QApplication::setStyle(new Style);
    QFont base = QApplication::font();
    base.setPixelSize(13);
    QApplication::setFont(base);
    if (!watcher) {
        watcher = new SystemWatcher(qApp);
        QDBusConnection::sessionBus().connect(portalService, portalPath, portalInterface,
                                              QStringLiteral("SettingChanged"), watcher,
                                              SLOT(settingChanged(QString, QString, QDBusVariant)));
        // The stored appearance, whoever writes it.
        QObject::connect(&Prefs::notifier(), &Prefs::Notifier::changed, watcher, [](const QString& key) {
            if (key == Prefs::appearance.key)
                apply(Prefs::read(Prefs::appearance));
        });
    }
    // The window does not wait on the bus: it starts in the light scheme, the portal's own default,
    // and takes the portal's answer when it comes. Asked before the window is built, the answer of
    // a local portal comes well before the window's first frame, so a dark desktop does not show a
    // light window first.
    apply(Prefs::read(Prefs::appearance));
    if (!contentScheme())
        askSystemScheme();
}

QFont font(TextStyle style)
{
    QFont f = QApplication::font();
    int size = 13;
    QFont::Weight weight = QFont::Normal;
    switch (style) {
    case TextStyle::largeTitle: size = 26; break;
    case TextStyle::title: size = 22; break;
    case TextStyle::title2: size = 18; break;
    case TextStyle::title3: size = 15; break;
    case TextStyle::headline: weight = QFont::DemiBold; break;
    case TextStyle::body: break;
    case TextStyle::callout: size = 12; break;
    case TextStyle::subheadline: size = 12; break;
    case TextStyle::footnote: size = 11; break;
    case TextStyle::caption: size = 11; break;
    }
    f.setPixelSize(size);
    f.setWeight(weight);
    return f;
}

QFont font(TextStyle style, QFont::Weight weight)
{
    QFont f = font(style);
    f.setWeight(weight);
    return f;
}

int marksAboveAscent(const QFont& font)
{
    const QFontMetrics metrics(font);
    return std::max(0, -metrics.tightBoundingRect(QStringLiteral("\u00C2\u00D6\u00DC\u0130\u011E")).top() -
                           metrics.ascent());
}

QFont fixedFont(TextStyle style)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(font(style).pixelSize());
    return f;
}

namespace {

// Keeps one palette role of a widget at a named colour for the widget's current appearance.
class ToneKeeper : public QObject {
  public:
    ToneKeeper(QWidget* widget, NamedColor color, QPalette::ColorRole role)
        : QObject(widget), widget_(widget), color_(color), role_(role)
    {
        // A widget without a foreground role of its own draws its text in the role that contrasts
        // with its background, which it inherits: Text on a Base background (the detail area, a
        // list), which the tone leaves alone. A toned text draws in the tone wherever it stands.
        if (role == QPalette::WindowText)
            widget->setForegroundRole(QPalette::WindowText);
        widget->installEventFilter(this);
        update();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::PaletteChange)
            update();
        return false;
    }

    QPalette::ColorRole role() const { return role_; }

  private:
    void update()
    {
        const QColor wanted = Colors::of(color_, widget_);
        QPalette p = widget_->palette();
        if (p.color(QPalette::Active, role_) == wanted && p.color(QPalette::Inactive, role_) == wanted)
            return;
        p.setColor(QPalette::Active, role_, wanted);
        p.setColor(QPalette::Inactive, role_, wanted);
        widget_->setPalette(p);
    }

    QWidget* widget_;
    NamedColor color_;
    QPalette::ColorRole role_;
};

} // namespace

void setTone(QWidget* widget, NamedColor color, QPalette::ColorRole role)
{
    // One keeper per role: a new tone replaces the old one.
    const QObjectList children = widget->children();
    for (QObject* child : children)
        if (auto* keeper = dynamic_cast<ToneKeeper*>(child); keeper && keeper->role() == role)
            delete keeper;
    new ToneKeeper(widget, color, role);
}

} // namespace Theme

#include "theme.moc"
