#include "widgets/symbols.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>

namespace Symbols {
namespace {

// Design symbol name -> Material Icons code point, chosen by meaning.
const QHash<QString, char16_t>& table()
{
    static const QHash<QString, char16_t> map = {
        // Panes and navigation.
        {QStringLiteral("person.2.fill"), 0xe7fb},                 // people
        {QStringLiteral("person.3.fill"), 0xf233},                 // groups
        {QStringLiteral("clock.fill"), 0xe8b5},                    // schedule
        {QStringLiteral("star.fill"), 0xe838},                     // star
        {QStringLiteral("person.crop.circle.badge.plus"), 0xe7fe}, // person_add
        {QStringLiteral("sparkles"), 0xe65f},                      // auto_awesome
        {QStringLiteral("moon.zzz.fill"), 0xef44},                 // bedtime
        {QStringLiteral("hourglass"), 0xe88b},                     // hourglass_empty
        {QStringLiteral("arrow.triangle.merge"), 0xeb98},          // merge
        {QStringLiteral("trash.fill"), 0xe872},                    // delete
        {QStringLiteral("trash"), 0xe92e},                         // delete_outline
        {QStringLiteral("trash.circle.fill"), 0xe92b},             // delete_forever
        {QStringLiteral("lock.shield.fill"), 0xe32a},              // security
        {QStringLiteral("lock.shield"), 0xe32a},                   // security
        {QStringLiteral("checkmark.shield.fill"), 0xe8e8},         // verified_user
        {QStringLiteral("questionmark.circle.fill"), 0xe887},      // help
        {QStringLiteral("externaldrive.fill"), 0xe1db},            // storage
        {QStringLiteral("arrow.down.doc.fill"), 0xf068},           // sim_card_download
        {QStringLiteral("gearshape.fill"), 0xe8b8},                // settings
        {QStringLiteral("info.circle.fill"), 0xe88e},              // info
        {QStringLiteral("info.circle"), 0xe88f},                   // info_outline
        // Window, lock and reminders.
        {QStringLiteral("arrow.clockwise"), 0xe5d5},                  // refresh
        {QStringLiteral("magnifyingglass"), 0xe8b6},                  // search
        {QStringLiteral("lock.fill"), 0xe897},                        // lock
        {QStringLiteral("lock.open"), 0xe898},                        // lock_open
        {QStringLiteral("key.fill"), 0xe73c},                         // key
        {QStringLiteral("qrcode"), 0xef6b},                           // qr_code
        {QStringLiteral("clock.badge.exclamationmark.fill"), 0xe51d}, // running_with_errors
        {QStringLiteral("arrow.down.circle.fill"), 0xf181},           // arrow_circle_down
        {QStringLiteral("bell.badge.fill"), 0xe7f7},                  // notifications_active
        {QStringLiteral("doc.text.fill"), 0xe873},                    // description
        {QStringLiteral("doc.on.doc"), 0xe14d},                       // content_copy
        {QStringLiteral("folder"), 0xe2c7},                           // folder
        {QStringLiteral("square.and.arrow.up"), 0xe6b8},              // ios_share
        {QStringLiteral("xmark"), 0xe5cd},                            // close
        // States.
        {QStringLiteral("checkmark.circle.fill"), 0xe86c},            // check_circle
        {QStringLiteral("checkmark.circle"), 0xe92d},                 // check_circle_outline
        {QStringLiteral("checkmark.seal.fill"), 0xef76},              // verified
        {QStringLiteral("exclamationmark.triangle.fill"), 0xe002},    // warning
        {QStringLiteral("exclamationmark.triangle"), 0xf083},         // warning_amber
        {QStringLiteral("xmark.octagon.fill"), 0xe99a},               // dangerous
        {QStringLiteral("minus.circle.fill"), 0xe15c},                // remove_circle
        {QStringLiteral("largecircle.fill.circle"), 0xe837},          // radio_button_checked
        {QStringLiteral("circle"), 0xe836},                           // radio_button_unchecked
        {QStringLiteral("wifi.slash"), 0xe648},                       // wifi_off
        {QStringLiteral("hand.tap"), 0xe913},                         // touch_app
        {QStringLiteral("hand.raised.slash"), 0xf1b0},                // do_not_touch
        {QStringLiteral("hand.point.right.fill"), 0xebb9},            // pan_tool_alt
        {QStringLiteral("arrow.uturn.backward"), 0xe166},             // undo
        {QStringLiteral("arrow.uturn.backward.circle.fill"), 0xe9d8}, // replay_circle_filled
        {QStringLiteral("arrow.up.arrow.down"), 0xe8d5},              // swap_vert
        // People and channels.
        {QStringLiteral("person.fill"), 0xe7fd},                           // person
        {QStringLiteral("number"), 0xe9ef},                                // tag
        {QStringLiteral("person.crop.circle"), 0xe853},                    // account_circle
        {QStringLiteral("person.crop.circle.fill"), 0xe853},               // account_circle
        {QStringLiteral("person.crop.circle.badge.questionmark"), 0xe94c}, // contact_support
        {QStringLiteral("phone.fill"), 0xe0cd},                            // phone
        {QStringLiteral("phone.badge.checkmark"), 0xe9cd},                 // phone_enabled
        {QStringLiteral("message.fill"), 0xe0c9},                          // message
        {QStringLiteral("bubble.left.and.bubble.right.fill"), 0xe0bf},     // forum
        {QStringLiteral("paperplane.fill"), 0xe163},                       // send
        {QStringLiteral("iphone"), 0xe325},                                // phone_iphone
        {QStringLiteral("calendar"), 0xe935},                              // calendar_today
        {QStringLiteral("chart.bar.fill"), 0xe26b},                        // bar_chart
    };
    return map;
}

constexpr char16_t fallback = 0xe061; // fiber_manual_record: a plain dot

const char* const fontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

} // namespace

QString glyph(const QString& name)
{
    return QString(QChar(table().value(name, fallback)));
}

bool known(const QString& name)
{
    return table().contains(name);
}

QStringList names()
{
    return table().keys();
}

bool ensureFont()
{
    static const bool ready = [] {
        if (QFontDatabase::families().contains(family))
            return true;
        return QFile::exists(QString::fromLatin1(fontFile)) &&
               QFontDatabase::addApplicationFont(QString::fromLatin1(fontFile)) >= 0;
    }();
    return ready;
}

QFont font(int pixelSize)
{
    ensureFont();
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(color);
    p.setFont(font(size));
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph(name));
    return pm;
}

QIcon icon(const QString& name, const QColor& color, int size)
{
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QIcon result;
    result.addPixmap(pixmap(name, color, size, dpr), QIcon::Normal);
    QColor faded = color;
    faded.setAlphaF(color.alphaF() * 0.35);
    result.addPixmap(pixmap(name, faded, size, dpr), QIcon::Disabled);
    return result;
}

} // namespace Symbols
