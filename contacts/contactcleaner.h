#pragma once

#include "contacts/backupwriter.h"
#include "contacts/deleteplan.h"
#include "engine/records/people.h"
#include "platform/contact.h"
#include "platform/contactstore.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The cards of chosen people, the delete plan, and deleting cards only after a
// verified vCard backup of them. Holds no state; every call that reads or writes the store opens it
// anew.
namespace ContactCleaner {

// The cards with these identifiers, each as stored in its own account (never unified), with every
// property a backup needs, in the store's order. No identifiers: none, without touching the store.
// Throws ContactStoreError.
QList<Contact> fetchCards(const QStringList& identifiers);

// The matching keys of the card's numbers and addresses, the empty key left out.
QSet<QString> keys(const Contact& card);

// The protected keys as the archive stores them. Throws CleanupError::protectedListUnreadable
// when the archive cannot be opened or read or misses one of the lists (its damage line), and
// CleanupError::archiveLost while a lost archive has not been shown to the user: reading nobody as
// protected would let a deletion take a protected card.
QSet<QString> protectedKeys();

// Maps the chosen people to the cards to delete: a card only when it shares a number or address
// with its person and holds no protected key, each card for at least one person. Reads and
// writes nothing.
DeletePlan plan(const QList<Person>& people, const QList<Contact>& cards, const QSet<QString>& protectedKeys);

// What deleting the chosen people does, as the store holds their cards now: the cards `fetch`
// gives for their identifiers (each once, in the people's order), planned with the protected keys `readProtected` gives
// now. Throws what `fetch` throws (ContactStoreError) and what `readProtected` throws
// (CleanupError::protectedListUnreadable: a list that cannot be read stops the deletion rather
// than protect nobody). Slow: off the main thread.
DeletePlan prepare(const QList<Person>& people,
                   const std::function<QList<Contact>(const QStringList& identifiers)>& fetch = fetchCards,
                   const std::function<QSet<QString>()>& readProtected = protectedKeys);

struct Deletion {
    int deleted = 0;
    QString backup;
};

// Deletes the plan's cards after a verified backup of them. A save that was interrupted is dealt
// with first (SaveJournal::finishFirst; SaveJournalError and nothing else done when there was one).
// Then the cards are fetched as the store holds them now (`fetch`) and each, as planned and as it is
// now, is checked against the protected keys (CleanupError::protectedCard, before anything is
// written); the verified backup of the cards as they are now is written (BackupError, nothing
// deleted); and they are deleted in one save request under a journal (SaveJournal::save;
// SaveJournalError when it cannot begin). The save first counts each card's rows in the store
// against the card as the backup file reads back (ContactStoreError::notBackedUp), and a card gone
// meanwhile fails it as a whole: nothing is deleted then. Its files commit one after another: one
// that fails after another committed is ContactStoreError::partiallySaved, naming the cards
// deleted and those left. The backup file stays whatever fails. `failCommit` goes to the save
// (ContactStore::execute).
Deletion backupAndDelete(const DeletePlan& plan, const QSet<QString>& protectedKeys,
                         const ContactStore::CommitCheck& failCommit = {},
                         const std::function<QList<Contact>(const QStringList& identifiers)>& fetch = fetchCards);
// The same with the protected keys read from the archive at this moment; refuses as
// protectedKeys() does when nobody can say who is protected.
Deletion backupAndDelete(const DeletePlan& plan);

// After a deletion: the people whose cards it took (the plan's `personIDs`) leave the archive's
// cleanup list, the people it skipped stay on it. Throws ArchiveError when the change did not reach
// the archive; the deletion stands.
void leaveCleanup(const QSet<QString>& personIDs);

// KORVALO_DELETED_DIR when set (even empty, which no backup can use), else
// "Korvalo/Silinen kişiler" in the user's documents folder. Worked out on each call.
QString backupDir();

// Writes the backup of cards about to be deleted or merged away ("<prefix>-<stamp>.vcf", the
// stamp of the current time, read again for each further candidate when the name is taken, then
// "-2", "-3" … before ".vcf"), reads it back and counts its cards; returns the verified file's path.
// `readBack`, when given, receives the cards as the file reads back (see BackupWriter::write).
// Throws BackupError: for no cards (before anything is made), for a count that
// differs (the file stays, for restoring) and with the system's reason for any other failure.
QString writeBackup(const QList<Contact>& cards, const QString& prefix = QStringLiteral("silinen-kisiler"),
                    QList<Contact>* readBack = nullptr);
// Where and under which names `writeBackup` puts a backup, and what its count check says.
BackupWriter::Target backupTarget(const QString& prefix);

} // namespace ContactCleaner
