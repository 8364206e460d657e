/*
 * Replaces a file by way of a temporary one. replace() gets it from createTemporary(), fills it
 * with writeAll(), closes it and renames it over the target, with syncFolderOf() last when
 * `durable` is set. The helpers report failures as errno values, which replace() turns into a
 * SystemError.
 */
#include "core/io/privatefile.h"

#include "core/errors.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace PrivateFile {

void replace(const QString& path, QByteArrayView bytes, bool durable)
{
    if (path.isEmpty())
        throw SystemError::fromErrno(ENOENT, path);
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    // It lies in the target's own folder, since rename cannot cross file systems: /a/list.txt is
    // first written as /a/.list.txt.XXXXXX.
    QByteArray temporary =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = createTemporary(temporary);
    if (fd < 0)
        throw SystemError::fromErrno(errno, path);
    int failure = writeAll(fd, bytes);
    if (durable && !failure && ::fsync(fd) != 0)
        failure = errno;
    // Closed even after a failed write, and the first failure is the one reported.
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (!failure && ::rename(temporary.constData(), target.constData()) != 0)
        failure = errno;
    if (failure) {
        ::unlink(temporary.constData());
        throw SystemError::fromErrno(failure, path);
    }
    // The rename has already happened, so a throw from here leaves the new content at `path`.
    if (durable)
        if (const int unsynced = syncFolderOf(target))
            throw SystemError::fromErrno(unsynced, path);
}

int createTemporary(QByteArray& name)
{
    // mkostemp creates the file 0600 under a fresh name; fchmod keeps it exactly that even under
    // an unusual umask, before any byte is in it.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fchmod(fd, 0600) != 0) {
        // Kept aside because close and unlink may overwrite errno, which the caller reads.
        const int failure = errno;
        ::close(fd);
        ::unlink(name.constData());
        errno = failure;
        return -1;
    }
    return fd;
}

int writeAll(int fd, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t w = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write may take only a part: after 4 of 10 bytes, the next starts at offset 4 with 6
        // left.
        done += w;
    }
    return 0;
}

int syncFolderOf(const QByteArray& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int failure = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return failure;
}

} // namespace PrivateFile
