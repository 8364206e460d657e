/*
 * Opens a file without blocking, accepts it only if it is regular, and reads it by default up to
 * the size found at the open. Both constructors open first and then run check(), which throws or
 * sets size_. The reads share done_, which readGrowing() advances for all of them, so read(),
 * readGrowing() and readAll() continue from one another.
 */
#include "core/io/foreignfile.h"

#include "core/lang.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// O_NOCTTY keeps a terminal device at the path from becoming the controlling terminal of the
// process before check() turns it away.
constexpr int openFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

} // namespace

WrongFileKind::WrongFileKind(const QString& path, int err)
    : SystemError(err == EISDIR ? SystemError::fromErrno(EISDIR, path)
                                : SystemError(QStringLiteral("posix"), err,
                                              path + QStringLiteral(": ") +
                                                  L("normal bir dosya değil (bağlantı, adlandırılmış boru ya da aygıt)",
                                                    "not a regular file (a link, named pipe or device)"),
                                              err))
{
}

ForeignFile::ForeignFile(const QString& path, Links links)
    : fd_(::open(QFile::encodeName(path).constData(), openFlags | (links == Links::refuse ? O_NOFOLLOW : 0))),
      name_(path)
{
    check(path);
}

ForeignFile::ForeignFile(int folder, const QString& name, const QString& shown)
    : fd_(::openat(folder, QFile::encodeName(name).constData(), openFlags | O_NOFOLLOW)), name_(shown)
{
    check(shown);
}

void ForeignFile::check(const QString& shown)
{
    if (fd_ < 0) {
        // O_NOFOLLOW meets a link: the wrong kind of file, not a refusal.
        if (errno == ELOOP)
            throw WrongFileKind(shown, ELOOP);
        throw SystemError::fromErrno(errno, shown);
    }
    struct stat st {};
    int err = 0;
    if (::fstat(fd_, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // Still inside a constructor, whose throw skips the destructor, so the descriptor must be
    // closed here.
    if (err != 0) {
        ::close(std::exchange(fd_, -1));
        if (err == EISDIR || err == EINVAL)
            throw WrongFileKind(shown, err);
        throw SystemError::fromErrno(err, shown);
    }
    size_ = qint64(st.st_size);
}

bool ForeignFile::present(const QString& path)
{
    struct stat st {};
    // A path that may not be searched (EACCES) counts as present, since something may be there.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

void ForeignFile::requireRegularOrAbsent(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return;
    throw WrongFileKind(path, S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
}

ForeignFile::~ForeignFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t ForeignFile::read(char* to, std::size_t max)
{
    // readGrowing() can carry done_ past size_: with 100 at the open and 130 read, the difference
    // is -30, which would become a huge size_t without the clamp.
    const std::size_t left = std::size_t(std::max<qint64>(size_ - done_, 0));
    return readGrowing(to, std::min(max, left));
}

std::size_t ForeignFile::readGrowing(char* to, std::size_t max)
{
    if (max == 0)
        return 0;
    for (;;) {
        const ssize_t got = ::read(fd_, to, max);
        if (got >= 0) {
            done_ += got;
            return std::size_t(got);
        }
        if (errno != EINTR)
            throw SystemError::fromErrno(errno, name_);
    }
}

QByteArray ForeignFile::readAll()
{
    // Left uninitialised, so the final truncate matters: a file of 100 bytes cut to 60 meanwhile
    // gives 60 bytes, with no garbage behind them.
    QByteArray bytes(qsizetype(std::max<qint64>(size_ - done_, 0)), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const std::size_t n = read(bytes.data() + got, std::size_t(bytes.size() - got));
        if (n == 0)
            break;
        got += qsizetype(n);
    }
    bytes.truncate(got);
    return bytes;
}
