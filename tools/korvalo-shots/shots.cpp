// The screenshots the application takes of itself (scripts/screenshots): one entry per screen state
// worth looking at. A new screen or sheet adds its entries here; each starts from the unlocked,
// loaded window on the all-contacts pane without sheets, and is brought back there afterwards.
#include "contacts/cleanuperror.h"
#include "contacts/contactbackup.h"
#include "contacts/contactcleaner.h"
#include "core/dates.h"
#include "core/lang.h"
#include "core/prefs.h"
#include "core/sqlite/sqlite.h"
#include "engine/archive/archivestore.h"
#include "lock/applock.h"
#include "platform/contactstore.h"
#include "platform/vcard.h"
#include "screens/addcontactswindow.h"
#include "screens/lockscreen.h"
#include "screens/peoplebulkbar.h"
#include "screens/peoplescreen.h"
#include "screens/persondetail.h"
#include "screens/restoresheet.h"
#include "screens/securitysettings.h"
#include "screens/settingsscreen.h"
#include "state/model.h"
#include "testsupport/lockqueue.h"
#include "testsupport/memorylockstorage.h"
#include "tools/korvalo-shots/cleanupshots.h"
#include "tools/korvalo-shots/screenshots.h"
#include "widgets/sheet.h"
#include "widgets/theme.h"
#include "window/application.h"
#include "window/mainwindow.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>
#include <string_view>

