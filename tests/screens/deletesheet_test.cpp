// The delete sheet over a real model and a fixture store: the plan, the verified backup and the
// deletion, the refusals, and a sheet that cannot be closed while it deletes.
#include "screens/deletesheet.h"

#include "contacts/backupwriter.h"
#include "contacts/cleanuperror.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/sqlite/sqlite.h"
#include "engine/archive/archivestore.h"
#include "state/model.h"
#include "tests/screens/contactsheettesting.h"
#include "tests/screens/uitesting.h"
#include "widgets/sheet.h"
#include "window/application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <atomic>
#include <future>
#include <memory>

using namespace ContactSheetTesting;
using Fixtures::ScopedEnv;
using ModelTesting::waitFor;
using Texts::S;

namespace {

// A store with three cards and a call history, loaded; Ali and Burak on the cleanup list.
class DeleteSheetTest : public ContactsFixture {
  protected:
    void SetUp() override
    {
        Fixtures::run(QStringLiteral("callhistory.py"),
                      {relocated.callDB, QStringLiteral("--recipe-json"), QStringLiteral(R"({"calls": [
                           {"address": "05340000000", "date": 700000000, "duration": 60}]})")});
        start(QStringLiteral(R"({"main": [
            {"uid": "A:ABPerson", "first": "Ali", "created": 600000000, "phones": ["0532 111 22 33"]},
            {"uid": "B:ABPerson", "first": "Burak", "created": 600000000, "phones": ["0533 222 33 44"]},
            {"uid": "K:ABPerson", "first": "Kalan", "created": 600000000, "phones": ["0534 000 00 00"]}]})"));
        ASSERT_TRUE(waitFor([&] { return model->loadedOnce() && !model->loading(); }));
        QSet<QString> ids;
        for (const Person& p : model->result().people)
            if (p.name == QStringLiteral("Ali") || p.name == QStringLiteral("Burak"))
                ids.insert(p.id);
        ASSERT_EQ(ids.size(), 2);
        model->setCleanup(ids, true);
        ASSERT_TRUE(waitFor([&] { return model->result().cleanup.size() == 2; }));
    }

    QStringList names() const
    {
        QStringList out;
        for (const Person& p : model->result().people)
            out << p.name;
        out.sort();
        return out;
    }

    QPointer<DeleteSheet> open(DeleteSheet::Services services = KorvaloApp::services().deleteSheet)
    {
        auto* sheet = new DeleteSheet(*model, model->people(Pane::cleanup), std::move(services));
        Sheet::present(sheet);
        return sheet;
    }

    static void confirm(DeleteSheet* sheet) { ContactSheetTesting::confirm(sheet, "delete"); }
};

TEST_F(DeleteSheetTest, DeletesAfterAVerifiedBackupCannotBeClosedMeanwhileAndTheNextLoadNoLongerShowsThem)
{
    // The deletion waits for the test, so the sheet can be tried while it works.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = gate->get_future().share();
    DeleteSheet::Services services = KorvaloApp::services().deleteSheet;
    services.backupAndDelete = [released](const DeletePlan& plan) {
        released.wait();
        return ContactCleaner::backupAndDelete(plan);
    };
    QPointer<DeleteSheet> sheet = open(services);
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::ready; }));
    EXPECT_EQ(text(sheet, "headline"), S("2 contacts (2 contact cards) will be deleted from Contacts."));
    confirm(sheet);
    EXPECT_EQ(text(sheet, "workingText"), S("Backing up and deleting…"));

    expectTheWorkKeepsTheSheet(sheet.data(), *model);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(names().size(), 3);

    gate->set_value();
    // Hidden by the lock: it waits with the outcome to be shown again after the unlock, and the
    // model still takes them off.
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::done; }));
    EXPECT_FALSE(sheet->isVisible());
    Sheet::reopenHeld();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(waitFor([&] { return model->result().cleanup.isEmpty(); }));
    const QStringList backups = QDir(deleted).entryList(QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    // The load after it.
    ASSERT_TRUE(waitFor([&] { return names() == QStringList{QStringLiteral("Kalan")}; }));
}

