/*
 * Runs the load tool as a separate program on generated data and checks its JSON, error lines,
 * exit codes, and the CSV and archive it leaves behind. LoadTool builds a small home with one
 * person, one call and one encrypted phone backup, while DemoData generates a larger set once and
 * shares it between its tests. Both steer the tool through environment variables that last as long
 * as the fixture. The archive carries state from one run to the next within a test, so the order
 * of the runs matters: a backup is imported by one run and found already imported by the following
 * one. Exit code 1 means a wrong command line, 2 a request that couldn't be carried out, and 0 a
 * finished load, even one that lists errors.
 */
#include "core/sqlite/sqlite.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <memory>
#include <vector>

#include <sys/stat.h>

using Fixtures::ScopedEnv;

namespace {

// One finished run. exitCode starts at -1, a value no test expects. json() parses `out` anew at
// each call and gives an empty object when it isn't a JSON object, so a missing value fails its
// comparison and not the parsing.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

// `input` goes to the tool's standard input, which is how a test hands over a password for
// --password-stdin; by default it is empty.
ToolRun runTool(const QStringList& args, const QByteArray& input = {})
{
    const Fixtures::ProgramRun run = Fixtures::runProgram(QStringLiteral(KORVALO_LOAD_TOOL), args, input);
    return {run.exitCode, run.out, run.err};
}

// A home with just enough data to tell the sources apart. `home` is a reference into `relocated`,
// and the variables below take their paths from it, so `relocated` has to stay the first member.
class LoadTool : public ::testing::Test {
  protected:
    Fixtures::RelocatedHome relocated;
    const Fixtures::Scratch& home = relocated.home;
    // SetUp writes nothing at these two paths: the calls and the contacts are the only channels
    // with data, and a real WhatsApp or Messages store on the machine stays out of the test.
    ScopedEnv whatsApp{"KORVALO_WHATSAPP_DIR", home.path(QStringLiteral("WhatsApp"))};
    ScopedEnv messages{"KORVALO_MESSAGES", home.path(QStringLiteral("chat.db"))};
    ScopedEnv lang{"KORVALO_LANG", QStringLiteral("en")};

    // The live call history and the encrypted backup each hold one call with the number on Ali's
    // card, written "05321112233" in the calls and "0532 111 22 33" on the card. The load must
    // match the two spellings, and a total of 2 calls proves that the backup was really imported.
    // The backup's call is the older one and has no duration, so the last date and the seconds
    // expected below come from the live call.
    void SetUp() override
    {
        Fixtures::run(
            QStringLiteral("callhistory.py"),
            {relocated.callDB, QStringLiteral("--recipe-json"),
             QStringLiteral(R"({"calls": [{"address": "05321112233", "date": 700000000, "duration": 60}]})")});
        Fixtures::run(
            QStringLiteral("addressbook.py"),
            {relocated.addressBook, QStringLiteral("--recipe-json"),
             QStringLiteral(R"({"main": [{"first": "Ali", "created": 600000000, "phones": ["0532 111 22 33"]}]})")});
        Fixtures::run(QStringLiteral("encrypted_backup.py"),
                      {relocated.backups, QStringLiteral("phone"), QStringLiteral("--password"),
                       QStringLiteral("s3cret-pass"), QStringLiteral("--recipe-json"),
                       QStringLiteral(R"({"calls": [{"address": "05321112233", "date": 690000000}]})")});
    }
};

} // namespace

