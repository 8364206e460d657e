#pragma once

#include "backups/backupinfo.h"
#include "engine/records.h"

#include <QSet>
#include <QString>

// The load and the archive actions the screens use. Each archive action opens its own store on
// ArchiveStore::defaultPath() for the one call and releases it.
namespace Loader {

// Writers: throw ArchiveError when the archive cannot be opened or the change did not reach it
// (nothing of it is then stored), so a caller never shows a change as saved that was lost.

// Marks a phone backup as not the user's (its folder name and product type), or takes that back.
void ignoreBackup(const BackupInfo& backup);
void unignoreBackup(const BackupInfo& backup);
// Deletes the imported Telegram statistics and their summary together.
void removeTelegram();
void setCleanup(const QSet<QString>& ids, bool on);
void setProtected(const QSet<QString>& keys, bool on);
void setDuplicateIgnored(const QString& id, bool on);
void clearIgnoredDuplicates();

// Reads the Telegram export at `path` (its folder or its result.json), matches its one-to-one
// chats through the export's own contacts and the Mac's Contacts, and replaces the stored Telegram
// statistics and summary with the result. Throws TelegramError, or ArchiveError when the archive
// cannot be opened or written; the stored statistics are then exactly as they were. Slow: call it
// off the main thread.
ChatImportSummary importTelegram(const QString& path);

// Readers: never throw; the empty set when the archive cannot be opened.
QSet<QString> ignoredDuplicates();
QSet<QString> protectedKeys();

}  // namespace Loader
