#pragma once

#include <QByteArrayView>
#include <QString>

// Files of personal data that the application writes outside a private folder (the diagnostic
// summary, exported lists): owner-only from their first byte and replaced whole.
namespace PrivateFile {

// Writes `bytes` to a new file next to `path`, created mode 0600, and renames it over `path`, so
// readers see the old file or the new one, never a mix, and an existing file with wider
// permissions is replaced by an owner-only one. A symbolic link at `path` is replaced, not
// followed. Throws SystemError (errno in osError) when the file cannot be made, written or
// renamed; nothing is left behind then. With `durable`, the file is flushed to disk before the
// rename and its folder after it, so that it outlasts a power cut as well as a killed process.
void replace(const QString& path, QByteArrayView bytes, bool durable = false);

// Makes a new file from the mkstemp template `name` (its trailing XXXXXX replaced by the name
// chosen), owner-only from its first byte; returns a descriptor open for writing, or -1 with errno
// set.
int createTemporary(QByteArray& name);
// Writes all of `bytes` to `fd`; returns 0 or the errno of the failure.
int writeAll(int fd, QByteArrayView bytes);
// Flushes the folder holding `path`, so that a name given to a file there is on disk; returns 0 or
// the errno of the failure. A file system that cannot flush a folder (EINVAL) keeps names safe by
// its own means.
int syncFolderOf(const QByteArray& path);

} // namespace PrivateFile
