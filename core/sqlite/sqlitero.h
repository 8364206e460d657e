#pragma once

#include "core/io/privatedir.h"
#include "core/sqlite/sqlite.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A read-only connection to another application's database, opened in place. When the file
// cannot be read the normal way (its owner holds a lock, its folder refuses the shared-memory
// file), it is read another way: with a write-ahead log beside it, from a private copy of the file
// and its log, since the newest changes may be there alone; without one, as an immutable file,
// which skips locking and change detection.
class SQLiteRO : public ForeignDatabase {
  public:
    // Throws SystemError (domain "sqlite") with the database's own message when neither open
    // reads the schema; before any open, WrongFileKind when the file or one of its journals is
    // something other than a regular file (a link, pipe or device), which SQLite would follow or
    // wait on. A log that the copy needs but that cannot be read throws SystemError naming it: the
    // newest part of the database could not be read, and the rest never passes for the whole.
    explicit SQLiteRO(const QString& path);
    // Closes the connection before a private copy goes.
    ~SQLiteRO() { db_.close(); }
    SQLiteRO(SQLiteRO&&) noexcept = default;
    SQLiteRO& operator=(SQLiteRO&&) noexcept = default;

    // Another connection to what this one reads (its private copy, when it reads one), for a
    // statement side by side with this one's; it must go before this one. Throws as the
    // constructor.
    SQLiteRO another() const;

    // The URI of the immutable fallback: "file:" + the percent-encoded path + "?immutable=1".
    static QByteArray immutableURI(const QString& path);

  private:
    SQLiteRO(const QString& source, const QByteArray& name, int flags, std::shared_ptr<const PrivateDir> copy);

    QByteArray name_; // as opened
    int flags_ = 0;
    std::shared_ptr<const PrivateDir> copy_; // the private copy read in place of the file, if any
};
