// A Contacts file that cannot be read whole is never changed: every flow that deletes, merges,
// adds or backs up refuses before writing anything, and says which file, table and column.
#include "contacts/addcontacts.h"
#include "contacts/backupwriter.h"
#include "contacts/contactbackup.h"
#include "contacts/contactcleaner.h"
#include "contacts/contactmerger.h"
#include "contacts/duplicates.h"
#include "core/lang.h"
#include "core/sqlite/sqlite.h"
#include "platform/contactstore.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <vector>

using Fixtures::ScopedEnv;

namespace {

// Card A fills each child table that the damage cases below touch, and has two phone numbers for
// the short-read test. B and C write one number in two forms, and only C has an address, so a
// merge of C into B can be checked by that address. D sits in the account's own file, which stays
// whole when the main file is damaged.
const char kRecipe[] = R"({
    "main": [{"uid": "A:ABPerson", "first": "Ayşe", "last": "Yılmaz", "department": "Satış", "job_title": "Müdür",
              "phones": ["0532 111 22 33", "0212 444 55 66"], "emails": ["ayse@example.com"],
              "addresses": [{"street": "Bağdat Cd. 1", "city": "İstanbul"}], "urls": ["https://ayse.example"],
              "social": [{"service": "Twitter", "username": "ayse"}], "im": [{"service": "Jabber", "username": "ayse"}],
              "dates": [{"date": "2010-06-01"}], "relations": [{"name": "Mehmet"}], "note": "eski not",
              "birthday": "1985-03-07"},
             {"uid": "B:ABPerson", "first": "Burak", "phones": ["0533 222 33 44"], "emails": ["burak@example.com"]},
             {"uid": "C:ABPerson", "first": "Burak", "last": "Kaya", "phones": ["+90 533 222 33 44"],
              "addresses": [{"street": "Atatürk Blv. 5", "city": "Ankara"}]}],
    "sources": {"ICLOUD": {"name": "iCloud", "cards": [
             {"uid": "D:ABPerson", "first": "Deniz", "phones": ["0535 555 55 55"]}]}}})";

// One way a file can lack what its cards are read from.
struct Damage {
    // Becomes the last part of the test's name, so it must be unique and may hold only letters,
    // digits and underscores.
    std::string name;
    QString how; // a change of damage.py, or what takes the main file's place: "loop" (a link to
                 // itself), "folder", "pipe"
    QString target;
    // What the refusal says.
    QString said;
};

// Twenty-two cases: eight tables times two columns, a column of the card row, a column of the
// note, one missing table, and three things that are no file at all.
std::vector<Damage> damages()
{
    std::vector<Damage> out;
    const std::pair<const char*, const char*> values[] = {
        {"ZABCDPHONENUMBER", "ZFULLNUMBER"}, {"ZABCDEMAILADDRESS", "ZADDRESS"},   {"ZABCDPOSTALADDRESS", "ZSTREET"},
        {"ZABCDURLADDRESS", "ZURL"},         {"ZABCDSOCIALPROFILE", "ZUSERNAME"}, {"ZABCDMESSAGINGADDRESS", "ZADDRESS"},
        {"ZABCDCONTACTDATE", "ZDATE"},       {"ZABCDRELATEDNAME", "ZNAME"}};
    // Each table loses first the column that holds its value and then its label, so a card that
    // would only lose a label is refused as well. The first pass gives the name
    // ZABCDPHONENUMBER_ZFULLNUMBER and the target ZABCDPHONENUMBER.ZFULLNUMBER. The refusal must
    // give the old name of a renamed column, since that is the one looked for.
    for (const auto& [table, column] : values)
        for (const char* renamed : {column, "ZLABEL"})
            out.push_back({std::string(table) + "_" + renamed, QStringLiteral("--rename-column"),
                           QLatin1String(table) + QLatin1Char('.') + QLatin1String(renamed),
                           QStringLiteral("the table ") + QLatin1String(table) + QStringLiteral(" has no column ") +
                               QLatin1String(renamed)});
    out.push_back({"ZABCDRECORD_ZDEPARTMENT", QStringLiteral("--rename-column"),
                   QStringLiteral("ZABCDRECORD.ZDEPARTMENT"),
                   QStringLiteral("the table ZABCDRECORD has no column ZDEPARTMENT")});
    out.push_back({"ZABCDNOTE_ZTEXT", QStringLiteral("--drop-column"), QStringLiteral("ZABCDNOTE.ZTEXT"),
                   QStringLiteral("the table ZABCDNOTE has no column ZTEXT")});
    // With the whole table gone there is no column to name, so the refusal has another wording.
    out.push_back({"ZABCDPOSTALADDRESS_dropped", QStringLiteral("--drop-table"), QStringLiteral("ZABCDPOSTALADDRESS"),
                   QStringLiteral("there is no table ZABCDPOSTALADDRESS")});
    // This case and the next two leave the target empty: damage() builds them itself and does not
    // run the script.
    out.push_back({"loop", QStringLiteral("loop"), {}, QStringLiteral("Too many levels of symbolic links")});
    out.push_back({"folder", QStringLiteral("folder"), {}, QStringLiteral("Is a folder")});
    // Opening a pipe for reading waits until something opens it for writing, so a flow that simply
    // opened this one would hang instead of refusing.
    out.push_back({"pipe", QStringLiteral("pipe"), {}, QStringLiteral("not a regular file")});
    return out;
}

