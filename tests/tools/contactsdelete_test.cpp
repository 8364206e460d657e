// A deletion and a duplicate scan through korvalo-contacts on a fixture store, seen by the next
// load through korvalo-load: the people chosen from a load, a plan, a verified backup holding
// exactly their cards, and nothing else touched.
#include "contacts/contactcleaner.h"
#include "contacts/duplicates.h"
#include "contacts/savejournal.h"
#include "core/sqlite/sqlite.h"
#include "engine/archive/archivestore.h"
#include "platform/contactstore.h"
#include "platform/vcard.h"
#include "tests/common/fixtures.h"
#include "tests/common/texts.h"
#include "tests/tools/contactstoolrun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using Fixtures::ScopedEnv;

using Texts::S;

namespace {

struct DeleteRun : ContactsToolRun {
    void SetUp() override
    {
        buildStore(R"({
            "main": [{"uid": "A:ABPerson", "first": "Ayşe", "last": "Yılmaz", "phones": ["0532 111 22 33"], "link": "L",
                      "note": "eski not", "image_hex": "ffd8ffd9", "birthday": "1985-03-07"},
                     {"uid": "B:ABPerson", "first": "Burak", "phones": ["0533 222 33 44"], "emails": ["burak@example.com"]},
                     {"uid": "K:ABPerson", "first": "Kalan", "phones": ["0534 000 00 00", "0212 555 00 00"],
                      "addresses": [{"street": "Bağdat Cd. 5", "city": "İstanbul"}]},
                     {"uid": "D:ABPerson", "first": "Deniz", "phones": ["0535 000 00 00"]}],
            "sources": {"ICLOUD": {"name": "iCloud", "cards": [
                     {"uid": "C:ABPerson", "first": "AYŞE", "last": "YILMAZ", "phones": ["+90 532 111 22 33"],
                      "emails": ["ayse@example.com"], "link": "L"},
                     {"uid": "E:ABPerson", "first": "Ece", "emails": ["ece@example.com"], "note": "kalsın"}]}}})");
    }

    // Person id by name, from a load.
    static QMap<QString, QString> loaded()
    {
        QMap<QString, QString> out;
        for (const QJsonValue& p : loadedPeople())
            if (p.toObject().value(QStringLiteral("inContacts")).toBool())
                out.insert(p.toObject().value(QStringLiteral("name")).toString(),
                           p.toObject().value(QStringLiteral("id")).toString());
        return out;
    }
    // Every property of every card, by card id.
    static QMap<QString, QJsonObject> cards()
    {
        QMap<QString, QJsonObject> out;
        for (const QJsonValue& c : json({QStringLiteral("cards")}).value(QStringLiteral("cards")).toArray())
            out.insert(c.toObject().value(QStringLiteral("identifier")).toString(), c.toObject());
        return out;
    }
};

TEST_F(DeleteRun, DeletesTwoPeopleAfterABackupOfExactlyTheirCards)
{
    const QMap<QString, QString> people = loaded();
    ASSERT_EQ(people.keys(), (QStringList{S("Ayşe Yılmaz"), S("Burak"), S("Deniz"), S("Ece"), S("Kalan")}));
    const QStringList chosen = {people.value(S("Ayşe Yılmaz")), people.value(S("Burak"))};
    const QMap<QString, QJsonObject> before = cards();
    // Every property of their cards, in the plan's order: the people's, then each person's cards'.
    QList<Contact> theirs;
    for (const char* id : {"A:ABPerson", "C:ABPerson", "B:ABPerson"})
        theirs += ContactStore::contacts({ContactKeySets::all, QStringList{S(id)}, {}, false});
    const QByteArray theirCards = VCard::serialize(theirs);

    // The dry run prints the plan and changes nothing.
    const QJsonObject dry = json(QStringList{QStringLiteral("delete"), QStringLiteral("--dry-run")} + chosen);
    const QJsonObject plan = dry.value(QStringLiteral("plan")).toObject();
    EXPECT_EQ(plan.value(QStringLiteral("cards")).toArray(),
              (QJsonArray{S("A:ABPerson"), S("C:ABPerson"), S("B:ABPerson")}));
    EXPECT_EQ(plan.value(QStringLiteral("lines")).toArray(),
              (QJsonArray{S("Ayşe Yılmaz — 0532 111 22 33 (2 cards)"), S("Burak — 0533 222 33 44")}));
    EXPECT_FALSE(dry.contains(QStringLiteral("backup")));
    EXPECT_FALSE(QDir(deleted).exists());
    EXPECT_EQ(cards(), before);

    const QJsonObject done = json(QStringList{QStringLiteral("delete")} + chosen);
    EXPECT_EQ(done.value(QStringLiteral("deleted")).toInt(), 3);
    QFile backup(done.value(QStringLiteral("backup")).toString());
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    const QByteArray bytes = backup.readAll();
    EXPECT_EQ(bytes, theirCards);
    EXPECT_EQ(VCard::parse(bytes).size(), 3);
    EXPECT_EQ(QDir(deleted).entryList(QDir::Files).size(), 1);

    EXPECT_EQ(loaded().keys(), (QStringList{S("Deniz"), S("Ece"), S("Kalan")}));
    QMap<QString, QJsonObject> untouched = before;
    for (const char* gone : {"A:ABPerson", "B:ABPerson", "C:ABPerson"})
        untouched.remove(S(gone));
    EXPECT_EQ(cards(), untouched);

    // An id the load does not know is a wrong command line; a plan without cards deletes nothing.
    EXPECT_EQ(tool({QStringLiteral("delete"), QStringLiteral("ad:nobody")}).exitCode, 1);
    const Fixtures::ProgramRun again = tool(
        {QStringLiteral("delete"), people.value(S("Kalan")), QStringLiteral("--dry-run"), QStringLiteral("--compact")});
    EXPECT_EQ(again.exitCode, 0);
    ArchiveStore().setProtected({QStringLiteral("5340000000")}, true);
    const Fixtures::ProgramRun refused = tool({QStringLiteral("delete"), people.value(S("Kalan"))});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(QJsonDocument::fromJson(refused.out)
                  .object()
                  .value(QStringLiteral("plan"))
                  .toObject()
                  .value(QStringLiteral("protected"))
                  .toArray(),
              QJsonArray{S("Kalan")});
    EXPECT_TRUE(refused.err.contains("there are no cards to delete")) << refused.err.toStdString();
    EXPECT_EQ(cards(), untouched);
}

