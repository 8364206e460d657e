#include "contacts/backupwriter.h"

#include "contacts/cleanuperror.h"
#include "core/errors.h"
#include "core/io/readfile.h"
#include "core/io/stagedfile.h"
#include "core/lang.h"
#include "platform/vcard.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace {

// Makes the folder and any missing folders above it; throws SystemError with the reason.
void makeFolders(const QString& folder)
{
    if (folder.isEmpty())
        throw SystemError::fromErrno(ENOENT, folder);
    const QByteArray path = QFile::encodeName(folder);
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const QByteArray step = path.left(i);
        if (::mkdir(step.constData(), 0777) != 0 && errno != EEXIST)
            throw SystemError::fromErrno(errno, folder);
    }
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        throw SystemError::fromErrno(errno, folder);
    if (!S_ISDIR(st.st_mode))
        throw SystemError::fromErrno(ENOTDIR, folder);
}

QByteArray readBack(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw SystemError::fromErrno(errno, path);
    struct stat st {};
    QByteArray bytes;
    try {
        if (::fstat(fd, &st) != 0)
            throw SystemError::fromErrno(errno, path);
        bytes = ReadFile::upTo(fd, st.st_size, std::numeric_limits<qsizetype>::max() - 1, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return bytes;
}

} // namespace

namespace BackupWriter {

QString write(const QByteArray& vcard, qsizetype expected, const Target& target)
{
    QString path;
    try {
        makeFolders(target.folder);
        StagedFile staged(target.folder, vcard);
        for (int n = 1;; ++n) {
            // Every name up to a hundred thousand taken is no clash of writers any more.
            if (n > 100000)
                throw SystemError::fromErrno(EEXIST, path);
            path = target.folder + QLatin1Char('/') + target.prefix + target.stamp() +
                   (n > 1 ? QLatin1Char('-') + QString::number(n) : QString()) + QStringLiteral(".vcf");
            if (staged.place(path))
                break;
        }
    } catch (const SystemError& e) {
        throw CleanupError::backupFailed(e.description());
    }

    qsizetype parsed = 0;
    try {
        parsed = VCard::parse(readBack(path)).size();
    } catch (const KorvaloError& e) {
        throw CleanupError::backupFailed(e.description());
    }
    if (parsed != expected) {
        if (target.removeOnMismatch)
            ::unlink(QFile::encodeName(path).constData());
        throw CleanupError::backupFailed(L(QStringLiteral("yedekte ") + QString::number(parsed) + QLatin1Char(' ') +
                                               QString::fromUtf8(target.countedTR) + QStringLiteral(" var, ") +
                                               QString::number(expected) + QStringLiteral(" olmalıydı"),
                                           QStringLiteral("the backup has ") + QString::number(parsed) +
                                               QLatin1Char(' ') + QString::fromUtf8(target.countedEN) +
                                               QStringLiteral(", expected ") + QString::number(expected)));
    }
    return path;
}

QString write(const QList<Contact>& cards, const Target& target)
{
    return write(VCard::serialize(cards), cards.size(), target);
}

} // namespace BackupWriter
