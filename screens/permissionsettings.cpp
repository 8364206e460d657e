/*
 * Builds the permissions tab once, as a card of three state rows and a card of things not used,
 * and then refreshes only the rows' words and colours. reread() asks the functions in services_
 * for the current states: record files and contacts are answered on the spot, while the
 * notification answer comes through a callback into notificationAnswer_ and is drawn by
 * showNotifications(). paint() gives all three rows the same colour rule. The rows have to exist
 * before the first reread(), so the constructor calls it last.
 */
#include "screens/permissionsettings.h"

#include "core/lang.h"
#include "core/paths.h"
#include "core/required.h"
#include "widgets/colors.h"
#include "widgets/settingscard.h"
#include "widgets/symbols.h"
#include "widgets/ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using Theme::TextStyle;

namespace {

// A line between two rows, drawn in one plain colour that shows on the card in either appearance
// (a sunken frame line takes the palette's shades, which vanish on a dark card).
QFrame* divider()
{
    // Made without a parent; the layout the caller adds it to places it under the card's widget.
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    Theme::setTone(line, NamedColor::tertiary);
    return line;
}

} // namespace

PermissionSettings::PermissionSettings(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services))
{
    // All six functions are named here before one of them is called: the constructor itself calls
    // notificationSettingsAvailable, and reread() calls four of the others. A function added to
    // Services belongs in this list too, since calling an empty std::function throws.
    Required::services("PermissionSettings", services_.unreadableRecordFiles, services_.recordAccess,
                       services_.contacts, services_.notificationService, services_.notificationSettingsAvailable,
                       services_.openNotificationSettings);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);

    auto* used = new SettingsCard(L("Bu bilgisayardaki izinler", "Permissions on this computer"));
    files_ = addRow(used->content(), Symbol::externaldriveFill, L("Kayıt dosyaları", "Record files"),
                    L("Arama geçmişi, WhatsApp, Mesajlar ve rehber kayıtlarını bu bilgisayarda okumak için. Linux'ta "
                      "bunun için ayrı bir izin yoktur: dosyaların kendi izinleri belirler. Okunamazlarsa listeler boş "
                      "kalır.",
                      "To read your call history, WhatsApp, Messages and Contacts records on this computer. Linux has "
                      "no separate permission for this: the files' own permissions decide. If they can't be read, the "
                      "lists stay empty."));
    auto* line1 = divider();
    used->content()->addWidget(line1);
    // The folder is appended after L has picked the language, so both explanations have to end
    // ready for a path to follow.
    contacts_ = addRow(used->content(), Symbol::personCropCircleFill, L("Kişiler", "Contacts"),
                       L("Kişileri silmek, çift kayıtları bulup birleştirmek ve rehber yedeği almak için rehber "
                         "dosyalarının okunup yazılabilmesi gerekir. Bu olmadan listeler yine çalışır; yalnızca bu "
                         "işlemler yapılamaz. Rehber dosyaları: ",
                         "To delete contacts, find and merge duplicates, and back up Contacts, the address book "
                         "files must be readable and writable. The lists work without it; only these actions are "
                         "unavailable. Address book files: ") +
                           Paths::addressBookDir());
    auto* line2 = divider();
    used->content()->addWidget(line2);
    notifications_ =
        addRow(used->content(), Symbol::bellBadgeFill, L("Bildirimler", "Notifications"),
               L("Yalnızca yedek hatırlatması için (Yedekler sekmesinden açılır). Hatırlatma bu bilgisayarda "
                 "zamanlanır ve masaüstünün bildirim hizmetiyle gösterilir.",
                 "Only for the backup reminder (turned on in the Backups tab). The reminder is scheduled on this "
                 "computer and shown by the desktop's notification service."));
    // Asked once, while the tab is built. reread() does not ask again, so the button stays present
    // or absent for as long as this widget lives, and notifications_.button stays null where there
    // is no such page.
    if (services_.notificationSettingsAvailable()) {
        notifications_.button = Ui::button(L("Ayarları aç", "Open Settings"));
        // Added to the row's outer layout after the text column, which has the stretch, so the
        // button ends up at the trailing edge.
        notifications_.line->addWidget(notifications_.button, 0, Qt::AlignTop);
        connect(notifications_.button, &QPushButton::clicked, this, [this] { services_.openNotificationSettings(); });
    }
    v->addWidget(used);

    auto* unused = new SettingsCard(L("Kullanılmayanlar", "Not used"));
    // Captures by reference, which holds because it is called only within this constructor, while
    // `unused` is in scope.
    auto line = [&](Symbol symbol, const QString& text) {
        auto* h = new QHBoxLayout;
        h->setSpacing(8);
        h->addWidget(Ui::symbol(symbol, 16, NamedColor::secondary), 0, Qt::AlignTop);
        h->addWidget(Ui::label(text, TextStyle::body, std::nullopt, true), 1);
        unused->content()->addLayout(h);
    };
    line(Symbol::wifiSlash,
         L("İnternet: bu uygulama ağa bağlanmaz. Kayıtların ve yedeklerin bu bilgisayarda kalır.",
           "Internet: this app doesn't connect to the network. Your records and backups stay on this computer."));
    line(Symbol::handRaisedSlash, L("Konum, kamera, mikrofon, fotoğraflar ve takvim: istenmez.",
                                    "Location, camera, microphone, photos and calendar: never requested."));
    v->addWidget(unused);

    auto* rereadButton = Ui::button(L("Durumu yenile", "Refresh status"));
    auto* rereadRow = new QHBoxLayout;
    rereadRow->addWidget(rereadButton);
    rereadRow->addStretch(1);
    v->addLayout(rereadRow);
    connect(rereadButton, &QPushButton::clicked, this, &PermissionSettings::reread);

    // Has to come after the three addRow calls: it writes through the label pointers in files_,
    // contacts_ and notifications_, which have no value until then.
    reread();
}

