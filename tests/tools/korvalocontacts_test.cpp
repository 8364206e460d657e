/*
 * Runs the contacts tool as a separate program on a scratch address book and checks its JSON,
 * error text and exit codes. The fixture points the tool at its folders through environment
 * variables, so they must be set before a run starts. One test builds a store with two containers
 * and follows it from the single cards through the unified ones to a backup file and its listing.
 * The other builds no store and checks how failures differ from wrong command lines: exit code 2
 * for the first, 1 for the second.
 */
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using Fixtures::ScopedEnv;

namespace {

// The order of the members matters: the paths are made from `scratch` and the variables from the
// paths. They are destroyed in reverse, so no variable outlives the folder object it points into.
struct ContactsTool : ::testing::Test {
    Fixtures::Scratch scratch;
    QString book = scratch.path(QStringLiteral("AddressBook"));
    QString backupsFolder = scratch.path(QStringLiteral("Rehber yedekleri"));
    ScopedEnv abdir{"KORVALO_ABDIR", book};
    ScopedEnv backups{"KORVALO_CONTACT_BACKUP_DIR", backupsFolder};
    ScopedEnv lang{"KORVALO_LANG", QStringLiteral("en")};

    // Leaves the exit code to the caller, for the runs that are expected to fail.
    static Fixtures::ProgramRun tool(const QStringList& args)
    {
        return Fixtures::runProgram(QStringLiteral(KORVALO_CONTACTS_TOOL), args);
    }
    // For runs that must succeed. Output that isn't a JSON object comes back as an empty object,
    // so the caller's checks on its values fail instead of crashing.
    static QJsonObject json(const QStringList& args)
    {
        const Fixtures::ProgramRun run = tool(args);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return QJsonDocument::fromJson(run.out).object();
    }
};

} // namespace

TEST_F(ContactsTool, ReadsTheStoreAndWritesAndListsBackups)
{
    Fixtures::run(QStringLiteral("addressbook.py"), {book, QStringLiteral("--recipe-json"), QStringLiteral(R"({
        "main": [{"uid": "A:ABPerson", "first": "Ayşe", "last": "Yılmaz", "phones": ["0532 111 22 33"], "link": "L",
                  "birthday": "--03-07", "note": "not", "image_hex": "ffd8ffd9",
                  "addresses": [{"street": "Bağdat Cd. 5", "city": "İstanbul", "postal_code": "34728"}]}],
        "sources": {"ICLOUD": {"name": "iCloud", "cards": [
                  {"uid": "C:ABPerson", "first": "Ayşe", "last": "Yılmaz", "emails": ["ayse@example.com"], "link": "L"},
                  {"uid": "D:ABPerson", "org": "Acme"}]}}})")});

    const QJsonObject containers = json({QStringLiteral("containers")});
    EXPECT_EQ(containers.value(QStringLiteral("authorization")).toString(), QStringLiteral("authorized"));
    const QJsonArray list = containers.value(QStringLiteral("containers")).toArray();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("iCloud"));
    EXPECT_EQ(list[1].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("cardDAV"));

    const QJsonObject plain = json({QStringLiteral("cards"), QStringLiteral("--compact")});
    // Every card on its own: A from the main store, C and D from the iCloud source.
    EXPECT_EQ(plain.value(QStringLiteral("count")).toInt(), 3);
    const QJsonObject ayse = plain.value(QStringLiteral("cards")).toArray()[0].toObject();
    EXPECT_EQ(ayse.value(QStringLiteral("container")).toString(), QStringLiteral("local"));
    EXPECT_EQ(ayse.value(QStringLiteral("fullName")).toString(), QStringLiteral("Ayşe Yılmaz"));
    EXPECT_EQ(ayse.value(QStringLiteral("birthday")).toString(), QStringLiteral("--03-07"));
    // The picture as Base64: the bytes ff d8 ff give "/9j/", and the single d9 left over gives
    // "2Q==".
    EXPECT_EQ(ayse.value(QStringLiteral("imageData")).toString(), QStringLiteral("/9j/2Q=="));
    EXPECT_EQ(ayse.value(QStringLiteral("postalAddresses"))
                  .toArray()[0]
                  .toObject()
                  .value(QStringLiteral("value"))
                  .toObject()
                  .value(QStringLiteral("mailing"))
                  .toString(),
              QStringLiteral("Bağdat Cd. 5\n34728 İstanbul"));

    const QJsonObject unified = json({QStringLiteral("cards"), QStringLiteral("--unified")});
    // A and C share the link "L" and become one contact; D has no link and stays alone, so 3 cards
    // make 2.
    EXPECT_EQ(unified.value(QStringLiteral("count")).toInt(), 2);
    EXPECT_EQ(unified.value(QStringLiteral("cards")).toArray()[0].toObject().value(QStringLiteral("linkedIdentifiers")),
              (QJsonArray{QStringLiteral("A:ABPerson"), QStringLiteral("C:ABPerson")}));

    // The backups folder doesn't exist yet; listing it is an empty list with exit code 0, not a
    // failure.
    EXPECT_TRUE(json({QStringLiteral("backups")}).value(QStringLiteral("backups")).toArray().isEmpty());
    const QJsonObject backup = json({QStringLiteral("backup")});
    // The backup counts as the unified list does: 2 contacts, not 3 cards.
    EXPECT_EQ(backup.value(QStringLiteral("count")).toInt(), 2);
    const QString path = backup.value(QStringLiteral("path")).toString();
    EXPECT_TRUE(QFile::exists(path));
    const QJsonArray listed = json({QStringLiteral("backups")}).value(QStringLiteral("backups")).toArray();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].toObject().value(QStringLiteral("path")).toString(), path);
    // The listed size must be that of the file on disk, in bytes.
    EXPECT_EQ(listed[0].toObject().value(QStringLiteral("size")).toInteger(), QFileInfo(path).size());
}

TEST_F(ContactsTool, FailuresAndWrongCommandLines)
{
    // No store: the backup fails with the store's reason and writes nothing.
    const Fixtures::ProgramRun noStore = tool({QStringLiteral("backup")});
    // The command line is right but the work can't be done, hence 2 and not 1.
    EXPECT_EQ(noStore.exitCode, 2);
    EXPECT_TRUE(noStore.out.isEmpty());
    EXPECT_TRUE(noStore.err.contains("The Contacts database wasn't found.")) << noStore.err.toStdString();
    // The folder must not be made before the store has been read, or a failed backup would leave
    // an empty one behind.
    EXPECT_FALSE(QDir(backupsFolder).exists());
    // Asking for the containers succeeds even without a store, since json() expects exit code 0;
    // the missing store shows in the authorization alone.
    EXPECT_EQ(json({QStringLiteral("containers")}).value(QStringLiteral("authorization")).toString(),
              QStringLiteral("notDetermined"));

    // In turn: no command, an unknown command, an option that `backup` doesn't take, an argument
    // too many, and an unknown option.
    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("nothing")},
                                    QStringList{QStringLiteral("backup"), QStringLiteral("--unified")},
                                    QStringList{QStringLiteral("cards"), QStringLiteral("extra")},
                                    QStringList{QStringLiteral("--no-such-option")}})
        EXPECT_EQ(tool(args).exitCode, 1) << args.join(QLatin1Char(' ')).toStdString();
}
