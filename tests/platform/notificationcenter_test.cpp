// The reminder's service unit as systemd reads it: the program's path and the texts' path each one
// word whatever they hold, and the unit checked by systemd's own verifier where it is installed.
#include "core/dates.h"
#include "core/lang.h"
#include "platform/notificationcenter.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An executable at `path` (its folders made), doing nothing.
void makeProgram(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile program(path);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
}

// A centre whose systemctl does nothing, writing its unit under `root`.
SystemdNotificationCenter::Setup setupUnder(const QString& root, const QString& sender, const QString& textDir)
{
    const QString systemctl = root + QStringLiteral("/systemctl");
    makeProgram(systemctl);
    SystemdNotificationCenter::Setup setup;
    setup.unitDir = root + QStringLiteral("/units");
    setup.textDir = textDir;
    setup.systemctl = systemctl;
    setup.sender = sender;
    return setup;
}

const NotificationRequest request{QStringLiteral("test"), QStringLiteral("Title"), QStringLiteral("Body"), true,
                                  Dates::fromDateTime(QDateTime(QDate(2099, 1, 2), QTime(3, 4, 5), Qt::UTC))};

} // namespace

TEST(SystemdUnit, NamesTheProgramAndTheTextsAsSystemdReadsThem)
{
    Lang::set(false);
    const Fixtures::Scratch scratch;
    ASSERT_FALSE(scratch.path().contains(QRegularExpression(QStringLiteral("[\"'\\\\$%]"))));
    const QString verifier = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    struct Case {
        const char* folder;
        // The folder as it stands in the program's word and in the texts' word; nullptr: systemd
        // starts no program from such a folder.
        const char* inProgram;
        const char* inTexts;
    };
    const QList<Case> cases{
        {"plain", "plain", "plain"},
        {"two words", "two words", "two words"},
        // The program's path takes no variables: a "$" there is a "$".
        {"$HOME ${PATH}", "$HOME ${PATH}", "$$HOME $${PATH}"},
        {"100% %h", "100%% %%h", "100%% %%h"},
        {"Ali'nin \"yedek\" C:\\x", nullptr, "Ali'nin \\\"yedek\\\" C:\\\\x"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString root = scratch.path(QString::number(++n));
        const QString folder = QString::fromUtf8(c.folder);
        const QString sender = root + QStringLiteral("/bin/") + folder + QStringLiteral("/korvalo-notify");
        const QString textDir = root + QStringLiteral("/data/") + folder + QStringLiteral("/notifications");
        makeProgram(sender);
        if (!c.inProgram) {
            SystemdNotificationCenter refused(setupUnder(root, sender, textDir));
            EXPECT_EQ(refused.refusal(), QStringLiteral("Desktop notifications can't be scheduled: systemd won't start "
                                                        "a program whose path holds a quote or a backslash: ") +
                                             sender);
            refused.add(request);
            refused.waitForIdle();
            EXPECT_FALSE(QFile::exists(root + QStringLiteral("/units")));
        }
        // The texts' folder takes any of these; the program then lies elsewhere.
        const QString program = c.inProgram ? sender : root + QStringLiteral("/bin/korvalo-notify");
        makeProgram(program);
        SystemdNotificationCenter center(setupUnder(root, program, textDir));
        EXPECT_EQ(center.refusal(), QString());
        center.add(request);
        center.waitForIdle();

        const QString service = root + QStringLiteral("/units/korvalo-test.service");
        const QByteArray exec = "\nExecStart=\"" + QFile::encodeName(root) + "/bin/" +
                                (c.inProgram ? QByteArray(c.inProgram) + "/" : QByteArray()) + "korvalo-notify\" \"" +
                                QFile::encodeName(root) + "/data/" + c.inTexts + "/notifications/korvalo-test.json\"\n";
        EXPECT_TRUE(contents(service).contains(exec)) << contents(service).toStdString();

        if (verifier.isEmpty())
            continue; // systemd's verifier is not installed (scripts/setup installs it)
        QProcess verify;
        verify.start(verifier, {QStringLiteral("--user"), QStringLiteral("verify"), service,
                                root + QStringLiteral("/units/korvalo-test.timer")});
        ASSERT_TRUE(verify.waitForFinished(120000));
        EXPECT_EQ(verify.exitCode(), 0) << verify.readAllStandardError().toStdString();
    }
    if (verifier.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed: the units were not verified";
}
