// The contacts-backup screen over a real model and a fixture address book: backups written and
// listed, the reminder's status and settings, the Trash, and a refused store.
#include "screens/backupsscreen.h"

#include "contacts/backupfile.h"
#include "core/lang.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "state/model.h"
#include "tests/screens/uitesting.h"
#include "tests/state/modeltesting.h"
#include "widgets/pathnote.h"
#include "window/application.h"
#include "window/mainwindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>

using namespace ModelTesting;
using Fixtures::ScopedEnv;

namespace {

// One call of the reschedule service as the test saw it. The defaulted comparison lets a single
// EXPECT_EQ check backup date, interval and switch together.
struct Scheduled {
    // Empty when there was no backup to count from.
    std::optional<Date> last;
    // Zero stands for the reminder being off.
    int days;
    bool enabled;
    bool operator==(const Scheduled&) const = default;
};

// Runs the screen against folders of its own and replaces the services that would touch the
// desktop. Member order matters: the folder paths are built from relocated, the environment
// overrides from those paths, and the model is declared after the harness that supplies its
// services, so it is destroyed first. What the stubs record or answer sits behind shared pointers,
// so copies of the services and the test see the same values.
class BackupsScreenTest : public ::testing::Test {
  protected:
    Fixtures::RelocatedHome relocated;
    QString fullDir = relocated.home.path(QStringLiteral("Rehber yedekleri"));
    QString deletedDir = relocated.home.path(QStringLiteral("Silinen kişiler"));
    ScopedEnv fullEnv{"KORVALO_CONTACT_BACKUP_DIR", fullDir};
    ScopedEnv deletedEnv{"KORVALO_DELETED_DIR", deletedDir};
    Harness harness;
    std::unique_ptr<Model> model;
    // Grows by one entry for each reschedule call, so its size tells whether an action rescheduled
    // and last() tells with what.
    std::shared_ptr<QList<Scheduled>> scheduled = std::make_shared<QList<Scheduled>>();
    // Changed in the middle of a test to alter the answer of a screen that already exists; the
    // stub reads it at each call.
    std::shared_ptr<bool> notificationsAllowed = std::make_shared<bool>(true);
    // Empty means the notification centre has no reason of its own, and the screen then uses its
    // general wording.
    std::shared_ptr<QString> notificationRefusal = std::make_shared<QString>();
    std::shared_ptr<QStringList> revealed = std::make_shared<QStringList>();
    // Whether a file manager shows what is revealed.
    std::shared_ptr<bool> revealShows = std::make_shared<bool>(true);
    // Just a path at this point; the folder is made by the first move.
    QString trash = relocated.home.path(QStringLiteral("Trash"));

    void SetUp() override
    {
        // False selects English, which the expected texts rely on unless a test switches the
        // language itself.
        Lang::set(false);
        // An empty value leaves the setting unstored, so each test begins with the defaults of 30
        // days and no notification.
        Fixtures::storeSetting(Prefs::reminderDays, {});
        Fixtures::storeSetting(Prefs::systemNotification, {});
        // file() opens its target for writing, which does not create missing folders.
        QDir().mkpath(fullDir);
        QDir().mkpath(deletedDir);
    }

    void book(const char* recipe)
    {
        // Writes the address book on disk, which is what a backup reads. The people in the model
        // come from loaded() instead and need not match.
        Fixtures::run(QStringLiteral("addressbook.py"),
                      {relocated.addressBook, QStringLiteral("--recipe-json"), QString::fromUtf8(recipe)});
    }

    // The model after a load whose people include someone in Contacts.
    Model& loaded()
    {
        model = std::make_unique<Model>(harness.services());
        model->reload();
        // The load started by reload() finishes with this made-up result once it is released, so
        // the model's state does not depend on the address book.
        harness.loads->release(resultOf({contact(QStringLiteral("Ali"), QStringLiteral("05321112233"))}));
        // EXPECT, because the function returns a reference and ASSERT would need a void return.
        EXPECT_TRUE(waitFor([&] { return model->loadedOnce() && !model->loading(); }));
        return *model;
    }

