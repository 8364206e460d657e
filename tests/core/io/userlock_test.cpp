#include "core/io/userlock.h"
#include "tests/common/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Long enough for any machine, however busy: only a lock that never comes waits it out.
constexpr auto bound = 120s;

mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

} // namespace

TEST(UserLock, OneHolderAtATimeAndTheFileGoesWithTheLock)
{
    Fixtures::Scratch scratch;
    const QString folder = scratch.path("locks");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);

    UserLock first = UserLock::take(QStringLiteral("record.lock"), 0ms, folder);
    ASSERT_TRUE(first.held()) << first.error();
    EXPECT_EQ(modeOf(first.path()) & 0777, mode_t(0600));
    // Another open file, as another process has: turned away, at once or after its wait.
    EXPECT_EQ(UserLock::take(QStringLiteral("record.lock"), 0ms, folder).outcome(), UserLock::Outcome::busy);
    EXPECT_EQ(UserLock::take(QStringLiteral("record.lock"), 30ms, folder).outcome(), UserLock::Outcome::busy);
    bool asked = false;
    EXPECT_EQ(UserLock::take(QStringLiteral("record.lock"), bound, folder, [&] { return asked = true; }).outcome(),
              UserLock::Outcome::busy);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(UserLock::take(QStringLiteral("other.lock"), 0ms, folder).held());

    first.release();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/record.lock")));
    EXPECT_TRUE(UserLock::take(QStringLiteral("record.lock"), 0ms, folder).held());
}

// A lock file replaced by a link (to a file of someone's, or to nowhere), a folder or a file that
// cannot be written turned the guard off for every later start: what is in the way goes, and the
// link's target is never touched.
TEST(UserLock, WhatStandsInTheWayOfTheFileIsReplaced)
{
    Fixtures::Scratch scratch;
    const QString folder = scratch.path("locks");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    const QString target = scratch.path("target");
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("keep");
    t.close();
    const QString file = folder + QStringLiteral("/record.lock");
    const QByteArray name = QFile::encodeName(file);

    const std::function<void()> obstacles[] = {
        [&] { ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), name.constData()), 0); },
        [&] { ASSERT_EQ(::symlink("/nonexistent/korvalo", name.constData()), 0); },
        [&] { ASSERT_TRUE(QDir().mkdir(file)); },
        [&] {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
            ASSERT_EQ(::chmod(name.constData(), 0), 0);
        },
    };
    for (const auto& putInTheWay : obstacles) {
        putInTheWay();
        UserLock lock = UserLock::take(QStringLiteral("record.lock"), 0ms, folder);
        ASSERT_TRUE(lock.held()) << lock.error();
        EXPECT_TRUE(S_ISREG(modeOf(file)));
        EXPECT_EQ(UserLock::take(QStringLiteral("record.lock"), 0ms, folder).outcome(), UserLock::Outcome::busy);
    }
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), QByteArrayLiteral("keep"));
}

// Another process holding the lock (util-linux's flock, which knows nothing of this code) keeps it
// until it ends; then it is free.
TEST(UserLock, AnotherProcessHoldsItUntilItEnds)
{
    Fixtures::Scratch scratch;
    const QString folder = scratch.path("locks");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), folder + QStringLiteral("/record.lock"),
                                           QStringLiteral("--command"), QStringLiteral("echo held; read line")});
    ASSERT_TRUE(holder.waitForStarted(int(std::chrono::milliseconds(bound).count())));
    while (!holder.canReadLine())
        ASSERT_TRUE(holder.waitForReadyRead(int(std::chrono::milliseconds(bound).count())));
    ASSERT_EQ(holder.readLine(), QByteArrayLiteral("held\n"));

    EXPECT_EQ(UserLock::take(QStringLiteral("record.lock"), 0ms, folder).outcome(), UserLock::Outcome::busy);
    holder.write("go\n");
    ASSERT_TRUE(holder.waitForBytesWritten(int(std::chrono::milliseconds(bound).count())));
    // Taken as soon as the other lets go, within the wait.
    const UserLock lock = UserLock::take(QStringLiteral("record.lock"), bound, folder);
    EXPECT_TRUE(lock.held()) << lock.error();
    ASSERT_TRUE(holder.waitForFinished(int(std::chrono::milliseconds(bound).count())));
}

// The user's folder is found without the environment: the same under another TMPDIR, the user's
// alone.
TEST(UserLock, TheUsersFolderIsTheUsersAloneWhateverTheEnvironment)
{
    const QString folder = UserLock::folder();
    ASSERT_FALSE(folder.isEmpty());
    {
        Fixtures::ScopedEnv tmp("TMPDIR", QStringLiteral("/nonexistent"));
        Fixtures::ScopedEnv runtime("XDG_RUNTIME_DIR", QStringLiteral("/nonexistent"));
        EXPECT_EQ(UserLock::folder(), folder);
    }
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 077, mode_t(0));
    EXPECT_TRUE(folder.endsWith(QString::number(::geteuid())));
}
