// The restore sheet and the add-contacts window over a fixture address book: a deletion undone
// card for card, a backup whose people all exist, comparisons the sheet must not offer, and files
// that are no vCard at all.
#include "screens/restoresheet.h"

#include "contacts/contactcleaner.h"
#include "contacts/restore.h"
#include "core/lang.h"
#include "platform/contactstore.h"
#include "platform/vcard.h"
#include "screens/addcontactswindow.h"
#include "state/model.h"
#include "tests/state/modeltesting.h"
#include "widgets/pathnote.h"
#include "widgets/sheet.h"
#include "window/application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

using namespace ModelTesting;
using Fixtures::ScopedEnv;

namespace {

// A note that names a path reads its parts one to a line.
QString text(const QWidget& in, const char* name)
{
    // Looked for first because the same object name can belong to either type. A name that matches
    // nothing reads as empty text, so isEmpty() in the tests also covers a label that isn't there.
    if (const auto* note = in.findChild<PathNote*>(QLatin1String(name)))
        return note->text();
    const auto* l = in.findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QString();
}
// Null when the button doesn't exist. The tests keep "not offered", a null here, apart from
// "offered but disabled".
QPushButton* button(const QWidget& in, const char* name)
{
    return in.findChild<QPushButton*>(QLatin1String(name));
}

// The load starts a duplicate scan that holds the Contacts files open, with their journals: a test
// that empties a file under it would have the next load copy the empty file with the scan's journal.
bool settled(const Model& m)
{
    // Before its first load a model isn't loading either; loadedOnce() keeps it from passing as
    // settled.
    return m.loadedOnce() && !m.loading() && m.dupState().kind != Model::DupState::Kind::scanning;
}

QStringList names(const Model& m)
{
    QStringList out;
    // Leaves out people known from the records alone. The sorting makes the lists comparable
    // whatever order the load produced.
    for (const Person& p : m.result().people)
        if (p.inContacts)
            out.append(p.name);
    out.sort();
    return out;
}

// The date is fixed, while the size comes from the disk; for a path without a file QFileInfo gives
// 0.
BackupFile backupAt(const QString& path)
{
    return BackupFile{path, Fixtures::date("2025-06-01T09:30:00Z"), QFileInfo(path).size()};
}

class Restoring : public ::testing::Test {
  protected:
    // Has to come first: members are initialised in order, and the three environment values below
    // are paths inside this home.
    Fixtures::RelocatedHome relocated;
    ScopedEnv deletedEnv{"KORVALO_DELETED_DIR", relocated.home.path(QStringLiteral("Silinen"))};
    ScopedEnv whatsApp{"KORVALO_WHATSAPP_DIR", relocated.home.path(QStringLiteral("WhatsApp"))};
    ScopedEnv messages{"KORVALO_MESSAGES", relocated.home.path(QStringLiteral("chat.db"))};
    // Shared with the open callback of the sheets, which holds its own reference. The paths handed
    // over by several sheets in one test collect here in order.
    std::shared_ptr<QStringList> opened = std::make_shared<QStringList>();

    // Three cards: Ali with a number, Zeynep with a number and an address, Mehmet with an address
    // alone. The one call on record is to Ali's number, written without its spaces.
    void SetUp() override
    {
        Lang::set(false);
        Fixtures::run(QStringLiteral("addressbook.py"),
                      {relocated.addressBook, QStringLiteral("--recipe-json"), QStringLiteral(R"({"main": [
                           {"first": "Ali", "phones": ["0532 111 22 33"]},
                           {"first": "Zeynep", "last": "Kaya", "phones": ["0533 444 55 66"], "emails": ["zeynep@example.com"]},
                           {"first": "Mehmet", "emails": ["mehmet@example.com"]}]})")});
        Fixtures::run(QStringLiteral("callhistory.py"),
                      {relocated.callDB, QStringLiteral("--recipe-json"), QStringLiteral(R"({"calls": [
                           {"address": "05321112233", "date": 700000000, "duration": 60}]})")});
    }

    // The application's own model services, with the lock answered as off.
    static Model::Services services()
    {
        Model::Services s = KorvaloApp::services().model;
        s.lockIsOn = [] { return false; };
        return s;
    }