    BackupsScreen::Services services() const
    {
        // Starts from the application's own services, so whatever is not replaced below, such as
        // writing the backup, runs for real.
        BackupsScreen::Services s = KorvaloApp::services().backups;
        // What the reminder is scheduled from: the newest backup and the stored settings.
        s.reschedule = [scheduled = scheduled](const QList<BackupFile>& files, Date) {
            scheduled->append({files.isEmpty() ? std::nullopt : std::optional<Date>(files.first().date),
                               Prefs::read(Prefs::reminderDays), Prefs::read(Prefs::systemNotification)});
        };
        s.requestNotifications = [allowed = notificationsAllowed] { return *allowed; };
        s.notificationRefusal = [refusal = notificationRefusal] { return *refusal; };
        // Answers before returning, so a test can check the note directly after the click without
        // waiting.
        s.reveal = [revealed = revealed, shows = revealShows](const QString& path, DesktopActions::Answer answered) {
            revealed->append(path);
            answered(*shows);
        };
        // A trash of the test's own: the desktop's Trash is outside the test's folders.
        s.moveToTrash = [trash = trash](const QString& path) {
            QDir().mkpath(trash);
            return QFile::rename(path, trash + QLatin1Char('/') + QFileInfo(path).fileName());
        };
        return s;
    }

    // An empty vCard file standing for a backup; the name carries its time.
    static void file(const QString& folder, const QString& name)
    {
        QFile f(folder + QLatin1Char('/') + name);
        // ASSERT leaves just this helper; the calling test goes on and fails later on the missing
        // row.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEND:VCARD\r\n");
    }
};

// Gives null when there is no such child, which tests use to check that something is absent. The
// type defaults to QLabel, so any other widget has to be named.
template <class T = QLabel> T* find(const QWidget& in, const QString& name)
{
    return in.findChild<T*>(name);
}
// A note that names a path reads its parts one to a line.
QString text(const QWidget& in, const char* name)
{
    // Tries the path note first, then a plain label. With neither the result is empty, so an empty
    // text can mean a missing widget as well as a blank one.
    if (const auto* note = find<PathNote>(in, QLatin1String(name)))
        return note->text();
    const QLabel* l = find(in, QLatin1String(name));
    return l ? l->text() : QString();
}
QString symbol(const QWidget& in)
{
    // The symbol's name is kept as a property of the status widget. There must be such a widget,
    // since the result of find is used unchecked.
    return find(in, QStringLiteral("status"))->property("symbol").toString();
}
QStringList rows(const QWidget& card)
{
    // Rows are recognised by object names such as "file:rehber-yedegi-….vcf"; mid(5) drops the
    // five characters of "file:". The names keep the order of the widget tree, which lets tests
    // compare the sorting.
    QStringList names;
    for (const QWidget* w : card.findChildren<QWidget*>())
        if (w->objectName().startsWith(QLatin1String("file:")))
            names.append(w->objectName().mid(5));
    return names;
}
QWidget* card(const QWidget& view, const char* name)
{
    // Null when the card is not there, as when its list is empty.
    return view.findChild<QWidget*>(QLatin1String(name));
}

} // namespace

