// The one instance, with the real program: each test gives it a home, data folder and session bus
// address of its own, so that neither another test nor the developer's running Korvalo is the
// instance it finds.
#include "core/io/userlock.h"
#include "core/lang.h"
#include "window/oneinstance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Generous: the program starts under the sanitizers on a machine with every core busy.
constexpr int bound = 120000;

const QString forwarded = QStringLiteral("Korvalo is already running: its window was brought to the front.\n");
const QString unanswered = QStringLiteral(
    "Korvalo is already running, but did not answer the request to bring its window to the front. If its window does "
    "not come, close that Korvalo (or end it in the system monitor if it does not respond) and start it again.\n");

class OneInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Lang::set(false);
        ASSERT_TRUE(dir.isValid());
        for (const char* sub : {"home", "config", "data", "cache", "contacts"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
        // The runtime folder as a session has it: the user's alone.
        ASSERT_TRUE(
            QDir(dir.path()).mkdir(QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The place the program started by `start` keeps its instance.
    OneInstance::Place place() const
    {
        return {UserLock::folder().path, {}, path("data") + QStringLiteral("/Korvalo/arsiv.sqlite")};
    }

    std::unique_ptr<QProcess> start(const QStringList& arguments = {}, const QString& language = QStringLiteral("en"),
                                    const std::function<void(QProcessEnvironment&)>& adjust = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
            env.remove(QString::fromLatin1(name));
        const QStringList folders{QStringLiteral("HOME=home"),
                                  QStringLiteral("XDG_RUNTIME_DIR=runtime"),
                                  QStringLiteral("XDG_CONFIG_HOME=config"),
                                  QStringLiteral("XDG_DATA_HOME=data"),
                                  QStringLiteral("XDG_CACHE_HOME=cache"),
                                  QStringLiteral("KORVALO_ABDIR=contacts"),
                                  QStringLiteral("KORVALO_CALLDB=none.db"),
                                  QStringLiteral("KORVALO_MESSAGES=none.db"),
                                  QStringLiteral("KORVALO_WHATSAPP_DIR=none")};
        for (const QString& pair : folders)
            env.insert(pair.section(QLatin1Char('='), 0, 0), dir.filePath(pair.section(QLatin1Char('='), 1)));
        env.insert(QStringLiteral("KORVALO_BACKUPDIR"), QString());
        // No session bus: neither the developer's keyring nor their desktop is reached.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + path("no-bus"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KORVALO_LANG"), language);
        if (adjust)
            adjust(env);
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(KORVALO_PROGRAM), arguments);
        EXPECT_TRUE(process->waitForStarted(bound));
        return process;
    }

    static bool ended(QProcess& process)
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, bound);
    }
    // A later start of the program, while this test holds the instance: it ends with 0 and says
    // so, and the instance was asked `times` in all.
    static void expectForwarded(QProcess& second, const QString& said, QSignalSpy& asked, int times)
    {
        ASSERT_TRUE(ended(second));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
        EXPECT_EQ(QString::fromLocal8Bit(second.readAllStandardOutput()), said);
        EXPECT_EQ(asked.count(), times);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(OneInstanceTest, ALaterStartBringsTheRunningOneForwardAndEndsWithZero)
{
    OneInstance::Claim first = OneInstance::claim(place());
    ASSERT_TRUE(first.held);
    QSignalSpy asked(first.held.get(), &OneInstance::broughtForward);
    auto second = start();
    expectForwarded(*second, forwarded, asked, 1);
    auto turkish = start({}, QStringLiteral("tr"));
    expectForwarded(*turkish, QStringLiteral("Korvalo zaten çalışıyor: penceresi öne getirildi.\n"), asked, 2);

    // Only the user's own programs reach it.
    const auto ownerOnly = [](const QString& file) {
        struct stat info {};
        return ::lstat(QFile::encodeName(file).constData(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    };
    EXPECT_TRUE(ownerOnly(OneInstance::lockFile(place())));
    EXPECT_TRUE(ownerOnly(OneInstance::socketFile(place())));
}

TEST_F(OneInstanceTest, TwoStartsAtOnceLeaveOneAndACrashedOneLeavesNothingInTheWay)
{
    auto a = start();
    auto b = start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning; }, bound));
    QProcess& turnedAway = a->state() == QProcess::NotRunning ? *a : *b;
    QProcess& running = &turnedAway == a.get() ? *b : *a;
    EXPECT_EQ(turnedAway.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(turnedAway.exitCode(), 0) << turnedAway.readAllStandardError().constData();
    EXPECT_TRUE(turnedAway.readAllStandardOutput().startsWith("Korvalo is already running"));
    ASSERT_EQ(running.state(), QProcess::Running) << running.readAllStandardError().constData();

    // The program that stayed answers a later start once its window is up.
    const OneInstance::Claim later = OneInstance::claim(place(), bound);
    EXPECT_FALSE(later.held);
    EXPECT_EQ(later.message, forwarded);

    // Killed, it leaves its socket behind; the next start takes the instance all the same.
    running.kill();
    ASSERT_TRUE(ended(running));
    EXPECT_TRUE(QFileInfo::exists(OneInstance::socketFile(place())));
    OneInstance::Claim next = OneInstance::claim(place());
    ASSERT_TRUE(next.held);
    QSignalSpy asked(next.held.get(), &OneInstance::broughtForward);
    auto after = start();
    expectForwarded(*after, forwarded, asked, 1);
}

// A running one that does not answer (frozen; here this test, whose event loop does not turn while
// it waits): nothing came forward, so the later start says what to do and ends with 1.
TEST_F(OneInstanceTest, ALaterStartThatGetsNoAnswerSaysWhatToDoAndEndsWithOne)
{
    OneInstance::Claim first = OneInstance::claim(place());
    ASSERT_TRUE(first.held);
    auto second = start();
    ASSERT_TRUE(second->waitForFinished(bound));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(second->readAllStandardError()), unanswered);
    EXPECT_EQ(second->readAllStandardOutput(), QByteArray());
}

TEST_F(OneInstanceTest, EachArchiveHasItsOwnAndAnEndedOneLetsTheNextIn)
{
    OneInstance::Claim first = OneInstance::claim(place());
    ASSERT_TRUE(first.held);
    OneInstance::Place other = place();
    other.archive = path("data") + QStringLiteral("/Korvalo/other.sqlite");
    EXPECT_TRUE(OneInstance::claim(other).held);
    // Held: a claim that does not wait for an answer is turned away all the same.
    const OneInstance::Claim again = OneInstance::claim(place(), 0);
    EXPECT_FALSE(again.held);
    EXPECT_EQ(again.message, unanswered);
    EXPECT_EQ(again.status, 1);

    first.held.reset();
    EXPECT_FALSE(QFileInfo::exists(OneInstance::socketFile(place())));
    EXPECT_TRUE(OneInstance::claim(place(), 0).held);
}

// The add-contacts window stands for another application: it opens beside the running instance and
// never asks it anything. The kernel reports its reading of the file, which the window starts as it
// is made.
TEST_F(OneInstanceTest, TheAddContactsWindowOpensBesideTheRunningOne)
{
    OneInstance::Claim first = OneInstance::claim(place());
    ASSERT_TRUE(first.held);
    QSignalSpy asked(first.held.get(), &OneInstance::broughtForward);
    const QString cards = path("cards.vcf");
    QFile file(cards);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada\r\nTEL:+905321234567\r\nEND:VCARD\r\n");
    file.close();
    const int opened = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opened, 0);
    ASSERT_GE(::inotify_add_watch(opened, QFile::encodeName(cards).constData(), IN_OPEN), 0);
    auto window = start({QStringLiteral("--add-contacts"), cards});
    bool read = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            char events[4096];
            read = ::read(opened, events, sizeof events) > 0;
            return read || window->state() == QProcess::NotRunning;
        },
        bound));
    ::close(opened);
    EXPECT_TRUE(read) << window->readAllStandardOutput().constData() << window->readAllStandardError().constData();
    EXPECT_EQ(window->state(), QProcess::Running);
    EXPECT_EQ(asked.count(), 0);
    window->kill();
    ASSERT_TRUE(ended(*window));
}