namespace Screenshots {
namespace {

// The backup folders of the pictures' own data set (scripts/screenshots names them); never the
// user's, whose backups the pictures must not touch.
bool ownBackupFolders(Context& c)
{
    if (qEnvironmentVariableIsEmpty("KORVALO_CONTACT_BACKUP_DIR") ||
        qEnvironmentVariableIsEmpty("KORVALO_DELETED_DIR")) {
        c.fail(QStringLiteral("the backup folders are not the pictures' own"));
        return false;
    }
    return true;
}

// Reads the backup folders into the model again and waits for the list the pictures show.
void readBackups(Context& c)
{
    auto read = std::make_shared<bool>(false);
    c.model.rereadBackups([read] { *read = true; });
    c.waitUntil([read] { return *read; });
}

void clearBackups(Context& c)
{
    if (!ownBackupFolders(c))
        return;
    for (const QString& folder : {ContactBackup::dir(), ContactCleaner::backupDir()}) {
        QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.vcf")}, QDir::Files))
            dir.remove(name);
    }
    readBackups(c);
}

// The cards of a backup in the pictures: the first cards of the demo address book and three people
// it lacks, so that a restore finds them missing.
QByteArray backupText()
{
    QList<Contact> cards;
    try {
        ContactFetchRequest fetch{VCard::requiredKeys, std::nullopt, std::nullopt, false};
        cards = ContactStore::contacts(fetch).mid(0, 9);
    } catch (const std::exception&) {
    }
    for (const char* name :
         {"Deniz|Aydın|0532 700 11 22", "Elif|Şahin|0533 812 45 90", "Gökhan|Öztürk|0544 390 12 03"}) {
        const QStringList parts = QString::fromUtf8(name).split(QLatin1Char('|'));
        Contact c;
        c.givenName = parts[0];
        c.familyName = parts[1];
        c.phoneNumbers.append({QStringLiteral("_$!<Mobile>!$_"), parts[2], {}});
        c.keys = ContactKeySets::all;
        cards.append(c);
    }
    return VCard::serialize(cards);
}

// Backups `ages` days old (full backups, then deletion and merge backups); the newest full one's path.
QString makeBackups(Context& c, const QList<int>& fullAges, const QList<int>& deletionAges)
{
    clearBackups(c);
    if (!ownBackupFolders(c))
        return {};
    const QByteArray text = backupText();
    QString newest;
    const auto write = [&](const QString& folder, const QString& prefix, int days) {
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + prefix +
                             BackupFile::stamp(Dates::now() - days * 86400.0 - 3600) + QStringLiteral(".vcf");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            c.fail(QStringLiteral("cannot write %1").arg(path));
        return path;
    };
    for (int days : fullAges) {
        const QString path = write(ContactBackup::dir(), ContactBackup::prefix, days);
        if (newest.isEmpty())
            newest = path;
    }
    for (qsizetype i = 0; i < deletionAges.size(); ++i)
        write(ContactCleaner::backupDir(),
              i % 2 ? QStringLiteral("birlestirilen-kisiler-") : QStringLiteral("silinen-kisiler-"), deletionAges[i]);
    readBackups(c);
    return newest;
}

BackupFile fileAt(const QString& path)
{
    return BackupFile{path, Dates::now() - 3600, QFileInfo(path).size()};
}

// A file that is no vCard, for the failures.
QString garbageFile()
{
    const QString path = QDir::temp().filePath(QStringLiteral("korvalo-screenshots-garbage.vcf"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("\x89PNG not a contact card\n");
    return path;
}

RestoreSheet::Services handingOver()
{
    RestoreSheet::Services s = KorvaloApp::services().restoreSheet;
    s.open = [](const QString&) { return true; };
    return s;
}

// A restore sheet over the backups pane, pictured once its reading and comparing are done (a slow
// build reads thousands of cards for longer than the window takes to settle); `working` pictures it
// while it reads.
void restoreSheet(Context& c, const QString& path, RestoreSheet::Services services = handingOver(),
                  bool working = false)
{
    c.selectPane(Pane::backups);
    QPointer<RestoreSheet> sheet = new RestoreSheet(c.model, fileAt(path), std::move(services), c.window.detail());
    Sheet::present(sheet);
    c.settle();
    if (!working)
        c.waitUntil([&] { return !sheet || sheet->phase().kind != RestoreSheet::Phase::Kind::working; });
}

void addContacts(Context& c, const QString& path,
                 AddContactsWindow::Services services = KorvaloApp::services().addContacts)
{
    Sheet::present(new AddContactsWindow(path, std::move(services), &c.window));
    c.settle();
}

// The backups pane with its list of backups scrolled into view.
void backupsPane(Context& c)
{
    c.selectPane(Pane::backups);
    c.settle();
    auto* screen = qobject_cast<QScrollArea*>(c.window.detail());
    QWidget* list = screen ? screen->findChild<QWidget*>(QStringLiteral("backupsCard")) : nullptr;
    if (!list)
        return c.fail(QStringLiteral("no list of backups"));
    screen->ensureWidgetVisible(list, 0, 16);
}

// Clicks a button of the newest sheet by its name (its text holds counts that differ by data set).
void clickInSheet(Context& c, const QString& name)
{
    QAbstractButton* b = c.sheet() ? c.sheet()->findChild<QAbstractButton*>(name) : nullptr;
    if (!b || !b->isEnabled())
        return c.fail(QStringLiteral("no button %1").arg(name));
    b->click();
}

// A restore sheet with five-digit counts: the backup's cards and thousands of generated people the
// address book lacks.
void largeRestoreSheet(Context& c)
{
    RestoreSheet::Services large = handingOver();
    large.read = [](const QString& p) {
        VCard::Cards cards = KorvaloApp::services().restoreSheet.read(p);
        for (qsizetype i = cards.cards.size(); i < 12345; ++i) {
            Contact k;
            k.givenName = QStringLiteral("Kişi");
            k.familyName = QString::number(i);
            k.phoneNumbers.append({QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("0555 %1").arg(1000000 + i), {}});
            cards.cards.append(k);
        }
        return cards;
    };
    restoreSheet(c, makeBackups(c, {0}, {}), large);
}

// A read that waits until the picture is taken, so that the sheet shows its first phase.
std::shared_ptr<QSemaphore> heldRead;

void backupShots(std::vector<Shot>& s)
{
    s.push_back({QStringLiteral("backups-several"), [](Context& c) {
                     makeBackups(c, {0, 9, 40, 75}, {3, 12, 30});
                     backupsPane(c);
                 }});
    s.push_back({QStringLiteral("backups-due"), [](Context& c) {
                     makeBackups(c, {45, 120}, {});
                     backupsPane(c);
                 }});
    s.push_back({QStringLiteral("backups-trash"), [](Context& c) {
                     makeBackups(c, {0, 9}, {});
                     backupsPane(c);
                     if (auto* b = c.window.detail()->findChild<QAbstractButton*>(QStringLiteral("trash")))
                         b->click();
                     else
                         c.fail(QStringLiteral("no trash button"));
                 }});
    s.push_back({QStringLiteral("restore-working"),
                 [](Context& c) {
                     const QString path = makeBackups(c, {0}, {});
                     heldRead = std::make_shared<QSemaphore>();
                     RestoreSheet::Services held = handingOver();
                     held.read = [gate = heldRead](const QString& p) {
                         gate->acquire();
                         return KorvaloApp::services().restoreSheet.read(p);
                     };
                     restoreSheet(c, path, held, true);
                 },
                 [](Context&) {
                     if (heldRead)
                         heldRead->release();
                     heldRead.reset();
                 }});
    s.push_back({QStringLiteral("restore-ready"), [](Context& c) { restoreSheet(c, makeBackups(c, {0}, {})); }});
    s.push_back({QStringLiteral("restore-ready-large"), [](Context& c) { largeRestoreSheet(c); }});
    s.push_back({QStringLiteral("restore-opened-large"), [](Context& c) {
                     largeRestoreSheet(c);
                     clickInSheet(c, QStringLiteral("restoreMissing"));
                 }});
    s.push_back({QStringLiteral("restore-opened"), [](Context& c) {
                     restoreSheet(c, makeBackups(c, {0}, {}));
                     clickInSheet(c, QStringLiteral("restoreMissing"));
                 }});
    s.push_back({QStringLiteral("restore-failed"), [](Context& c) { restoreSheet(c, garbageFile()); }});
    s.push_back({QStringLiteral("add-contacts"), [](Context& c) { addContacts(c, makeBackups(c, {0}, {})); }});
    s.push_back({QStringLiteral("add-contacts-added"), [](Context& c) {
                     AddContactsWindow::Services pretend = KorvaloApp::services().addContacts;
                     // The pictures never change the demo address book.
                     pretend.add = [](QList<Contact> cards, const std::atomic<bool>&) {
                         AddContacts::Added added;
                         for (const Contact& card : cards)
                             added.identifiers.append(card.identifier);
                         return added;
                     };
                     addContacts(c, makeBackups(c, {0}, {}), pretend);
                     clickInSheet(c, QStringLiteral("add"));
                 }});
    // Reading a file that takes its time, with Cancel; the window going away stops the reading.
    s.push_back({QStringLiteral("add-contacts-reading"), [](Context& c) {
                     AddContactsWindow::Services slow = KorvaloApp::services().addContacts;
                     slow.read = [](const QString&, const std::atomic<bool>& cancel) -> VCard::Cards {
                         while (!cancel)
                             QThread::msleep(5);
                         throw VCardError(VCardError::Kind::stopped);
                     };
                     addContacts(c, makeBackups(c, {0}, {}), slow);
                 }});
    s.push_back({QStringLiteral("add-contacts-failed"), [](Context& c) { addContacts(c, garbageFile()); }});
}

// Scrolls the shown screen, once laid out (before that, positions are those of an empty
// column), so that `w` starts near its top.
void scrollToTop(Context& c, QWidget* w)
{
    c.settle();
    auto* area = qobject_cast<QScrollArea*>(c.window.detail());
    if (!area || !area->widget() || !w || !area->widget()->isAncestorOf(w))
        return c.fail(QStringLiteral("cannot scroll the screen to %1").arg(w ? w->objectName() : QString()));
    area->verticalScrollBar()->setValue(w->mapTo(area->widget(), QPoint(0, 0)).y() - 16);
}

// The row of the first listed phone backup that is pending (and, when asked, (not) encrypted),
// scrolled into view; null when there is none.
QWidget* pendingBackupRow(Context& c, std::optional<bool> encrypted = std::nullopt)
{
    for (const BackupStatus& b : c.model.result().backups)
        if (b.state == BackupStatus::State::pending && encrypted.value_or(b.info.encrypted) == b.info.encrypted) {
            QWidget* screen = c.window.detail(); // a screen left earlier may not be deleted yet
            QWidget* row = screen ? screen->findChild<QWidget*>(QStringLiteral("backup:") + b.folder()) : nullptr;
            if (row) {
                // The card from its title, unless that leaves the row below the fold.
                QWidget* card = row->parentWidget();
                while (card && card->objectName() != QLatin1String("backups"))
                    card = card->parentWidget();
                scrollToTop(c, card);
                if (!row->visibleRegion().boundingRect().contains(QRect(QPoint(0, 0), row->size())))
                    scrollToTop(c, row);
                return row;
            }
        }
    c.fail(QStringLiteral("no pending backup row"));
    return nullptr;
}

// Types `text` into the password field of a row and, when asked, presses its "Add to archive".
void typePassword(Context& c, const QString& text, bool add)
{
    c.selectPane(Pane::sources);
    QWidget* row = pendingBackupRow(c, true);
    if (!row)
        return;
    row->findChild<QLineEdit*>(QStringLiteral("password"))->setText(text);
    if (!add)
        return;
    row->findChild<QAbstractButton*>(QStringLiteral("add"))->click();
    c.settle();
    pendingBackupRow(c, true);
}

const QString shotPassword = QStringLiteral("korvalo-screenshots");

// The settings screen on a tab; its view, or null (the shot then fails).
QWidget* settingsTab(Context& c, SettingsTab tab)
{
    c.model.setSettingsTab(tab);
    c.selectPane(Pane::settings);
    auto* view = qobject_cast<SettingsScreen*>(c.window.detail());
    if (!view || !view->content()) {
        c.fail(QStringLiteral("the settings screen is not shown"));
        return nullptr;
    }
    return view->content();
}

// Waits until the tab's call of the lock service (on the lock's queue) has answered.
void idle(Context& c, SecuritySettings* tab)
{
    c.waitUntil([tab] { return !tab->busy(); }, 10'000);
}

// The security tab with no lock, or with a lock of the shots' password (one round: the record
// lives in memory).
SecuritySettings* securityTab(Context& c, bool locked)
{
    LockQueue::waited([] { return AppLock::disable(); });
    c.model.setLockEnabled(false);
    if (locked) {
        LockQueue::waited([] { return AppLock::save(AppLock::makeConfig(shotPassword, 1)); });
        c.model.setLockEnabled(true);
    }
    c.selectPane(Pane::all);
    auto* tab = qobject_cast<SecuritySettings*>(settingsTab(c, SettingsTab::security));
    if (!tab)
        c.fail(QStringLiteral("the security tab is not shown"));
    else
        idle(c, tab);
    return tab;
}

// The security tab as it reads a password store in the state `state` names (no store, a store
// that does not answer), which holds only while the picture is taken.
void securityTabWithStore(Context& c, bool locked, bool MemoryLockStorage::*state)
{
    auto* memory = LockQueue::waited([] { return dynamic_cast<MemoryLockStorage*>(&AppLock::storage()); });
    SecuritySettings* tab = memory ? securityTab(c, locked) : nullptr;
    if (!tab)
        return c.fail(QStringLiteral("the lock record does not live in memory"));
    memory->*state = true;
    tab->reread();
    idle(c, tab);
    memory->*state = false;
}

// Scrolls the settings column, once laid out, until the tab's two-step card is in view.
void showTwoStepCard(Context& c, SecuritySettings* tab)
{
    c.settle();
    for (QWidget* w = tab->parentWidget(); w; w = w->parentWidget())
        if (auto* column = qobject_cast<QScrollArea*>(w)) {
            column->ensureWidgetVisible(tab->twoStepCard(), 0, 16);
            return;
        }
    c.fail(QStringLiteral("the security tab does not scroll"));
}

void settingsShots(std::vector<Shot>& s)
{
    s.push_back({QStringLiteral("settings-general"), [](Context& c) { settingsTab(c, SettingsTab::general); }});
    s.push_back({QStringLiteral("settings-security-off"), [](Context& c) { securityTab(c, false); }});
    // No password store runs: said before anything is typed.
    s.push_back({QStringLiteral("settings-security-no-store"),
                 [](Context& c) { securityTabWithStore(c, false, &MemoryLockStorage::noStore); }});
    // A password store that gives no answer in time: not "no store", and Try again.
    s.push_back({QStringLiteral("settings-security-stalled"),
                 [](Context& c) { securityTabWithStore(c, true, &MemoryLockStorage::stalled); }});
    // A lock set up earlier, and no password store runs now: said as such, with Lock now beside it.
    s.push_back({QStringLiteral("settings-security-no-store-locked"),
                 [](Context& c) { securityTabWithStore(c, true, &MemoryLockStorage::noStore); }});
    s.push_back({QStringLiteral("settings-security-on"), [](Context& c) {
                     if (SecuritySettings* tab = securityTab(c, true)) {
                         tab->currentField()->setText(QStringLiteral("not the password"));
                         tab->changePassword();
                         idle(c, tab);
                     }
                 }});
    s.push_back({QStringLiteral("settings-twostep-setup"), [](Context& c) {
                     if (SecuritySettings* tab = securityTab(c, true)) {
                         tab->currentField()->setText(shotPassword);
                         tab->setUpTwoStep();
                         idle(c, tab);
                         if (!tab->settingUp())
                             c.fail(QStringLiteral("the two-step set-up did not start"));
                         showTwoStepCard(c, tab);
                     }
                 }});
    // A wrong first code: the answer beside the code field, where the user is looking.
    s.push_back({QStringLiteral("settings-twostep-wrong-code"), [](Context& c) {
                     if (SecuritySettings* tab = securityTab(c, true)) {
                         tab->currentField()->setText(shotPassword);
                         tab->setUpTwoStep();
                         idle(c, tab);
                         showTwoStepCard(c, tab);
                         tab->confirmField()->setText(QStringLiteral("123 456"));
                         tab->confirmTwoStep();
                         idle(c, tab);
                         if (!tab->isError())
                             c.fail(QStringLiteral("the wrong code was not refused"));
                     }
                 }});
    s.push_back({QStringLiteral("settings-twostep-codes"), [](Context& c) {
                     SecuritySettings* tab = securityTab(c, true);
                     if (!tab)
                         return;
                     tab->currentField()->setText(shotPassword);
                     tab->setUpTwoStep();
                     idle(c, tab);
                     const QByteArray secret = AppLock::fromBase32(tab->shownKey());
                     tab->confirmField()->setText(AppLock::totp(secret, AppLock::step(AppLock::currentTime())));
                     tab->confirmTwoStep();
                     idle(c, tab);
                     if (tab->shownCodes().isEmpty())
                         c.fail(QStringLiteral("no recovery codes were shown"));
                     showTwoStepCard(c, tab);
                 }});
    s.push_back({QStringLiteral("settings-backups"), [](Context& c) {
                     LockQueue::waited([] { return AppLock::disable(); });
                     c.model.setLockEnabled(false);
                     settingsTab(c, SettingsTab::backups);
                 }});
    s.push_back({QStringLiteral("settings-permissions"), [](Context& c) { settingsTab(c, SettingsTab::permissions); }});
    s.push_back({QStringLiteral("settings-updates"), [](Context& c) {
                     // With the reminder on, the date of the last look shows.
                     for (const auto& failed :
                          {Prefs::write(Prefs::updateReminderDays, 30),
                           Prefs::write(Prefs::updateCheckedAt, AppLock::currentTime() - 3 * 86400.0)})
                         if (failed)
                             return c.fail(*failed);
                     settingsTab(c, SettingsTab::updates);
                 }});
}

} // namespace

const std::vector<Shot>& all()
{
    static const std::vector<Shot> shots = [] {
        std::vector<Shot> s;
        s.push_back({QStringLiteral("locked"), [](Context& c) { c.lock(); }});
        s.push_back({QStringLiteral("locked-wrong-password"), [](Context& c) {
                         c.lock();
                         LockScreen* view = c.window.lockView();
                         if (!view)
                             return c.fail(QStringLiteral("no unlock screen"));
                         view->findChild<QLineEdit*>()->setText(QStringLiteral("not the password"));
                         view->submit();
                         c.waitUntil([view] { return !view->busy(); }, 10'000);
                     }});
        // At the start, while the lock service is asked whether a lock stands.
        s.push_back({QStringLiteral("locked-checking"), [](Context& c) {
                         c.lock();
                         if (LockScreen* view = c.window.lockView())
                             view->setChecking(true);
                         else
                             c.fail(QStringLiteral("no unlock screen"));
                     }});
        // A password store that gives no answer in time, after a password was given.
        s.push_back({QStringLiteral("locked-stalled"), [](Context& c) {
                         auto* memory =
                             LockQueue::waited([] { return dynamic_cast<MemoryLockStorage*>(&AppLock::storage()); });
                         if (!memory)
                             return c.fail(QStringLiteral("the lock record does not live in memory"));
                         c.lock();
                         LockScreen* view = c.window.lockView();
                         if (!view)
                             return c.fail(QStringLiteral("no unlock screen"));
                         memory->stalled = true;
                         view->focusField()->setText(QStringLiteral("korvalo-screenshots"));
                         view->submit();
                         c.waitUntil([view] { return !view->busy(); }, 10'000);
                         memory->stalled = false;
                     }});
        // No password store runs, and a lock was set up earlier: said at once, before any typing.
        s.push_back(
            {QStringLiteral("locked-no-store"), [](Context& c) {
                 auto* memory = LockQueue::waited([] { return dynamic_cast<MemoryLockStorage*>(&AppLock::storage()); });
                 if (!memory)
                     return c.fail(QStringLiteral("the lock record does not live in memory"));
                 if (!LockQueue::waited(
                         [] { return AppLock::save(AppLock::makeConfig(QStringLiteral("korvalo-screenshots"), 1)); }))
                     return c.fail(QStringLiteral("the lock record could not be stored"));
                 memory->noStore = true;
                 c.model.setLockEnabled(true);
                 c.model.lock();
                 c.waitUntil([&c] { return c.window.lockView() && !c.window.lockView()->message().isEmpty(); }, 10'000);
                 memory->noStore = false;
             }});
        // A record that does not decode: locked, saying how to remove it.
        s.push_back({QStringLiteral("locked-damaged"), [](Context& c) {
                         LockQueue::waited([] { return AppLock::storage().write(QByteArrayLiteral("{\"salt\":")); });
                         c.model.setLockEnabled(true);
                         c.model.lock();
                         c.waitUntil([&c] { return c.window.lockView() && !c.window.lockView()->message().isEmpty(); },
                                     10'000);
                     }});
        s.push_back({QStringLiteral("terms-gate"), [](Context&) {}, {}, true});
        s.push_back({QStringLiteral("terms-gate-terms"),
                     [](Context& c) { c.click(L("Kullanım Şartları'nı oku", "Read the Terms of Use")); },
                     {},
                     true});
        for (Pane pane : Pane::allCases)
            s.push_back({QStringLiteral("pane-") + pane.rawValue(), [pane](Context& c) {
                             // The backups pane as a newcomer sees it: no backup yet.
                             if (pane == Pane::backups)
                                 clearBackups(c);
                             c.selectPane(pane);
                         }});
        // The people screen: a detail with a full chart, the bulk bar with several selected, the
        // several-people panel on the cleanup pane, and the empty state of a search.
        const auto people = [](Context& c) { return qobject_cast<PeopleScreen*>(c.window.detail()); };
        s.push_back({QStringLiteral("people-detail"), [people](Context& c) {
                         PeopleScreen* view = people(c);
                         if (!view || view->positions().isEmpty())
                             return c.fail(QStringLiteral("no people list"));
                         // The person with the most years on record, so the chart is full.
                         const LoadResult& r = c.model.result();
                         qsizetype best = view->positions().first();
                         const auto years = [&](qsizetype p) { return PersonDetail::points(r.people[p]).size(); };
                         for (qsizetype p : view->positions())
                             if (years(p) > years(best))
                                 best = p;
                         view->setSelection({r.people[best].id});
                     }});
        // Selects up to `n` of the listed people (as many as there are).
        const auto selectFirst = [](Context& c, PeopleScreen* view, qsizetype n) {
            QSet<QString> ids;
            for (qsizetype i = 0; i < std::min(n, view->positions().size()); ++i)
                ids.insert(c.model.result().people[view->positions()[i]].id);
            view->setSelection(ids);
        };
        s.push_back({QStringLiteral("people-bulk"), [people, selectFirst](Context& c) {
                         if (PeopleScreen* view = people(c))
                             selectFirst(c, view, 3);
                         else
                             c.fail(QStringLiteral("no people list"));
                     }});
        // The bulk bar's flat Select all holding the keyboard: its focus ring.
        s.push_back({QStringLiteral("people-bulk-focus"), [people, selectFirst](Context& c) {
                         PeopleScreen* view = people(c);
                         if (!view)
                             return c.fail(QStringLiteral("no people list"));
                         selectFirst(c, view, 3);
                         c.window.activateWindow();
                         view->bulkBar()->selectAllButton()->setFocus(Qt::TabFocusReason);
                     }});
        s.push_back({QStringLiteral("people-several"), [people, selectFirst](Context& c) {
                         c.selectPane(Pane::candidates);
                         if (PeopleScreen* view = people(c))
                             selectFirst(c, view, 2);
                         else
                             c.fail(QStringLiteral("no people list"));
                     }});
        s.push_back({QStringLiteral("people-detail-chart"), [people](Context& c) {
                         PeopleScreen* view = people(c);
                         if (!view || view->positions().isEmpty())
                             return c.fail(QStringLiteral("no people list"));
                         view->setSelection({c.model.result().people[view->positions().first()].id});
                         c.settle(); // laid out, so the scroll range is known
                         if (auto* detail = qobject_cast<QScrollArea*>(view->detail()))
                             detail->verticalScrollBar()->setValue(detail->verticalScrollBar()->maximum());
                     }});
        // The detail of the card with a long name, company and address: the name on as many lines as
        // it needs, the company and address cut to the column.
        s.push_back({QStringLiteral("people-detail-long"), [people](Context& c) {
                         PeopleScreen* view = people(c);
                         if (!view)
                             return c.fail(QStringLiteral("no people list"));
                         const LoadResult& r = c.model.result();
                         const auto longest = std::max_element(
                             view->positions().cbegin(), view->positions().cend(), [&](qsizetype a, qsizetype b) {
                                 const auto length = [&](qsizetype p) {
                                     return r.people[p].emails.join(QString()).size() + r.people[p].org.size();
                                 };
                                 return length(a) < length(b);
                             });
                         if (longest == view->positions().cend())
                             return c.fail(QStringLiteral("no people list"));
                         view->setSelection({r.people[*longest].id});
                     }});
        // The Protected pane at the window's narrowest: its hint beside the protect-frequent button.
        auto size = std::make_shared<QSize>();
        s.push_back({QStringLiteral("people-protected-narrow"),
                     [size](Context& c) {
                         *size = c.window.size();
                         c.window.resize(c.window.minimumSizeHint().expandedTo(c.window.minimumSize()));
                         c.selectPane(Pane::protectedPane);
                     },
                     [size](Context& c) { c.window.resize(*size); }});
        // A protected person's detail: the cleanup button disabled, the protected note below.
        auto protectedId = std::make_shared<QString>();
        s.push_back({QStringLiteral("people-detail-protected"),
                     [people, protectedId](Context& c) {
                         PeopleScreen* view = people(c);
                         if (!view)
                             return c.fail(QStringLiteral("no people list"));
                         for (qsizetype p : view->positions())
                             if (const Person& person = c.model.result().people[p]; person.inContacts) {
                                 *protectedId = person.id;
                                 break;
                             }
                         c.model.setProtected({*protectedId}, true);
                         c.settle();
                         view->setSelection({*protectedId});
                     },
                     [protectedId](Context& c) {
                         c.model.setProtected({*protectedId}, false);
                         c.settle();
                     }});
        // A change that waits for an archive another connection holds: the note where it was asked
        // for says that it is being saved. Taken back afterwards.
        auto holder = std::make_shared<SQLiteConnection>();
        auto marked = std::make_shared<QString>();
        s.push_back({QStringLiteral("people-saving"),
                     [people, holder, marked](Context& c) {
                         PeopleScreen* view = people(c);
                         if (!view)
                             return c.fail(QStringLiteral("no people list"));
                         const LoadResult& r = c.model.result();
                         for (qsizetype p : view->positions())
                             if (!r.cleanup.contains(r.people[p].id) && !c.model.isProtected(r.people[p])) {
                                 *marked = r.people[p].id;
                                 break;
                             }
                         *holder = SQLiteConnection::openWritable(ArchiveStore::defaultPath(), 0);
                         if (marked->isEmpty() || holder->exec("BEGIN IMMEDIATE") != SQLITE_OK)
                             return c.fail(QStringLiteral("cannot hold the archive"));
                         view->setSelection({*marked});
                         view->bulkBar()->cleanupButton()->click();
                         c.waitUntil([&c] { return c.model.listWriteWaiting(); }, 20'000);
                     },
                     [holder, marked](Context& c) {
                         holder->exec("ROLLBACK");
                         holder->close();
                         c.waitUntil([&c, marked] { return c.model.result().cleanup.contains(*marked); }, 60'000);
                         c.model.setCleanup({*marked}, false);
                         c.waitUntil([&c, marked] { return !c.model.result().cleanup.contains(*marked); }, 60'000);
                     }});
        // KORVALO_APPEARANCE the opposite of the appearance chosen: the whole window follows the
        // variable, sidebar, tool bar, detail and a menu alike; so does the terms gate's card.
        auto overridden = std::make_shared<Environment>();
        const auto overrideAppearance = [overridden](Context& c) {
            const bool dark = Colors::isDark(&c.window);
            overridden->set("KORVALO_APPEARANCE", dark ? QStringLiteral("light") : QStringLiteral("dark"));
            Theme::apply(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        };
        const auto restoreAppearance = [overridden](Context&) {
            const bool wasDark = qgetenv("KORVALO_APPEARANCE") == "light";
            overridden->restore();
            Theme::apply(wasDark ? QStringLiteral("dark") : QStringLiteral("light"));
        };
        s.push_back({QStringLiteral("appearance-override"),
                     [overrideAppearance, people](Context& c) {
                         overrideAppearance(c);
                         if (PeopleScreen* view = people(c); view && !view->positions().isEmpty())
                             view->setSelection({c.model.result().people[view->positions().first()].id});
                     },
                     restoreAppearance});
        s.push_back({QStringLiteral("terms-gate-override"), overrideAppearance, restoreAppearance, true});
        // Typed into the toolbar's search field, so that the picture shows what was searched for.
        s.push_back({QStringLiteral("people-no-results"),
                     [](Context& c) { c.window.setSearch(QStringLiteral("Çağlayan Ğ")); },
                     [](Context& c) { c.window.setSearch(QString()); }});
        backupShots(s);
        cleanupShots(s);
        s.push_back({QStringLiteral("about-terms"), [](Context& c) {
                         c.selectPane(Pane::about);
                         c.click(L("Kullanım Şartları", "Terms of Use"));
                     }});
        s.push_back({QStringLiteral("about-privacy"), [](Context& c) {
                         c.selectPane(Pane::about);
                         c.click(L("Gizlilik Politikası", "Privacy Policy"));
                     }});

        // The Sources screen: a typed password, a wrong one, and (on an archive of its own, so that
        // the other pictures keep the demo as it is) a backup imported, one ignored and a Telegram
        // export imported; then missing access and the choice of a Telegram export.
        s.push_back({QStringLiteral("sources-password"),
                     [](Context& c) { typePassword(c, QStringLiteral("demo-password"), false); }});
        s.push_back({QStringLiteral("sources-wrong-password"),
                     [](Context& c) { typePassword(c, QStringLiteral("not-the-password"), true); }});
        auto env = std::make_shared<Environment>();
        auto scratch = std::make_shared<std::unique_ptr<QTemporaryDir>>();
        s.push_back({QStringLiteral("sources-archive"),
                     [env, scratch](Context& c) {
                         *scratch = std::make_unique<QTemporaryDir>();
                         env->set("KORVALO_ARCHIVE", (*scratch)->filePath(QStringLiteral("arsiv.sqlite")));
                         env->set("KORVALO_SUMMARY", (*scratch)->filePath(QStringLiteral("ozet.json")));
                         c.selectPane(Pane::sources);
                         c.model.reload();
                         c.settle();
                         for (const char* button : {"add", "notMine"}) {
                             QWidget* row = pendingBackupRow(
                                 c, button == std::string_view("add") ? std::optional<bool>(false) : std::nullopt);
                             if (!row)
                                 return;
                             row->findChild<QAbstractButton*>(QLatin1String(button))->click();
                             c.settle();
                         }
                         const QString telegram = qEnvironmentVariable("KORVALO_DEMO_TELEGRAM");
                         if (telegram.isEmpty())
                             return c.fail(QStringLiteral("KORVALO_DEMO_TELEGRAM is not set"));
                         c.model.importTelegram(telegram);
                         c.waitUntil([&c] { return !c.model.telegramBusy(); });
                         c.settle();
                         auto* screen = c.window.detail();
                         scrollToTop(c, screen ? screen->findChild<QWidget*>(QStringLiteral("backups")) : nullptr);
                     },
                     [env, scratch](Context& c) {
                         // The import's note would stay under a Telegram card that no longer has
                         // the export: it goes with the export, before the archive does.
                         c.model.removeTelegram();
                         c.waitUntil([&c] { return !c.model.telegramNote(); });
                         c.settle();
                         env->restore();
                         scratch->reset();
                         c.model.reload();
                     }});
        // "Not mine" that the archive cannot store: the note under the backup's own row, naming it.
        auto refusing = std::make_shared<Environment>();
        s.push_back({QStringLiteral("sources-backup-unsaved"),
                     [refusing](Context& c) {
                         c.selectPane(Pane::sources);
                         c.settle();
                         QWidget* row = pendingBackupRow(c);
                         if (!row)
                             return;
                         // Set but empty: no archive opens, so the mark is not stored.
                         refusing->set("KORVALO_ARCHIVE", QString());
                         row->findChild<QAbstractButton*>(QStringLiteral("notMine"))->click();
                         c.waitUntil([&c] { return !c.model.actionError().isEmpty(); }, 30'000);
                         c.settle();
                     },
                     [refusing](Context& c) {
                         refusing->restore();
                         c.model.clearActionError();
                     }});
        s.push_back({QStringLiteral("sources-missing-access"),
                     [env](Context& c) {
                         env->set("KORVALO_NO_ACCESS", QStringLiteral("1"));
                         c.model.reload();
                     },
                     [env](Context& c) {
                         env->restore();
                         c.model.reload();
                     }});
        // Neither Mac file there, and an archive of no calls: the cards of no calls and no people.
        s.push_back(
            {QStringLiteral("sources-no-files"),
             [env, scratch](Context& c) {
                 *scratch = std::make_unique<QTemporaryDir>();
                 for (const char* name : {"KORVALO_CALLDB", "KORVALO_ABDIR", "KORVALO_ARCHIVE", "KORVALO_SUMMARY"})
                     env->set(name, (*scratch)->filePath(QLatin1String(name)));
                 c.selectPane(Pane::sources);
                 c.model.reload();
             },
             [env, scratch](Context& c) {
                 env->restore();
                 scratch->reset();
                 c.model.reload();
             }});
        // The demo's main Contacts file with an account emptied beside it: the restore compares nothing.
        s.push_back({QStringLiteral("restore-cannot-compare"),
                     [env, scratch](Context& c) {
                         const QString backup = makeBackups(c, {0}, {});
                         *scratch = std::make_unique<QTemporaryDir>();
                         const QString folder = (*scratch)->filePath(QStringLiteral("AddressBook"));
                         const QString file = QStringLiteral("/AddressBook-v22.abcddb");
                         QDir().mkpath(folder + QStringLiteral("/Sources/EMPTIED"));
                         QFile emptied(folder + QStringLiteral("/Sources/EMPTIED") + file);
                         // Without the demo's file (a load that reads none) the account alone is there.
                         QFile::copy(qEnvironmentVariable("KORVALO_ABDIR") + file, folder + file);
                         if (!emptied.open(QIODevice::WriteOnly))
                             return c.fail(QStringLiteral("cannot write %1").arg(emptied.fileName()));
                         env->set("KORVALO_ABDIR", folder);
                         c.model.reload();
                         c.settle();
                         restoreSheet(c, backup);
                     },
                     [env, scratch](Context& c) {
                         env->restore();
                         scratch->reset();
                         c.model.reload();
                     }});
        s.push_back({QStringLiteral("sources-telegram-export"), [](Context& c) {
                         c.selectPane(Pane::sources);
                         c.click(L("Dışa aktarımı seç…", "Choose export…"));
                     }});
        settingsShots(s);
        return s;
    }();
    return shots;
}

} // namespace Screenshots