// Backs up twice on different days through the button, following note, status, list and reminder
// after each, then repeats it on a Turkish screen.
TEST_F(BackupsScreenTest, MakesFullBackupsAndListsThemNewestFirst)
{
    // Two contacts on disk, against one person in the model: the "2 contacts" in the note shows
    // that the count comes from the address book.
    book(R"({"main": [{"first": "Zeynep", "last": "Kaya", "phones": ["0533 444 55 66"]},
                      {"first": "Ali", "phones": ["0532 111 22 33"]}]})");
    Model& m = loaded();
    BackupsScreen view(m, services(), false);

    // Nothing yet: the advice, no list, and the reminder not scheduled by merely looking.
    EXPECT_EQ(symbol(view), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(text(view, "headline"), QStringLiteral("No backup yet"));
    EXPECT_FALSE(card(view, "backupsCard"));
    EXPECT_EQ(text(view, "title"), QStringLiteral("Contacts backup"));

    *harness.clock = Fixtures::date("2025-06-15T12:00:00Z");
    find<QPushButton>(view, QStringLiteral("backUpNow"))->click();
    // The backup is still running when click() returns. The button stays disabled meanwhile, which
    // prevents a second start, and is enabled again once the note appears.
    EXPECT_FALSE(find<QPushButton>(view, QStringLiteral("backUpNow"))->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !text(view, "note").isEmpty(); }));
    // Built with the same function as the file name, so the expectation holds in any time zone.
    const QString first = BackupFile::stamp(Fixtures::date("2025-06-15T12:00:00Z"));
    EXPECT_EQ(text(view, "note"),
              QStringLiteral("2 contacts backed up: rehber-yedegi-") + first + QStringLiteral(".vcf"));
    EXPECT_TRUE(find<QPushButton>(view, QStringLiteral("backUpNow"))->isEnabled());
    ASSERT_EQ(m.backupFiles().size(), 1);
    EXPECT_EQ(symbol(view), QStringLiteral("checkmark.seal.fill"));
    EXPECT_TRUE(text(view, "headline").startsWith(QStringLiteral("Last backup: June 15, 2025 at ")));
    EXPECT_EQ(text(view, "detail"), QStringLiteral("today"));
    // One entry in total: building the screen added none, the backup added this one.
    ASSERT_EQ(scheduled->size(), 1);
    EXPECT_EQ(scheduled->last(), (Scheduled{m.backupFiles().first().date, 30, false}));

    *harness.clock = Fixtures::date("2025-06-16T08:00:00Z");
    find<QPushButton>(view, QStringLiteral("backUpNow"))->click();
    // Waits for the file count instead of the note, which still holds the first backup's text and
    // would end the wait at once.
    ASSERT_TRUE(waitFor([&] { return m.backupFiles().size() == 2; }));
    const QString second = BackupFile::stamp(Fixtures::date("2025-06-16T08:00:00Z"));
    EXPECT_EQ(rows(*card(view, "backupsCard")),
              (QStringList{QStringLiteral("rehber-yedegi-") + second + QStringLiteral(".vcf"),
                           QStringLiteral("rehber-yedegi-") + first + QStringLiteral(".vcf")}));
    // "Show folder" shows the newest file in its folder.
    find<QPushButton>(*card(view, "backupsCard"), QStringLiteral("showFolder"))->click();
    EXPECT_EQ(*revealed, QStringList{m.backupFiles().first().path});
    // The symbols beside the status, the note and the rows are not read out as letters of no language.
    EXPECT_EQ(UiTesting::privateUseTexts(&view), QStringList());

    // Turkish counts are plain digits.
    Lang::set(true);
    // A second screen over the same model. The last argument leaves out the title, as the settings
    // tab does.
    BackupsScreen turkish(m, services(), true);
    EXPECT_FALSE(find(turkish, QStringLiteral("title")));
    find<QPushButton>(turkish, QStringLiteral("backUpNow"))->click();
    ASSERT_TRUE(waitFor([&] { return !text(turkish, "note").isEmpty(); }));
    EXPECT_TRUE(text(turkish, "note").startsWith(QStringLiteral("2 kişi yedeklendi: rehber-yedegi-")));
}

