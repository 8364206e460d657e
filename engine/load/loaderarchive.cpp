/*
 * Forwards each change to a temporary ArchiveStore that is destroyed when its statement ends, so
 * calls share no connection. The writers let ArchiveError reach the caller; dupIgnored turns it
 * into an absent result.
 */
#include "engine/archive/archivestore.h"
#include "engine/load/loader.h"

#include <QFileInfo>

namespace Loader {

void ignoreBackup(const BackupInfo& backup)
{
    ArchiveStore().ignore(backup.folderName(), backup.productType);
}

void unignoreBackup(const BackupInfo& backup)
{
    ArchiveStore().unignore(backup.folderName());
}

void removeTelegram()
{
    ArchiveStore().removeChatStats(QStringLiteral("telegram"));
}

void setCleanup(const QSet<QString>& ids, bool on)
{
    ArchiveStore().setCleanup(ids, on);
}

void setProtected(const QSet<QString>& keys, bool on)
{
    ArchiveStore().setProtected(keys, on);
}

void setDuplicateIgnored(const QString& id, bool on)
{
    ArchiveStore().setDuplicateIgnored(id, on);
}

void resetIgnoredDuplicates()
{
    ArchiveStore().resetIgnoredDuplicates();
}

std::optional<QSet<QString>> dupIgnored()
{
    try {
        // Opening the store and reading the list can each throw, so both stay inside the try.
        return ArchiveStore().dupIgnored();
    } catch (const ArchiveError&) {
        return std::nullopt;
    }
}

} // namespace Loader
