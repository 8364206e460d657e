/*
 * Deletes stale staged files and private folders that ended processes left. An entry passes two
 * gates: its name must fit a pattern, then lockStale() must open it, check its owner, kind and
 * age, and take its lock. The caller gets the locked descriptor, deletes by path, and closes it
 * afterwards, which frees the lock.
 */
#include "core/io/leftovers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace {

// Opens an entry without following a link and locks it when nobody holds it and it is stale;
// -1 otherwise. `folder` tells which kind the entry must be.
int lockStale(const QString& path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return -1;
    struct stat st {};
    // fstat asks about the open descriptor, so what is checked is what gets locked. With the time
    // at 1000, an entry changed at 940 is old enough, one changed at 941 is not.
    const bool candidate = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
                           (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) &&
                           st.st_mtime <= std::time(nullptr) - Leftovers::minimumAge;
    // LOCK_NB gives up at once when a running process holds the lock.
    if (candidate && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    ::close(fd);
    return -1;
}

} // namespace

namespace Leftovers {

Removed removeStale(const QStringList& backupFolders, const QString& tempFolder)
{
    static const QRegularExpression staged(QStringLiteral("^\\.korvalo-staged\\.[A-Za-z0-9]{6}$"));
    static const QRegularExpression copy(
        QStringLiteral("^Korvalo-(yedek-)?[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    Removed removed;
    for (const QString& folder : backupFolders) {
        // QDir takes an empty path for the current folder, which must not be swept.
        if (folder.isEmpty())
            continue;
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!staged.match(name).hasMatch())
                continue;
            const QString path = dir.filePath(name);
            const int fd = lockStale(path, false);
            if (fd < 0)
                continue;
            if (::unlink(QFile::encodeName(path).constData()) == 0)
                ++removed.files;
            ::close(fd);
        }
    }
    if (!tempFolder.isEmpty()) {
        const QDir dir(tempFolder);
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (!copy.match(name).hasMatch())
                continue;
            const QString path = dir.filePath(name);
            const int fd = lockStale(path, true);
            if (fd < 0)
                continue;
            // Counted only when everything went; a partly emptied folder stays uncounted.
            if (QDir(path).removeRecursively())
                ++removed.folders;
            ::close(fd);
        }
    }
    return removed;
}

} // namespace Leftovers
