#pragma once

#include "core/io/privatedir.h"
#include "core/sqlite/sqlite.h"

#include <QString>

// A private copy of a database that its owner keeps open and writes to: the file and its "-wal"
// and "-shm" journals are copied into a private temporary folder (0700, copies 0600) and the copy
// is opened there, so the live file is never touched. Each is read as a ForeignFile: a link, pipe
// or device in the place of the file or of a journal is refused, and no copy grows past the size
// its source had when it was opened. The folder and everything in it go away with the object,
// also when the constructor fails.
class SQLiteCopy : public ForeignDatabase {
  public:
    // Throws SystemError: the operating system's error when the main file cannot be read (osError
    // tells a refused read), WrongFileKind for the file or a journal that is not a regular file,
    // SystemError::ownFile when the private folder or a copy cannot be made, or domain "sqlite"
    // when the copy does not open as a database. A journal that merely cannot be read is left
    // out.
    explicit SQLiteCopy(const QString& path);
    // Closes the connection before the folder goes.
    ~SQLiteCopy() { db_.close(); }

    SQLiteCopy(SQLiteCopy&&) noexcept = default;
    SQLiteCopy& operator=(SQLiteCopy&&) noexcept = default;

    // The private folder holding the copy.
    const QString& tmpDir() const { return dir_.path(); }

  private:
    PrivateDir dir_;
};
