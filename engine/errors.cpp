/*
 * Turns errors into text, as UTF-8 for what() or from an errno value.
 */
#include "engine/errors.h"

#include <cstring>

const char* KorvaloError::what() const noexcept
{
    try {
        // Held in a member because the returned pointer must outlive this call.
        utf8_ = description().toUtf8();
        return utf8_.constData();
    } catch (...) {
        return "Korvalo error";
    }
}

SystemError SystemError::fromErrno(int err, const QString& context)
{
    const QString text = QString::fromLocal8Bit(std::strerror(err));
    return SystemError(QStringLiteral("posix"), err, context.isEmpty() ? text : context + QStringLiteral(": ") + text,
                       err);
}
