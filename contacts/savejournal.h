#pragma once

#include "core/errors.h"
#include "platform/contactstore.h"

#include <QString>

#include <optional>

// A save that could not begin, or that was not begun because an earlier one had to be dealt with
// first. Nothing of this save reached Contacts; its backup, already written, stays.
class SaveJournalError : public KorvaloError {
  public:
    enum class Kind {
        notWritten, // the journal could not be written: `text` names the file and the reason
        busy,       // another process saves to the same Contacts folder and did not end in time
        earlier,    // an interrupted save was found and dealt with first: `text` is its line
    };
    SaveJournalError(Kind k, QString t = {}) : kind(k), text(std::move(t)) {}
    QString description() const override;

    Kind kind;
    QString text;
};

// The journal of a deletion or a merge: the store commits its files one after another, so a
// process that dies between two commits leaves some files changed and the others not. Before the
// first commit the save writes what it is about to do (the backup file, with its size and digest,
// and each file's cards: identifier, container, deletion or update, place in the backup) and
// records each file as it commits; the journal goes when the save has ended. One that is found
// later belongs to a save that was interrupted, which the user had confirmed and whose backup holds
// every card: the next opening of the store finishes it (finish()).
//
// The journal is "yarim-kalan-kayit-<key>.json" in the folder of the archive (KORVALO_ARCHIVE, else
// the application's data folder), owner-only and replaced whole at each step; <key> is the first 16
// hexadecimal digits of the SHA-256 of the Contacts folder's real path, so that two address books
// (the demo's and the user's) never share one. While a save runs it holds a UserLock of the same
// key ("rehber-kaydi-<key>.lock"), which tells its journal from an interrupted one.
namespace SaveJournal {

enum class Kind { deletion, merge };

// The journal's path for the Contacts folder in use now. Never fails.
QString path();

// Saves `request` (ContactStore::execute with `failCommit`) under a journal. The request's
// operations are in the backup's order: operation n is the backup's card n (a merge: the kept
// card's update first, then the deletions). Takes the save's lock, waiting as long as the store
// waits for another writer (SaveJournalError::busy past that); finishes a journal found there
// first and refuses this save (SaveJournalError::earlier); writes the journal, flushed to disk
// (SaveJournalError::notWritten). Then the save: when it ends, or fails with a ContactStoreError
// (whose description tells the outcome), the journal is removed; any other failure leaves it as a
// killed process would.
void save(Kind kind, const QString& backup, const ContactSaveRequest& request,
          const ContactStore::CommitCheck& failCommit = {});

// Finishes the save whose journal is found for the Contacts folder in use, unless another process
// is saving there now. The backup must be as it was written; then every card of a file the journal
// does not record as committed is looked at in the store: one that is gone is done with, one that
// is no longer what the backup holds is left as it is, and the others are deleted in one save
// (checked against the backup as any deletion is). For a merge a card goes only while the kept
// card, as the store holds it now, holds everything of it; the kept card itself is never written
// again. The journal is removed, except when the store could not be used (the next opening tries
// again). Answers the line that tells what was done and names the backup, in the interface
// language; none when no save was interrupted. A journal that cannot be trusted (damaged, another
// folder's, not a file of the user's) is told, removed and not acted on. Never throws.
std::optional<QString> finish();

// finish() for a flow about to change Contacts: a save that was interrupted is dealt with first,
// and refuses what was asked (SaveJournalError::earlier with the line), since the cards the user
// looked at may have changed.
void finishFirst();

} // namespace SaveJournal
