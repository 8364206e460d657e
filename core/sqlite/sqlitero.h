#pragma once

#include "core/sqlite/sqlite.h"

#include <QByteArray>
#include <QString>

// A read-only connection to another application's database, opened in place. When the file
// cannot be read the normal way (its owner holds a lock, its folder refuses the shared-memory
// file), it is opened again as an immutable file, which skips locking and change detection.
class SQLiteRO : public ForeignDatabase {
  public:
    // Throws SystemError (domain "sqlite") with the database's own message when neither open
    // reads the schema; before any open, WrongFileKind when the file or one of its journals is
    // something other than a regular file (a link, pipe or device), which SQLite would follow or
    // wait on.
    explicit SQLiteRO(const QString& path);

    // The URI of the immutable fallback: "file:" + the percent-encoded path + "?immutable=1".
    static QByteArray immutableURI(const QString& path);
};
