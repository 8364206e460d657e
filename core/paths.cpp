/*
 * Builds the file and folder paths the engine uses from the account's home folder or the
 * platform's data location. The four overridable paths ask the environment first and take their
 * built-in default only when the variable is not set. The home folder is looked up once and kept
 * in function-local statics, so later calls only read it.
 */
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace {

std::optional<QString> override(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

QString lookUpAccountHome()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no fixed size; 16384 bytes serve then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with `found` null, so both are tested. pw_dir points into
    // `buffer` and must be decoded before returning.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return QString();
}

} // namespace

namespace Paths {

const QString& accountHome()
{
    static const QString value = lookUpAccountHome(); // thread-safe initialisation
    return value;
}

const QString& home()
{
    static const QString value = accountHome().isEmpty() ? QDir::homePath() : accountHome();
    return value;
}

QString callDB()
{
    return override("KORVALO_CALLDB")
        .value_or(home() + QStringLiteral("/Library/Application Support/CallHistoryDB/CallHistory.storedata"));
}

QString addressBookDir()
{
    return override("KORVALO_ABDIR").value_or(home() + QStringLiteral("/Library/Application Support/AddressBook"));
}

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Korvalo");
}

QString summaryFile()
{
    return override("KORVALO_SUMMARY").value_or(dataFolder() + QStringLiteral("/ozet.json"));
}

QString archiveFile()
{
    return override("KORVALO_ARCHIVE").value_or(dataFolder() + QStringLiteral("/arsiv.sqlite"));
}

} // namespace Paths
