#pragma once

#include <QByteArrayView>
#include <QString>

#include <utility>

// A new file of personal data that must never replace another one (a backup): written in full
// beside its final place under a hidden temporary name, owner-only (0600) from its first byte and
// flushed to disk, then moved to a name that no file has yet. Removed when it goes away unplaced.
class StagedFile {
  public:
    // Writes `bytes` into a new file in `folder`. Throws SystemError (errno in osError) when the
    // file cannot be made, written or flushed; nothing is left behind then.
    StagedFile(const QString& folder, QByteArrayView bytes);
    ~StagedFile();
    StagedFile(StagedFile&& o) noexcept : temporary_(std::exchange(o.temporary_, QByteArray())) {}
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Gives the file the name `path` (in the same folder) unless something already has it, and
    // flushes the folder so that the name is on disk too. Returns false, changing nothing, when
    // the name is taken; throws SystemError when the move fails otherwise.
    bool place(const QString& path);

  private:
    QByteArray temporary_; // empty once placed
};
