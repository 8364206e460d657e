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

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

ToolRun runTool(const QStringList& args, const QByteArray& input = {})
{
    const Fixtures::ProgramRun run = Fixtures::runProgram(QStringLiteral(KORVALO_LOAD_TOOL), args, input);
    return {run.exitCode, run.out, run.err};
}

class LoadTool : public ::testing::Test {
  protected:
    Fixtures::RelocatedHome relocated;
    const Fixtures::Scratch& home = relocated.home;
    ScopedEnv whatsApp{"KORVALO_WHATSAPP_DIR", home.path(QStringLiteral("WhatsApp"))};
    ScopedEnv messages{"KORVALO_MESSAGES", home.path(QStringLiteral("chat.db"))};
    ScopedEnv lang{"KORVALO_LANG", QStringLiteral("en")};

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
    // A wrong password from a file: the load says so and imports nothing.
    const QString passwordFile = home.path(QStringLiteral("password"));
    {
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not it\n");
    }
    const ToolRun wrong =
        runTool({QStringLiteral("--import"), QStringLiteral("phone"), QStringLiteral("--password-file"), passwordFile});
    ASSERT_EQ(wrong.exitCode, 0) << wrong.err.toStdString();
    EXPECT_EQ(wrong.json().value(QStringLiteral("wrongPassword")), QJsonValue(true));
    EXPECT_EQ(wrong.json().value(QStringLiteral("pendingBackup")).toObject().value(QStringLiteral("folder")).toString(),
              QStringLiteral("phone"));

    // The right one on standard input, with its line break.
    const QString csv = home.path(QStringLiteral("people.csv"));
    const ToolRun right = runTool({QStringLiteral("--import"), QStringLiteral("phone"),
                                   QStringLiteral("--password-stdin"), QStringLiteral("--csv"), csv},
                                  "s3cret-pass\n");
    ASSERT_EQ(right.exitCode, 0) << right.err.toStdString();
    EXPECT_FALSE(right.out.contains("s3cret-pass"));
    const QJsonObject o = right.json();
    EXPECT_EQ(o.value(QStringLiteral("wrongPassword")), QJsonValue(false));
    EXPECT_EQ(o.value(QStringLiteral("errors")).toArray(), QJsonArray());
    EXPECT_EQ(o.value(QStringLiteral("needsAccess")), QJsonValue(false));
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
    EXPECT_EQ(calls.value(QStringLiteral("seconds")).toDouble(), 60);
    EXPECT_EQ(calls.value(QStringLiteral("last")).toString(), QStringLiteral("2023-03-08T20:26:40Z"));
    EXPECT_EQ(o.value(QStringLiteral("sources")).toArray().size(), 6);
    EXPECT_EQ(o.value(QStringLiteral("sources")).toArray()[0].toObject().value(QStringLiteral("state")).toString(),
              QStringLiteral("ok"));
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
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.value(1).contains(QStringLiteral("\"Ali\""))) << lines.value(1).toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(csv).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Imported once: a second run reads nothing from the backup.
    const ToolRun again = runTool({QStringLiteral("--import"), QStringLiteral("phone"), QStringLiteral("--compact")});
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out.count('\n'), 0);
    EXPECT_EQ(again.json().value(QStringLiteral("callCount")).toInteger(), 2);
    EXPECT_EQ(again.json().value(QStringLiteral("usedBackup")), QJsonValue());
}

TEST_F(LoadTool, RefusesAWrongCommandLine)
{
    EXPECT_EQ(runTool({QStringLiteral("--password-stdin")}).exitCode, 1);
    EXPECT_EQ(runTool({QStringLiteral("--import"), QStringLiteral("x"), QStringLiteral("--password-stdin"),
                       QStringLiteral("--password-file"), QStringLiteral("f")})
                  .exitCode,
              1);
    EXPECT_EQ(runTool({QStringLiteral("--no-such-option")}).exitCode, 1);
    const ToolRun missing = runTool({QStringLiteral("--import"), QStringLiteral("phone"),
                                     QStringLiteral("--password-file"), home.path(QStringLiteral("absent"))});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.out.isEmpty());
}

// The demo data set, as a newcomer runs it: every channel has people, and the encrypted phone
// backup imports with the password the tool prints.
TEST(DemoData, LoadsWithPeopleOnEveryChannel)
{
    Fixtures::Scratch out;
    QProcess demo;
    demo.start(QStringLiteral(KORVALO_PYTHON),
               {QStringLiteral(KORVALO_SOURCE_DIR "/tools/demo-data"), out.path(QStringLiteral("demo")),
                QStringLiteral("--seed"), QStringLiteral("3")});
    ASSERT_TRUE(demo.waitForFinished(300000));
    ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    const QString printed = QString::fromUtf8(demo.readAllStandardOutput());
    ASSERT_TRUE(printed.contains(QStringLiteral("password: demo1234"))) << printed.toStdString();

    // env.sh holds one "export NAME=value" per variable, the value quoted for the shell.
    QFile envFile(out.path(QStringLiteral("demo/env.sh")));
    ASSERT_TRUE(envFile.open(QIODevice::ReadOnly));
    std::vector<std::unique_ptr<ScopedEnv>> env;
    QString telegram;
    for (const QString& line : QString::fromUtf8(envFile.readAll()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QStringLiteral("export ")))
            continue;
        const QString name = line.mid(7).section(QLatin1Char('='), 0, 0);
        QString value = line.section(QLatin1Char('='), 1);
        if (value.startsWith(QLatin1Char('\'')))
            value = value.mid(1, value.size() - 2);
        if (name == QStringLiteral("KORVALO_DEMO_TELEGRAM"))
            telegram = value;
        else
            env.push_back(std::make_unique<ScopedEnv>(name.toLatin1().constData(), value));
    }
    ASSERT_FALSE(telegram.isEmpty());
    ScopedEnv lang{"KORVALO_LANG", QStringLiteral("en")};
    ScopedEnv access{"KORVALO_NO_ACCESS", std::nullopt};

    const ToolRun run = runTool({QStringLiteral("--telegram"), telegram, QStringLiteral("--import"),
                                 QStringLiteral("00008030-000E1F2A3B4C5D6E"), QStringLiteral("--password-stdin")},
                                "demo1234\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject result = run.json();
    EXPECT_FALSE(result.value(QStringLiteral("wrongPassword")).toBool());
    EXPECT_TRUE(result.value(QStringLiteral("errors")).toArray().isEmpty());

    QSet<QString> channels;
    for (const QJsonValue& person : result.value(QStringLiteral("people")).toArray())
        for (const QString& c : person.toObject().value(QStringLiteral("stats")).toObject().keys())
            channels.insert(c);
    EXPECT_EQ(channels, (QSet<QString>{QStringLiteral("call"), QStringLiteral("whatsapp"), QStringLiteral("message"),
                                       QStringLiteral("telegram")}));

    bool encryptedImported = false;
    for (const QJsonValue& b : result.value(QStringLiteral("backups")).toArray())
        if (b.toObject().value(QStringLiteral("folder")).toString() == QStringLiteral("00008030-000E1F2A3B4C5D6E"))
            encryptedImported = b.toObject().value(QStringLiteral("state")).toString() == QStringLiteral("imported");
    EXPECT_TRUE(encryptedImported);
}