// Covers two different reasons for writing nothing: access denied before the address book is read,
// and an address book that turns out empty.
TEST_F(BackupsScreenTest, RefusedOrEmptyAddressBookWritesNothing)
{
    book(R"({"main": []})");
    Model& m = loaded();
    BackupsScreen::Services s = services();
    s.contactsAccess = [] { return AuthorizationStatus::denied; };
    BackupsScreen refused(m, s, false);
    find<QPushButton>(refused, QStringLiteral("backUpNow"))->click();
    // isVisibleTo asks whether the widget would show if its parent did. The screen itself is never
    // shown here, so isVisible would be false regardless.
    EXPECT_TRUE(find<QWidget>(refused, QStringLiteral("accessDenied"))->isVisibleTo(&refused));
    // The folder stands on a line of its own.
    EXPECT_EQ(find<PathNote>(refused, QStringLiteral("accessDenied"))->path(), Paths::addressBookDir());
    // Checked without waiting: a denial is handled within the click and leaves the button usable.
    EXPECT_TRUE(find<QPushButton>(refused, QStringLiteral("backUpNow"))->isEnabled());
    EXPECT_TRUE(scheduled->isEmpty());

    // A fresh screen with the unaltered services, so this attempt gets past the access check.
    BackupsScreen empty(m, services(), false);
    find<QPushButton>(empty, QStringLiteral("backUpNow"))->click();
    ASSERT_TRUE(waitFor([&] { return !text(empty, "note").isEmpty(); }));
    // The model does hold a person, so this message can only come from the empty address book on
    // disk.
    EXPECT_EQ(text(empty, "note"),
              QStringLiteral("The contacts backup couldn't be written: there are no contacts to back up"));
    EXPECT_TRUE(QDir(fullDir).entryList(QDir::Files).isEmpty());
    // The empty attempt rescheduled once although it failed, while the denied one above did not.
    EXPECT_EQ(scheduled->size(), 1);
}

// A reminder setting the settings file could not take is said in the screen's note; the controls
// show the stored setting again and nothing is rescheduled.
TEST_F(BackupsScreenTest, ReminderSettingsWriteFailureShown)
{
    Model& m = loaded();
    BackupsScreen view(m, services(), false);
    // Compared again at the end; counting from here keeps the check independent of what building
    // the screen recorded.
    const qsizetype before = scheduled->size();
    const QString failure =
        QStringLiteral("The setting could not be saved: ") + Prefs::filePath() + QStringLiteral(" can't be written.");
    {
        // Settings can't be written while this object lives. The block ends before the stored
        // values are read back below.
        Fixtures::UnwritableSettings unwritable;
        auto* picker = find<QComboBox>(view, QStringLiteral("reminderDays"));
        picker->setCurrentIndex(2);
        // Qt emits activated for a user's choice and not for setCurrentIndex, so the test emits it
        // itself to stand in for picking the entry. Index 2 is 90 days.
        Q_EMIT picker->activated(2);
        EXPECT_EQ(text(view, "note"), failure);
        // Looked up by name again, which stays correct even if the screen has replaced its
        // controls since.
        EXPECT_EQ(find<QComboBox>(view, QStringLiteral("reminderDays"))->currentText(), QStringLiteral("30 days"));
        find<QCheckBox>(view, QStringLiteral("systemNotification"))->click();
        // The click checked the box, and the failed write must uncheck it again so that it doesn't
        // show a setting that was not stored.
        EXPECT_FALSE(find<QCheckBox>(view, QStringLiteral("systemNotification"))->isChecked());
        EXPECT_EQ(text(view, "note"), failure);
    }
    EXPECT_EQ(scheduled->size(), before);
    // An invalid value means nothing was stored at all, which reading through Prefs would hide
    // behind the default.
    EXPECT_FALSE(Fixtures::storedSetting(Prefs::reminderDays).isValid());
    EXPECT_FALSE(Fixtures::storedSetting(Prefs::systemNotification).isValid());
}