TEST_F(LoadTool, PrintsTheLoadAsJsonAndWritesTheCsv)
{
    // A wrong password from a file: the load says so, imports nothing and fails.
    const QString passwordFile = home.path(QStringLiteral("password"));
    {
        // The inner block closes the file, and so writes it out, before the tool opens it.
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not it\n");
    }
    const ToolRun wrong =
        runTool({QStringLiteral("--import"), QStringLiteral("phone"), QStringLiteral("--password-file"), passwordFile});
    // The run fails and still prints its JSON: a caller can read there that the password was wrong
    // and which backup is waiting for one.
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.err, "korvalo-load: wrong password for the backup phone: nothing was imported\n");
    EXPECT_EQ(wrong.json().value(QStringLiteral("wrongPassword")), QJsonValue(true));
    EXPECT_EQ(wrong.json().value(QStringLiteral("pendingBackup")).toObject().value(QStringLiteral("folder")).toString(),
              QStringLiteral("phone"));

    // None at all for the encrypted backup: the same.
    const ToolRun none = runTool({QStringLiteral("--import"), QStringLiteral("phone")});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err, "korvalo-load: the backup phone is encrypted: give its password with --password-file or "
                        "--password-stdin\n");
    EXPECT_EQ(none.json().value(QStringLiteral("pendingBackup")).toObject().value(QStringLiteral("folder")).toString(),
              QStringLiteral("phone"));

    // The right one on standard input, with its line break.
    const QString csv = home.path(QStringLiteral("people.csv"));
    const ToolRun right = runTool({QStringLiteral("--import"), QStringLiteral("phone"),
                                   QStringLiteral("--password-stdin"), QStringLiteral("--csv"), csv},
                                  "s3cret-pass\n");
    ASSERT_EQ(right.exitCode, 0) << right.err.toStdString();
    // The password must not appear anywhere in the output.
    EXPECT_FALSE(right.out.contains("s3cret-pass"));
    const QJsonObject o = right.json();
    EXPECT_EQ(o.value(QStringLiteral("wrongPassword")), QJsonValue(false));
    EXPECT_EQ(o.value(QStringLiteral("errors")).toArray(), QJsonArray());
    EXPECT_EQ(o.value(QStringLiteral("needsAccess")), QJsonValue(false));
    // One call from the live history and one from the backup.
    EXPECT_EQ(o.value(QStringLiteral("callCount")).toInteger(), 2);
    EXPECT_EQ(o.value(QStringLiteral("archivedBackups")).toInteger(), 1);
    const QJsonArray backupList = o.value(QStringLiteral("backups")).toArray();
    ASSERT_EQ(backupList.size(), 1);
    EXPECT_EQ(backupList[0].toObject().value(QStringLiteral("state")).toString(), QStringLiteral("imported"));
    EXPECT_EQ(backupList[0].toObject().value(QStringLiteral("encrypted")), QJsonValue(true));

    const QJsonArray people = o.value(QStringLiteral("people")).toArray();
    ASSERT_EQ(people.size(), 1);
    const QJsonObject ali = people[0].toObject();
    EXPECT_EQ(ali.value(QStringLiteral("id")).toString(), QStringLiteral("ad:ali"));
    const QJsonObject calls = ali.value(QStringLiteral("stats")).toObject().value(QStringLiteral("call")).toObject();
    EXPECT_EQ(calls.value(QStringLiteral("count")).toInteger(), 2);
    // The live call's 60 seconds; the backup's call adds none.
    EXPECT_EQ(calls.value(QStringLiteral("seconds")).toDouble(), 60);
    // The call dates count seconds from the start of 2001 in UTC, which is 978307200 in Unix time:
    // 700000000 + 978307200 = 1678307200, or 2023-03-08T20:26:40Z.
    EXPECT_EQ(calls.value(QStringLiteral("last")).toString(), QStringLiteral("2023-03-08T20:26:40Z"));
    EXPECT_EQ(o.value(QStringLiteral("sources")).toArray().size(), 6);
    EXPECT_EQ(o.value(QStringLiteral("sources")).toArray()[0].toObject().value(QStringLiteral("state")).toString(),
              QStringLiteral("ok"));
    // The expected value is 1 although there are two calls, as both carry the same number.
    EXPECT_EQ(
        o.value(QStringLiteral("matchStats")).toObject().value(QStringLiteral("birebir_eslesen_numara")).toInteger(),
        1);
    EXPECT_EQ(o.value(QStringLiteral("matchStats"))
                  .toObject()
                  .value(QStringLiteral("bu_acilista_alinan_yedekler"))
                  .toArray()
                  .size(),
              1);

    QFile written(csv);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'));
    // A heading and Ali's row. The count of 2 also means that no line break follows the last row,
    // since the split would then give a third, empty part.
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.value(1).contains(QStringLiteral("\"Ali\""))) << lines.value(1).toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(csv).constData(), &st), 0);
    // The file holds personal data, so its owner alone may read and write it. The mask removes the
    // file type bits, which st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Imported once: a second run reads nothing from the backup.
    const ToolRun again = runTool({QStringLiteral("--import"), QStringLiteral("phone"), QStringLiteral("--compact")});
    ASSERT_EQ(again.exitCode, 0);
    // With --compact the whole output is one line without even a closing line break.
    EXPECT_EQ(again.out.count('\n'), 0);
    // Still 2: the backup's call now comes from the archive, where the first import put it.
    EXPECT_EQ(again.json().value(QStringLiteral("callCount")).toInteger(), 2);
    // QJsonValue() is null, while a key that isn't there gives undefined, and the two are not
    // equal: "usedBackup" has to be present and null.
    EXPECT_EQ(again.json().value(QStringLiteral("usedBackup")), QJsonValue());
}