    // Reading and writing go through the application's own services. Opening a file is replaced:
    // the path is noted and the answer is "started", so no second program runs.
    RestoreSheet::Services sheetServices() const
    {
        RestoreSheet::Services s = KorvaloApp::services().restoreSheet;
        s.open = [opened = opened](const QString& path) {
            opened->append(path);
            return true;
        };
        return s;
    }

    // Loading goes on after reload() returns, so this waits until the model is settled. The tests
    // assert the result, since a check on a half-loaded model would mean nothing.
    static bool reload(Model& m)
    {
        m.reload();
        return waitFor([&] { return settled(m); });
    }

    static bool ready(const RestoreSheet& sheet)
    {
        // Leaving the working phase is enough, failure included, so the tests with unreadable
        // files can wait here too and check the phase themselves.
        return waitFor([&] { return sheet.phase().kind != RestoreSheet::Phase::Kind::working; });
    }
};

} // namespace

TEST_F(Restoring, ADeletionBackupBringsBackExactlyTheDeletedPeople)
{
    Model model(services());
    ASSERT_TRUE(reload(model));
    ASSERT_EQ(names(model),
              (QStringList{QStringLiteral("Ali"), QStringLiteral("Mehmet"), QStringLiteral("Zeynep Kaya")}));

    // A deletion as the delete sheet makes it: the verified backup of the cards, then one save.
    ContactFetchRequest fetch{VCard::requiredKeys, std::nullopt, std::nullopt, false};
    QList<Contact> gone;
    for (const Contact& c : ContactStore::contacts(fetch))
        if (c.givenName != QStringLiteral("Ali"))
            gone.append(c);
    ASSERT_EQ(gone.size(), 2);
    // The backup has to be written while the cards are still in hand and before the deletion runs.
    const QString backup = ContactCleaner::writeBackup(gone);
    ContactSaveRequest remove;
    for (const Contact& c : gone)
        remove.deleteContact(c);
    ContactStore::execute(remove);
    // The sheet compares against what the model last loaded. Without this reload the deleted
    // people would still be in it and would not count as missing.
    ASSERT_TRUE(reload(model));
    ASSERT_EQ(names(model), QStringList{QStringLiteral("Ali")});

    RestoreSheet::Services watched = sheetServices();
    // Stays empty until the file is written, so the check further down also fails if writeTemp was
    // not called at all.
    auto writtenOnMain = std::make_shared<std::optional<bool>>();
    // The capture copies the original function before the assignment replaces it, so the wrapper
    // calls the real writer and not itself.
    watched.writeTemp = [write = watched.writeTemp, writtenOnMain](const QList<Contact>& cards, const QString& name) {
        *writtenOnMain = QThread::currentThread() == qApp->thread();
        return write(cards, name);
    };
    RestoreSheet sheet(model, backupAt(backup), watched);
    ASSERT_TRUE(ready(sheet));
    EXPECT_EQ(text(sheet, "headline"), QStringLiteral("This backup has 2 contacts. 2 of them are not in your Contacts "
                                                      "right now."));
    // The names stand in the order of the backup, not sorted: Zeynep comes before Mehmet.
    EXPECT_EQ(text(sheet, "names"), QStringLiteral("Zeynep Kaya, Mehmet"));
    EXPECT_EQ(button(sheet, "openAll")->text(), QStringLiteral("Open all (2)"));
    ASSERT_TRUE(button(sheet, "restoreMissing")->isEnabled());
    // The long English labels leave the sheet at its width, every button whole.
    sheet.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.width(), 520);
    for (const char* name : {"cancel", "openAll", "restoreMissing"}) {
        const QPushButton* b = button(sheet, name);
        EXPECT_GE(b->width(), b->sizeHint().width()) << name;
        // The right edge is measured in the sheet and has to stay left of its 22-pixel margin: 520
        // - 22 = 498.
        EXPECT_LE(b->mapTo(&sheet, QPoint(b->width(), 0)).x(), sheet.width() - 22) << name;
    }
    // The file of the missing cards is written off the window's thread, the sheet busy meanwhile.
    button(sheet, "restoreMissing")->click();
    EXPECT_EQ(sheet.phase().kind, RestoreSheet::Phase::Kind::writing);
    ASSERT_TRUE(waitFor([&] { return sheet.phase().kind != RestoreSheet::Phase::Kind::writing; }));
    EXPECT_EQ(*writtenOnMain, std::optional<bool>(false));
    ASSERT_EQ(sheet.phase().kind, RestoreSheet::Phase::Kind::opened) << sheet.phase().failure.toStdString();
    // Counts the cards handed over. Nothing has been added to Contacts at this point.
    EXPECT_EQ(sheet.phase().opened, 2);
    ASSERT_EQ(opened->size(), 1);
    // The missing cards go into a file of their own, named after the backup with a prefix, so the
    // backup itself isn't what gets opened here.
    EXPECT_EQ(QFileInfo(opened->first()).fileName(), QStringLiteral("eksik-") + QFileInfo(backup).fileName());
    // Handing the file over changes nothing by itself.
    EXPECT_EQ(names(model), QStringList{QStringLiteral("Ali")});

    // The window lists the cards and adds them only on confirmation.
    AddContactsWindow window(opened->first(), KorvaloApp::services().addContacts);
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.phase() != AddContactsWindow::Phase::reading; }));
    ASSERT_EQ(window.phase(), AddContactsWindow::Phase::ready);
    const QAbstractItemModel* list = window.findChild<QListView*>(QStringLiteral("cards"))->model();
    ASSERT_EQ(list->rowCount(), 2);
    // A row holds the name, a line break, then the numbers and addresses joined with commas.
    // Mehmet has no number, so his second line is the address alone.
    EXPECT_EQ(list->index(0, 0).data().toString(), QStringLiteral("Zeynep Kaya\n0533 444 55 66, zeynep@example.com"));
    EXPECT_EQ(list->index(1, 0).data().toString(), QStringLiteral("Mehmet\nmehmet@example.com"));
    // Showing the list has added nothing: Ali is still the one card in the store.
    EXPECT_EQ(ContactStore::contacts(fetch).size(), 1);
    button(window, "add")->click();
    ASSERT_TRUE(waitFor([&] { return window.phase() == AddContactsWindow::Phase::added; }));
    EXPECT_EQ(text(window, "result"), QStringLiteral("2 contacts were added to your address book. Click Refresh in "
                                                     "Korvalo to see them."));
    EXPECT_LE(window.height(), window.sizeHint().height()); // no longer the list's height
    // The window is tall enough for every line of the result.
    const auto* result = window.findChild<QLabel*>(QStringLiteral("result"));
    // The text's height is compared once the label is visible, when its width is the one the
    // layout gave it.
    ASSERT_TRUE(waitFor([&] { return result->isVisible(); }));
    EXPECT_GE(result->height(), result->heightForWidth(result->width()));
    // Ali plus the two restored cards.
    EXPECT_EQ(ContactStore::contacts(fetch).size(), 3);
    ASSERT_TRUE(reload(model));
    EXPECT_EQ(names(model),
              (QStringList{QStringLiteral("Ali"), QStringLiteral("Mehmet"), QStringLiteral("Zeynep Kaya")}));

    // The same backup now: nothing is missing, and the missing-only button stays off.
    RestoreSheet again(model, backupAt(backup), sheetServices());
    ASSERT_TRUE(ready(again));
    EXPECT_EQ(text(again, "headline"), QStringLiteral("This backup has 2 contacts. 0 of them are not in your Contacts "
                                                      "right now."));
    EXPECT_TRUE(text(again, "names").isEmpty());
    // Present but disabled: the comparison was made and found nothing missing. Where no comparison
    // is possible, the button doesn't exist.
    EXPECT_FALSE(button(again, "restoreMissing")->isEnabled());
    // The whole file can still be handed over, counted whole.
    button(again, "openAll")->click();
    // Opening everything hands over the backup itself, without writing a new file.
    EXPECT_EQ(opened->last(), backup);
    EXPECT_EQ(again.phase().opened, 2);
}

