/*
 * Turns failures into text in the interface language and sorts errno values into refusals and the
 * rest. fromErrno() words a code through errnoText() and keeps it in both code and osError;
 * ownFile() builds on it, and describe() gives the text of any exception.
 */
#include "core/errors.h"

#include "core/lang.h"

#include <cstring>

const char* KorvaloError::what() const noexcept
{
    try {
        // Kept in the object because the returned pointer must outlive the call; it holds until
        // the next what() or the end of the exception.
        utf8_ = description().toUtf8();
        return utf8_.constData();
    } catch (...) {
        return "Korvalo error";
    }
}

namespace {

// The failures a reader meets on other applications' files, in both interface languages; the
// rest keep the system's own text.
QString errnoText(int err)
{
    switch (err) {
    case ENOENT: return L("Böyle bir dosya ya da klasör yok", "No such file or folder");
    case EACCES: return L("Erişim izni yok", "Permission denied");
    case EPERM: return L("İşleme izin verilmiyor", "Operation not permitted");
    case ENOTDIR: return L("Bir klasör değil", "Not a folder");
    case EISDIR: return L("Bir klasör", "Is a folder");
    case ENOSPC: return L("Diskte yer kalmadı", "No space left on the disk");
    case EIO: return L("Giriş/çıkış hatası", "Input/output error");
    case EROFS: return L("Salt okunur dosya sistemi", "Read-only file system");
    case ELOOP: return L("Sembolik bağlantılar bir döngü oluşturuyor", "Too many levels of symbolic links");
    default: return QString::fromLocal8Bit(std::strerror(err));
    }
}

} // namespace

bool isPermissionRefusal(int err)
{
    return err == EACCES || err == EPERM;
}

bool isWriteRefusal(int err)
{
    return isPermissionRefusal(err) || err == EROFS;
}

SystemError SystemError::fromErrno(int err, const QString& context)
{
    const QString text = errnoText(err);
    return SystemError(QStringLiteral("posix"), err, context.isEmpty() ? text : context + QStringLiteral(": ") + text,
                       err);
}

SystemError SystemError::ownFile(int err, const QString& context)
{
    SystemError e = fromErrno(err, context);
    // isPermissionProblem() looks at osError alone, so EACCES here still shows in code and text
    // but no longer counts as a missing permission.
    e.osError = 0;
    return e;
}

QString describe(const std::exception& error)
{
    if (const auto* k = dynamic_cast<const KorvaloError*>(&error))
        return k->description();
    return QString::fromUtf8(error.what());
}