// Walks one screen through the reminder's states in turn: overdue, interval raised, switched off,
// notification refused twice, then allowed. Each step relies on the settings the one before it
// left behind.
TEST_F(BackupsScreenTest, ReminderStatusAndSettings)
{
    // From April 1 to the test's June 15 is 29 + 31 + 15 = 75 days.
    file(fullDir, QStringLiteral("rehber-yedegi-2025-04-01-120000.vcf"));
    Model& m = loaded();
    BackupsScreen view(m, services(), false);
    // 75 days old: due under 30 days, not under 90.
    EXPECT_EQ(symbol(view), QStringLiteral("clock.badge.exclamationmark.fill"));
    auto* picker = find<QComboBox>(view, QStringLiteral("reminderDays"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("30 days"));
    picker->setCurrentIndex(2);
    Q_EMIT picker->activated(2);
    EXPECT_EQ(Prefs::read(Prefs::reminderDays), 90);
    EXPECT_EQ(symbol(view), QStringLiteral("checkmark.seal.fill"));

    // Off: the green seal whatever the age, the toggle disabled, the notification removed.
    picker = find<QComboBox>(view, QStringLiteral("reminderDays"));
    picker->setCurrentIndex(0);
    Q_EMIT picker->activated(0);
    EXPECT_EQ(Prefs::read(Prefs::reminderDays), 0);
    // With no interval there is nothing to notify about, so the switch can't be used until one is
    // chosen again.
    EXPECT_FALSE(find<QCheckBox>(view, QStringLiteral("systemNotification"))->isEnabled());
    // Turning the reminder off still calls reschedule, with 0 days; that call is what lets an
    // earlier notification be taken away.
    EXPECT_EQ(scheduled->last(), (Scheduled{m.backupFiles().first().date, 0, false}));

    // The notification: refused turns the setting back off with a red note beside the switch, not in
    // the backup card; allowed schedules it and takes the note away.
    picker = find<QComboBox>(view, QStringLiteral("reminderDays"));
    // Back to 30 days, because the switch is disabled while the reminder is off and the click
    // below would do nothing.
    picker->setCurrentIndex(1);
    Q_EMIT picker->activated(1);
    *notificationsAllowed = false;
    find<QCheckBox>(view, QStringLiteral("systemNotification"))->click();
    // The permission answer arrives after the click has returned, hence the wait.
    ASSERT_TRUE(waitFor([&] { return !text(*card(view, "reminderCard"), "reminderNote").isEmpty(); }));
    EXPECT_FALSE(Prefs::read(Prefs::systemNotification));
    EXPECT_FALSE(find<QCheckBox>(view, QStringLiteral("systemNotification"))->isChecked());
    EXPECT_TRUE(text(*card(view, "reminderCard"), "reminderNote")
                    .startsWith(QStringLiteral("Desktop notifications can't be scheduled")));
    // The last call recorded still has the notification off, so the refusal scheduled none.
    EXPECT_EQ(scheduled->last(), (Scheduled{m.backupFiles().first().date, 30, false}));
    EXPECT_TRUE(text(view, "note").isEmpty());
    // A reason the notification centre knows itself is the note.
    *notificationRefusal = QStringLiteral("the centre's own reason");
    find<QCheckBox>(view, QStringLiteral("systemNotification"))->click();
    // Waits for the exact text, since the earlier refusal's note is already there and a check for
    // any text would pass too soon.
    ASSERT_TRUE(waitFor([&] {
        return text(*card(view, "reminderCard"), "reminderNote") == QStringLiteral("the centre's own reason");
    }));
    EXPECT_FALSE(Prefs::read(Prefs::systemNotification));

    *notificationsAllowed = true;
    // The last entry may predate the click, so the test waits for the list to grow before looking
    // at it.
    const qsizetype before = scheduled->size();
    find<QCheckBox>(view, QStringLiteral("systemNotification"))->click();
    ASSERT_TRUE(waitFor([&] { return scheduled->size() > before; }));
    EXPECT_TRUE(Prefs::read(Prefs::systemNotification));
    EXPECT_EQ(scheduled->last(), (Scheduled{m.backupFiles().first().date, 30, true}));
    // The note's widget remains and is merely hidden, so the check is on visibility and not on
    // null.
    EXPECT_FALSE(find(*card(view, "reminderCard"), QStringLiteral("reminderNote"))->isVisibleTo(&view));
}

TEST_F(BackupsScreenTest, ListsTwelveRowsAndCountsTheRest)
{
    // Pads the day to two digits, 1 becoming "01", as the names carry their time in a fixed width.
    // Thirteen files are one more than the card shows.
    for (int day = 1; day <= 13; ++day)
        file(fullDir, QStringLiteral("rehber-yedegi-2025-05-%1-120000.vcf").arg(day, 2, 10, QLatin1Char('0')));
    file(deletedDir, QStringLiteral("silinen-kisiler-2025-05-20-090000.vcf"));
    file(deletedDir, QStringLiteral("birlestirilen-kisiler-2025-05-21-090000.vcf"));
    Model& m = loaded();
    BackupsScreen view(m, services(), false);
    const QWidget* full = card(view, "backupsCard");
    EXPECT_EQ(rows(*full).size(), 12);
    // The 13th of May leads, so the one left out is the oldest, counted in the "remaining" line as
    // 13 - 12 = 1.
    EXPECT_EQ(rows(*full).first(), QStringLiteral("rehber-yedegi-2025-05-13-120000.vcf"));
    EXPECT_EQ(text(*full, "remaining"), QStringLiteral("and 1 older backup"));
    // The deletion backups are read off the main thread and listed when they come.
    ASSERT_TRUE(waitFor([&] { return card(view, "deletedCard") != nullptr; }));
    const QWidget* deleted = card(view, "deletedCard");
    // Deletions and merges share one list sorted by time: the merge of May 21 comes before the
    // deletion of May 20.
    EXPECT_EQ(rows(*deleted), (QStringList{QStringLiteral("birlestirilen-kisiler-2025-05-21-090000.vcf"),
                                           QStringLiteral("silinen-kisiler-2025-05-20-090000.vcf")}));
    // Two rows fit the card, so there is no line counting the rest.
    EXPECT_FALSE(find(*deleted, QStringLiteral("remaining")));
    // Finds the row by its file name and reads the label inside it. The files have identical
    // contents, so the kind can only come from the beginning of the name.
    const auto kind = [&](const char* row) {
        return text(*deleted->findChild<QWidget*>(QStringLiteral("file:") + QLatin1String(row)), "kind");
    };
    EXPECT_EQ(kind("birlestirilen-kisiler-2025-05-21-090000.vcf"), QStringLiteral("merge"));
    EXPECT_EQ(kind("silinen-kisiler-2025-05-20-090000.vcf"), QStringLiteral("delete"));
}

// Follows one screen through a cancelled move, the move of the newest full backup and the move of
// the sole deletion backup.
TEST_F(BackupsScreenTest, MovesBackupsToTheTrashAfterConfirming)
{
    file(fullDir, QStringLiteral("rehber-yedegi-2025-05-01-120000.vcf"));
    file(fullDir, QStringLiteral("rehber-yedegi-2025-06-01-120000.vcf"));
    file(deletedDir, QStringLiteral("silinen-kisiler-2025-05-20-090000.vcf"));
    Model& m = loaded();
    BackupsScreen view(m, services(), false);
    // Searches for the row at each call instead of keeping a button, because the lists change
    // after a move. A row that isn't there would be a null pointer, so the file must be listed.
    const auto trashButton = [&](const char* row) {
        return view.findChild<QWidget*>(QStringLiteral("file:") + QLatin1String(row))
            ->findChild<QPushButton*>(QStringLiteral("trash"));
    };

    // Cancel keeps the file.
    trashButton("rehber-yedegi-2025-06-01-120000.vcf")->click();
    // The box is found straight after the click, so it is open without blocking the caller.
    auto* box = view.findChild<QMessageBox*>(QStringLiteral("trashConfirmation"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->informativeText(), QStringLiteral("rehber-yedegi-2025-06-01-120000.vcf is moved to the Trash; you "
                                                     "can put it back until the Trash is emptied."));
    box->findChild<QPushButton*>(QStringLiteral("cancelTrash"))->click();
    EXPECT_EQ(m.backupFiles().size(), 2);

    // The newest full backup goes: the next one heads the card and the reminder counts from it.
    trashButton("rehber-yedegi-2025-06-01-120000.vcf")->click();
    // An answered box may still be among the children until it is deleted; the last one is the box
    // just opened.
    box = view.findChildren<QMessageBox*>(QStringLiteral("trashConfirmation")).last();
    box->findChild<QPushButton*>(QStringLiteral("confirmTrash"))->click();
    ASSERT_TRUE(waitFor([&] { return m.backupFiles().size() == 1; }));
    EXPECT_FALSE(QFile::exists(fullDir + QStringLiteral("/rehber-yedegi-2025-06-01-120000.vcf")));
    EXPECT_TRUE(text(view, "headline").startsWith(QStringLiteral("Last backup: May 1, 2025")));
    // The reminder now counts from the May 1 backup, which became the newest one left.
    EXPECT_EQ(scheduled->last(), (Scheduled{m.backupFiles().first().date, 30, false}));

    // The deletion backup goes with its card.
    ASSERT_TRUE(waitFor([&] { return card(view, "deletedCard") != nullptr; }));
    trashButton("silinen-kisiler-2025-05-20-090000.vcf")->click();
    box = view.findChildren<QMessageBox*>(QStringLiteral("trashConfirmation")).last();
    box->findChild<QPushButton*>(QStringLiteral("confirmTrash"))->click();
    // With its last file gone the card disappears altogether instead of standing empty.
    ASSERT_TRUE(waitFor([&] { return card(view, "deletedCard") == nullptr; }));
    EXPECT_TRUE(QDir(deletedDir).entryList(QDir::Files).isEmpty());
    // Both files arrived in the test's trash, so they were moved and not erased.
    EXPECT_EQ(QDir(trash).entryList(QDir::Files).size(), 2);
}

// A move that fails says so in both languages and keeps the file listed; the move itself runs off
// the main thread.
TEST_F(BackupsScreenTest, AFailedMoveToTheTrashIsShownAndTheFileStays)
{
    file(fullDir, QStringLiteral("rehber-yedegi-2025-06-01-120000.vcf"));
    Model& m = loaded();
    // Both languages can use the same file because the failing stub leaves it in place.
    for (const bool turkish : {false, true}) {
        SCOPED_TRACE(turkish ? "tr" : "en");
        Lang::set(turkish);
        // Three states: empty until the stub is called, then whether the call came from outside
        // the main thread. It is shared because the stub writes it from there.
        auto movedOn = std::make_shared<std::optional<bool>>();
        BackupsScreen::Services s = services();
        s.moveToTrash = [movedOn](const QString&) {
            *movedOn = QThread::currentThread() != QCoreApplication::instance()->thread();
            return false;
        };
        BackupsScreen view(m, s, false);
        // Called directly, which passes over the confirmation box tested above.
        view.moveToTrash(m.backupFiles().first());
        // The move's result comes back later. A visible note means it has arrived, so the stub's
        // record can be read afterwards.
        ASSERT_TRUE(waitFor([&] {
            return find<QWidget>(view, QStringLiteral("note")) &&
                   find<QWidget>(view, QStringLiteral("note"))->isVisibleTo(&view);
        }));
        EXPECT_EQ(*movedOn, std::optional<bool>(true));
        EXPECT_EQ(text(view, "note"), turkish ? QStringLiteral("rehber-yedegi-2025-06-01-120000.vcf Çöp Kutusu'na "
                                                               "taşınamadı.")
                                              : QStringLiteral("rehber-yedegi-2025-06-01-120000.vcf couldn't be "
                                                               "moved to the Trash."));
        EXPECT_EQ(rows(*card(view, "backupsCard")), QStringList{QStringLiteral("rehber-yedegi-2025-06-01-120000.vcf")});
        EXPECT_TRUE(QFile::exists(fullDir + QStringLiteral("/rehber-yedegi-2025-06-01-120000.vcf")));
    }
}

// Where no file manager shows a backup, the screen says so and where the file (or, for "Show
// folder", its folder) is, on a line of its own that can be selected and copied, in both languages;
// one that does show it says nothing.
TEST_F(BackupsScreenTest, WhereNoFileManagerShowsABackupTheNoteSaysWhereItIs)
{
    const QString name = QStringLiteral("rehber-yedegi-2025-06-01-120000.vcf");
    file(fullDir, name);
    Model& m = loaded();
    const QString path = m.backupFiles().first().path;
    for (const bool turkish : {false, true}) {
        SCOPED_TRACE(turkish ? "tr" : "en");
        Lang::set(turkish);
        // A new screen for each language, so its note starts hidden and its texts are in the
        // language just set.
        BackupsScreen view(m, services(), false);
        // The same note is used for both buttons, so this pointer is kept through the clicks
        // below.
        auto* note = find<PathNote>(view, QStringLiteral("note"));
        ASSERT_TRUE(note);
        *revealShows = true;
        // The fixture has a single backup and so a single "reveal" button. A successful reveal
        // leaves the note hidden.
        find<QPushButton>(*card(view, "backupsCard"), QStringLiteral("reveal"))->click();
        EXPECT_FALSE(note->isVisibleTo(&view));

        *revealShows = false;
        // The two buttons differ in what the note names: the file itself for "reveal", its folder
        // for "showFolder".
        const struct {
            const char* button;
            QString shown;
            QString said;
        } cases[] = {
            {"reveal", path,
             turkish ? QStringLiteral("Dosyayı gösterecek bir dosya yöneticisi açılamadı. Dosya şurada:")
                     : QStringLiteral("No file manager could be opened to show the file. It is here:")},
            {"showFolder", QFileInfo(path).absolutePath(),
             turkish ? QStringLiteral("Klasörü gösterecek bir dosya yöneticisi açılamadı. Klasör şurada:")
                     : QStringLiteral("No file manager could be opened to show the folder. It is here:")},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.button);
            find<QPushButton>(*card(view, "backupsCard"), QLatin1String(c.button))->click();
            // Stops the test when the note is hidden. In the second case it is still visible from
            // the first, so the text below is what proves that it changed.
            ASSERT_TRUE(note->isVisibleTo(&view));
            // The sentence, a line break, then the bare path, which path() also gives on its own.
            EXPECT_EQ(note->text(), c.said + QLatin1Char('\n') + c.shown);
            EXPECT_EQ(note->path(), c.shown);
            EXPECT_TRUE(note->pathLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
    }
    // Three clicks in each of two languages make six. "Show folder" hands over the file's path as
    // well; the folder appears just in the note.
    EXPECT_EQ(*revealed, (QStringList{path, path, path, path, path, path}));
}

TEST_F(BackupsScreenTest, TheSettingsBackupsTabIsTheSameScreenWithoutItsTitle)
{
    file(fullDir, QStringLiteral("rehber-yedegi-2025-05-01-120000.vcf"));
    Model& m = loaded();
    // Chosen before the settings screen is built, so that it opens on the backups tab.
    m.setSettingsTab(SettingsTab::backups);
    const DetailScreens screens = DetailScreens::standard(KorvaloApp::services());
    // The screens are made without a parent here, so the test owns them and they go before the
    // fixture's model.
    const std::unique_ptr<QWidget> pane(screens.backups(m));
    const std::unique_ptr<QWidget> settings(screens.settings(m));
    // Searched by type: finding a BackupsScreen inside the settings shows that the tab reuses the
    // screen itself.
    const auto* tab = settings->findChild<BackupsScreen*>();
    ASSERT_TRUE(tab);
    EXPECT_EQ(text(*pane, "title"), QStringLiteral("Contacts backup"));
    EXPECT_FALSE(find(*tab, QStringLiteral("title")));
    EXPECT_EQ(rows(*card(*tab, "backupsCard")), QStringList{QStringLiteral("rehber-yedegi-2025-05-01-120000.vcf")});
}