// The sheet is 520 wide whatever its counts, language and font: Cancel at the left and the two ways
// to restore at the right keep their order, on one line while they fit and on the next line where
// they do not, each whole (or, wider than a line, as wide as a line) inside the margins, and every
// text wraps within. In the installed font they are one line, five-digit counts in either language
// included. A font spaced out by 8 pixels a letter stands for any font wider than the installed one.
TEST_F(Restoring, TheSheetKeepsItsWidthWhateverTheCountsAndTheFont)
{
    Model model(services());
    ASSERT_TRUE(reload(model));
    // Without a frame the window's geometry is the area it draws in, so the sheet can be checked
    // against it directly.
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(20, 20, 760, 560);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    // Kept because the cases change the application's font, which later tests share.
    const QFont plainFont = QApplication::font();
    struct Case {
        bool tr;
        int cards; // none of them in Contacts
        int letterSpacing;
    };
    const Case cases[] = {{false, 12, 0},    {true, 12, 0},    {false, 1200, 0},  {true, 1200, 0},
                          {false, 12345, 0}, {true, 12345, 0}, {false, 12345, 8}, {true, 12345, 8}};
    for (const Case c : cases) {
        SCOPED_TRACE((c.tr ? "Turkish, " : "English, ") + std::to_string(c.cards) + " cards, letters " +
                     std::to_string(c.letterSpacing) + " px apart");
        Lang::set(c.tr);
        QFont font = plainFont;
        font.setLetterSpacing(QFont::AbsoluteSpacing, c.letterSpacing);
        // Set before the sheet is built, so its widgets start out with this font and measure their
        // labels in it.
        QApplication::setFont(font);
        RestoreSheet::Services s = sheetServices();
        // Makes the cards in memory, so the path below needs no file and 12345 contacts cost no
        // parsing. The names are numbered from 1 and match nobody in the fixture address book, so
        // the missing count equals the total.
        s.read = [n = c.cards](const QString&) {
            QList<Contact> cards(n);
            for (int i = 0; i < n; ++i)
                cards[i].givenName = QStringLiteral("Kişi %1").arg(i + 1);
            return VCard::Cards(cards);
        };
        // The sheet is a child of the window, which would delete it if an assertion left the test
        // early. The QPointer turns null if the sheet goes away by itself.
        QPointer<RestoreSheet> sheet =
            new RestoreSheet(model, backupAt(QStringLiteral("/yok/kisiler.vcf")), s, &window);
        Sheet::present(sheet);
        ASSERT_TRUE(ready(*sheet));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 20000));
        QCoreApplication::processEvents();
        // Makes sure the button labels carry the count of this case before their widths are
        // judged.
        ASSERT_EQ(sheet->phase().missing.size(), c.cards);
        EXPECT_EQ(sheet->width(), 520);
        EXPECT_TRUE(window.geometry().contains(sheet->geometry()));
        // The sheet without its 22-pixel margins: 520 - 44 leaves 476 pixels for a line.
        const QRect inside = sheet->rect().adjusted(22, 22, -22, -22);
        const QPushButton* order[] = {button(*sheet, "cancel"), button(*sheet, "openAll"),
                                      button(*sheet, "restoreMissing")};
        // Starts with the two 8-pixel gaps between three buttons. The loop adds the widths the
        // buttons ask for, which gives the length of the row on a single line.
        int together = 2 * 8;
        for (const QPushButton* b : order) {
            ASSERT_TRUE(b);
            SCOPED_TRACE(b->objectName().toStdString());
            const QRect at(b->mapTo(sheet, QPoint(0, 0)), b->size());
            EXPECT_TRUE(inside.contains(at));
            // As wide as it asks (the least width a button keeps for its label), a line at most.
            const int wanted = std::max(b->sizeHint().width(), b->minimumWidth());
            // A button wider than the line is cut to the line: one asking for 500 pixels gets 476.
            EXPECT_EQ(b->width(), std::min(wanted, inside.width()));
            together += wanted;
        }
        for (int i = 1; i < 3; ++i) {
            const QRect before = order[i - 1]->geometry();
            const QRect after = order[i]->geometry();
            // Centres one pixel apart still count as one line, since buttons can be placed with
            // rounding.
            const bool sameLine = std::abs(after.center().y() - before.center().y()) <= 1;
            EXPECT_TRUE(sameLine ? after.left() > before.right() : after.top() > before.bottom()) << i;
            // A row that fits must not wrap. With the plain font one line is demanded whatever the
            // sum says, so labels that outgrow the sheet fail here.
            if (together <= inside.width() || c.letterSpacing == 0) {
                EXPECT_TRUE(sameLine) << i;
            }
        }
        const QRect cancelAt(order[0]->mapTo(sheet, QPoint(0, 0)), order[0]->size());
        const QRect lastAt(order[2]->mapTo(sheet, QPoint(0, 0)), order[2]->size());
        // Cancel starts at the left margin and the last button ends at the right one, also when
        // they stand on different lines.
        EXPECT_EQ(cancelAt.left(), inside.left());
        EXPECT_EQ(lastAt.right(), inside.right());
        for (const QLabel* l : sheet->findChildren<QLabel*>()) {
            SCOPED_TRACE(l->text().toStdString());
            EXPECT_TRUE(inside.contains(QRect(l->mapTo(sheet, QPoint(0, 0)), l->size())));
            if (l->wordWrap()) {
                EXPECT_GE(l->height(), l->heightForWidth(l->width()));
            }
        }
        // Removed before the next case changes the font, so the window holds one sheet at a time.
        delete sheet;
    }
    QApplication::setFont(plainFont);
    Lang::set(false);
}