// Members are built in the order written, so the scratch folder must stay first, the paths made
// from it next and the variables that carry those paths last. The test framework builds a new
// object for each test, so no case sees the damage of another.
struct DamagedStoreTest : ::testing::TestWithParam<Damage> {
    Fixtures::Scratch scratch;
    QString book = scratch.path(QStringLiteral("AddressBook"));
    QString main = book + QStringLiteral("/AddressBook-v22.abcddb");
    QString account = book + QStringLiteral("/Sources/ICLOUD/AddressBook-v22.abcddb");
    QString deleted = scratch.path(QStringLiteral("deleted"));
    QString full = scratch.path(QStringLiteral("full"));
    // The flows are called without a folder, so these variables are what leads them to the scratch
    // copies.
    ScopedEnv abdir{"KORVALO_ABDIR", book};
    ScopedEnv deletedEnv{"KORVALO_DELETED_DIR", deleted};
    ScopedEnv fullEnv{"KORVALO_CONTACT_BACKUP_DIR", full};
    ScopedEnv tmpdir{"TMPDIR", scratch.path()};

    void SetUp() override
    {
        // English, because the refusals are compared with English text.
        Lang::set(false);
        // Both files are built whole here. A parameterised test then calls damage() itself, while
        // the short-read tests start from whole files.
        Fixtures::run(QStringLiteral("addressbook.py"),
                      {book, QStringLiteral("--recipe-json"), QString::fromUtf8(kRecipe)});
        // Kept in write-ahead mode, as Contacts keeps its files: opening them so changes no byte.
        for (const QString& file : {main, account})
            ASSERT_EQ(SQLiteConnection::openWritable(file, 1000).exec("PRAGMA journal_mode=WAL"), SQLITE_OK);
    }

    // Only the main file is harmed. The account's file stays readable, so a flow that skipped the
    // bad file and went on with the good one would be caught.
    void damage(const Damage& d)
    {
        if (d.how.startsWith(QLatin1String("--"))) {
            Fixtures::run(QStringLiteral("damage.py"), {main, d.how, d.target});
            return;
        }
        // The old file has to go first: a link, folder or pipe cannot be made under a name that is
        // taken.
        ASSERT_TRUE(QFile::remove(main));
        const QByteArray path = QFile::encodeName(main);
        // The link's target is a bare file name, which is looked up in the link's own folder, so
        // it leads back to the link itself. The pipe gets read and write permission for its owner,
        // so a refusal comes from its kind and not from missing rights.
        if (d.how == QLatin1String("loop"))
            ASSERT_TRUE(QFile::link(QStringLiteral("AddressBook-v22.abcddb"), main));
        else if (d.how == QLatin1String("folder"))
            ASSERT_TRUE(QDir().mkdir(main));
        else
            ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    }

    // Every file of the Contacts folder, with its bytes (a link: where it points).
    std::map<QString, QByteArray> files() const
    {
        // Four entries: the two Contacts files by content, the two backup folders by the names in
        // them. Two of these maps are equal only if no flow changed a file or left a backup.
        std::map<QString, QByteArray> out;
        for (const QString& path : {main, account}) {
            const QFileInfo info(path);
            // The link is tested first because isFile() follows links. Nothing but a regular file
            // is opened below, or reading the pipe would block the test.
            if (info.isSymLink() || !info.isFile()) {
                out[path] = info.isSymLink() ? info.symLinkTarget().toUtf8() : QByteArray("(not a file)");
                continue;
            }
            QFile f(path);
            out[path] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
        }
        // Hidden files count too, so a leftover whose name starts with a dot shows up. A missing
        // folder and an empty one both give an empty value.
        for (const QString& folder : {deleted, full})
            out[folder] = QDir(folder).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(',')).toUtf8();
        return out;
    }
};

// A card made by hand, because the plans are needed when the store can no longer be read. The
// identifier is that of a card in the recipe, while the name and number are B's whichever
// identifier is given.
Contact stored(const char* id)
{
    Contact c;
    c.identifier = QString::fromUtf8(id);
    c.containerIdentifier = QStringLiteral("local");
    c.linkedIdentifiers = {c.identifier};
    c.givenName = QStringLiteral("Burak");
    c.phoneNumbers = {{QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("0533 222 33 44"), {}}};
    return c;
}