// An account's file emptied to nothing opens as an empty database: the load must say the account
// was not read, not show Contacts without its people.
TEST_F(LoadTool, AnEmptiedAccountFileIsAnErrorNotAnAccountWithoutPeople)
{
    // The book from SetUp is removed first, so that the new recipe's two cards are the only ones.
    QDir(relocated.addressBook).removeRecursively();
    Fixtures::run(QStringLiteral("addressbook.py"),
                  {relocated.addressBook, QStringLiteral("--recipe-json"),
                   QStringLiteral(R"({"main": [{"first": "Ali", "phones": ["0532 111 22 33"]}],
                                      "sources": {"S1": [{"first": "Veli", "phones": ["0533 111 22 33"]}]}})")});
    const QString account = relocated.addressBook + QStringLiteral("/Sources/S1/AddressBook-v22.abcddb");
    // The file stays in place with zero bytes. SQLite takes such a file for a valid database
    // without tables, so opening it reports nothing and only the missing card table gives the
    // damage away.
    ASSERT_TRUE(QFile::resize(account, 0));
    const ToolRun run = runTool({QStringLiteral("--compact")});
    // One unreadable account doesn't fail the load: the exit code is 0 and the trouble is told in
    // "errors" and on the Contacts card.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject o = run.json();
    const QString line =
        QStringLiteral("Couldn't read the Contacts file: ") + account + QStringLiteral(": no card table");
    EXPECT_EQ(o.value(QStringLiteral("errors")).toArray(), QJsonArray{line});
    // A damaged file must not be taken for a missing permission, which would send the user to the
    // wrong remedy.
    EXPECT_EQ(o.value(QStringLiteral("needsAccess")), QJsonValue(false));
    for (const QJsonValue& card : o.value(QStringLiteral("sources")).toArray())
        if (card.toObject().value(QStringLiteral("id")).toString() == QStringLiteral("contacts")) {
            // The card warns with the same line as the error list, so the reason is seen beside
            // the source it concerns.
            EXPECT_EQ(card.toObject().value(QStringLiteral("state")).toString(), QStringLiteral("warning"));
            EXPECT_EQ(card.toObject().value(QStringLiteral("detail")).toString(), line);
        }
}

// A named pipe in place of the settings file stalls no start: a language from the environment
// needs no settings at all, and without one the pipe is refused unopened and the defaults apply.
TEST_F(LoadTool, APipedSettingsFileBlocksNoStart)
{
    // The settings are looked for below this folder, so the pipe made here stands exactly where
    // the tool expects its file.
    const ScopedEnv config("XDG_CONFIG_HOME", home.path(QStringLiteral("config")));
    ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral("config/Korvalo"))));
    // Opening a named pipe for reading waits until something opens it for writing. Nothing does so
    // here, so a tool that simply opened its settings would hang.
    Fixtures::makePipe(home.path(QStringLiteral("config/Korvalo/Korvalo.conf")));
    // The empty optional stands for the variable being unset; it hides the fixture's "en" for the
    // length of one pass, so the second pass can't get its language from the environment.
    for (const std::optional<QString>& language :
         {std::optional<QString>(QStringLiteral("en")), std::optional<QString>()}) {
        const ScopedEnv chosen("KORVALO_LANG", language);
        const ToolRun run = runTool({QStringLiteral("--compact")});
        EXPECT_EQ(run.exitCode, 0) << language.value_or(QStringLiteral("(unset)")).toStdString() << ": "
                                   << run.err.toStdString();
        // The key shows that the load went through to its output and didn't merely exit with 0.
        EXPECT_TRUE(run.json().contains(QStringLiteral("errors")));
    }
}

