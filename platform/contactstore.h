#pragma once

#include "core/errors.h"
#include "platform/contact.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The contact store: the Mac's Contacts databases themselves, the same files the loader reads
// (KORVALO_ABDIR, else the Mac's AddressBook folder: AddressBook-v22.abcddb and one
// Sources/<id>/AddressBook-v22.abcddb per account), so that what a deletion or a merge changes is
// exactly what the next load sees. A container is one such file; a card is one person row of
// ZABCDRECORD and its identifier is the row's ZUNIQUEID.
//
// Every call opens the files anew (in WAL mode, waiting for other writers) and keeps nothing.

// Whether the store may be used, with the raw values the screens know.
enum class AuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

// One account of the store: one database file.
struct Container {
    enum class Type { unassigned = 0, local = 1, exchange = 2, cardDAV = 3 };

    // "local" for the main file, else the name of the account's folder under Sources.
    QString identifier;
    // The account's name as its file records it; the main file without one is "On My Mac".
    QString name;
    Type type = Type::local;
    QString path;

    bool operator==(const Container&) const = default;
};

// A failure of the store. `osError` (of SystemError) holds errno when the operating system
// refused a file, so that a missing permission can be told apart.
class ContactStoreError : public SystemError {
  public:
    enum Kind {
        databaseFailed = 1,        // a database could not be opened, read or written; `detail`: the
                                   // system's reason, `file`: which file
        noStore = 100,             // there is no Contacts database
        damaged = 101,             // a table or column the store reads a card from is missing: the
                                   // file cannot be read whole; `file`, and `detail`: "TABLE" or
                                   // "TABLE.COLUMN"
        recordDoesNotExist = 200,  // `detail`: the identifier
        identifierExists = 201,    // a new card's identifier is taken; `detail`: the identifier
        invalidIdentifier = 202,   // a new card's identifier holds "|" or a control character
        unifiedContact = 203,      // a unified contact cannot be saved as one card
        noSuchContainer = 204,     // `detail`: the container identifier
        ambiguousIdentifier = 205, // more than one card has the identifier; `detail`: the identifier
        partiallySaved = 206,      // some files were saved, one failed: `changed` and `unchanged` say
                                   // which cards; `file` and `detail` say where and why
        cancelled = 207,           // the caller stopped the save before it was committed
        notBackedUp = 208,         // a card holds more or fewer entries with a value in a table the
                                   // save deletes from than its backup: `detail`: the card, `file`,
                                   // and `table`, `stored` and `backedUp` say which and how many
    };
    ContactStoreError(Kind errorKind, QString detail, int osErrno = 0, QString fileName = {});

    QString description() const override;

    Kind kind;
    QString detail;
    // The store file concerned (its name under the Contacts folder), when one is.
    QString file;
    // partiallySaved: the cards changed and the cards left as they were, each as
    // "identifier (file)".
    QStringList changed;
    QStringList unchanged;
    // notBackedUp: the table, its rows with a value for the card, and the card's entries in the backup.
    QString table;
    qint64 stored = 0;
    qint64 backedUp = 0;
};

// What a fetch returns: the cards matching the predicate (all of them when none is given), with
// the requested properties only.
struct ContactFetchRequest {
    ContactKeys keys;
    // Only the cards with these identifiers (in a unified fetch: the contacts with a member among them).
    std::optional<QStringList> identifiers;
    // Only the cards of this container.
    std::optional<QString> containerIdentifier;
    // Linked cards of several accounts come back as one contact; off, each card comes back as
    // stored in its own account.
    bool unifyResults = true;
};

// What a read gives of the entries of the numbers, addresses and the other multi-valued properties.
enum class EntryParts {
    all,        // label, value and identifier
    valuesOnly, // the value alone, for a pass that needs nothing else of the entries
};

// Changes applied together by ContactStore::execute.
class ContactSaveRequest {
  public:
    struct Operation {
        enum class Kind { add, update, remove };
        Kind kind;
        Contact contact;
        QString containerIdentifier; // add only; empty for the default container
        // update and remove: the card as its verified backup holds it, read back from the file
        // (held apart: a large request of new cards carries none).
        std::shared_ptr<const Contact> backedUp;
    };

