#pragma once

#include "core/io/privatedir.h"
#include "core/sqlite/sqlite.h"

#include <QString>

// A private copy of a database that its owner keeps open and writes to: the file and its "-wal"
// and "-shm" journals are copied into a private temporary folder (0700, copies 0600) and the copy
// is opened there, so the live file is never touched. The folder and everything in it go away
// with the object, also when the constructor fails.
class SQLiteCopy : public ForeignDatabase {
public:
    // Throws SystemError: the operating system's error when the folder or the main copy cannot
    // be made (osError tells a refused read), or domain "sqlite" when the copy does not open as a
    // database.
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
