// korvalo-notify as the reminder's timer starts it, where no notification service answers: it says
// why on its error output and ends with status 2.
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using Fixtures::ScopedEnv;

namespace {

// Runs the tool with the texts file as its sole argument. The tests steer it through the
// environment, so a ScopedEnv has to be alive around the call.
Fixtures::ProgramRun notify(const QString& texts)
{
    return Fixtures::runProgram(QStringLiteral(KORVALO_NOTIFY_TOOL), {texts});
}

// A texts file as the notification centre writes it, in `scratch`; its path.
QString textsFile(const Fixtures::Scratch& scratch)
{
    const QString texts = scratch.path(QStringLiteral("texts.json"));
    QFile file(texts);
    // EXPECT rather than ASSERT, which works only in functions returning void. The destructor of
    // `file` closes and flushes it on return, so the text is on disk before the tool starts.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"identifier": "korvalo.backup", "title": "Rehber yedeği", "body": "Yedek al."})");
    return texts;
}

} // namespace

TEST(NotifyTool, SaysWhyWhenNoNotificationServiceAnswers)
{
    const Fixtures::Scratch scratch;
    const QString texts = textsFile(scratch);

    {
        // No session bus at all.
        ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS",
                        QStringLiteral("unix:path=") + scratch.path(QStringLiteral("none")));
        // Nothing exists at that socket path, so connecting fails. With the variable merely unset,
        // the D-Bus library could look for the user's own bus instead.
        const Fixtures::ProgramRun run = notify(texts);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith("korvalo-notify: no session bus answers")) << run.err.toStdString();
    }

    // A bus of the test's own, on which no one shows notifications.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    ASSERT_FALSE(daemon.isEmpty()) << "dbus-daemon is missing (scripts/setup)";
    const QString config = scratch.path(QStringLiteral("bus.conf"));
    QFile conf(config);
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // `unix:dir=` lets the daemon pick a socket name inside the scratch directory, so the address
    // is known only once it prints it. The policy allows everything and no service directory is
    // listed: the tool can connect, but the bus has nothing it could start to show a notification.
    conf.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=" +
               scratch.path().toUtf8() +
               "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
               "</policy></busconfig>");
    // Flushes the configuration before the daemon reads it.
    conf.close();
    QProcess bus;
    // With `--nofork` the daemon stays this QProcess's own child, so the kill at the end reaches
    // it.
    bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                       QStringLiteral("--nofork")});
    ASSERT_TRUE(bus.waitForStarted(60000));
    QByteArray address;
    // The address may arrive in pieces, and the newline marks it as whole: "unix:pa" alone keeps
    // the loop waiting. A daemon that exits or stays silent for 60 seconds ends the loop too, and
    // the assertion below then fails with its error output.
    while (!address.contains('\n') && bus.waitForReadyRead(60000))
        address += bus.readAllStandardOutput();
    ASSERT_TRUE(address.contains('\n')) << bus.readAllStandardError().toStdString();
    {
        ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address.trimmed()));
        const Fixtures::ProgramRun run = notify(texts);
        // The status is the same as without a bus; only the message tells the two cases apart.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith(
            "korvalo-notify: no notification service (org.freedesktop.Notifications) answers on the session bus"))
            << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    // The environment is already restored here. Waiting after the kill lets the process end before
    // `bus` and then the scratch directory are destroyed.
    bus.kill();
    bus.waitForFinished(60000);
}

// A texts file that cannot be read is named with the reason, not taken for one without a notification.
TEST(NotifyTool, SaysWhichFileItCannotReadAndWhy)
{
    const Fixtures::Scratch scratch;
    const QString missing = scratch.path(QStringLiteral("gone.json"));
    const Fixtures::ProgramRun gone = notify(missing);
    // Status 1 stands for trouble with the texts file, apart from the 2 of an unanswered
    // notification.
    EXPECT_EQ(gone.exitCode, 1);
    // The reason is the system's, in the locale's language.
    EXPECT_TRUE(gone.err.startsWith(QByteArray("korvalo-notify: can't read " + missing.toUtf8() + ": ")))
        << gone.err.toStdString();

    const QString empty = scratch.path(QStringLiteral("empty.json"));
    QFile file(empty);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Leaves a file of zero bytes: it opens and reads well but holds no notification, so the
    // message is the tool's own and can be compared whole.
    file.close();
    const Fixtures::ProgramRun nothing = notify(empty);
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.err, QByteArray("korvalo-notify: no notification in " + empty.toUtf8() + "\n"));
}

TEST(NotifyTool, RefusedTextsFileIsNamedWithTheReason)
{
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "every file is readable to root";
    const Fixtures::Scratch scratch;
    const QString texts = textsFile(scratch);
    // Write permission alone remains, so the file exists but opening it for reading fails, unlike
    // the missing file above.
    ASSERT_TRUE(QFile::setPermissions(texts, QFileDevice::WriteOwner));
    const Fixtures::ProgramRun refused = notify(texts);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.startsWith(QByteArray("korvalo-notify: can't read " + texts.toUtf8() + ": ")))
        << refused.err.toStdString();
}