// The error the call throws, as its description; empty when it throws none.
QString refusal(const std::function<void()>& f)
{
    // Only the program's own errors are turned into text. Another exception passes through and
    // fails the test, and a call that throws nothing gives an empty text, which fails the checks
    // on its content.
    try {
        f();
    } catch (const KorvaloError& e) {
        return e.description();
    }
    return {};
}

TEST_P(DamagedStoreTest, EveryChangeAndReadRefusesAndLeavesEveryFileAsItWas)
{
    const Damage& d = GetParam();
    damage(d);
    // Taken after the damage, so that a later difference can only come from a flow.
    const auto before = files();

    DeletePlan deletion;
    deletion.cards = {stored("A:ABPerson"), stored("B:ABPerson")};
    MergePlan merge;
    // The merged card equals the kept one, so the plan asks for little more than the removal of C,
    // and even that must be refused.
    merge.keep = stored("B:ABPerson");
    merge.merged = merge.keep;
    merge.remove = {stored("C:ABPerson")};
    Contact fresh;
    fresh.givenName = QStringLiteral("Yeni");

    // The first four would write to Contacts or to a backup folder, the last two only read. They
    // run one after another on the same damaged folder.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"delete", [&] { ContactCleaner::backupAndDelete(deletion, {}); }},
        {"merge", [&] { ContactMerger::backupAndMerge(merge); }},
        {"add", [&] { AddContacts::add({fresh}); }},
        {"full backup", [] { ContactBackup::backUp(); }},
        {"cards",
         [] {
             ContactStore::contacts({ContactKeySets::all, std::nullopt, std::nullopt, false});
         }},
        {"duplicate scan", [] { Duplicates::scan(); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        const QString said = refusal(call);
        EXPECT_TRUE(said.contains(QStringLiteral("AddressBook-v22.abcddb"))) << said.toStdString();
        EXPECT_TRUE(said.contains(d.said)) << said.toStdString();
        // Compared after each call and not once at the end, so the trace names the flow that
        // wrote.
        EXPECT_EQ(files(), before);
    }
    // A full backup that cannot hold everything says so in its own words, not the deletion's.
    if (d.how.startsWith(QLatin1String("--"))) {
        // Asked only of the cases damaged by the script. There the file opens but lacks a table or
        // column, while a link, folder or pipe is refused in other words.
        EXPECT_TRUE(refusal([] { ContactBackup::backUp(); })
                        .startsWith(QStringLiteral("The contacts backup couldn't be written: The Contacts file is "
                                                   "damaged (AddressBook-v22.abcddb)")));
    }
}

// The case's name replaces the running number, so a failure shows which table and column it was
// about.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedStoreTest, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& param) { return param.param.name; });

// Both languages name the file, the table and the column.
TEST(DamagedStore, TheRefusalReadsInTheInterfaceLanguage)
{
    // The column goes to the constructor and the table is set afterwards. With an empty column, as
    // in the second error, the text says that the table itself is missing.
    ContactStoreError missingColumn(ContactStoreError::damaged, QStringLiteral("ZFULLNUMBER"), 0,
                                    QStringLiteral("AddressBook-v22.abcddb"));
    missingColumn.table = QStringLiteral("ZABCDPHONENUMBER");
    ContactStoreError missingTable(ContactStoreError::damaged, {}, 0,
                                   QStringLiteral("Sources/X/AddressBook-v22.abcddb"));
    missingTable.table = QStringLiteral("ZABCDNOTE");
    Lang::set(true);
    EXPECT_EQ(
        missingColumn.description(),
        QStringLiteral("Kişiler dosyası hasarlı (AddressBook-v22.abcddb): ZABCDPHONENUMBER tablosunda ZFULLNUMBER "
                       "sütunu yok. Kartlar eksiksiz okunamadığından rehberde hiçbir şey değiştirilmez."));
    EXPECT_EQ(missingTable.description(),
              QStringLiteral("Kişiler dosyası hasarlı (Sources/X/AddressBook-v22.abcddb): ZABCDNOTE tablosu yok. "
                             "Kartlar eksiksiz okunamadığından rehberde hiçbir şey değiştirilmez."));
    // The same error object now reads in English, so the text is put together when asked for and
    // not when the error is made. It also leaves English set for the tests that follow.
    Lang::set(false);
    EXPECT_EQ(missingColumn.description(),
              QStringLiteral("The Contacts file is damaged (AddressBook-v22.abcddb): the table ZABCDPHONENUMBER has no "
                             "column ZFULLNUMBER. Its cards can't be read whole, so nothing in Contacts is changed."));
}

// Whatever reads a card short, the save counts the card's rows in the file itself against the
// backup read back from disk, and deletes or merges nothing that the backup lacks.
struct ShortReadTest : DamagedStoreTest {};

// Uses the folders and SetUp() of the damaged cases but no parameter: GetParam() is valid only in
// a TEST_P.
TEST_F(ShortReadTest, AStoreThatReadsOneRowTooFewIsStoppedByTheCount)
{
    const auto before = files();
    // The store as a double that loses the card's last number, as an unknown change of the
    // format could.
    const auto shortRead = [](const QStringList& ids) {
        // A has two numbers, so one is left and the list is never empty here. B passes unchanged,
        // which is why the message names A alone.
        QList<Contact> cards = ContactCleaner::fetchCards(ids);
        for (Contact& c : cards)
            if (c.identifier == QLatin1String("A:ABPerson"))
                c.phoneNumbers.removeLast();
        return cards;
    };
    DeletePlan plan;
    // The plan is read short as well, so it agrees with the read made while saving. Comparing
    // those two would show nothing; only the rows in the file give the loss away.
    plan.cards = shortRead({QStringLiteral("A:ABPerson"), QStringLiteral("B:ABPerson")});
    ASSERT_EQ(plan.cards.size(), 2);
    const QString said = refusal([&] { ContactCleaner::backupAndDelete(plan, {}, {}, shortRead); });
    EXPECT_EQ(said, QStringLiteral("The backup doesn't hold all that Contacts has of a card, so no card was changed: "
                                   "Ayşe Yılmaz (A:ABPerson), ZABCDPHONENUMBER (AddressBook-v22.abcddb): 2 in "
                                   "Contacts, 1 in the backup"));
    // The backup stays, for restoring; Contacts is as it was.
    auto after = files();
    EXPECT_EQ(QDir(deleted).entryList(QDir::Files).size(), 1);
    // The new backup is the one change allowed, so its entry is set back before everything else is
    // compared.
    after[deleted] = before.at(deleted);
    EXPECT_EQ(after, before);

    // The same fetch read whole deletes both cards.
    const ContactCleaner::Deletion done = ContactCleaner::backupAndDelete(plan, {});
    EXPECT_EQ(done.deleted, 2);
}

// Older files lack only what holds none of a card's data; a deletion and a merge there keep every
// row of the cards they take in the backup.
TEST_F(ShortReadTest, OnAnOlderLayoutADeletionAndAMergeLoseNothing)
{
    {
        // The inner block ends the connection before the merge and the deletion open the file
        // themselves.
        SQLiteConnection db = SQLiteConnection::openWritable(main, 1000);
        ASSERT_EQ(db.exec("DROP TABLE Z_PRIMARYKEY; ALTER TABLE ZABCDRECORD DROP COLUMN ZLINKID;"
                          "ALTER TABLE ZABCDPHONENUMBER DROP COLUMN ZUNIQUEID;"
                          "ALTER TABLE ZABCDPOSTALADDRESS DROP COLUMN ZUNIQUEID;"
                          "ALTER TABLE ZABCDEMAILADDRESS DROP COLUMN ZORDERINGINDEX"),
                  SQLITE_OK)
            << db.errorMessage().toStdString();
    }
    const QList<Contact> group =
        ContactMerger::fetchCards({QStringLiteral("B:ABPerson"), QStringLiteral("C:ABPerson")});
    ASSERT_EQ(group.size(), 2);
    const std::optional<MergePlan> merge = ContactMerger::plan(group, QStringLiteral("B:ABPerson"));
    ASSERT_TRUE(merge);
    ContactMerger::backupAndMerge(*merge);
    const QList<Contact> kept = ContactMerger::fetchCards({QStringLiteral("B:ABPerson")});
    ASSERT_EQ(kept.size(), 1);
    // B had no address and C had one, so a count of one shows that C's address reached the kept
    // card before C was removed.
    EXPECT_EQ(kept[0].postalAddresses.size(), 1);

    DeletePlan plan;
    // A took no part in the merge, so it still has all its rows when it is deleted from the same
    // file.
    plan.cards = ContactCleaner::fetchCards({QStringLiteral("A:ABPerson")});
    ASSERT_EQ(plan.cards.size(), 1);
    const ContactCleaner::Deletion done = ContactCleaner::backupAndDelete(plan, {});
    EXPECT_EQ(done.deleted, 1);
    QFile backup(done.backup);
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    const QByteArray text = backup.readAll();
    // A has at least one entry of each kind, so a property absent here means that a whole kind was
    // lost on the way to the backup. The note is checked with its text.
    for (const char* property :
         {"TEL", "EMAIL", "ADR", "URL", "X-SOCIALPROFILE", "IMPP", "X-ABDATE", "X-ABRELATEDNAMES", "NOTE:eski not"})
        EXPECT_TRUE(text.contains(property)) << property;
}

} // namespace
