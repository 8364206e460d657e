#include "engine/sources/fulldiskaccess.h"

#include "core/paths.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace FullDiskAccess {

bool granted()
{
    if (qEnvironmentVariableIsSet("KORVALO_NO_ACCESS"))
        return false;
    if (qEnvironmentVariableIsSet("KORVALO_CALLDB"))
        return true;
    return probe(Paths::home() + QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db"));
}

bool probe(const QString& privacyDB)
{
    // Non-blocking: a named pipe in the database's place must not stall the probe.
    const int fd = ::open(QFile::encodeName(privacyDB).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // A missing file (no privacy database on this system) is not a refusal.
    return errno != EPERM && errno != EACCES;
}

} // namespace FullDiskAccess
