#pragma once

#include "contacts/backupfile.h"
#include "engine/records/people.h"
#include "engine/records/records.h"
#include "platform/contact.h"
#include "platform/vcard.h"

#include <QList>
#include <QSet>
#include <QString>

// Bringing people back from a backup file: the deletion and merge backups, the cards of a file,
// those of them that Contacts lacks (by the people of the last load), and the file of the missing
// ones that the add-contacts window receives. Holds no state but the restore folder.
namespace Restore {

// What Contacts holds, as the last load saw it.
struct Index {
    // The matching keys of the numbers and addresses of the people in Contacts; never the empty key.
    QSet<QString> keys;
    // Their normalised names.
    QSet<QString> names;
    // Why these people cannot stand for what Contacts holds (refusal()), or empty.
    QString refused;
};

// The deletion and merge backups ("silinen-kisiler-…", "birlestirilen-kisiler-…" in
// ContactCleaner::backupDir()), newest first; never fails.
QList<BackupFile> deletedFiles();
// Whether the file is the backup of a merge.
bool isMergeBackup(const BackupFile& file);

// The cards of the vCard file, in file order, with the number of damaged cards skipped
// (VCard::read). Throws SystemError when the file cannot be read, VCardError when it holds no
// complete card or is too large to read.
// `stop`, once set, ends the reading with VCardError::stopped.
VCard::Cards read(const QString& path, const std::atomic<bool>* stop = nullptr);
// The given, middle and family name joined by spaces, else the organisation; may be empty.
QString name(const Contact& card);

// The keys and names of the people in Contacts; people known only from the records are left out.
Index index(const QList<Person>& people);
// The same for the people of a load, with its refusal().
Index index(const LoadResult& result);
// Why a load cannot be compared with a backup, in the interface language, or empty when it can:
// Contacts could not be read at all (no permission), or only in part (cannotCompare()).
QString refusal(const LoadResult& result);
// Why the people of a load cannot stand for what Contacts holds, in the interface language, or empty
// when they can: with a Contacts file not read whole, its cards would pass for missing and
// restoring them would make duplicates.
QString cannotCompare(const LoadResult& result);
// What the contact store itself holds now, every card of every account, for a window that has no
// load to go by (the add-contacts window). Throws ContactStoreError when the store cannot be read.
Index held();
// Whether Contacts holds the card: by its numbers and addresses when it has any (one of its keys
// is known), else by its normalised name; a card with neither is neither held nor missing.
enum class Holding { held, missing, unknown };
Holding holding(const Contact& card, const QSet<QString>& keys, const QSet<QString>& names);
// The cards, in order, that Contacts lacks (holding() is missing).
QList<Contact> missing(const QList<Contact>& cards, const QSet<QString>& keys, const QSet<QString>& names);

// A backup file's cards and those of them that Contacts lacks.
struct Plan {
    QList<Contact> all;
    // The damaged cards the reading skipped.
    qsizetype damaged = 0;
    QList<Contact> missing;
    // The index's refusal: then nothing is judged missing, whatever the cards.
    QString refused;
};
// The plan of restoring from the cards read from a backup file (read()), judged by what Contacts
// holds (index()); an index that refuses gives a plan that refuses. Never fails.
Plan plan(VCard::Cards read, const Index& index);

// The folder of the restore file: "Korvalo-geri-yukleme" in the user's runtime folder
// (XDG_RUNTIME_DIR), else in the user's cache folder; never in the shared temporary folder, where
// anyone could prepare it first.
QString tempDir();
// Writes the cards into a new file `name` ("/" made "-", ".vcf" added when missing) in the emptied
// tempDir() and returns its path; the file is 0600 from its first byte, the folder 0700 and the
// user's own (see OwnFolder::renew). Throws BackupError for no cards, touching
// nothing, and SystemError when the folder is unsafe or the file cannot be written.
QString writeTemp(const QList<Contact>& cards, const QString& name);

} // namespace Restore
