/*
 * Turns a Symbol into something a control can show: a code point, a one-character text, a pixmap
 * painted as text in the icon font, and an icon with a normal and a disabled picture. The setIcon
 * functions add a keeper object to the widget that shows the icon. The keeper remembers symbol,
 * named colour and size, and makes the icon again when a palette change gives the named colour
 * another value. The font is looked up once, on the first request for it, and the outcome holds
 * for the life of the process.
 */
#include "widgets/symbols.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>

namespace Symbols {
namespace {

// Symbol -> Material Icons code point, chosen by meaning. A switch without a default, so a new
// symbol without a glyph fails to build.
char16_t codePoint(Symbol symbol)
{
    // Every code point here lies in the Unicode private use area, U+E000 to U+F8FF, so one
    // char16_t holds it. A code point above U+FFFF would need a wider return type and a change in
    // glyph().
    switch (symbol) {
    // Panes and navigation.
    case Symbol::person2Fill: return 0xe7fb;               // people
    case Symbol::person3Fill: return 0xf233;               // groups
    case Symbol::clockFill: return 0xe8b5;                 // schedule
    case Symbol::starFill: return 0xe838;                  // star
    case Symbol::personCropCircleBadgePlus: return 0xe7fe; // person_add
    case Symbol::sparkles: return 0xe65f;                  // auto_awesome
    case Symbol::moonZzzFill: return 0xef44;               // bedtime
    case Symbol::hourglass: return 0xe88b;                 // hourglass_empty
    case Symbol::arrowTriangleMerge: return 0xeb98;        // merge
    case Symbol::trashFill: return 0xe872;                 // delete
    case Symbol::trash: return 0xe92e;                     // delete_outline
    case Symbol::trashCircleFill: return 0xe92b;           // delete_forever
    case Symbol::lockShieldFill: return 0xe32a;            // security
    // The same glyph as the filled form, as with the two personCropCircle symbols below, so a
    // symbol cannot be told back from its glyph.
    case Symbol::lockShield: return 0xe32a;                // security
    case Symbol::checkmarkShieldFill: return 0xe8e8;       // verified_user
    case Symbol::questionmarkCircleFill: return 0xe887;    // help
    case Symbol::externaldriveFill: return 0xe1db;         // storage
    case Symbol::arrowDownDocFill: return 0xf068;          // sim_card_download
    case Symbol::gearshapeFill: return 0xe8b8;             // settings
    case Symbol::infoCircleFill: return 0xe88e;            // info
    case Symbol::infoCircle:
        return 0xe88f; // info_outline
    // Window, lock and reminders.
    case Symbol::arrowClockwise: return 0xe5d5;                // refresh
    case Symbol::magnifyingglass: return 0xe8b6;               // search
    case Symbol::lockFill: return 0xe897;                      // lock
    case Symbol::lockOpen: return 0xe898;                      // lock_open
    case Symbol::keyFill: return 0xe73c;                       // key
    case Symbol::qrcode: return 0xef6b;                        // qr_code
    case Symbol::clockBadgeExclamationmarkFill: return 0xe51d; // running_with_errors
    case Symbol::arrowDownCircleFill: return 0xf181;           // arrow_circle_down
    case Symbol::bellBadgeFill: return 0xe7f7;                 // notifications_active
    case Symbol::docTextFill: return 0xe873;                   // description
    case Symbol::docOnDoc: return 0xe14d;                      // content_copy
    case Symbol::folder: return 0xe2c7;                        // folder
    case Symbol::squareAndArrowUp: return 0xe6b8;              // ios_share
    case Symbol::xmark:
        return 0xe5cd; // close
    // States.
    case Symbol::checkmarkCircleFill: return 0xe86c;          // check_circle
    case Symbol::checkmarkCircle: return 0xe92d;              // check_circle_outline
    case Symbol::checkmarkSealFill: return 0xef76;            // verified
    case Symbol::exclamationmarkTriangleFill: return 0xe002;  // warning
    case Symbol::exclamationmarkTriangle: return 0xf083;      // warning_amber
    case Symbol::xmarkOctagonFill: return 0xe99a;             // dangerous
    case Symbol::minusCircleFill: return 0xe15c;              // remove_circle
    case Symbol::largecircleFillCircle: return 0xe837;        // radio_button_checked
    case Symbol::circle: return 0xe836;                       // radio_button_unchecked
    case Symbol::wifiSlash: return 0xe648;                    // wifi_off
    case Symbol::handTap: return 0xe913;                      // touch_app
    case Symbol::handRaisedSlash: return 0xf1b0;              // do_not_touch
    case Symbol::handPointRightFill: return 0xebb9;           // pan_tool_alt
    case Symbol::arrowUturnBackward: return 0xe166;           // undo
    case Symbol::arrowUturnBackwardCircleFill: return 0xe9d8; // replay_circle_filled
    case Symbol::arrowUpArrowDown:
        return 0xe8d5; // swap_vert
    // People and channels.
    case Symbol::personFill: return 0xe7fd;                        // person
    case Symbol::number: return 0xe9ef;                            // tag
    case Symbol::personCropCircle: return 0xe853;                  // account_circle
    case Symbol::personCropCircleFill: return 0xe853;              // account_circle
    case Symbol::personCropCircleBadgeQuestionmark: return 0xe94c; // contact_support
    case Symbol::phoneFill: return 0xe0cd;                         // phone
    case Symbol::phoneBadgeCheckmark: return 0xe9cd;               // phone_enabled
    case Symbol::messageFill: return 0xe0c9;                       // message
    case Symbol::bubbleLeftAndBubbleRightFill: return 0xe0bf;      // forum
    case Symbol::paperplaneFill: return 0xe163;                    // send
    case Symbol::iphone: return 0xe325;                            // phone_iphone
    case Symbol::calendar: return 0xe935;                          // calendar_today
    case Symbol::chartBarFill: return 0xe26b;                      // bar_chart
    }
    // Flowing off the end of a function that returns a value is undefined, so a value without a
    // case still has to yield a glyph.
    return 0xe061; // fiber_manual_record: a plain dot, never reached
}

// Read by ensureFont only when the family is not already known to Qt. Where the file lies
// elsewhere, ensureFont answers false.
const char* const fontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

} // namespace

QString glyph(Symbol symbol)
{
    return QString(QChar(codePoint(symbol)));
}

bool ensureFont()
{
    // A function-local static runs its initialiser once, even with several threads calling. A
    // failure is kept as well: a font installed later is noticed only after a restart.
    static const bool ready = [] {
        if (QFontDatabase::families().contains(family))
            return true;
        // addApplicationFont returns an id from 0 upwards, or -1 when the file cannot be loaded.
        return QFile::exists(QString::fromLatin1(fontFile)) &&
               QFontDatabase::addApplicationFont(QString::fromLatin1(fontFile)) >= 0;
    }();
    return ready;
}

QFont font(int pixelSize)
{
    // The answer is not used: without the font the caller still gets a QFont, and the symbols show
    // as boxes.
    ensureFont();
    QFont f(family);
    // Pixels rather than points, so that a glyph fits a square of the same number, whatever the
    // screen's dots per inch.
    f.setPixelSize(pixelSize);
    // Without this Qt would look for a missing glyph in other fonts, and a private use code point
    // can mean a quite different picture there.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QPixmap pixmap(Symbol symbol, const QColor& color, int size, qreal devicePixelRatio)
{
    // The pixmap is made in device pixels, but once its ratio is set the painter works in logical
    // ones: size 16 at ratio 2 gives 32 by 32 pixels, still painted as a square of 16.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined until it is filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(color);
    p.setFont(font(size));
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph(symbol));
    return pm;
}

QIcon icon(Symbol symbol, const QColor& color, int size)
{
    // The application's ratio is the highest among its screens, so the icon is scaled down on the
    // others and not up. Without an application object the ratio is 1.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QIcon result;
    result.addPixmap(pixmap(symbol, color, size, dpr), QIcon::Normal);
    QColor faded = color;
    // Scales the colour's own opacity instead of setting it, so a colour that is half transparent
    // ends at 0.175 and not at 0.35.
    faded.setAlphaF(color.alphaF() * 0.35);
    // With a Disabled picture of its own, the icon does not leave it to the style to derive a grey
    // one.
    result.addPixmap(pixmap(symbol, faded, size, dpr), QIcon::Disabled);
    return result;
}

namespace {

// Keeps the icon of one button or action tinted for the appearance of the widget that shows it.
// It lives as a child of that widget and watches its palette: the widget's own PaletteChange
// comes after its palette is resolved (its parent's comes before, with the old one).
class IconKeeper : public QObject {
  public:
    // The widget is the parent, so the keeper is deleted with it. For a button, widget and target
    // are the same object.
    IconKeeper(QWidget* shownIn, QObject* target) : QObject(shownIn), shownIn_(shownIn), target_(target)
    {
        shownIn->installEventFilter(this);
    }

