#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A new file of personal data that must never replace another one (a backup): written beside its
// final place under a hidden temporary name (".korvalo-staged.XXXXXX"), owner-only (0600) from its
// first byte, flushed to disk, then moved to a name that no file has yet. Removed when it goes away
// unplaced. Locked (flock) while the object lives, so that the clean-up at start (Leftovers) tells
// it from the file of a process that was killed while writing.
class StagedFile {
  public:
    // Creates the file in `folder`. Throws SystemError (errno in osError).
    explicit StagedFile(const QString& folder);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Appends to the file. Throws SystemError.
    void write(QByteArrayView bytes);

    // Flushes the file to disk (once), then gives it the name `path` (in the same folder) unless
    // something already has it, and flushes the folder so that the name is on disk too. Returns
    // false, changing nothing, when the name is taken; throws SystemError when the flush or the
    // move fails otherwise.
    bool place(const QString& path);

  private:
    QString folder_;
    QByteArray temporary_; // empty once placed
    int fd_ = -1;          // open until flushed
    int lock_ = -1;        // the same file, open and locked for the object's life
};
