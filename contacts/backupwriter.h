#pragma once

#include "core/errors.h"
#include "platform/contact.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// A vCard backup (of a deletion, a merge, a full backup or a restore's missing cards) that could
// not be written or verified, with the reason. Told as the deletion tells it, whichever flow wrote
// it, but for a full backup, where no deletion was asked for.
class BackupError : public KorvaloError {
  public:
    enum class Of { deletion, fullBackup };
    explicit BackupError(QString why, Of flow = Of::deletion) : reason(std::move(why)), of(flow) {}
    QString description() const override;

    QString reason;
    Of of;
};

// Writing a verified vCard backup, shared by the deletion and merge backups and the full backups:
// the file is created owner-only (0600) from its first byte, written whole and flushed to disk
// under a temporary name, and only then given its name, never replacing a file (a name taken
// meanwhile, even by another writer in the same second, moves on to the next counter); it is then
// read back: it must hold as many cards as were written and, where the cards are at hand, every
// card as it was written. A file that fails this check is removed or stays as the target says.
// Every failure is a BackupError.
namespace BackupWriter {

struct Target {
    QString folder;
    // File names are the prefix, the stamp, then "-2", "-3" … when the name is taken, and ".vcf".
    QString prefix;
    // The stamp of the next candidate name.
    std::function<QString()> stamp;
    // What the count check counts, in Turkish and in English ("kart", "cards").
    const char* countedTR = "";
    const char* countedEN = "";
    // Whether a file that fails the count is removed (a full backup) or stays (the backup of a
    // deletion or a merge, kept for restoring).
    bool removeOnMismatch = false;
    // How a failure is told.
    BackupError::Of of = BackupError::Of::deletion;
};

// Writes the text; returns the verified file's path. `expected` is the number of cards in `vcard`:
// only their number is checked.
QString write(const QByteArray& vcard, qsizetype expected, const Target& target);

// The same for cards, which are serialised first; each card read back is compared with the card
// written. `readBack`, when given, receives the cards as the file reads back, in their order: what
// a save that deletes them checks the store's own rows against.
QString write(const QList<Contact>& cards, const Target& target, QList<Contact>* readBack = nullptr);

} // namespace BackupWriter
