#include "core/io/ownfolder.h"

#include "core/errors.h"
#include "core/lang.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace {

SystemError unsafe(const QString& path, int err, const QString& why)
{
    return SystemError(
        QStringLiteral("posix"), err,
        L(QStringLiteral("Güvenli olmayan klasör kullanılmadı: "), QStringLiteral("An unsafe folder was not used: ")) +
            path + QStringLiteral(" (") + why + QLatin1Char(')'));
}

// Checks what is at `path` without following a link; false when nothing is there.
bool checked(const QString& path, uid_t owner, bool othersMayNotWrite)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return false;
        throw SystemError::ownFile(errno, path);
    }
    if (S_ISLNK(st.st_mode))
        throw unsafe(path, ELOOP, L("sembolik bir bağlantı", "it is a symbolic link"));
    if (!S_ISDIR(st.st_mode))
        throw unsafe(path, ENOTDIR, L("bir klasör değil", "it is not a folder"));
    if (st.st_uid != owner)
        throw unsafe(path, EPERM, L("başka bir kullanıcının", "it belongs to another user"));
    if (othersMayNotWrite && (st.st_mode & (S_IWGRP | S_IWOTH)))
        throw unsafe(path, EPERM, L("başkaları da yazabiliyor", "others can write to it"));
    return true;
}

void make(const QString& path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        throw SystemError::ownFile(errno, path);
}

int makeSteps(const QByteArray& dir)
{
    struct stat st {};
    if (::stat(dir.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const qsizetype slash = dir.lastIndexOf('/');
    if (slash > 0) {
        if (const int err = makeSteps(dir.left(slash)))
            return err;
    }
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

} // namespace

namespace OwnFolder {

int makePath(const QString& path)
{
    if (path.isEmpty())
        return ENOENT;
    return makeSteps(QFile::encodeName(QDir::cleanPath(path)));
}

void renew(const QString& path, uid_t owner)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!checked(parent, owner, true)) {
        if (const int err = makePath(QFileInfo(parent).absolutePath()))
            throw SystemError::ownFile(err, parent);
        make(parent);
        checked(parent, owner, true);
    }
    if (checked(path, owner, false)) {
        // Nobody but the owner can change the parent, so the folder checked is the folder emptied;
        // links inside are removed, never followed.
        QDir folder(path);
        for (const QFileInfo& entry :
             folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    } else {
        make(path);
        checked(path, owner, false);
    }
    // The mode asked for at the making may have been narrowed by the umask, or an older folder
    // may have had another.
    if (::chmod(QFile::encodeName(path).constData(), 0700) != 0)
        throw SystemError::ownFile(errno, path);
}

} // namespace OwnFolder