    // Room for this many operations: a large request then moves no card while it grows.
    void reserve(qsizetype operations) { operations_.reserve(operations); }
    // A new card; its identifier is made when empty.
    void addContact(Contact contact, QString containerIdentifier = {});
    // Writes the card's available properties (`keys`) and leaves the others as they are.
    // `backedUp`, when given, is the card as its verified backup holds it, read back from the
    // written file: before anything is changed, every table the update rewrites must hold exactly
    // as many entries with a value for the card as `backedUp` has (notBackedUp otherwise).
    void updateContact(Contact contact, std::optional<Contact> backedUp = std::nullopt);
    // Deletes the card with the contact's identifier; `backedUp` as for an update, for every table
    // the deletion takes rows of the card from (the entry tables and the notes).
    void deleteContact(const Contact& contact, std::optional<Contact> backedUp = std::nullopt);

    const QList<Operation>& operations() const { return operations_; }

  private:
    QList<Operation> operations_;
};

// The store's authorisation and what decided it: for denied, the file or folder the system
// refused and its errno; for notDetermined, the folder where no database was found.
struct StoreAccess {
    AuthorizationStatus status = AuthorizationStatus::notDetermined;
    QString path;
    int osError = 0;
};

namespace ContactStore {

inline constexpr int busyTimeoutMs = 10000;

// Authorised when every database file and its folder can be read and written, denied when the
// system refuses one, not determined when there is no database yet. Never fails.
AuthorizationStatus authorizationStatus();
// The same with the file or folder that decided it.
StoreAccess access();
// There is no prompt to show: true exactly when the store is authorised.
bool requestAccess();

// Every call that opens a file first checks that it holds every table and column a card is read
// from (damaged otherwise), so that no read passes a part of a card for the whole and no save
// deletes what was never read. A file that cannot be looked at for any reason but "not there"
// (a refusal, a loop of links) is a failure, never an absent account.

// The main file first, then the accounts in the order of their folder names. Throws
// ContactStoreError when a file cannot be opened or read, or when the system refuses a look at
// one (a part of the store must never pass for the whole).
QList<Container> containers();
// The container new cards go to: the main file's, else the first account's; empty without a store.
QString defaultContainerIdentifier();

// The cards of the request, in enumeration order (container by container, each in the order its
// cards were stored). Throws ContactStoreError (noStore when there is no database at all), also
// when the system refuses a look at any file of the store.
QList<Contact> contacts(const ContactFetchRequest& request);

// Every card of every container, each file opened once: `container` is called with each container,
// in the order of containers(), before `card` is called with each of its cards as stored in its
// own account (never unified), with the properties of `keys` and the entry parts of `parts`. Read
// one card at a time, in one snapshot of each file. Throws as containers() and contacts() do; no
// store at all gives no call.
void enumerateContacts(ContactKeys keys, EntryParts parts, const std::function<void(const Container&)>& container,
                       const std::function<void(Contact&&)>& card);

// Applies the request's operations in order, each file in one transaction. A card is named by its
// identifier and, when it was read from the store, its container: a card of one account is never
// taken for a card of another with the same identifier. An identifier that names more than one card
// is refused (ambiguousIdentifier), as is one with "|" or a control character for a new card.
//
// The files are committed in two steps. First every operation is applied in every file and each
// file's changed pages are written to its write-ahead log; any failure up to there (an identifier
// that no longer exists, a full disk, a database error, `cancel` set) rolls every file back and
// throws ContactStoreError. Then the files are committed one after another, the files that gain
// cards or data before the files that only lose cards, so that a merge's kept card holds what it
// takes over before any other card goes. Should a commit after the first fail, the files already
// committed stay so and the error (partiallySaved) lists the cards changed and the cards left as
// they were; running the same merge or deletion again on what the store then holds completes it.
//
// `failCommit`, when given, is asked before each file's commit with its container identifier; true
// makes that commit fail as a failing disk would (how tests reach the partial save). `committed`,
// when given, is told each file's container identifier right after that file committed, so that a
// record of the save can follow it; it must not throw, since the other files are still to commit.
using CommitCheck = std::function<bool(const QString& container)>;
using CommitNote = std::function<void(const QString& container)>;
void execute(const ContactSaveRequest& request, const std::atomic<bool>* cancel = nullptr,
             const CommitCheck& failCommit = {}, const CommitNote& committed = {});

} // namespace ContactStore