// Three names fit in the list: it is as high as they are, with no scroll bar beside them.
TEST_F(DeleteSheetTest, AListThatFitsShowsNoScrollBar)
{
    QSet<QString> all;
    for (const Person& p : model->result().people)
        all.insert(p.id);
    model->setCleanup(all, true);
    ASSERT_TRUE(waitFor([&] { return model->result().cleanup.size() == 3; }));
    QPointer<DeleteSheet> sheet = open();
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::ready; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 20000));
    QApplication::processEvents();
    ASSERT_EQ(sheet->plan().lines.size(), 3);
    const auto* list = shown<QWidget>(sheet, "lines")->findChild<QScrollArea*>();
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    EXPECT_EQ(list->height(), list->widget()->sizeHint().height());
    sheet->close();
}

TEST_F(DeleteSheetTest, TellsTheBackupAndKeepsTheReloadWhenClosedAtOnce)
{
    QPointer<DeleteSheet> sheet = open();
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::ready; }));
    confirm(sheet);
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::done; }));
    EXPECT_EQ(
        text(sheet, "doneText"),
        S("2 contact cards deleted. Devices that sync with this address book see the change at their next sync."));
    EXPECT_TRUE(text(sheet, "backupText").startsWith(QStringLiteral("Backup: silinen-kisiler-")));
    sheet->findChild<QPushButton*>(QStringLiteral("close"))->click();
    ASSERT_TRUE(waitFor([&] { return !sheet; }));
    ASSERT_TRUE(waitFor([&] { return names() == QStringList{QStringLiteral("Kalan")}; }));
}

// The sheet names the folder its backup really goes to, wherever KORVALO_DELETED_DIR puts it, in
// both languages; a long path breaks inside itself rather than widening the sheet.
TEST_F(DeleteSheetTest, NamesTheFolderTheBackupIsWrittenTo)
{
    const QString folder =
        relocated.home.path(S("yedekler/korvalo-silme-oncesi-yedekleri-bu-bilgisayarda-uzun-bir-klasor-adiyla"));
    const ScopedEnv elsewhere{"KORVALO_DELETED_DIR", folder};
    for (const bool turkish : {true, false}) {
        SCOPED_TRACE(turkish ? "Turkish" : "English");
        Lang::set(turkish);
        QPointer<DeleteSheet> sheet = open();
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::ready; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 20000));
        QApplication::processEvents();
        const QString said = text(sheet, "backupFolder");
        EXPECT_TRUE(said.contains(folder)) << said.toStdString();
        EXPECT_FALSE(said.contains(S("Korvalo → Silinen kişiler"))) << said.toStdString();
        EXPECT_TRUE(said.startsWith(turkish ? S("Silme, bu bilgisayardaki") : S("The deletion is written")));
        // The folder on a line of its own, the sentence after it on the next.
        EXPECT_EQ(shown<PathNote>(sheet, "backupFolder")->path(), folder);
        EXPECT_TRUE(said.endsWith(S("\n") + folder + S("\n") +
                                  (turkish ? S("Yedek yazılamazsa hiçbir kişi silinmez.")
                                           : S("If the backup can't be written, no contact is deleted."))))
            << said.toStdString();
        const QWidget* label = shown<QWidget>(sheet, "backupFolder");
        EXPECT_LE(label->mapTo(sheet, QPoint(label->width(), 0)).x(), sheet->width());
        if (turkish) {
            sheet->close();
            ASSERT_TRUE(waitFor([&] { return !sheet || !sheet->isVisible(); }));
            delete sheet;
            continue;
        }
        confirm(sheet);
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::done; }));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
        EXPECT_TRUE(QDir(deleted).entryList(QDir::Files).isEmpty());
        sheet->findChild<QPushButton*>(QStringLiteral("close"))->click();
        ASSERT_TRUE(waitFor([&] { return !sheet; }));
        ASSERT_TRUE(waitFor([&] { return names() == QStringList{QStringLiteral("Kalan")}; }));
    }
}

