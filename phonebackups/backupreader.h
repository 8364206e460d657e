#pragma once

#include "phonebackups/backupinfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The phone backups that the computer keeps, one folder per backup under one root: finding them,
// locating a stored file by its file ID, and reading a phone address book. Nothing here writes
// into a backup folder, and nothing throws: a failure becomes at most one line, in the interface
// language, appended to the caller's error lines.
namespace BackupReader {

// File IDs (the SHA-1 of domain "-" path) of the two databases a load reads, both in "HomeDomain".
inline const QString addressBookID = QStringLiteral("31bb7ba8914766d4ba40d6dfb6113c8b614be442");
inline const QString callHistoryID = QStringLiteral("5a4935c78a5255723f707230a451d79c540d2741");

// KORVALO_BACKUPDIR when set (even empty), else the Mac's backup folder under the home folder.
// Evaluated on every call.
QString root();

// Every folder under the root holding a readable "Info.plist" dictionary, newest first (undated
// ones last, in listing order). A root that exists but cannot be listed adds one line; a missing
// root adds none. An "Info.plist" or "Manifest.plist" that is a file but no property list adds a
// line naming it.
QList<BackupInfo> list(QStringList& errors);
// The same under another backup folder.
QList<BackupInfo> list(QStringList& errors, const QString& base);

// The path of a stored file: "<dir>/<first two characters>/<ID>" when anything is there (a link or
// pipe included, which the reader then refuses aloud), else "<dir>/<ID>" when anything is there,
// else none. When the two-character folder is itself a link, that link is given, so that no read
// follows it out of the backup. An ID that is not a plain file name (empty, "." or "..", or holding
// "/") is never looked up.
std::optional<QString> file(const BackupInfo& info, const QString& fileID);

// None for an encrypted backup, else the call history's stored file.
std::optional<QString> callHistoryPath(const BackupInfo& info);

// For a stored file that file() does not find in a plain backup: whether the backup's index
// ("Manifest.db") lists it, which makes the backup damaged rather than taken of a phone without
// that file. Then one line naming the backup, the file as the phone names it and the place it was
// looked for is added, and the answer is true. An index that is there but cannot be read adds its
// own line and answers true as well: nobody can then say the file was never there. False, and no
// line, when the index does not list the file or the backup has none (older backups).
bool listedButMissing(const BackupInfo& info, const QString& fileID, QStringList& errors);

// One record per phone number and e-mail address of the address-book database at `path`, read
// through a private copy; values without a matching key are left out. A database that cannot be
// copied, opened or read to its end, or that lacks the card table (an emptied file among them),
// adds one line and gives none (not an empty list), so that a caller never takes part of an
// address book, or none of it, for the whole of it.
std::optional<QList<BackupContact>> contacts(const QString& path, QStringList& errors);

// The address book of a plain backup. An encrypted backup gives no records and no line; a plain
// one without the address-book file adds one line.
QList<BackupContact> contacts(const BackupInfo& info, QStringList& errors);

} // namespace BackupReader
