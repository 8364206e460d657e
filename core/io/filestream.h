#pragma once

#include <QString>

#include <cstddef>
#include <utility>

// A file read from front to back in pieces, with no more of it in memory than the caller's
// buffer. A file that another program shortens or extends meanwhile just reads short or long.
class FileStream {
public:
    // Opens the regular file at `path` for reading. Throws SystemError (carrying errno; EISDIR
    // for a folder, EINVAL for any other kind of file).
    explicit FileStream(const QString& path);
    ~FileStream();
    FileStream(FileStream&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    FileStream& operator=(FileStream&& o) noexcept;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Copies up to `max` further bytes to `to`; 0 at the end. Throws SystemError.
    std::size_t read(char* to, std::size_t max);

private:
    int fd_ = -1;
};
