#include "engine/archive/archivestore.h"
#include "engine/load/loader.h"

#include <QFileInfo>

namespace Loader {

namespace {

template <typename F> auto read(F&& reader) -> decltype(reader(std::declval<ArchiveStore&>()))
{
    try {
        ArchiveStore store;
        return reader(store);
    } catch (const ArchiveError&) {
        return {};
    }
}

} // namespace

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

void clearIgnoredDuplicates()
{
    ArchiveStore().clearIgnoredDuplicates();
}

QSet<QString> ignoredDuplicates()
{
    return read([](ArchiveStore& store) { return store.ignoredDuplicates(); });
}

QSet<QString> protectedKeys()
{
    return read([](ArchiveStore& store) { return store.protectedKeys(); });
}

} // namespace Loader