TEST_F(Restoring, WithoutAComparisonOnlyTheWholeFileIsOffered)
{
    // Nine cards that Contacts lacks; one without a name or number is listed as "?".
    QByteArray vcf;
    for (int i = 1; i <= 8; ++i)
        vcf += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;Kişi " + QByteArray::number(i) + ";;;\r\nFN:Kişi " +
               QByteArray::number(i) + "\r\nTEL:0555 000 00 0" + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
    // This card has an address but neither name nor number, and it comes last, so it is the ninth.
    vcf += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:\r\nEMAIL:x@example.com\r\nEND:VCARD\r\n";
    const QString path = relocated.home.path(QStringLiteral("nine.vcf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(vcf);
    // Closing writes out the buffered bytes; the sheet opens the same path next.
    f.close();

    Model model(services());
    {
        // The model hasn't loaded yet, so there is nothing to compare with and the sheet gives the
        // card count alone.
        RestoreSheet before(model, backupAt(path), sheetServices());
        ASSERT_TRUE(ready(before));
        EXPECT_EQ(text(before, "headline"), QStringLiteral("This backup has 9 contacts."));
        EXPECT_FALSE(button(before, "restoreMissing"));
        EXPECT_TRUE(text(before, "names").isEmpty());
    }
    ASSERT_TRUE(reload(model));
    RestoreSheet after(model, backupAt(path), sheetServices());
    ASSERT_TRUE(ready(after));
    // The list ends after eight names, and the ellipsis stands for the ninth. The button still
    // counts all nine.
    EXPECT_EQ(text(after, "names"), QStringLiteral("Kişi 1, Kişi 2, Kişi 3, Kişi 4, Kişi 5, Kişi 6, Kişi 7, Kişi 8…"));
    EXPECT_EQ(button(after, "restoreMissing")->text(), QStringLiteral("Restore 9 missing"));
    EXPECT_EQ(RestoreSheet::listedName(after.phase().missing.last()), QStringLiteral("?"));

    // The window that could not be started is said so.
    RestoreSheet::Services failing = sheetServices();
    failing.open = [](const QString&) { return false; };
    RestoreSheet refused(model, backupAt(path), failing);
    ASSERT_TRUE(ready(refused));
    button(refused, "openAll")->click();
    EXPECT_EQ(text(refused, "failure"), QStringLiteral("The confirmation window couldn't be opened."));
}

// An account whose file the last load could not read would offer its people as missing, and
// restoring them would make duplicates: the sheet compares nothing and says why.
TEST_F(Restoring, AContactsFileNotReadWholeAllowsNoComparison)
{
    // Builds the address book with a second account, S1, whose cards live in a file of their own.
    // Damaging that file leaves the main one readable.
    Fixtures::run(QStringLiteral("addressbook.py"),
                  {relocated.addressBook, QStringLiteral("--recipe-json"), QStringLiteral(R"({"main": [
                       {"first": "Ali", "phones": ["0532 111 22 33"]}],
                       "sources": {"S1": [{"first": "Veli", "phones": ["0533 999 88 77"]}]}})")});
    const QString account = relocated.addressBook + QStringLiteral("/Sources/S1/AddressBook-v22.abcddb");
    const QString path = relocated.home.path(QStringLiteral("veli.vcf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;Veli;;;\r\nFN:Veli\r\nTEL:0533 999 88 77\r\nEND:VCARD\r\n");
    }
    Model model(services());
    ASSERT_TRUE(reload(model));
    {
        // The control: with both files read, Veli is found and nothing is missing. The refusal
        // further down therefore comes from the emptied file.
        RestoreSheet whole(model, backupAt(path), sheetServices());
        ASSERT_TRUE(ready(whole));
        EXPECT_EQ(text(whole, "headline"),
                  QStringLiteral("This backup has 1 contact. 0 of them are not in your Contacts right now."));
        EXPECT_TRUE(text(whole, "cannotCompare").isEmpty());
    }

    // A file of zero length can be opened but has no tables in it, which is why the message below
    // ends in "no card table".
    ASSERT_TRUE(QFile::resize(account, 0));
    ASSERT_TRUE(reload(model));
    // The load still succeeds with the main account. Veli is gone from the result although nobody
    // deleted him.
    ASSERT_EQ(names(model), QStringList{QStringLiteral("Ali")});
    const QString line =
        QStringLiteral("Couldn't read the Contacts file: ") + account + QStringLiteral(": no card table");
    // The model isn't loaded again between the languages; each new sheet writes its texts from the
    // same result.
    for (bool tr : {false, true}) {
        Lang::set(tr);
        RestoreSheet sheet(model, backupAt(path), sheetServices());
        ASSERT_TRUE(ready(sheet));
        EXPECT_FALSE(button(sheet, "restoreMissing"));
        EXPECT_TRUE(text(sheet, "names").isEmpty());
        EXPECT_EQ(text(sheet, "headline"),
                  tr ? QStringLiteral("Bu yedekte 1 kişi var.") : QStringLiteral("This backup has 1 contact."));
        EXPECT_EQ(text(sheet, "cannotCompare"),
                  tr ? QStringLiteral("Bu yedek rehberinle karşılaştırılamıyor: son yüklemede rehberin bir bölümü "
                                      "okunamadı, eksik görünen kişiler rehberde olabilir.\n") +
                           model.result().contactsProblem
                     : QStringLiteral("This backup can't be compared with your Contacts: part of Contacts couldn't be "
                                      "read in the last load, so contacts that look missing may be there.\n") +
                           line);
        // Handing over the whole file needs no comparison, so it stays possible.
        EXPECT_TRUE(button(sheet, "openAll")->isEnabled());
    }
    Lang::set(false);
}

// The sheet and korvalo-contacts' restore plan judge by one rule, Restore::plan's: on the same
// files, both compare, or both refuse with the same reason.
TEST_F(Restoring, TheSheetAndTheToolRefuseTheSameLoads)
{
    Lang::set(false);
    // The tool is a separate process that Lang::set() can't reach, so its language goes through
    // the environment.
    ScopedEnv lang("KORVALO_LANG", QStringLiteral("en"));
    const QString path = relocated.home.path(QStringLiteral("ali.vcf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Ali is in the address book and Can isn't, so a comparison that works finds one missing
        // card.
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;Ali;;;\r\nFN:Ali\r\nTEL:0532 111 22 33\r\nEND:VCARD\r\n"
                "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;Can;;;\r\nFN:Can\r\nTEL:0544 444 44 44\r\nEND:VCARD\r\n");
    }
    const QString main = relocated.addressBook + QStringLiteral("/AddressBook-v22.abcddb");
    struct Case {
        const char* name;
        // Damages the freshly built address book. It runs before the load, so the model and the
        // tool meet the same files.
        std::function<void()> spoil;
        bool refused;
    };
    const Case cases[] = {
        {"whole", [] {}, false},
        {"main file emptied", [&] { ASSERT_TRUE(QFile::resize(main, 0)); }, true},
        {"a column gone",
         [&] {
             Fixtures::run(QStringLiteral("damage.py"),
                           {main, QStringLiteral("--drop-column"), QStringLiteral("ZABCDRECORD.ZUNIQUEID")});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the folder with everything in it, so neither the damage of the previous case nor
        // leftover files reach this one.
        QDir(relocated.addressBook).removeRecursively();
        Fixtures::run(QStringLiteral("addressbook.py"),
                      {relocated.addressBook, QStringLiteral("--recipe-json"), QStringLiteral(R"({"main": [
                           {"first": "Ali", "phones": ["0532 111 22 33"]}],
                           "sources": {"S1": [{"first": "Veli", "phones": ["0533 999 88 77"]}]}})")});
        c.spoil();
        Model model(services());
        ASSERT_TRUE(reload(model));
        RestoreSheet sheet(model, backupAt(path), sheetServices());
        ASSERT_TRUE(ready(sheet));
        // Runs after the sheet, on the same address book and the same backup.
        const Fixtures::ProgramRun tool =
            Fixtures::runProgram(QStringLiteral(KORVALO_CONTACTS_TOOL), {QStringLiteral("restore-plan"), path});
        if (!c.refused) {
            EXPECT_EQ(sheet.phase().missing.size(), 1);
            EXPECT_TRUE(button(sheet, "restoreMissing"));
            EXPECT_EQ(tool.exitCode, 0) << tool.err.toStdString();
            // The tool reports its plan as JSON on standard output, with the count of missing
            // cards in it.
            EXPECT_EQ(QJsonDocument::fromJson(tool.out).object().value(QStringLiteral("missingCount")).toInteger(), 1);
            continue;
        }
        const QString refusal = Restore::refusal(model.result());
        // Two empty reasons would be equal as well, so the comparisons below need a reason that
        // says something.
        ASSERT_FALSE(refusal.isEmpty());
        EXPECT_EQ(sheet.phase().refused, refusal);
        EXPECT_TRUE(sheet.phase().missing.isEmpty());
        EXPECT_FALSE(button(sheet, "restoreMissing"));
        EXPECT_EQ(text(sheet, "cannotCompare"), refusal);
        // A refusal ends with code 2, gives its reason on the error output and leaves standard
        // output empty, so a caller can't take it for a plan.
        EXPECT_EQ(tool.exitCode, 2);
        EXPECT_EQ(QString::fromUtf8(tool.err).trimmed(), QStringLiteral("korvalo-contacts: ") + refusal);
        EXPECT_TRUE(tool.out.isEmpty());
    }
}

TEST_F(Restoring, FilesThatAreNoVCardAreRefusedAndAddNothing)
{
    const QString dir = relocated.home.path(QStringLiteral("bad"));
    QDir().mkpath(dir);
    // Returns the full path for the table below. The file is closed when the lambda ends, which
    // writes its bytes out.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QByteArray binary;
    // Since 37 is odd, i * 37 modulo 256 passes through the 256 byte values before repeating: 0,
    // 37, 74, and at i = 7 it wraps from 259 to 3. The 4096 bytes hold that sequence 16 times,
    // zero bytes included.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 37) & 0xff));
    struct Case {
        const char* what;
        QString path;
        const char* reason; // the end of the message; empty for the system's own text
    };
    // The files are written while this table is being built. The card without END:VCARD counts as
    // damaged, so its message says more than the one for an empty file. The large file starts
    // empty and is stretched below to 1536 << 20 bytes, which is over the limit of 1024 MB.
    const Case cases[] = {
        {"empty", write("empty.vcf", {}), "The file holds no readable vCard."},
        {"binary", write("binary.vcf", binary), "The file holds no readable vCard."},
        {"cut off", write("cut.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Yarım\r\nTEL:0555\r\n"),
         "The file holds no readable vCard. 1 damaged card was skipped."},
        {"missing", dir + QStringLiteral("/none.vcf"), ""},
        {"folder", dir, ""},
        {"named pipe", Fixtures::makePipe(dir + QStringLiteral("/pipe.vcf")), ""},
        {"too large", write("large.vcf", {}),
         "The file is too large for a vCard file at 1536 MB (at most 1024 MB is read), so nothing was read from "
         "it."},
    };
    // A hole of 1.5 GB: refused before a byte of it is read.
    ASSERT_TRUE(QFile::resize(dir + QStringLiteral("/large.vcf"), qint64(1536) << 20));
    Model model(services());
    ASSERT_TRUE(reload(model));
    ContactFetchRequest fetch{VCard::requiredKeys, std::nullopt, std::nullopt, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RestoreSheet sheet(model, backupAt(c.path), sheetServices());
        // Opening a named pipe for reading normally blocks until something writes to it. For that
        // case, getting past this wait shows that the sheet doesn't hang on it.
        ASSERT_TRUE(ready(sheet));
        EXPECT_EQ(sheet.phase().kind, RestoreSheet::Phase::Kind::failed);
        EXPECT_TRUE(text(sheet, "failure").startsWith(QStringLiteral("Couldn't read the backup:")));
        // Every text ends with the empty string, so for the missing file, the folder and the pipe
        // this proves nothing; the path check below covers them.
        EXPECT_TRUE(text(sheet, "failure").endsWith(QLatin1String(c.reason)));
        // The system's own text names the file: it stands on a line of its own.
        if (!*c.reason) {
            EXPECT_EQ(sheet.findChild<PathNote*>(QStringLiteral("failure"))->path(), c.path)
                << text(sheet, "failure").toStdString();
        }
        EXPECT_TRUE(button(sheet, "close"));

        // The window is given the same path directly, since it reads files by itself and has to
        // refuse them without the sheet's help.
        AddContactsWindow window(c.path, KorvaloApp::services().addContacts);
        ASSERT_TRUE(waitFor([&] { return window.phase() != AddContactsWindow::Phase::reading; }));
        EXPECT_EQ(window.phase(), AddContactsWindow::Phase::failed);
        EXPECT_TRUE(text(window, "failure").startsWith(QStringLiteral("Couldn't read the file: ")));
        // Longer than the bare prefix means that a reason follows it.
        EXPECT_GT(text(window, "failure").size(), QStringLiteral("Couldn't read the file: ").size());
        EXPECT_FALSE(button(window, "add"));
        EXPECT_LE(window.height(), window.sizeHint().height());
    }
    // The three cards from SetUp() are still the whole address book after all the attempts.
    EXPECT_EQ(ContactStore::contacts(fetch).size(), 3);
    EXPECT_TRUE(opened->isEmpty());
}

// A card cut off before its END:VCARD is skipped, the cards after it are read, and both the sheet
// and the window say how many cards were damaged.
TEST_F(Restoring, DamagedCardsAreSkippedAndCounted)
{
    const QString path = relocated.home.path(QStringLiteral("on-kart.vcf"));
    Fixtures::run(QStringLiteral("vcards.py"), {path, QStringLiteral("unterminated")});
    Model model(services());
    ASSERT_TRUE(reload(model));
    for (const bool tr : {false, true}) {
        Lang::set(tr);
        RestoreSheet sheet(model, backupAt(path), sheetServices());
        ASSERT_TRUE(ready(sheet));
        ASSERT_EQ(sheet.phase().kind, RestoreSheet::Phase::Kind::ready);
        // The damaged card is left out of the list, so the counts shown to the user cover the
        // cards that can be restored.
        EXPECT_EQ(sheet.phase().all.size(), 9);
        // The headline goes on with the result of the comparison, so its beginning alone is
        // checked here.
        EXPECT_TRUE(text(sheet, "headline")
                        .startsWith(tr ? QStringLiteral("Bu yedekte 9 kişi var.")
                                       : QStringLiteral("This backup has 9 contacts.")));
        EXPECT_EQ(text(sheet, "damaged"),
                  tr ? QStringLiteral("1 bozuk kart atlandı.") : QStringLiteral("1 damaged card was skipped."));

        AddContactsWindow window(path, KorvaloApp::services().addContacts);
        ASSERT_TRUE(waitFor([&] { return window.phase() != AddContactsWindow::Phase::reading; }));
        ASSERT_EQ(window.phase(), AddContactsWindow::Phase::ready);
        // The sheet and the window read the file separately and have to arrive at the same count.
        EXPECT_EQ(window.cards().size(), 9);
        EXPECT_TRUE(text(window, "headline")
                        .startsWith(tr ? QStringLiteral("Bu dosyada 9 kişi var.")
                                       : QStringLiteral("This file has 9 contacts.")));
        EXPECT_EQ(text(window, "damaged"),
                  tr ? QStringLiteral("1 bozuk kart atlandı.") : QStringLiteral("1 damaged card was skipped."));
    }
    Lang::set(false);
    // Neither the sheet nor the window hands a file over without a click.
    EXPECT_TRUE(opened->isEmpty());
}
