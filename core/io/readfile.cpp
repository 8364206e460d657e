/*
 * Reads a descriptor to its end into one buffer, which doubles when full but stays within one byte
 * over the limit.
 */
#include "core/io/readfile.h"

#include "core/errors.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ReadFile {

QByteArray upTo(int fd, qint64 expected, qint64 limit, const QString& name)
{
    // One byte past the expected size, so that growth shows without a second allocation.
    QByteArray bytes(qsizetype(std::clamp<qint64>(expected, 0, limit) + 1), Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > limit)
                break;
            // With 100 expected and a limit of 150, the buffer goes from 101 to 151 bytes; once
            // those are full, the loop ends.
            bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, limit + 1)));
        }
        const ssize_t r = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (r == 0)
            break;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw SystemError::fromErrno(errno, name);
        }
        got += r;
    }
    // Drops the uninitialized tail that no read filled.
    bytes.truncate(got);
    return bytes;
}

}  // namespace ReadFile
