/*
 * Puts /dev/null on closed standard descriptors and prints results through PrivateFile::writeAll.
 */
#include "core/io/standardstreams.h"

#include "core/io/privatefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace StandardStreams {

bool secure()
{
    bool outputOpen = true;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        outputOpen = outputOpen && fd != STDOUT_FILENO;
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // open gives the lowest free number, so `null` is usually `fd` itself and must stay open;
        // only a copy elsewhere is moved and closed.
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return outputOpen;
}

QString print(QByteArrayView bytes)
{
    const int failure = PrivateFile::writeAll(STDOUT_FILENO, bytes);
    return failure ? QString::fromLocal8Bit(std::strerror(failure)) : QString();
}

} // namespace StandardStreams
