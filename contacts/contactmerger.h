#pragma once

#include "contacts/duplicates.h"
#include "platform/contact.h"
#include "platform/contactstore.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What one merge of duplicate cards will do.
struct MergePlan {
    // The card that stays, as fetched.
    Contact keep;
    // `keep` with the additions: the card that is saved. It holds only the properties a merge
    // compares and carries over, so that saving it leaves every other one (the note above all) as
    // the store has it.
    Contact merged;
    // The other cards, in the order given; they are deleted.
    QList<Contact> remove;
    // The numbers and addresses added to `merged`, as written on their cards, in the order added.
    QStringList addedNumbers;
    QStringList addedEmails;
    // Every other addition.
    int addedOther = 0;

    // `keep`, then `remove`: the cards of the merge backup.
    QList<Contact> all() const;
    // The matching keys of the group's cards that `merged` would not have; empty when every number
    // and address stays reachable.
    QSet<QString> lostKeys() const;
};

// Merging a group of duplicate cards into the one the user keeps, only after a verified backup of
// all of them. Holds no state; every call that reads or writes the store opens it anew.
namespace ContactMerger {

// The properties a merge compares and carries over (and the only ones the kept card's update
// writes): the name parts, nickname, organisation, department, job title, the labelled values
// but the note, birthday and photo.
ContactKeys mergeKeys();
// What a merge fetches: every property a backup holds, the note included, so that the backup of
// the cards deleted by the merge can bring all of them back.
ContactKeys fetchKeys();

// The cards with these identifiers, each as stored in its own account (never unified), in the
// store's order; identifiers that no longer exist give no card. No identifiers: none, without
// touching the store. Throws ContactStoreError.
QList<Contact> fetchCards(const QStringList& identifiers);

// The cards of a duplicate group as the store holds them now, in the group's order. A card is
// named by its file and identifier: another file's card with the same identifier is not the
// group's (a summary without a file names that identifier's card in every file), and a card gone
// since the scan is left out. Throws MergeError::tooFew when fewer than two are left, and what
// `fetch` throws (ContactStoreError).
QList<Contact> fetchGroup(const QList<DupCard>& group,
                          const std::function<QList<Contact>(const QStringList& identifiers)>& fetch = fetchCards);

// The plan of keeping the card `keep` of `cards`: everything the other cards hold that the kept
// card lacks, added to a copy of it; none for fewer than two cards or when no card has the kept
// identifier. Another card with the kept identifier is neither kept nor removed. Reads only the
// given cards; a property the kept card was fetched without is neither compared nor written.
std::optional<MergePlan> plan(const QList<Contact>& cards, const QString& keep);
// The same keeping the card at position `keep`, every card of another file or identifier merged
// into it; none for fewer than two cards or a position outside them.
std::optional<MergePlan> planAt(const QList<Contact>& cards, qsizetype keep);

// Refuses an empty plan (MergeError::tooFew) and one that would lose a number or address
// (MergeError::wouldLose), and waits, as a deletion does, while the archive's protected list
// cannot be read, misses a table or was lost unseen (MergeError::protectedListUnreadable,
// MergeError::archiveLost; ContactCleaner::protectedKeys). A save that was interrupted is dealt with next
// (SaveJournal::finishFirst; SaveJournalError and nothing else done when there was one). Then fetches the group's
// cards again, as the store holds them now (a card gone meanwhile fails with ContactStoreError and nothing is
// written), plans again on them, writes the verified "birlestirilen-kisiler" backup of all of them (BackupError;
// nothing is changed) and, in one save request under a journal (SaveJournal::save), updates the kept card and
// deletes the others (ContactStoreError or SaveJournalError; the backup stays). Returns the backup's path.
// `failCommit` goes to the save (ContactStore::execute).
QString backupAndMerge(const MergePlan& plan, const ContactStore::CommitCheck& failCommit = {});

} // namespace ContactMerger
