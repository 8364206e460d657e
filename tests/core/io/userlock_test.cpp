#include "core/io/userlock.h"
#include "core/lang.h"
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

void writeFile(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.close();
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
    const QString folder = UserLock::folder().path;
    ASSERT_FALSE(folder.isEmpty());
    {
        Fixtures::ScopedEnv tmp("TMPDIR", QStringLiteral("/nonexistent"));
        Fixtures::ScopedEnv runtime("XDG_RUNTIME_DIR", QStringLiteral("/nonexistent"));
        EXPECT_EQ(UserLock::folder().path, folder);
    }
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 077, mode_t(0));
    EXPECT_TRUE(folder.endsWith(QString::number(::geteuid())));
}

// Where /tmp's name is taken (by another user, or by a file that cannot go) and no runtime folder
// exists (su, ssh without a login session, containers), the locks were off: they move to a folder
// of the user's own under the account's home. Where no place can be used, the failure names every
// place and its real reason.
TEST(UserLock, WithoutTmpOrARuntimeFolderTheHomeHoldsTheLocks)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    writeFile(scratch.path("file"));
    const QString home = scratch.path("home");
    ASSERT_TRUE(QDir().mkdir(home));
    const UserLock::Places places{scratch.path("file/korvalo"), scratch.path("no-runtime/1000"), home};

    const UserLock::Folder found = UserLock::folder(places);
    ASSERT_EQ(found.path, UserLock::Places::inHome(home)) << found.failure.toStdString();
    EXPECT_EQ(found.path, home + QStringLiteral("/.cache/korvalo-locks"));
    EXPECT_EQ(modeOf(found.path) & 0777, mode_t(0700));
    EXPECT_EQ(modeOf(home + QStringLiteral("/.cache")) & 0777, mode_t(0700));
    EXPECT_TRUE(UserLock::take(QStringLiteral("record.lock"), 0ms, found.path).held());

    // The folder opened up to others is narrowed again.
    ASSERT_EQ(::chmod(QFile::encodeName(found.path).constData(), 0755), 0);
    EXPECT_EQ(UserLock::folder(places).path, found.path);
    EXPECT_EQ(modeOf(found.path) & 0777, mode_t(0700));

    // The account's home is never made.
    const UserLock::Places none{places.tmp, places.runtime, scratch.path("no-home")};
    const UserLock::Folder missing = UserLock::folder(none);
    EXPECT_TRUE(missing.path.isEmpty());
    EXPECT_EQ(missing.failure, scratch.path("file/korvalo") + QStringLiteral(": Not a folder; ") +
                                   scratch.path("no-runtime/1000") + QStringLiteral(": No such file or folder; ") +
                                   scratch.path("no-home") + QStringLiteral(": No such file or folder"));
    EXPECT_FALSE(QFileInfo::exists(scratch.path("no-home")));
    Lang::set(true);
    EXPECT_TRUE(UserLock::folder(none).failure.endsWith(QStringLiteral("no-home: Böyle bir dosya ya da klasör yok")));
    Lang::set(false);

    // /tmp's name held by another user is no folder of this one's (only root can show it here).
    const QString taken = scratch.path("taken");
    ASSERT_TRUE(QDir().mkdir(taken));
    if (::chown(QFile::encodeName(taken).constData(), 65534, 65534) == 0) {
        const UserLock::Folder other = UserLock::folder({taken, places.runtime, QString()});
        EXPECT_TRUE(other.path.isEmpty());
        EXPECT_TRUE(other.failure.startsWith(taken + QStringLiteral(": it belongs to another user; ")))
            << other.failure.toStdString();
        EXPECT_TRUE(other.failure.endsWith(QStringLiteral("the account database names no home folder")));
    }
}

// A lock beside the file it guards leaves that folder as it is (the user's data folder may be
// shared), makes it when missing, and names the file and the real reason when it cannot be had.
TEST(UserLock, BesideAFileItsFolderIsUsedAsItIs)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString folder = scratch.path("data");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    UserLock lock = UserLock::beside(folder + QStringLiteral("/arsiv.sqlite.instance.lock"));
    ASSERT_TRUE(lock.held()) << lock.failure().toStdString();
    EXPECT_EQ(modeOf(folder) & 0777, mode_t(0755));
    EXPECT_EQ(modeOf(lock.path()) & 0777, mode_t(0600));
    EXPECT_EQ(UserLock::beside(lock.path()).outcome(), UserLock::Outcome::busy);

    const QString made = scratch.path("new/data/arsiv.sqlite.instance.lock");
    EXPECT_TRUE(UserLock::beside(made).held());
    EXPECT_EQ(modeOf(scratch.path("new/data")) & 0777, mode_t(0700));

    writeFile(scratch.path("file"));
    const UserLock refused = UserLock::beside(scratch.path("file/arsiv.sqlite.instance.lock"));
    EXPECT_EQ(refused.outcome(), UserLock::Outcome::failed);
    EXPECT_EQ(refused.error(), ENOTDIR);
    EXPECT_EQ(refused.failure(), scratch.path("file") + QStringLiteral(": Not a folder"));
}
