/*
 * Checks that Leftovers::removeStale deletes the staged files and private folders of a killed
 * process and nothing beside them. A forked child makes real leftovers and kills itself; the
 * parent ages them, puts entries that must stay next to them, and compares folder listings from
 * before and after the call. Order matters: the child's names are listed before the parent adds
 * its own, and an entry is aged after its last change, since a write renews its time.
 */
#include "core/io/leftovers.h"
#include "core/io/privatedir.h"
#include "core/io/stagedfile.h"
#include "tests/common/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

namespace {

void writeFile(const QString& path)
{
    // The file closes on return, so its last write is over before a caller sets its time with
    // age().
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("cards");
}

// Last changed two minutes ago, as a process killed then left it.
void age(const QString& path)
{
    // The first element is the access time, the second the modification time.
    const timespec then[2] = {{std::time(nullptr) - 2 * Leftovers::minimumAge, 0},
                              {std::time(nullptr) - 2 * Leftovers::minimumAge, 0}};
    // AT_SYMLINK_NOFOLLOW would set the time of a link itself, not of its target. No open is
    // needed, so folders are aged the same way as files.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), then, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

QString uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QStringList entries(const QString& folder)
{
    // The staged names begin with a dot, so they are listed only with QDir::Hidden; QDir::System
    // adds broken links and special files.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

TEST(Leftovers, RemovesWhatAKilledRunLeftAndNothingElse)
{
    Fixtures::Scratch scratch;
    const QString backups = scratch.path("Rehber yedekleri");
    const QString tmp = scratch.path("tmp");
    const QString elsewhere = scratch.path("elsewhere");
    for (const QString& folder : {backups, tmp, elsewhere})
        ASSERT_TRUE(QDir().mkpath(folder));
    // Set before the fork, so that the private folders of both child and parent are made in this
    // folder.
    Fixtures::ScopedEnv tmpEnv("TMPDIR", tmp);

    // A run killed while it wrote a backup and while it read copies: its lock went with it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL runs no destructors, so these three objects leave one file and two folders on
        // disk, and the child never goes on into the rest of the test.
        StagedFile staged(backups);
        const PrivateDir copy = PrivateDir::create();
        const PrivateDir decrypted = PrivateDir::create(QStringLiteral("Korvalo-yedek-"));
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    // Waits until the child is gone, and its locks with it, before anything is listed.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList killedFiles = entries(backups);
    const QStringList killedFolders = entries(tmp);
    ASSERT_EQ(killedFiles.size(), 1);
    ASSERT_EQ(killedFolders.size(), 2);
    for (const QString& name : killedFiles)
        age(backups + QLatin1Char('/') + name);
    for (const QString& name : killedFolders) {
        // The folder is no longer empty, so removing it means removing its contents too. The new
        // file also renews the folder's time, which is why age() comes after; the file inside
        // stays fresh.
        writeFile(tmp + QLatin1Char('/') + name + QStringLiteral("/CallHistory.storedata"));
        age(tmp + QLatin1Char('/') + name);
    }

    // What stays: this run's own staged file and private folder, however old (they are locked);
    // leftovers changed within the last minute (a new one is named a moment before it is locked);
    // other names; links (never followed, never removed) and whatever they lead to.
    StagedFile live(backups);
    const PrivateDir liveDir = PrivateDir::create();
    // The staged file's name is found by elimination: whatever the child did not leave is this
    // run's own.
    QStringList liveNames = entries(backups);
    for (const QString& name : killedFiles)
        liveNames.removeOne(name);
    ASSERT_EQ(liveNames.size(), 1);
    const QString liveFile = backups + QLatin1Char('/') + liveNames.first();
    age(liveFile);
    age(liveDir.path());
    // This file and the folder below have names of the right form and no lock; not being aged is
    // what keeps them.
    writeFile(backups + QStringLiteral("/.korvalo-staged.fresh1"));
    ASSERT_TRUE(QDir(tmp).mkdir(QStringLiteral("Korvalo-") + uuid()));
    const QString target = elsewhere + QStringLiteral("/rehber.vcf");
    writeFile(target);
    // The targets are aged but the links are not, so judging a link by what it leads to would find
    // it old enough to remove.
    age(target);
    age(elsewhere);
    ASSERT_TRUE(QFile::link(target, backups + QStringLiteral("/.korvalo-staged.linked")));
    ASSERT_TRUE(QFile::link(elsewhere, tmp + QStringLiteral("/Korvalo-") + uuid()));
    for (const QString& other :
         QStringList{backups + QStringLiteral("/rehber-yedegi-2024-01-01-120000.vcf"),
                     backups + QStringLiteral("/.korvalo-staged.toolong1"),
                     tmp + QStringLiteral("/Korvalo-geri-yukleme"), tmp + QStringLiteral("/Korvalo-1234")}) {
        writeFile(other);
        // Old enough to go, so only the name can save it.
        age(other);
    }
    const QStringList keptFiles = entries(backups);
    const QStringList keptFolders = entries(tmp);

    // The missing folder must be passed over without stopping the work on the other.
    const Leftovers::Removed removed = Leftovers::removeStale({backups, scratch.path("missing")}, tmp);
    EXPECT_EQ(removed.files, 1);
    EXPECT_EQ(removed.folders, 2);
    // The expected listing is the earlier one less the child's names. removeOne keeps the sorted
    // order, so the lists can be compared directly, and an extra loss or a new entry would show.
    QStringList files = keptFiles, folders = keptFolders;
    for (const QString& name : killedFiles)
        files.removeOne(name);
    for (const QString& name : killedFolders)
        folders.removeOne(name);
    EXPECT_EQ(entries(backups), files);
    EXPECT_EQ(entries(tmp), folders);
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(liveFile).isFile());
    EXPECT_TRUE(QFileInfo(liveDir.path()).isDir());
}