TEST_F(DeleteRun, RefusesWhenTheProtectedListCannotBeRead)
{
    const QString burak = loaded().value(S("Burak"));
    // A folder where the database should be.
    const Fixtures::Scratch folder;
    ScopedEnv archiveIsAFolder{"KORVALO_ARCHIVE", folder.path()};
    const Fixtures::ProgramRun run = tool({QStringLiteral("delete"), burak});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("No contact was deleted because the protected list couldn't be read: "))
        << run.err.toStdString();
    EXPECT_FALSE(QDir(deleted).exists());
    EXPECT_TRUE(cards().contains(S("B:ABPerson")));
}

// A file whose cards cannot be read whole: every command that reads or changes cards fails with
// the file, table and column, and no byte of Contacts changes.
TEST_F(DeleteRun, RefusesEveryCommandOnAFileItCannotReadWhole)
{
    const QString burak = loaded().value(S("Burak"));
    ASSERT_FALSE(burak.isEmpty());
    const QString main = home.addressBook + QStringLiteral("/AddressBook-v22.abcddb");
    ASSERT_EQ(SQLiteConnection::openWritable(main, 1000).exec("PRAGMA journal_mode=WAL"), SQLITE_OK);
    Fixtures::run(QStringLiteral("damage.py"),
                  {main, QStringLiteral("--rename-column"), QStringLiteral("ZABCDPHONENUMBER.ZFULLNUMBER")});
    const auto bytes = [&] {
        QFile f(main);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    const QString vcf = home.home.path(QStringLiteral("new.vcf"));
    QFile out(vcf);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Yeni\r\nN:;Yeni;;;\r\nEND:VCARD\r\n");
    out.close();

    for (const QStringList& args :
         {QStringList{QStringLiteral("delete"), burak}, QStringList{QStringLiteral("backup")},
          QStringList{QStringLiteral("merge"), QStringLiteral("--keep"), QStringLiteral("A:ABPerson"),
                      QStringLiteral("A:ABPerson"), QStringLiteral("D:ABPerson")},
          QStringList{QStringLiteral("add-contacts"), vcf}, QStringList{QStringLiteral("cards")},
          QStringList{QStringLiteral("duplicates")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const Fixtures::ProgramRun run = tool(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains("(AddressBook-v22.abcddb): the table ZABCDPHONENUMBER has no column ZFULLNUMBER"))
            << run.err.toStdString();
        EXPECT_EQ(bytes(), before);
    }
    EXPECT_FALSE(QDir(deleted).exists());
}

// Every program that finds the archive lost tells it: the duplicate scan beside its groups, a
// deletion by refusing; korvalo-load tells it as a load the user sees, after which deletions go
// on with the new, empty lists and the loads no longer tell it.
TEST_F(DeleteRun, ALostArchiveIsToldByEveryProgramThatFindsIt)
{
    const QString burak = loaded().value(S("Burak"));
    Fixtures::run(S("damage.py"), {home.archive, S("--empty")});
    const QString line = S("The archive file was lost (") + home.archive +
                         S(": the file is empty); it was kept aside as ") + home.archive + S(".kayip-");

    const Fixtures::ProgramRun scan = tool({S("duplicates")});
    EXPECT_TRUE(json(scan).value(S("archiveLost")).toString().startsWith(line));
    EXPECT_TRUE(scan.err.startsWith((S("korvalo-contacts: ") + line).toUtf8())) << scan.err.toStdString();
    const Fixtures::ProgramRun refused = tool({S("delete"), burak});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(
        (S("No contact was deleted: the archive was lost, so no one can say who was protected. ") + line).toUtf8()))
        << refused.err.toStdString();
    EXPECT_TRUE(cards().contains(S("B:ABPerson")));

    const auto told = [&] {
        const QJsonArray errors = json(Fixtures::runProgram(QStringLiteral(KORVALO_LOAD_TOOL), {S("--compact")}))
                                      .value(S("errors"))
                                      .toArray();
        return std::count_if(errors.begin(), errors.end(),
                             [&](const QJsonValue& e) { return e.toString().startsWith(line); });
    };
    // Told by the first load the user sees and once more by the next, then no more.
    EXPECT_EQ(told(), 1);
    EXPECT_EQ(told(), 1);
    EXPECT_EQ(told(), 0);
    const QJsonObject done = json({S("delete"), burak});
    EXPECT_EQ(done.value(S("deleted")).toInt(), 1);
    EXPECT_FALSE(done.contains(S("archiveLost")));
}

// A deletion killed between the commits of its two files is finished by the next command that
// opens the store, which tells it on standard error and in its output, once; the listing of the
// full backups opens no store and leaves it.
TEST_F(DeleteRun, AnInterruptedDeletionIsFinishedAndToldByTheNextCommandThatOpensTheStore)
{
    struct Killed {};
    DeletePlan plan;
    plan.cards = ContactCleaner::fetchCards({S("A:ABPerson"), S("C:ABPerson")});
    ASSERT_EQ(plan.cards.size(), 2);
    EXPECT_THROW(ContactCleaner::backupAndDelete(plan, {},
                                                 [](const QString& container) -> bool {
                                                     if (container == QLatin1String("ICLOUD"))
                                                         throw Killed();
                                                     return false;
                                                 }),
                 Killed);
    const QString backup = deleted + QLatin1Char('/') + QDir(deleted).entryList(QDir::Files).value(0);
    const auto left = [] {
        QStringList ids;
        for (const Contact& c : ContactStore::contacts({ContactKey::givenName, std::nullopt, std::nullopt, false}))
            ids.append(c.identifier);
        ids.sort();
        return ids;
    };
    ASSERT_EQ(left(),
              (QStringList{S("B:ABPerson"), S("C:ABPerson"), S("D:ABPerson"), S("E:ABPerson"), S("K:ABPerson")}));

    const Fixtures::ProgramRun listed = tool({S("backups")});
    EXPECT_FALSE(json(listed).contains(S("interruptedSave")));
    EXPECT_TRUE(QFileInfo::exists(SaveJournal::path()));

    const QString line =
        S("An interrupted deletion from Contacts was finished: 1 more card was deleted. Backup: ") + backup;
    const Fixtures::ProgramRun run = tool({S("containers")});
    EXPECT_EQ(json(run).value(S("interruptedSave")).toString(), line);
    EXPECT_EQ(run.err, (S("korvalo-contacts: ") + line + QLatin1Char('\n')).toUtf8());
    EXPECT_EQ(left(), (QStringList{S("B:ABPerson"), S("D:ABPerson"), S("E:ABPerson"), S("K:ABPerson")}));
    const Fixtures::ProgramRun again = tool({S("containers")});
    EXPECT_FALSE(json(again).contains(S("interruptedSave")));
    EXPECT_TRUE(again.err.isEmpty()) << again.err.toStdString();
}

TEST_F(DeleteRun, DuplicatesLeaveOutTheGroupsTheArchiveHides)
{
    const QJsonObject first = json({QStringLiteral("duplicates")});
    EXPECT_EQ(first.value(QStringLiteral("cardCount")).toInt(), 6);
    EXPECT_TRUE(first.value(QStringLiteral("hiddenRead")).toBool());
    const QJsonArray groups = first.value(QStringLiteral("groups")).toArray();
    ASSERT_EQ(groups.size(), 1);
    const QJsonObject ayse = groups[0].toObject();
    EXPECT_EQ(ayse.value(QStringLiteral("id")).toString(), S("A:ABPerson|C:ABPerson"));
    EXPECT_EQ(ayse.value(QStringLiteral("reason")).toString(), S("sameName"));
    EXPECT_EQ(ayse.value(QStringLiteral("title")).toString(), S("AYŞE YILMAZ"));
    EXPECT_EQ(ayse.value(QStringLiteral("shared")).toArray(), QJsonArray{S("+90 532 111 22 33")});
    EXPECT_EQ(ayse.value(QStringLiteral("cards")).toArray()[1].toObject().value(QStringLiteral("account")).toString(),
              S("On this computer"));
    // Each card with the file that holds it, which names the card together with its identifier.
    EXPECT_EQ(ayse.value(QStringLiteral("cards")).toArray()[1].toObject().value(QStringLiteral("container")).toString(),
              S("local"));

    ArchiveStore().setDuplicateIgnored(S("A:ABPerson|C:ABPerson"), true);
    EXPECT_TRUE(json({QStringLiteral("duplicates")}).value(QStringLiteral("groups")).toArray().isEmpty());

    // A store that cannot be read whole fails the scan and prints no groups.
    QFile damaged(home.addressBook + QStringLiteral("/Sources/ICLOUD/AddressBook-v22.abcddb"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    const Fixtures::ProgramRun failed = tool({QStringLiteral("duplicates")});
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_TRUE(failed.out.isEmpty());
}

} // namespace