// Makes one row (icon, title with status beside it, explanation, detail line), adds it to `into`
// and returns pointers to the parts that change later. The widgets belong to the Qt parent tree;
// Row only points at them, so copying a Row copies no widget.
PermissionSettings::Row PermissionSettings::addRow(QVBoxLayout* into, Symbol symbol, const QString& title,
                                                   const QString& explanation)
{
    auto* host = new QWidget;
    auto* h = new QHBoxLayout(host);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    // Only `button` has a default in Row. The other four pointers are indeterminate here, and each
    // has to be set before the return.
    Row row;
    row.line = h;
    row.icon = Ui::symbol(symbol, 22, NamedColor::secondary);
    row.icon->setFixedWidth(30);
    h->addWidget(row.icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    QLabel* name = Ui::label(title, TextStyle::body);
    name->setFont(Theme::font(TextStyle::body, QFont::Medium));
    heading->addWidget(name);
    row.status = Ui::label(QString(), TextStyle::caption);
    row.status->setFont(Theme::font(TextStyle::caption, QFont::DemiBold));
    heading->addWidget(row.status);
    heading->addStretch(1);
    text->addLayout(heading);
    text->addWidget(SettingsCard::note(explanation));
    row.detail = SettingsCard::note(QString());
    // Hidden explicitly, so showing the tab does not show an empty line; reread() and
    // showNotifications() make it visible when they have something to say.
    row.detail->setVisible(false);
    text->addWidget(row.detail);
    h->addLayout(text, 1);
    into->addWidget(host);
    return row;
}

// `on` has three states: true paints green, false orange, and no value the secondary tone, for a
// state that is neither good nor bad, such as "Checking…" or "No address book". Icon and status
// share the tone, so they can't disagree.
void PermissionSettings::paint(const Row& row, std::optional<bool> on, const QString& status)
{
    const NamedColor tone = !on ? NamedColor::secondary : *on ? NamedColor::green : NamedColor::orange;
    Theme::setTone(row.icon, tone);
    Theme::setTone(row.status, tone);
    row.status->setText(status);
}

// The first two rows are final when this returns; the notification row is left at "Checking…"
// unless its service answers within the call. It may be called again at any time, also while an
// earlier question is still open.
void PermissionSettings::reread()
{
    const QStringList unreadable = services_.unreadableRecordFiles();
    // Both conditions count: with access given but one file unreadable, the row still says "Not
    // granted", and the detail line names that file. With access refused and no unreadable file,
    // the status stands alone.
    const bool filesOK = services_.recordAccess() && unreadable.isEmpty();
    paint(files_, filesOK, filesOK ? L("Verildi", "Granted") : L("Verilmedi", "Not granted"));
    files_.detail->setText(unreadable.isEmpty()
                               ? QString()
                               : L("Okunamayan: ", "Can't be read: ") + unreadable.join(QStringLiteral(", ")));
    files_.detail->setVisible(!unreadable.isEmpty());

    // There is no default case, so a status added to the enum leaves the row with its previous
    // text until it gets a case here.
    switch (services_.contacts()) {
    case AuthorizationStatus::authorized: paint(contacts_, true, L("Verildi", "Granted")); break;
    case AuthorizationStatus::notDetermined: paint(contacts_, std::nullopt, L("Rehber yok", "No address book")); break;
    case AuthorizationStatus::restricted:
    case AuthorizationStatus::denied: paint(contacts_, false, L("Kapalı", "Off")); break;
    }

    // Until the service answers, the row says it is looking; an answer to an older question is
    // dropped.
    notificationAnswer_.reset();
    // Shown before the question is asked. An answer given within the call then replaces
    // "Checking…"; in the other order it would be overwritten by it.
    showNotifications();
    // Numbers the questions. Refreshing twice quickly makes asked_ 1 and then 2; when the answer
    // to question 1 arrives, 1 != 2 and it is ignored, whichever order the two answers come in.
    const int question = ++asked_;
    // The answer may arrive after the tab is destroyed; the QPointer is null by then, and it is
    // tested before asked_ is read through it.
    QPointer<PermissionSettings> self(this);
    services_.notificationService(this, [self, question](const QString& problem) {
        if (!self || question != self->asked_)
            return;
        self->notificationAnswer_ = problem;
        self->showNotifications();
    });
}

// Draws the row from notificationAnswer_ alone: no value means still waiting, an empty string
// means reminders can be shown, and other text is the problem itself.
void PermissionSettings::showNotifications()
{
    if (!notificationAnswer_)
        paint(notifications_, std::nullopt, L("Bakılıyor…", "Checking…"));
    else if (notificationAnswer_->isEmpty())
        paint(notifications_, true, L("Çalışıyor", "Available"));
    else
        paint(notifications_, false, L("Kullanılamıyor", "Unavailable"));
    // The same words the reminder switch says when it is refused.
    notifications_.detail->setText(notificationAnswer_.value_or(QString()));
    // The detail line appears only for a named problem, so a problem from an earlier answer
    // disappears as soon as a new check starts.
    notifications_.detail->setVisible(notificationAnswer_ && !notificationAnswer_->isEmpty());
}

QString PermissionSettings::recordFilesStatus() const
{
    // Read from the label itself, so a caller gets the words on screen, in the language in use,
    // rather than a state worked out a second time.
    return files_.status->text();
}

QString PermissionSettings::contactsStatus() const
{
    return contacts_.status->text();
}

QString PermissionSettings::notificationsStatus() const
{
    // Says "Checking…" until the service has answered, so a caller that needs the outcome has to
    // wait for the answer after reread().
    return notifications_.status->text();
}
