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

void replace(const QString& path, QByteArrayView bytes)
{
    if (path.isEmpty())
        throw SystemError::fromErrno(ENOENT, path);
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray temporary =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    int failure = writeTemporary(temporary, bytes, false);
    if (failure)
        throw SystemError::fromErrno(failure, path);
    if (::rename(temporary.constData(), target.constData()) != 0) {
        failure = errno;
        ::unlink(temporary.constData());
        throw SystemError::fromErrno(failure, path);
    }
}

int writeTemporary(QByteArray& name, QByteArrayView bytes, bool sync)
{
    // mkostemp creates the file 0600 under a fresh name; fchmod keeps it exactly that even under
    // an unusual umask, before any byte is in it.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int failure = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    for (qsizetype done = 0; !failure && done < bytes.size();) {
        const ssize_t w = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (w < 0 && errno != EINTR)
            failure = errno;
        else if (w > 0)
            done += w;
    }
    if (!failure && sync && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (failure)
        ::unlink(name.constData());
    return failure;
}

} // namespace PrivateFile
