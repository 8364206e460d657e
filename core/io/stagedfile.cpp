#include "core/io/stagedfile.h"

#include "core/errors.h"
#include "core/io/privatefile.h"

#include <QFile>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

StagedFile::StagedFile(const QString& folder) : folder_(folder)
{
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.korvalo-staged.XXXXXX"));
    fd_ = PrivateFile::createTemporary(name);
    if (fd_ < 0)
        throw SystemError::fromErrno(errno, folder);
    temporary_ = std::move(name);
    // A second descriptor of the same open file holds the lock once the first is closed.
    lock_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) {
        const int failure = errno;
        if (lock_ >= 0)
            ::close(lock_);
        ::close(fd_);
        ::unlink(temporary_.constData());
        throw SystemError::fromErrno(failure, folder);
    }
}

StagedFile::~StagedFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
    // Unlocked only once it is placed or gone.
    ::close(lock_);
}

void StagedFile::write(QByteArrayView bytes)
{
    if (const int failure = PrivateFile::writeAll(fd_, bytes))
        throw SystemError::fromErrno(failure, folder_);
}

bool StagedFile::place(const QString& path)
{
    if (fd_ >= 0) {
        int failure = ::fsync(fd_) == 0 ? 0 : errno;
        if (::close(fd_) != 0 && !failure)
            failure = errno;
        fd_ = -1;
        if (failure)
            throw SystemError::fromErrno(failure, folder_);
    }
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
    if (const int failure = PrivateFile::syncFolderOf(target))
        throw SystemError::fromErrno(failure, path);
    return true;
}
