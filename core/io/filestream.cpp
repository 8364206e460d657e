/*
 * Opens a regular file for reading and hands it out in pieces. The object owns one descriptor from
 * constructor to destructor, and -1 marks an object that has none.
 */
#include "core/io/filestream.h"

#include "core/errors.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

FileStream::FileStream(const QString& path)
    // Non-blocking, so a named pipe in place of the file cannot stall the read.
    : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
{
    if (fd_ < 0)
        throw SystemError::fromErrno(errno);
    struct stat st {};
    const int err = ::fstat(fd_, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // A throwing constructor never reaches the destructor, so the descriptor is closed here; err
    // was taken before close() could change errno.
    if (err != 0) {
        ::close(std::exchange(fd_, -1));
        throw SystemError::fromErrno(err);
    }
}

FileStream::~FileStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

FileStream& FileStream::operator=(FileStream&& o) noexcept
{
    if (this != &o) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

std::size_t FileStream::read(char* to, std::size_t max)
{
    for (;;) {
        const ssize_t got = ::read(fd_, to, max);
        if (got >= 0)
            return std::size_t(got);
        // A signal before the first byte is no failure; the read is repeated.
        if (errno != EINTR)
            throw SystemError::fromErrno(errno);
    }
}
