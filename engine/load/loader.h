#pragma once

#include "core/dates.h"
#include "engine/records/records.h"
#include "phonebackups/backupinfo.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

// The load and the archive actions the screens use. Each archive action opens its own store on
// ArchiveStore::defaultPath() for the one call and releases it.
namespace Loader {

// What a load takes from the process besides its arguments: where each record source and the
// application's own files are, whether the protected files may be read, and the present moment.
struct Surroundings {
    bool fullDiskAccess = false;
    QString callDB;
    QString addressBookDir;
    QString backupRoot;
    QString whatsAppDir;
    QString messagesDB;
    QString archive;
    QString summary; // empty: no summary file
    Date now = 0;
    // One step after another on the calling thread, each database statement whole, instead of the
    // independent reads side by side on a pool and the largest statements split over it. The result
    // is the same; this is the plainer way, kept to check that.
    bool sequential = false;
    // How many parts each large statement is split into; 0: one per thread of the pool free when
    // the statement begins, and one for the reader itself.
    int parts = 0;
    // The user sees this load's result whole (korvalo-load prints it), so the line of a lost
    // archive it tells counts as told (ArchiveStore::lossTold): deletions go on again, and the
    // next such load tells it a last time. Any other load tells the line in its result too, but
    // leaves the record as it was: the window's, whose line the user may never look at, records
    // the loss as told once a pane of the user's lists has shown it (Model::archiveLossSeen), and
    // korvalo-contacts' only serves another command.
    bool shown = false;

    // From the KORVALO_* overrides and the standard places, read afresh at each call; the access as
    // given, else as FullDiskAccess::granted() decides it.
    static Surroundings fromEnvironment(std::optional<bool> fullDiskAccess = std::nullopt);
};

// One load: reads the Mac's call history and Contacts (when Full Disk Access is granted), stores
// their calls and creation dates in the archive, imports the phone backup the user chose, matches
// every call the archive holds to the contacts, builds the rows and the people, writes the
// diagnostic summary and returns everything. Never throws and never stops early: every problem
// becomes a line in `errors` (the readers' first, then the load's own, both languages), the
// `needsAccess` or `wrongPassword` flag, or an entry of `matchStats`.
//
// `importBackup` is the folder name of the phone backup to add to the archive (nothing else is
// read from any backup). `backupPassword` unlocks it when it is encrypted; absent or empty counts
// as no password. The password is used only during this call: it is not copied, stored, written
// or put into the result.
//
// Loads may run at the same time on several threads: each opens its own archive connection and
// the archive waits for the others' writes, so none is lost.
LoadResult load(const std::optional<QString>& importBackup = std::nullopt,
                const std::optional<QString>& backupPassword = std::nullopt);
// The same in the given surroundings instead of the process's own.
LoadResult load(const std::optional<QString>& importBackup, const std::optional<QString>& backupPassword,
                const Surroundings& surroundings);

// The diagnostic summary of a finished load, as written to the summary file: the call and contact
// counts, the date range, the access flag, the number of error lines and the whole `matchStats`,
// with `now` as its time of writing.
QJsonObject summary(const LoadResult& result, Date now = Dates::now());

// Writes summary() as pretty-printed JSON with sorted keys to Paths::summaryFile(), creating its
// folder; the file is owner-only (0600) from its first byte and replaced whole. Never throws: the
// summary must never disturb a load, so every failure is ignored.
void writeSummary(const LoadResult& result) noexcept;
// The same to `path`.
void writeSummary(const LoadResult& result, const QString& path) noexcept;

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
void resetIgnoredDuplicates();

// Reads the Telegram export at `path` (its folder or its result.json), matches its one-to-one
// chats through the export's own contacts and the Mac's Contacts, and replaces the stored Telegram
// statistics and summary with the result. Throws TelegramError, or ArchiveError when the archive
// cannot be opened or written; the stored statistics are then exactly as they were. Slow: call it
// off the main thread.
ChatImportSummary importTelegram(const QString& path);

// The hidden duplicate groups; nothing (not an empty set) when the archive cannot be opened or the
// list cannot be read whole.
std::optional<QSet<QString>> dupIgnored();

} // namespace Loader
