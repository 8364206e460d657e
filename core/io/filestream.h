#pragma once

#include "core/io/foreignfile.h"

#include <QString>

#include <cstddef>

// A file the user chose, read from front to back in pieces, with no more of it in memory than the
// caller's buffer. The user's choice is honoured through a symbolic link; otherwise the file is
// opened as any other program's file: never blocking, regular files only. A file that another
// program shortens or extends meanwhile just reads short or long.
class FileStream {
  public:
    // Throws SystemError (carrying errno; EISDIR for a folder, EINVAL for any other kind of file).
    explicit FileStream(const QString& path) : file_(path, ForeignFile::Links::follow) {}

    // The size at the open.
    qint64 size() const { return file_.size(); }
    // Copies up to `max` further bytes to `to`; 0 at the end. Throws SystemError.
    std::size_t read(char* to, std::size_t max) { return file_.readGrowing(to, max); }

  private:
    ForeignFile file_;
};
