#include "engine/sources/fulldiskaccess.h"

#include "core/errors.h"
#include "core/paths.h"
#include "engine/sources/chatsources.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace FullDiskAccess {

bool granted(const QProcessEnvironment& environment)
{
    if (environment.contains(QStringLiteral("KORVALO_NO_ACCESS")))
        return false;
    if (environment.contains(QStringLiteral("KORVALO_CALLDB")))
        return true;
    return probe(Paths::home() + QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db"));
}

QStringList unreadableFiles()
{
    const QStringList files = {Paths::callDB(), Paths::addressBookDir() + QStringLiteral("/AddressBook-v22.abcddb"),
                               ChatSources::whatsAppDir() + QStringLiteral("/ChatStorage.sqlite"),
                               ChatSources::messagesPath()};
    QStringList out;
    for (const QString& path : files) {
        const QFileInfo info(path);
        if (!path.isEmpty() && info.exists() && !info.isReadable())
            out << path;
    }
    return out;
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
    return !isPermissionRefusal(errno);
}

} // namespace FullDiskAccess
