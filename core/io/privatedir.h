#pragma once

#include <QByteArrayView>
#include <QString>

class ForeignFile;

#include <utility>

// A private temporary folder for copies of personal data: created mode 0700 under a fresh,
// unguessable name (a prefix, "Korvalo-" unless told otherwise, + UUID) in the temporary
// directory, and removed with everything in it when the object goes away. While it lives, the
// folder is locked (flock), so that the clean-up at start (Leftovers) tells it from the folder of
// a process that was killed.
class PrivateDir {
  public:
    // Throws SystemError when the folder cannot be made.
    static PrivateDir create(const QString& prefix = QStringLiteral("Korvalo-"));

    PrivateDir() = default;
    ~PrivateDir() { remove(); }
    PrivateDir(PrivateDir&& o) noexcept : path_(std::exchange(o.path_, QString())), lock_(std::exchange(o.lock_, -1)) {}
    PrivateDir& operator=(PrivateDir&& o) noexcept;
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;

    const QString& path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }
    bool isValid() const { return !path_.isEmpty(); }

    // Failures of the folder and of the files written into it are SystemError::ownFile: never
    // taken for a missing permission to read another program's data.

    // Creates (or truncates) a file inside the folder with mode 0600 from the start and returns
    // an open descriptor for writing; throws SystemError on failure.
    int createPrivateFile(const QString& name) const;
    // Copies what is left of `source` (never more than its size at the open) to `name` inside the
    // folder as a 0600 file and returns its path; throws SystemError on failure (a failed read of
    // the source carries its errno), leaving no partial file behind.
    QString copyIn(ForeignFile& source, const QString& name) const;
    // Writes `bytes` to `name` inside the folder as a 0600 file and returns its path; throws
    // SystemError on failure, leaving no partial file behind.
    QString writeFile(const QString& name, QByteArrayView bytes) const;

  private:
    void remove();
    // Closes a file written into the folder; on any failure (`failure` is the errno of a failed
    // write, 0 when none) removes it and throws SystemError::ownFile.
    QString finishFile(int fd, int failure, const QString& name) const;
    QString path_;
    int lock_ = -1; // the folder, open and locked while it exists
};
