#include "core/io/userlock.h"

#include "core/errors.h"
#include "core/io/ownfolder.h"
#include "core/lang.h"
#include "core/paths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why a path cannot be used: its errno, and the path with the reason in the interface language.
struct Problem {
    int error = 0;
    QString text;
};

Problem problem(const QByteArray& path, int error, const QString& why = QString())
{
    const QString name = QFile::decodeName(path);
    return {error,
            why.isEmpty() ? SystemError::fromErrno(error, name).description() : name + QStringLiteral(": ") + why};
}

// Opens `path` as a folder for lock files, -1 with `problem` set otherwise. An `own` folder must be
// the user's own with no access for anyone else (its mode is narrowed when it is the user's), and
// is never reached through a link; with `make`, a missing one is made, and something of the
// user's own in its place (a link, a file) is removed first. Any other folder is used as it is,
// and made (owner-only, with what is missing above it) when missing.
int openFolder(const QByteArray& path, bool own, bool make, Problem& problem)
{
    if (!own) {
        if (const int err = OwnFolder::makePath(QFile::decodeName(path))) {
            problem = ::problem(path, err);
            return -1;
        }
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            problem = ::problem(path, errno);
        return fd;
    }
    for (int tries = 0; tries < 3; ++tries) {
        if (make && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            problem = ::problem(path, errno);
            return -1;
        }
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            struct stat in {};
            // Not a folder: removed when it is the user's own (only its owner may, in /tmp).
            if (make && (error == ELOOP || error == ENOTDIR) && ::lstat(path.constData(), &in) == 0 &&
                in.st_uid == ::geteuid() && ::unlink(path.constData()) == 0)
                continue;
            problem = error == ELOOP ? ::problem(path, error, L("sembolik bir bağlantı", "it is a symbolic link"))
                                     : ::problem(path, error);
            return -1;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
            problem = ::problem(path, EPERM, L("başka bir kullanıcının", "it belongs to another user"));
            ::close(fd);
            return -1;
        }
        if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd, 0700) != 0) {
            problem = ::problem(path, errno);
            ::close(fd);
            return -1;
        }
        return fd;
    }
    problem = ::problem(path, EEXIST, L("başka bir şey yerini alıp duruyor", "something else keeps taking its place"));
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

// The folder made inside a home folder, whose own folders above it are made owner-only when missing
// (the home folder itself is never made: one that is missing is no place for it).
int openInHome(const QByteArray& home, const QByteArray& path, Problem& problem)
{
    struct stat info {};
    if (::stat(home.constData(), &info) != 0) {
        problem = ::problem(home, errno);
        return -1;
    }
    if (!S_ISDIR(info.st_mode)) {
        problem = ::problem(home, ENOTDIR);
        return -1;
    }
    const QByteArray above = path.left(path.lastIndexOf('/'));
    if (const int err = OwnFolder::makePath(QFile::decodeName(above))) {
        problem = ::problem(above, err);
        return -1;
    }
    return openFolder(path, true, true, problem);
}

} // namespace

UserLock::Places UserLock::Places::standard()
{
    const QString uid = QString::number(qulonglong(::geteuid()));
    // /tmp itself, not the environment's TMPDIR, and the account's home, not HOME: every process of
    // the user must find the same.
    return {QStringLiteral("/tmp/korvalo-") + uid, QStringLiteral("/run/user/") + uid, Paths::accountHome()};
}

QString UserLock::Places::inHome(const QString& home)
{
    return home + QStringLiteral("/.cache/korvalo-locks");
}

UserLock::Folder UserLock::folder(const Places& places)
{
    QStringList failures;
    const auto use = [&](int fd, const Problem& problem) {
        if (fd < 0) {
            failures.append(problem.text);
            return false;
        }
        ::close(fd);
        return true;
    };
    Problem problem;
    const QByteArray tmp = QFile::encodeName(places.tmp);
    if (use(openFolder(tmp, true, true, problem), problem))
        return {places.tmp, {}};
    const QByteArray runtime = QFile::encodeName(places.runtime);
    if (use(openFolder(runtime, true, false, problem), problem))
        return {places.runtime, {}};
    if (places.home.isEmpty()) {
        failures.append(L("hesap veritabanında ev klasörü yok", "the account database names no home folder"));
    } else {
        const QString inHome = Places::inHome(places.home);
        if (use(openInHome(QFile::encodeName(places.home), QFile::encodeName(inHome), problem), problem))
            return {inHome, {}};
    }
    return {QString(), failures.join(QStringLiteral("; "))};
}

UserLock& UserLock::operator=(UserLock&& o) noexcept
{
    if (this != &o) {
        release();
        path_ = std::exchange(o.path_, QString());
        fd_ = std::exchange(o.fd_, -1);
        outcome_ = o.outcome_;
        error_ = o.error_;
        failure_ = std::exchange(o.failure_, QString());
    }
    return *this;
}

UserLock UserLock::take(const QString& name, std::chrono::milliseconds within, const QString& folder,
                        const std::function<bool()>& stopped)
{
    if (!folder.isEmpty())
        return takeIn(folder, name, within, true, stopped);
    const Folder own = UserLock::folder();
    if (own.path.isEmpty()) {
        UserLock out;
        out.error_ = ENOENT;
        out.failure_ = own.failure;
        return out;
    }
    return takeIn(own.path, name, within, true, stopped);
}

UserLock UserLock::beside(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return takeIn(slash > 0 ? path.left(slash) : QStringLiteral("/"), path.mid(slash + 1), std::chrono::milliseconds(0),
                  false, {});
}

UserLock UserLock::takeIn(const QString& where, const QString& name, std::chrono::milliseconds within, bool own,
                          const std::function<bool()>& stopped)
{
    UserLock out;
    out.path_ = where + QLatin1Char('/') + name;
    const QByteArray file = QFile::encodeName(name);
    const QByteArray folder = QFile::encodeName(where);
    const QDeadlineTimer deadline(within);
    unsigned long pause = 2;
    int obstacles = 0;
    for (;;) {
        Problem problem;
        const int dir = openFolder(folder, own, false, problem);
        if (dir < 0) {
            out.error_ = problem.error;
            out.failure_ = problem.text;
            return out;
        }
        const auto fail = [&](int error) {
            ::close(dir);
            out.error_ = error;
            out.failure_ = ::problem(QFile::encodeName(out.path_), error).text;
            return std::move(out);
        };
        const int fd = ::openat(dir, file.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
            // Something else stands at the name (a link, a folder, a file not writable or not the
            // user's): it is removed, and the file made again.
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
