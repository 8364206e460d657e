#include "core/io/userlock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens `path` as a folder of the user's own with no access for anyone else: never through a
// link, and only when the user owns it. With `make`, a missing folder is made, and something of
// the user's own in its place (a link, a file) is removed first. -1 with `error` set otherwise.
int openOwnFolder(const QByteArray& path, bool make, int& error)
{
    for (int tries = 0; tries < 3; ++tries) {
        if (make && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            error = errno;
            return -1;
        }
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            struct stat in {};
            // Not a folder: removed when it is the user's own (only its owner may, in /tmp).
            if (make && (error == ELOOP || error == ENOTDIR) && ::lstat(path.constData(), &in) == 0 &&
                in.st_uid == ::geteuid() && ::unlink(path.constData()) == 0)
                continue;
            return -1;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
            error = EPERM;
            ::close(fd);
            return -1;
        }
        if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd, 0700) != 0) {
            error = errno;
            ::close(fd);
            return -1;
        }
        return fd;
    }
    return -1;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes whatever stands at `name` in the folder (a link, a file, an empty folder).
bool removeInTheWay(int folder, const QByteArray& name)
{
    return ::unlinkat(folder, name.constData(), 0) == 0 ||
           (errno == EISDIR && ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0) || errno == ENOENT;
}

} // namespace

QString UserLock::folder(int* error)
{
    const QByteArray uid = QByteArray::number(qulonglong(::geteuid()));
    int failure = 0;
    // /tmp itself, not the environment's TMPDIR: every process of the user must find the same.
    const QByteArray places[] = {QByteArrayLiteral("/tmp/korvalo-") + uid, QByteArrayLiteral("/run/user/") + uid};
    for (const QByteArray& path : places) {
        const bool ours = path.startsWith("/tmp/");
        const int fd = openOwnFolder(path, ours, failure);
        if (fd >= 0) {
            ::close(fd);
            return QFile::decodeName(path);
        }
    }
    if (error)
        *error = failure;
    return QString();
}

UserLock& UserLock::operator=(UserLock&& o) noexcept
{
    if (this != &o) {
        release();
        path_ = std::exchange(o.path_, QString());
        fd_ = std::exchange(o.fd_, -1);
        outcome_ = o.outcome_;
        error_ = o.error_;
    }
    return *this;
}

UserLock UserLock::take(const QString& name, std::chrono::milliseconds within, const QString& folder,
                        const std::function<bool()>& stopped)
{
    UserLock out;
    QString where = folder;
    if (where.isEmpty() && (where = UserLock::folder(&out.error_)).isEmpty())
        return out;
    out.path_ = where + QLatin1Char('/') + name;
    const QByteArray file = QFile::encodeName(name);
    const QDeadlineTimer deadline(within);
    unsigned long pause = 2;
    int obstacles = 0;
    for (;;) {
        const int dir = openOwnFolder(QFile::encodeName(where), folder.isEmpty(), out.error_);
        if (dir < 0)
            return out;
        const auto fail = [&](int error) {
            ::close(dir);
            out.error_ = error;
            return std::move(out);
        };
        const int fd = ::openat(dir, file.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
            // Something else stands at the name (a link, a folder, a file not writable or not the
            // user's): in the user's own folder it is removed, and the file made again.
            const int error = fd < 0 ? errno : EPERM;
            if (fd >= 0)
                ::close(fd);
            if (++obstacles > 3 || !removeInTheWay(dir, file))
                return fail(error);
            ::close(dir);
            continue;
        }
        int locked;
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        const int error = locked == 0 ? 0 : errno;
        if (locked == 0) {
            // Held, but maybe on a file deleted or replaced since it was opened: then again.
            struct stat now {};
            if (::fstatat(dir, file.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, info)) {
                ::close(dir);
                out.fd_ = fd;
                out.outcome_ = Outcome::held;
                out.error_ = 0;
                return out;
            }
            ::close(fd);
            ::close(dir);
            continue;
        }
        ::close(fd);
        if (error != EWOULDBLOCK)
            return fail(error);
        ::close(dir);
        if (deadline.hasExpired() || (stopped && stopped())) {
            out.outcome_ = Outcome::busy;
            out.error_ = 0;
            return out;
        }
        // Another holds it: asked again after a short pause (a lock has no wait with a bound).
        QThread::msleep(std::min<unsigned long>(pause, qMax<qint64>(1, deadline.remainingTime())));
        pause = std::min<unsigned long>(pause * 2, 50);
    }
}

void UserLock::release()
{
    if (fd_ < 0)
        return;
    // Removed while still held, and only when it is still the file at the name: a taker that
    // opened it meanwhile finds it gone once it holds it, and makes a new one.
    struct stat own {};
    struct stat atName {};
    const QByteArray path = QFile::encodeName(path_);
    if (::fstat(fd_, &own) == 0 && ::lstat(path.constData(), &atName) == 0 && sameFile(own, atName))
        ::unlink(path.constData());
    ::close(std::exchange(fd_, -1));
}
