#include "core/io/stagedfile.h"

#include "core/errors.h"
#include "core/io/privatefile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Flushes the folder holding `path`, so that a name given to a file is on disk. A file system that
// cannot flush a folder (EINVAL) keeps names safe by its own means.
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

} // namespace

StagedFile::StagedFile(const QString& folder, QByteArrayView bytes)
{
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.korvalo-staged.XXXXXX"));
    if (const int failure = PrivateFile::writeTemporary(name, bytes, true))
        throw SystemError::fromErrno(failure, folder);
    temporary_ = std::move(name);
}

StagedFile::~StagedFile()
{
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
}

bool StagedFile::place(const QString& path)
{
    const QByteArray target = QFile::encodeName(path);
    // The move that refuses an existing name; where the file system lacks it, a hard link does
    // the same (it too fails on an existing name) and the temporary name is then removed.
    if (::renameat2(AT_FDCWD, temporary_.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return false;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            throw SystemError::fromErrno(errno, path);
        if (::link(temporary_.constData(), target.constData()) != 0) {
            if (errno == EEXIST)
                return false;
            throw SystemError::fromErrno(errno, path);
        }
        ::unlink(temporary_.constData());
    }
    temporary_.clear();
    if (const int failure = syncFolderOf(target))
        throw SystemError::fromErrno(failure, path);
    return true;
}