// Separates the two kinds of refusal. What is wrong in the command line itself ends with 1, before
// any work; what turns out only when the files are looked at, such as an absent password file or
// an unknown backup, ends with 2. Neither prints anything on the standard output, so a program
// reading the JSON never gets half a result.
TEST_F(LoadTool, RefusesAWrongCommandLine)
{
    // Each mistake: one line on the error output that names it, and nothing printed.
    const QList<std::pair<QStringList, const char*>> wrong{
        {{QStringLiteral("--password-stdin")}, "korvalo-load: a password needs --import\n"},
        {{QStringLiteral("--import"), QStringLiteral("x"), QStringLiteral("--password-stdin"),
          QStringLiteral("--password-file"), QStringLiteral("f")},
         "korvalo-load: give --password-file or --password-stdin, not both\n"},
        {{QStringLiteral("--no-such-option")}, "korvalo-load: Unknown option 'no-such-option'.\n"},
        {{QStringLiteral("--csv")}, "korvalo-load: Missing value after '--csv'.\n"},
        {{QStringLiteral("extra")},
         "korvalo-load: unexpected argument: extra (korvalo-load --help lists the options)\n"},
        {{QStringLiteral("--compact"), QStringLiteral("one"), QStringLiteral("two")},
         "korvalo-load: unexpected argument: one (korvalo-load --help lists the options)\n"},
    };
    // The whole error text is compared, so a second line or a usage text after the first would
    // fail. With two arguments too many the first is named: "one", not "two".
    for (const auto& [arguments, line] : wrong) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(run.err), QString::fromUtf8(line));
        EXPECT_TRUE(run.out.isEmpty());
    }
    const ToolRun missing = runTool({QStringLiteral("--import"), QStringLiteral("phone"),
                                     QStringLiteral("--password-file"), home.path(QStringLiteral("absent"))});
    // The command line is well formed here and the file is what fails, hence 2.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.out.isEmpty());
    // A backup name no backup has imports nothing, and says so.
    const ToolRun unknown = runTool({QStringLiteral("--import"), QStringLiteral("no-such-phone")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.startsWith("korvalo-load: no phone backup is named no-such-phone in "))
        << unknown.err.toStdString();
    EXPECT_TRUE(unknown.out.isEmpty());
    // A path where the folder's name is wanted: the name is asked for, and the path's last part named.
    for (const QString& path : {home.path(QStringLiteral("Backup/phone")), QStringLiteral("Backup/phone/")}) {
        // One absolute path and one relative path with a slash at its end. Both must lead to the
        // hint "phone", so the closing slash may not be taken for an empty last part.
        const ToolRun given = runTool({QStringLiteral("--import"), path});
        EXPECT_EQ(given.exitCode, 1) << path.toStdString();
        EXPECT_TRUE(given.err.startsWith("korvalo-load: --import takes a backup's folder name, not a path"))
            << given.err.toStdString();
        // The hint is the last thing in the message, so the user can copy the name that --import
        // wants.
        EXPECT_TRUE(given.err.endsWith(", such as phone\n")) << given.err.toStdString();
        EXPECT_TRUE(given.out.isEmpty());
    }
}