// The backup's folder, whatever its name holds (brackets, quotes, a full stop after it), stands on a
// line of its own where a failure names it; and where no file manager shows the backup, the sheet
// says where it is.
TEST_F(DeleteSheetTest, TheBackupsPathStandsApartInAFailureAndWhereNoFileManagerShowsIt)
{
    const QString folder = relocated.home.path(S("yedek (2) 'x'."));
    const ScopedEnv elsewhere{"KORVALO_DELETED_DIR", folder};
    {
        DeleteSheet::Services services = KorvaloApp::services().deleteSheet;
        services.backupAndDelete = [folder](const DeletePlan&) -> ContactCleaner::Deletion {
            throw BackupError(SystemError::fromErrno(ENOSPC, S("'") + folder + S("'")).description());
        };
        QPointer<DeleteSheet> sheet = open(services);
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::ready; }));
        confirm(sheet);
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::failed; }));
        EXPECT_EQ(text(sheet, "failure"), S("No contact was deleted because the backup couldn't be written:\n") +
                                              folder + S("\nNo space left on the disk"));
        EXPECT_EQ(shown<PathNote>(sheet, "failure")->path(), folder);
        sheet->close();
        ASSERT_TRUE(waitFor([&] { return !sheet; }));
    }
    QStringList revealed;
    bool shows = true;
    DeleteSheet::Services services = KorvaloApp::services().deleteSheet;
    services.reveal = [&revealed, &shows](const QString& path, DesktopActions::Answer answered) {
        revealed << path;
        answered(shows);
    };
    QPointer<DeleteSheet> sheet = open(services);
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::ready; }));
    confirm(sheet);
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::done; }));
    const QStringList backups = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    const QString backup = QDir(folder).filePath(backups.first());
    for (const bool answer : {true, false, true}) {
        SCOPED_TRACE(answer ? "a file manager shows it" : "no file manager shows it");
        shows = answer;
        button(sheet, "reveal")->click();
        EXPECT_EQ(revealed.last(), backup);
        if (answer) {
            EXPECT_FALSE(shown<PathNote>(sheet, "notShown"));
            continue;
        }
        EXPECT_EQ(text(sheet, "notShown"),
                  S("No file manager could be opened to show the file. It is here:\n") + backup);
        EXPECT_TRUE(shown<PathNote>(sheet, "notShown")->pathLabel()->textInteractionFlags() &
                    Qt::TextSelectableByMouse);
    }
    button(sheet, "close")->click();
    ASSERT_TRUE(waitFor([&] { return !sheet; }));
    ASSERT_TRUE(waitFor([&] { return names() == QStringList{QStringLiteral("Kalan")}; }));
}

TEST_F(DeleteSheetTest, RefusesWhenTheProtectedListCannotBeReadBeforeOrAtTheDeletion)
{
    const QString refused = S("No contact was deleted because the protected list couldn't be read: ");
    // While set, the archive's protected list cannot be read.
    auto unreadable = std::make_shared<std::atomic<bool>>(true);
    DeleteSheet::Services services = KorvaloApp::services().deleteSheet;
    const auto refuse = [unreadable] {
        if (*unreadable)
            throw CleanupError::protectedListUnreadable(S("the archive cannot be opened"));
    };
    services.protectedKeys = [read = services.protectedKeys, refuse] {
        refuse();
        return read();
    };
    services.backupAndDelete = [remove = services.backupAndDelete, refuse](const DeletePlan& plan) {
        refuse();
        return remove(plan);
    };
    {
        // Unreadable before the plan: no plan is shown as if nobody were protected.
        QPointer<DeleteSheet> sheet = open(services);
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::failed; }));
        EXPECT_TRUE(text(sheet, "failure").startsWith(refused)) << text(sheet, "failure").toStdString();
        sheet->close();
    }
    {
        // Unreadable between the plan and the confirmation: nothing is written or deleted.
        *unreadable = false;
        QPointer<DeleteSheet> sheet = open(services);
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::ready; }));
        *unreadable = true;
        confirm(sheet);
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::failed; }));
        EXPECT_TRUE(text(sheet, "failure").startsWith(refused));
        sheet->close();
        ASSERT_TRUE(waitFor([&] { return !sheet; }));
    }
    EXPECT_TRUE(QDir(deleted).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(model->result().cleanup.size(), 2);
    model->reload();
    ASSERT_TRUE(waitFor([&] { return !model->loading(); }));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Ali"), QStringLiteral("Burak"), QStringLiteral("Kalan")}));
}