// The instance was keyed on the runtime folder and the data folder as written: another runtime
// folder, none, or the same data named through a link or another variable let a second window in,
// and the two counted wrong passwords over each other's.
TEST_F(OneInstanceTest, TheSameUserAndDataFolderFindTheInstanceWhateverTheEnvironment)
{
    OneInstance::Claim first = OneInstance::claim(place());
    ASSERT_TRUE(first.held);
    QSignalSpy asked(first.held.get(), &OneInstance::broughtForward);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("other-runtime")));
    ASSERT_TRUE(QFile::link(path("data"), path("data-link")));
    ASSERT_TRUE(QFile::link(path("data") + QStringLiteral("/Korvalo"), path("korvalo-link")));
    const struct {
        const char* what;
        std::function<void(QProcessEnvironment&)> adjust;
    } cases[] = {
        {"another runtime folder",
         [&](QProcessEnvironment& env) { env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("other-runtime")); }},
        {"no runtime folder", [](QProcessEnvironment& env) { env.remove(QStringLiteral("XDG_RUNTIME_DIR")); }},
        {"the data folder through a link",
         [&](QProcessEnvironment& env) { env.insert(QStringLiteral("XDG_DATA_HOME"), path("data-link")); }},
        {"the archive named through a link",
         [&](QProcessEnvironment& env) {
             env.insert(QStringLiteral("KORVALO_ARCHIVE"), path("korvalo-link") + QStringLiteral("/arsiv.sqlite"));
         }},
    };
    int times = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto later = start({}, QStringLiteral("en"), c.adjust);
        expectForwarded(*later, forwarded, asked, ++times);
    }
    // Claims name the folder either way.
    OneInstance::Place linked = place();
    linked.archive = path("korvalo-link") + QStringLiteral("/arsiv.sqlite");
    EXPECT_EQ(OneInstance::lockFile(linked), OneInstance::lockFile(place()));
    EXPECT_FALSE(OneInstance::claim(linked, 0).held);
}