    // Finds the keeper already made for this pair or makes one, so a second setIcon changes the
    // first keeper's values instead of adding a rival that would set the old icon at the next
    // palette change. shownIn must not be null.
    static IconKeeper* of(QWidget* shownIn, QObject* target)
    {
        for (QObject* child : shownIn->children())
            if (auto* keeper = dynamic_cast<IconKeeper*>(child); keeper && keeper->target_ == target)
                return keeper;
        return new IconKeeper(shownIn, target);
    }

    // Stores the new choice and applies it at once; asking again for what is already shown costs
    // only a comparison.
    void show(Symbol symbol, NamedColor color, int size)
    {
        symbol_ = symbol;
        color_ = color;
        size_ = size;
        update();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == shownIn_ && event->type() == QEvent::PaletteChange)
            update();
        // The event is only observed: returning true would keep it from the widget.
        return false;
    }

  private:
    void update()
    {
        // An action can be deleted before the widget that shows it; the keeper then stays on and
        // does nothing.
        if (!target_)
            return;
        const QColor wanted = Colors::of(color_, shownIn_);
        // Symbol number, colour with its alpha, and size, for example 3/#ff1d1d1f/16. The resolved
        // colour is in the key, not its name, so a change of appearance gives a new key while an
        // unrelated palette change does not.
        const QString key = QStringLiteral("%1/%2/%3").arg(int(symbol_)).arg(wanted.name(QColor::HexArgb)).arg(size_);
        // The key is empty before the first icon and never afterwards, so the first call always
        // gets past this.
        if (key == shown_)
            return;
        shown_ = key;
        const QIcon made = icon(symbol_, wanted, size_);
        if (auto* button = qobject_cast<QAbstractButton*>(target_))
            button->setIcon(made);
        else if (auto* action = qobject_cast<QAction*>(target_))
            action->setIcon(made);
    }

    // A plain pointer is enough here, as the keeper is this widget's child and does not outlive
    // it.
    QWidget* shownIn_;
    QPointer<QObject> target_;
    // Starting values only: both setIcon functions call show() right after of(), before the first
    // update().
    Symbol symbol_ = Symbol::circle;
    NamedColor color_ = NamedColor::primary;
    int size_ = 16;
    QString shown_;
};

} // namespace

void setIcon(QAbstractButton* button, Symbol symbol, NamedColor color, int size)
{
    // The button is both the target and the widget whose palette decides the tint.
    IconKeeper::of(button, button)->show(symbol, color, size);
}

void setIcon(QAction* action, QWidget* shownIn, Symbol symbol, NamedColor color, int size)
{
    // An action has no palette of its own, so the tint follows the widget given.
    IconKeeper::of(shownIn, action)->show(symbol, color, size);
}

} // namespace Symbols
