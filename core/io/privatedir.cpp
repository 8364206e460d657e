/*
 * Makes a uniquely named folder with mode 0700 in the temporary folder, holds a lock on it, and
 * fills it with private files. create() yields the owner; moving hands over path and lock
 * together. copyIn() and writeFile() both open through createPrivateFile() and end in
 * finishFile(), which closes the file and removes it after a failure.
 */
#include "core/io/privatedir.h"

#include "core/errors.h"
#include "core/io/foreignfile.h"
#include "core/io/privatefile.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

PrivateDir PrivateDir::create(const QString& prefix)
{
    const QString path =
        QDir::tempPath() + QLatin1Char('/') + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // mkdir applies the mode atomically (narrowed by the umask, never widened), and fails when
    // the name is taken, so nobody else can have prepared the folder.
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0)
        throw SystemError::ownFile(errno, path);
    PrivateDir dir;
    dir.path_ = path;
    // The lock lasts only while this descriptor is open, so it is kept for as long as the folder
    // is in use.
    dir.lock_ = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir.lock_ < 0 || ::flock(dir.lock_, LOCK_EX) != 0)
        throw SystemError::ownFile(errno, path); // the folder goes with `dir`
    return dir;
}

PrivateDir& PrivateDir::operator=(PrivateDir&& o) noexcept
{
    if (this != &o) {
        // The folder held so far would otherwise stay on disk with its lock still taken.
        remove();
        path_ = std::exchange(o.path_, QString());
        lock_ = std::exchange(o.lock_, -1);
    }
    return *this;
}

void PrivateDir::remove()
{
    if (!path_.isEmpty()) {
        QDir(path_).removeRecursively();
        path_.clear();
    }
    // Unlocked only once it is gone.
    if (lock_ >= 0)
        ::close(std::exchange(lock_, -1));
}

int PrivateDir::createPrivateFile(const QString& name) const
{
    const int fd = ::open(QFile::encodeName(filePath(name)).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw SystemError::ownFile(errno, name);
    return fd;
}

QString PrivateDir::copyIn(ForeignFile& source, const QString& name) const
{
    const int out = createPrivateFile(name);
    char buffer[1 << 16];
    int failure = 0;
    try {
        // Starts where earlier reads of the source stopped. A write failure comes back as a code,
        // a read failure as an exception.
        for (std::size_t n; (n = source.read(buffer, sizeof buffer)) > 0;)
            if ((failure = PrivateFile::writeAll(out, QByteArrayView(buffer, qsizetype(n)))) != 0)
                break;
    } catch (const SystemError&) {
        ::close(out);
        ::unlink(QFile::encodeName(filePath(name)).constData());
        // Passed on as it is: its osError still tells of a refusal on the source file, which
        // ownFile() would clear.
        throw;
    }
    return finishFile(out, failure, name);
}

QString PrivateDir::writeFile(const QString& name, QByteArrayView bytes) const
{
    const int out = createPrivateFile(name);
    return finishFile(out, PrivateFile::writeAll(out, bytes), name);
}

QString PrivateDir::finishFile(int fd, int failure, const QString& name) const
{
    // close() can be the first to report a failed write, but an earlier failure is kept, being
    // nearer the cause.
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (failure) {
        ::unlink(QFile::encodeName(filePath(name)).constData());
        throw SystemError::ownFile(failure, name);
    }
    return filePath(name);
}