// A lock file deleted, or replaced by a link, under the running instance: a later start neither
// goes ahead beside it nor finds the guard off for good.
TEST_F(OneInstanceTest, ALockFileDeletedOrReplacedKeepsTheGuard)
{
    const QString target = path("elsewhere");
    const std::function<void()> damages[] = {
        [&] { ASSERT_TRUE(QFile::remove(OneInstance::lockFile(place()))); },
        [&] {
            ASSERT_TRUE(QFile::remove(OneInstance::lockFile(place())));
            ASSERT_TRUE(QFile::link(target, OneInstance::lockFile(place())));
        },
    };
    for (const auto& damage : damages) {
        OneInstance::Claim first = OneInstance::claim(place());
        ASSERT_TRUE(first.held);
        QSignalSpy asked(first.held.get(), &OneInstance::broughtForward);
        damage();
        auto later = start();
        expectForwarded(*later, forwarded, asked, 1);
        first.held.reset();
        // Once it has ended, the next start is the instance, and it holds the place again.
        OneInstance::Claim next = OneInstance::claim(place());
        ASSERT_TRUE(next.held);
        EXPECT_FALSE(OneInstance::claim(place(), 0).held);
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// The instance was keyed on the data folder, while the demo keeps its archive elsewhere: a start on
// the real data raised the demo's window and ended. Another archive is another instance, which a
// later start on it finds.
TEST_F(OneInstanceTest, AnotherArchiveInTheSameDataFolderIsAnotherInstance)
{
    OneInstance::Claim first = OneInstance::claim(place());
    ASSERT_TRUE(first.held);
    QSignalSpy asked(first.held.get(), &OneInstance::broughtForward);
    OneInstance::Place demo = place();
    demo.archive = path("demo") + QStringLiteral("/arsiv.sqlite");
    auto other = start({}, QStringLiteral("en"),
                       [&](QProcessEnvironment& env) { env.insert(QStringLiteral("KORVALO_ARCHIVE"), demo.archive); });
    // Once it holds its own instance, it listens.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo::exists(OneInstance::socketFile(demo)) || other->state() == QProcess::NotRunning; },
        bound));
    ASSERT_EQ(other->state(), QProcess::Running) << other->readAllStandardError().constData();
    EXPECT_EQ(asked.count(), 0);
    const OneInstance::Claim later = OneInstance::claim(demo, bound);
    EXPECT_FALSE(later.held);
    EXPECT_EQ(later.message, forwarded);
    other->kill();
    ASSERT_TRUE(ended(*other));
}

