#pragma once

#include <QString>
#include <QStringList>

// What a killed process of ours leaves behind: a staged backup file (".korvalo-staged.XXXXXX", see
// StagedFile) in a backups folder, and a private copy folder ("Korvalo-<UUID>" or
// "Korvalo-yedek-<UUID>", see PrivateDir) in the temporary folder. Both are locked (flock) for as
// long as the process that made them runs, and the lock goes with the process however it ends; so
// one that can be locked belongs to nobody any more. Removed only when it is the user's own, is
// what it is named (a regular file, a folder: never a link), can be locked, and was last changed
// at least `minimumAge` seconds ago (a file or folder is named a moment before it is locked).
namespace Leftovers {

inline constexpr int minimumAge = 60;

struct Removed {
    int files = 0;
    int folders = 0;
};

// Removes the stale staged files of `backupFolders` and the stale private folders of
// `tempFolder`. Never fails: what cannot be checked or removed stays.
Removed removeStale(const QStringList& backupFolders, const QString& tempFolder);

} // namespace Leftovers