// A failure names the file it is about, with the system's reason where there is one.
TEST_F(LoadTool, EveryFailureNamesItsFile)
{
    const QString folder = home.path(QStringLiteral("a folder"));
    // A folder given as the password file is expected to fail as "cannot read", the absent file
    // below as "cannot open".
    ASSERT_TRUE(QDir().mkpath(folder));
    // The parent folder is missing too. A merely absent file would do for the password, but the
    // script and the CSV are written, and a missing file in an existing folder would just be
    // created.
    const QString absent = home.path(QStringLiteral("no such folder/file"));
    const QString phone = QStringLiteral("phone");
    // One command line and the failure expected from it. The system's reason is left out of
    // `line`, as its wording isn't the tool's own.
    struct Case {
        QStringList arguments;
        QString line; // the start of the line on the error output, before the system's reason
    };
    const QList<Case> cases{
        {{QStringLiteral("--import"), phone, QStringLiteral("--password-file"), folder},
         QStringLiteral("korvalo-load: cannot read the password from the password file ") + folder},
        {{QStringLiteral("--import"), phone, QStringLiteral("--password-file"), absent},
         QStringLiteral("korvalo-load: cannot open the password file ") + absent},
        {{QStringLiteral("--reference-script"), absent},
         QStringLiteral("korvalo-load: cannot write the reference script ") + absent},
        {{QStringLiteral("--csv"), absent}, QStringLiteral("korvalo-load: cannot write the CSV file: ") + absent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ToolRun run = runTool(c.arguments, "s3cret-pass");
        EXPECT_EQ(run.exitCode, 2);
        const QString err = QString::fromLocal8Bit(run.err);
        // The added ": " makes sure that the file's name ends there and that a reason follows it.
        EXPECT_TRUE(err.startsWith(c.line + QStringLiteral(": "))) << err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << err.toStdString();
    }

    // The archive's failed write, and the card of a Contacts folder with no cards.
    const QString archive = relocated.archive;
    // This load creates the archive and its tables; without it there would be no created_dates to
    // alter.
    ASSERT_EQ(runTool({QStringLiteral("--compact")}).exitCode, 0);
    // The rename breaks the next write in a controlled way: the archive still opens, but the
    // statement that stores creation dates no longer finds its column. The connection is a
    // temporary and is gone before the tool runs again.
    ASSERT_EQ(
        SQLiteConnection::openWritable(archive, 1000).exec("ALTER TABLE created_dates RENAME COLUMN created TO made"),
        SQLITE_OK);
    const ToolRun failedWrite = runTool({QStringLiteral("--compact")});
    // A failed write to the archive is listed as an error, and the load still ends with 0, since
    // the people could be read.
    ASSERT_EQ(failedWrite.exitCode, 0) << failedWrite.err.toStdString();
    const QJsonArray errors = failedWrite.json().value(QStringLiteral("errors")).toArray();
    // Looks for the line among the errors and doesn't demand that it be the only one; on failure
    // the whole list is printed.
    EXPECT_TRUE(errors.contains(QString(QStringLiteral("Couldn't write to the archive; the change was not saved: ") +
                                        archive + QStringLiteral(": no such column: excluded.created"))))
        << QJsonDocument(errors).toJson().toStdString();
    // Now the Contacts folder itself is gone, and the card has to name the folder that was
    // searched.
    ASSERT_TRUE(QDir(relocated.addressBook).removeRecursively());
    const ToolRun run = runTool({QStringLiteral("--compact")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const QJsonValue& card : run.json().value(QStringLiteral("sources")).toArray())
        if (card.toObject().value(QStringLiteral("id")).toString() == QStringLiteral("contacts")) {
            EXPECT_EQ(card.toObject().value(QStringLiteral("detail")).toString(),
                      QStringLiteral("No contacts were found on this computer: no cards were read from the Contacts "
                                     "folder (") +
                          relocated.addressBook + QStringLiteral(")."));
        }
}

// The small demo data set, written once for the tests that use it, with its variables set while
// an instance lives.
class DemoData : public ::testing::Test {
  protected:
    // A static inside the function: the folder is made at the first call, shared by every test of
    // this fixture, and kept until the program ends.
    static const Fixtures::Scratch& out()
    {
        static const Fixtures::Scratch folder;
        return folder;
    }
    // What the writer printed.
    static const QString& written()
    {
        // The writer runs at the first call only, and its output is kept for the later ones. A
        // failure, or a run longer than 300000 ms (five minutes), gives an empty string. That is
        // kept as well, so each further test fails at once in SetUp and doesn't wait again.
        static const QString printed = [] {
            QProcess demo;
            // The fixed seed asks the writer for the same data set on every run of the tests.
            demo.start(QStringLiteral(KORVALO_PYTHON),
                       {QStringLiteral(KORVALO_SOURCE_DIR "/tools/demo-data"), out().path(QStringLiteral("demo")),
                        QStringLiteral("--seed"), QStringLiteral("3")});
            if (!demo.waitForFinished(300000) || demo.exitCode() != 0)
                return QString();
            return QString::fromUtf8(demo.readAllStandardOutput());
        }();
        return printed;
    }

    // Turns the writer's env.sh into variables of this process, without a shell. The password line
    // is checked first because it is printed by a successful writer, and an ASSERT that fails here
    // keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(written().contains(QStringLiteral("password: demo1234"))) << written().toStdString();
        // env.sh holds one "export NAME=value" per variable, the value quoted for the shell.
        QFile envFile(out().path(QStringLiteral("demo/env.sh")));
        ASSERT_TRUE(envFile.open(QIODevice::ReadOnly));
        for (const QString& line : QString::fromUtf8(envFile.readAll()).split(QLatin1Char('\n'))) {
            if (!line.startsWith(QStringLiteral("export ")))
                continue;
            // mid(7) drops "export ", and what stands before the first '=' is the name.
            const QString name = line.mid(7).section(QLatin1Char('='), 0, 0);
            // Everything after the first '=' is the value, further '=' signs included: export
            // A='x=y' gives 'x=y', and x=y once the quotes are taken off below.
            QString value = line.section(QLatin1Char('='), 1);
            if (value.startsWith(QLatin1Char('\'')))
                value = value.mid(1, value.size() - 2);
            // The Telegram export is handed to the tool with --telegram, so its path is kept aside
            // and not put into the environment.
            if (name == QStringLiteral("KORVALO_DEMO_TELEGRAM"))
                telegram = value;
            else
                env.push_back(std::make_unique<ScopedEnv>(name.toLatin1().constData(), value));
        }
        // Without this path the tests would pass an empty argument to --telegram and fail further
        // from the cause.
        ASSERT_FALSE(telegram.isEmpty());
    }

    // Held by pointer, so that the vector can grow without copying or moving a ScopedEnv, each of
    // which stands for a variable that is set right now.
    std::vector<std::unique_ptr<ScopedEnv>> env;
    QString telegram;
    ScopedEnv lang{"KORVALO_LANG", QStringLiteral("en")};
    // Cleared for the test, so that a value in the environment of whoever runs the tests can't
    // change the load.
    ScopedEnv access{"KORVALO_NO_ACCESS", std::nullopt};
};

// Every row of every table of an archive, in the order written, less the times of writing.
QString archiveRows(const QString& path)
{
    // Builds one line per row: the table's name, then each value after a '|', as in "name|1|NULL".
    // A file that can't be read gives an empty string, which the caller has to rule out before it
    // compares two results.
    QString rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QStringList tables;
    {
        // The block ends this statement before the tables are read. sqlite3_close refuses to close
        // a connection that still has open statements, so each one here must be gone by then.
        SQLiteStatement list(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (list.valid() && list.step() == SQLITE_ROW)
            tables.append(list.string(0));
    }
    for (const QString& table : std::as_const(tables)) {
        // Rows come in rowid order, so two archives with the same rows written in a different
        // order don't compare equal.
        SQLiteStatement stmt(db, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY rowid"));
        while (stmt.valid() && stmt.step() == SQLITE_ROW) {
            rows += table;
            for (int c = 0; c < sqlite3_column_count(stmt.get()); ++c) {
                const QString column = QString::fromUtf8(sqlite3_column_name(stmt.get(), c));
                // These columns hold times of writing, which differ between two runs even when
                // everything else is the same.
                if (column == QStringLiteral("added") || column == QStringLiteral("imported") ||
                    column == QStringLiteral("ignored"))
                    continue;
                // NULL is spelled out, so that it differs from an empty text, which leaves nothing
                // after the '|'.
                rows += QLatin1Char('|') + stmt.text(c).value_or(QStringLiteral("NULL"));
            }
            rows += QLatin1Char('\n');
        }
    }
    sqlite3_close(db);
    return rows;
}

// The demo data set, as a newcomer runs it: every channel has people, and the encrypted phone
// backup imports with the password the tool prints.
TEST_F(DemoData, LoadsWithPeopleOnEveryChannel)
{
    // Both imports happen in one run: the Telegram export by its path, and the encrypted backup by
    // its folder name with the password on standard input.
    const ToolRun run = runTool({QStringLiteral("--telegram"), telegram, QStringLiteral("--import"),
                                 QStringLiteral("00008030-000E1F2A3B4C5D6E"), QStringLiteral("--password-stdin")},
                                "demo1234\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject result = run.json();
    EXPECT_FALSE(result.value(QStringLiteral("wrongPassword")).toBool());
    EXPECT_TRUE(result.value(QStringLiteral("errors")).toArray().isEmpty());

    // Gathers the channels found in the statistics of all people. The sets are compared as a
    // whole, so a channel too many fails as much as one without people.
    QSet<QString> channels;
    for (const QJsonValue& person : result.value(QStringLiteral("people")).toArray())
        for (const QString& c : person.toObject().value(QStringLiteral("stats")).toObject().keys())
            channels.insert(c);
    EXPECT_EQ(channels, (QSet<QString>{QStringLiteral("call"), QStringLiteral("whatsapp"), QStringLiteral("message"),
                                       QStringLiteral("telegram")}));

    // Stays false when the backup isn't in the list at all, so a missing entry fails like one in
    // another state.
    bool encryptedImported = false;
    for (const QJsonValue& b : result.value(QStringLiteral("backups")).toArray())
        if (b.toObject().value(QStringLiteral("folder")).toString() == QStringLiteral("00008030-000E1F2A3B4C5D6E"))
            encryptedImported = b.toObject().value(QStringLiteral("state")).toString() == QStringLiteral("imported");
    EXPECT_TRUE(encryptedImported);
}

// The load with its reads side by side and its large statements split gives, byte for byte, the
// output and the archive of the load run one step after another with every statement whole: on a
// first load that imports the encrypted backup and on the load after it.
TEST_F(DemoData, ParallelLoadEqualsSequentialLoad)
{
    // One hash seed for both processes, so that the people outside Contacts come in one order.
    ScopedEnv seed{"QT_HASH_SEED", QStringLiteral("0")};
    // Holds the starting archive and the two copies, apart from the shared demo folder, so that
    // the other test's data isn't changed.
    Fixtures::Scratch work;
    {
        // Both start from the same archive, holding the Telegram import.
        ScopedEnv archive{"KORVALO_ARCHIVE", work.path(QStringLiteral("start.sqlite"))};
        // The Telegram import is done once and then copied. Doing it in each pass would let the
        // two archives start out different.
        ASSERT_EQ(runTool({QStringLiteral("--telegram"), telegram, QStringLiteral("--compact")}).exitCode, 0);
    }
    // The first index is the way of loading, 0 for parallel and 1 for sequential; the second is
    // the run, 0 for the one with the import and 1 for the one after it.
    QByteArray outputs[2][2];
    QString archives[2];
    for (int sequential = 0; sequential < 2; ++sequential) {
        const QString file =
            work.path(sequential ? QStringLiteral("sequential.sqlite") : QStringLiteral("parallel.sqlite"));
        // Each pass gets a copy of its own, because the loads write to the archive: the second
        // pass would otherwise find the backup already imported.
        ASSERT_TRUE(QFile::copy(work.path(QStringLiteral("start.sqlite")), file));
        ScopedEnv archive{"KORVALO_ARCHIVE", file};
        ScopedEnv summary{"KORVALO_SUMMARY", work.path(QStringLiteral("ozet.json"))};
        QStringList args{QStringLiteral("--compact")};
        if (sequential)
            args.append(QStringLiteral("--sequential"));
        const ToolRun first =
            runTool(args + QStringList{QStringLiteral("--import"), QStringLiteral("00008030-000E1F2A3B4C5D6E"),
                                       QStringLiteral("--password-stdin")},
                    "demo1234\n");
        ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
        // No --import this time: the run reads what the first one left in the archive.
        const ToolRun again = runTool(args);
        ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
        outputs[sequential][0] = first.out;
        outputs[sequential][1] = again.out;
        // Taken after both runs, so it covers the writes of the second one too.
        archives[sequential] = archiveRows(file);
    }
    // Compared inside EXPECT_TRUE, so a difference doesn't print two whole outputs into the test's
    // log.
    EXPECT_TRUE(outputs[0][0] == outputs[1][0]);
    EXPECT_TRUE(outputs[0][1] == outputs[1][1]);
    // Two unreadable archives would both give an empty text and pass as equal.
    EXPECT_FALSE(archives[0].isEmpty());
    EXPECT_TRUE(archives[0] == archives[1]);
}

TEST_F(LoadTool, ADamagedPropertyListInABackupFolderIsALineAndTheLoadFinishes)
{
    // The hostile list that once ended the optimised program: its array claims more elements
    // than the file holds.
    QFile hostile(QStringLiteral(KORVALO_SOURCE_DIR "/fuzz/corpus/plist/array_count_huge.bin"));
    // Stops here if the sample can't be opened; empty bytes would test an empty file and not the
    // damaged list.
    ASSERT_TRUE(hostile.open(QIODevice::ReadOnly));
    const QByteArray bytes = hostile.readAll();
    for (const QString& damaged : {QStringLiteral("Info.plist"), QStringLiteral("Manifest.plist")}) {
        SCOPED_TRACE(damaged.toStdString());
        const QString folder = relocated.backups + QStringLiteral("/other");
        // The backup is made anew in each pass and removed at its end, so that one file at a time
        // is damaged: Info.plist first, then Manifest.plist in an otherwise whole backup.
        Fixtures::run(QStringLiteral("phonebackup.py"),
                      {relocated.backups, QStringLiteral("other"), QStringLiteral("--count"), QStringLiteral("1")});
        QFile target(folder + QLatin1Char('/') + damaged);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        target.write(bytes);
        // Closed before the run, so that the tool finds all the bytes on disk.
        target.close();

        const ToolRun run = runTool({QStringLiteral("--compact")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject o = run.json();
        // Exactly one line, naming the damaged file by its full path; the fixture's own backup
        // adds none.
        EXPECT_EQ(o.value(QStringLiteral("errors")).toArray(),
                  QJsonArray{QString(QStringLiteral("Couldn't read ") + folder + QLatin1Char('/') + damaged +
                                     QStringLiteral(" of an iPhone backup: the file is truncated or damaged."))});
        // The other backup is still there, and the damaged one too when only its manifest is.
        EXPECT_EQ(o.value(QStringLiteral("backups")).toArray().size(), damaged == QLatin1String("Info.plist") ? 1 : 2);
        // Ali is still loaded: the damage in one backup folder doesn't reach the contacts.
        EXPECT_EQ(o.value(QStringLiteral("people")).toArray().size(), 1);
        ASSERT_TRUE(QDir(folder).removeRecursively());
    }
}