// Deleting the folder that holds the socket under a running instance let a second window open on
// the same data. The lock beside the archive still holds: a start that finds it held and no socket
// answering says so and ends with 1; with no folder for a socket at all, it says at once that the
// running one cannot be asked, and why.
TEST_F(OneInstanceTest, DeletingTheSocketsFolderKeepsTheGuard)
{
    OneInstance::Place own = place();
    own.folder = path("runtime") + QStringLiteral("/locks");
    const auto makeFolder = [&] {
        ASSERT_TRUE(QDir().mkdir(own.folder));
        ASSERT_EQ(::chmod(QFile::encodeName(own.folder).constData(), 0700), 0);
    };
    makeFolder();
    OneInstance::Claim first = OneInstance::claim(own);
    ASSERT_TRUE(first.held);
    ASSERT_TRUE(QFileInfo::exists(OneInstance::socketFile(own)));
    ASSERT_TRUE(QDir(own.folder).removeRecursively());
    makeFolder();
    const OneInstance::Claim later = OneInstance::claim(own, 0);
    EXPECT_FALSE(later.held);
    EXPECT_EQ(later.status, 1);
    EXPECT_EQ(later.message, unanswered);

    OneInstance::Place none = own;
    none.folder.clear();
    none.folderFailure = QStringLiteral("/tmp/korvalo-1000: No space left on the disk");
    const OneInstance::Claim cannotAsk = OneInstance::claim(none, bound);
    EXPECT_FALSE(cannotAsk.held);
    EXPECT_EQ(cannotAsk.status, 1);
    EXPECT_EQ(cannotAsk.message,
              QStringLiteral("Korvalo is already running on the same data, but it can't be asked to bring its window "
                             "to the front: there is no folder of your own for the request (/tmp/korvalo-1000: No "
                             "space left on the disk). Switch to its window, or close it and start Korvalo again.\n"));
}

// A lock file that cannot be had (its folder read-only, the disk full; here a file where its folder
// should be) let the window open with only a line on stderr that gave a wrong reason and a path
// without its folder. The start goes ahead, saying the real reason and the full path, and the
// window is told that it cannot tell whether another Korvalo runs; one that listens is still found.
TEST_F(OneInstanceTest, ALockFileThatCannotBeHadIsToldWithItsReason)
{
    QFile file(path("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    OneInstance::Place unusable = place();
    unusable.archive = path("file") + QStringLiteral("/arsiv.sqlite");
    const QString failure = path("file") + QStringLiteral(": Not a folder");
    {
        OneInstance::Claim first = OneInstance::claim(unusable, 0);
        ASSERT_TRUE(first.held);
        EXPECT_EQ(first.unguarded,
                  QStringLiteral("Korvalo can't tell whether another Korvalo is running on the same data: its lock "
                                 "file can't be used (") +
                      failure +
                      QStringLiteral("). If another Korvalo window is open, close this one and go on in that one, so "
                                     "that the two don't change the same lists. To have this check back, make that "
                                     "folder writable or free some space on its disk, then start Korvalo again."));
        Lang::set(true);
        EXPECT_TRUE(OneInstance::unguardedText(failure).startsWith(
            QStringLiteral("Aynı verilerle başka bir Korvalo'nun çalışıp çalışmadığı anlaşılamıyor")));
        Lang::set(false);
        // The first listens, and a later start finds it (this test's thread does not answer).
        const OneInstance::Claim second = OneInstance::claim(unusable, 0);
        EXPECT_FALSE(second.held);
        EXPECT_EQ(second.message, unanswered);
    }

    // The program goes ahead, saying why on its error output.
    auto program = start({}, QStringLiteral("en"), [&](QProcessEnvironment& env) {
        env.insert(QStringLiteral("KORVALO_ARCHIVE"), unusable.archive);
    });
    const QByteArray said = "korvalo: can't take the one-instance lock: " + QFile::encodeName(failure) + '\n';
    QByteArray err;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            err += program->readAllStandardError();
            return err.contains(said) || program->state() == QProcess::NotRunning;
        },
        bound));
    EXPECT_TRUE(err.contains(said)) << err.constData();
    EXPECT_EQ(program->state(), QProcess::Running);
    program->kill();
    ASSERT_TRUE(ended(*program));
}