// After the archive was lost, no one is protected: until a pane of the lists has shown that, the
// sheet refuses with the loss and says where it is told; then it plans, saying in both languages
// that the protected list went with the archive.
TEST_F(DeleteSheetTest, ALostArchiveRefusesUntilSeenAndThenSaysNobodyIsProtected)
{
    const QList<Person> chosen = model->people(Pane::cleanup);
    ASSERT_EQ(chosen.size(), 2);
    Fixtures::run(QStringLiteral("damage.py"), {relocated.archive, QStringLiteral("--empty")});
    model->reload();
    ASSERT_TRUE(waitFor([&] { return !model->loading() && !model->result().archiveLost.isEmpty(); }));
    const auto sheetOver = [&] {
        auto* sheet = new DeleteSheet(*model, chosen, KorvaloApp::services().deleteSheet);
        Sheet::present(sheet);
        return QPointer<DeleteSheet>(sheet);
    };
    {
        QPointer<DeleteSheet> sheet = sheetOver();
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::failed; }));
        const QString failure = text(sheet, "failure");
        EXPECT_TRUE(failure.startsWith(S("No contact was deleted: the archive was lost, so no one can say who was "
                                         "protected. ") +
                                       model->result().archiveLost))
            << failure.toStdString();
        EXPECT_TRUE(failure.endsWith(S(" Deleting works again once Korvalo has shown this on its My cleanup list or "
                                       "Protected pane.")))
            << failure.toStdString();
        sheet->close();
    }
    model->archiveLossSeen();
    ASSERT_TRUE(waitFor([] { return !ArchiveStore().lossUnseen(); }));
    const std::pair<bool, const char*> cases[] = {
        {false, "The protected list went with the lost archive: people you protected before aren't protected any "
                "more and aren't skipped by this deletion. Check the list with that in mind."},
        {true, "Korunanlar listesi kaybolan arşivle birlikte gitti: daha önce koruduğun kişiler artık korunmuyor ve "
               "bu silmede atlanmıyor. Listeyi buna göre kontrol et."},
    };
    for (const auto& [turkish, said] : cases) {
        Lang::set(turkish);
        QPointer<DeleteSheet> sheet = sheetOver();
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::ready; }));
        EXPECT_EQ(text(sheet, "archiveLost"), S(said));
        sheet->close();
    }
    Lang::set(false);
    // The next load tells it once more; seen again, it is over, and the sheet says nothing of it.
    model->reload();
    ASSERT_TRUE(waitFor([&] { return !model->loading(); }));
    model->archiveLossSeen();
    ASSERT_TRUE(waitFor([] { return !ArchiveStore().lost().has_value(); }));
    model->reload();
    ASSERT_TRUE(waitFor([&] { return !model->loading() && model->result().archiveLost.isEmpty(); }));
    QPointer<DeleteSheet> sheet = sheetOver();
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::ready; }));
    EXPECT_TRUE(text(sheet, "archiveLost").isEmpty());
    sheet->close();
}

// A Contacts file that cannot be read whole, found before the plan or between the plan and the
// confirmation: the sheet says which file, table and column, and nothing is written or deleted.
TEST_F(DeleteSheetTest, RefusesAFileItCannotReadWholeBeforeOrAtTheDeletion)
{
    const QString main = relocated.addressBook + QStringLiteral("/AddressBook-v22.abcddb");
    ASSERT_EQ(SQLiteConnection::openWritable(main, 1000).exec("PRAGMA journal_mode=WAL"), SQLITE_OK);
    const auto bytes = [&] {
        QFile f(main);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString said = S("(AddressBook-v22.abcddb): the table ZABCDPHONENUMBER has no column ZFULLNUMBER");
    QPointer<DeleteSheet> ready = open();
    ASSERT_TRUE(waitFor([&] { return ready->phase() == DeleteSheet::Phase::ready; }));
    Fixtures::run(QStringLiteral("damage.py"),
                  {main, QStringLiteral("--rename-column"), QStringLiteral("ZABCDPHONENUMBER.ZFULLNUMBER")});
    const QByteArray before = bytes();

    QPointer<DeleteSheet> fresh = open();
    ASSERT_TRUE(waitFor([&] { return fresh->phase() == DeleteSheet::Phase::failed; }));
    EXPECT_TRUE(text(fresh, "failure").contains(said)) << text(fresh, "failure").toStdString();
    fresh->close();

    confirm(ready);
    ASSERT_TRUE(waitFor([&] { return ready->phase() == DeleteSheet::Phase::failed; }));
    EXPECT_TRUE(text(ready, "failure").contains(said)) << text(ready, "failure").toStdString();
    ready->close();
    EXPECT_EQ(bytes(), before);
    EXPECT_TRUE(QDir(deleted).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(model->result().cleanup.size(), 2);
}

TEST_F(DeleteSheetTest, WithoutTheStoreItSaysWhichFolderAndTriesAgain)
{
    const QString missing = relocated.home.path(QStringLiteral("elsewhere"));
    QPointer<DeleteSheet> sheet;
    {
        ScopedEnv none{"KORVALO_ABDIR", missing};
        for (const bool tr : {true, false}) {
            Lang::set(tr);
            sheet = open();
            EXPECT_EQ(sheet->phase(), DeleteSheet::Phase::access);
            EXPECT_TRUE(text(sheet, "accessText").endsWith(missing));
            EXPECT_TRUE(
                text(sheet, "accessText").startsWith(tr ? S("Kişileri silebilmek için") : S("To delete contacts")));
            if (tr)
                sheet->close();
        }
    }
    sheet->findChild<QPushButton*>(QStringLiteral("tryAgain"))->click();
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::ready; }));
    sheet->close();
}

