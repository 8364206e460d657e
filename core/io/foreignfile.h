#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <utility>

// Another program's file, open for reading. The open never blocks, so a named pipe or a device in
// place of the file cannot stall it; only a regular file is accepted; and a symbolic link in the
// last place of the path is refused rather than followed unless the caller asks, so that nothing
// leads a read out of the folder the file belongs to (or onto /dev/zero). Reads stop at the size
// fstat gave at the open: a file that grows meanwhile can never make them unbounded.
class ForeignFile {
  public:
    enum class Links { refuse, follow };

    // Throws SystemError with the errno of a failed open (so a refusal reads as a permission
    // problem), WrongFileKind for anything but a regular file.
    explicit ForeignFile(const QString& path, Links links = Links::refuse);
    // The entry `name` of the folder open at `folder`, never through a link; `shown` names it in
    // error texts.
    ForeignFile(int folder, const QString& name, const QString& shown);
    ~ForeignFile();
    ForeignFile(ForeignFile&& o) noexcept
        : fd_(std::exchange(o.fd_, -1)), size_(o.size_), done_(o.done_), name_(std::move(o.name_))
    {
    }
    ForeignFile& operator=(ForeignFile&&) = delete;
    ForeignFile(const ForeignFile&) = delete;
    ForeignFile& operator=(const ForeignFile&) = delete;

    // Whether anything is at `path` itself (a link counts, whatever it points at) as far as the
    // system tells: only "no such file or folder" is absence.
    static bool present(const QString& path);
    // Throws WrongFileKind when something other than a regular file is at `path` itself; nothing
    // when a regular file or nothing is there. For the companions of a database that another
    // library opens itself (its journals), which must not lead it astray either.
    static void requireRegularOrAbsent(const QString& path);

    // The size at the open.
    qint64 size() const { return size_; }
    // Copies up to `max` further bytes to `to`, never past the size at the open; 0 at the end.
    // Throws SystemError.
    std::size_t read(char* to, std::size_t max);
    // The same past the size at the open, for a reader that follows a file as it grows.
    std::size_t readGrowing(char* to, std::size_t max);
    // The rest of the file, up to its size at the open (less when it shrank). Throws SystemError.
    QByteArray readAll();

  private:
    void check(const QString& shown);
    int fd_ = -1;
    qint64 size_ = 0;
    qint64 done_ = 0;
    QString name_;
};

// A path that names a link, a pipe, a socket, a device or a folder where a regular file belongs:
// not a refusal by the operating system but the wrong kind of thing to read. `err` is ELOOP for a
// link, EISDIR for a folder, EINVAL for the rest.
class WrongFileKind : public SystemError {
  public:
    WrongFileKind(const QString& path, int err);
};