// People whose names start with marked capitals, on the cleanup list.
class MarkedNamesTest : public ContactsFixture {
  protected:
    void SetUp() override
    {
        start(QStringLiteral(R"({"main": [
            {"uid": "O:ABPerson", "first": "Özgür", "last": "Ünal", "created": 600000000, "phones": ["0532 111 22 33"]},
            {"uid": "I:ABPerson", "first": "İlker", "created": 600000000, "phones": ["0533 222 33 44"]},
            {"uid": "A:ABPerson", "first": "Âdem", "created": 600000000, "phones": ["0534 000 00 00"]}]})"));
        ASSERT_TRUE(waitFor([&] { return model->loadedOnce() && !model->loading(); }));
        QSet<QString> ids;
        for (const Person& p : model->result().people)
            ids.insert(p.id);
        model->setCleanup(ids, true);
        ASSERT_TRUE(waitFor([&] { return model->result().cleanup.size() == 3; }));
    }
};

// The list of who will be deleted keeps the marks over their capitals whole, in whatever font: each
// line has room above for them, from the font's own measures.
TEST_F(MarkedNamesTest, TheDeleteSheetsListKeepsTheMarksOverCapitals)
{
    QPointer<DeleteSheet> sheet =
        new DeleteSheet(*model, model->people(Pane::cleanup), KorvaloApp::services().deleteSheet);
    Sheet::present(sheet);
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::ready; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 20000));
    QApplication::processEvents();
    const QList<QLabel*> lines = shown<QWidget>(sheet, "lines")->findChildren<QLabel*>();
    ASSERT_EQ(lines.size(), 3);
    for (const QLabel* line : lines) {
        SCOPED_TRACE(line->text().toStdString());
        EXPECT_EQ(UiTesting::marksCutOff(line), 0);
    }
    sheet->close();
}

TEST(DeleteSheetTexts, SkippedLinesAndListHeight)
{
    Lang::set(false);
    DeletePlan plan;
    plan.protectedNames = {S("A"), S("B"), S("C"), S("D"), S("E")};
    plan.notFound = {S("X")};
    plan.notInContacts = 1234;
    EXPECT_EQ(DeleteSheet::skipped(plan),
              (QStringList{S("5 contacts will be skipped: on the protected list (A, B, C…)."),
                           S("No Contacts card was found for 1 contact; click Refresh and try again (X)."),
                           S("1234 numbers aren't saved in Contacts anyway.")}));
    Lang::set(true);
    plan.protectedNames.resize(3);
    EXPECT_EQ(DeleteSheet::skipped(plan).first(), S("3 kişi atlanacak: korunanlar listesinde (A, B, C)."));
    EXPECT_EQ(DeleteSheet::skipped(plan).last(), S("1234 numara zaten rehberde kayıtlı değil."));
    Lang::set(false);
    EXPECT_EQ(DeleteSheet::listHeight(1), 43);
    EXPECT_EQ(DeleteSheet::listHeight(9), 211);
    EXPECT_EQ(DeleteSheet::listHeight(40), 220);
}

} // namespace
