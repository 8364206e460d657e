/*
 * Runs the address book store against SQLite files that a script builds for each test, covering
 * fetches, unified contacts, enumeration, saves, permissions and failures. StoreTest points the
 * store at a scratch folder through an environment variable, so a test has to build its files
 * before it can fetch cards. Results are often checked a second way, with the loader that reads
 * the same files or with plain SQL. Two wrappers around SQLite's file system imitate a full disk
 * for connections opened while they are the default. The language, the environment and the default
 * file system are shared by the whole process, so they are set and put back around the step that
 * needs them.
 */
#include "core/lang.h"
#include "core/sqlite/sqlite.h"
#include "engine/records/records.h"
#include "engine/sources/macreaders.h"
#include "platform/contactstore.h"
#include "tests/common/fixtures.h"
#include "tests/common/samplecontact.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

using Fixtures::ScopedEnv;

namespace {

// Each identifier starts with a different letter, so the state lambdas below can name a card by
// that letter alone.
const QString idA = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001:ABPerson");
const QString idB = QStringLiteral("BBBBBBBB-0000-4000-8000-000000000002:ABPerson");
const QString idC = QStringLiteral("CCCCCCCC-0000-4000-8000-000000000003:ABPerson");
const QString idD = QStringLiteral("DDDDDDDD-0000-4000-8000-000000000004:ABPerson");

// A disk that fills up on demand: while one lives, SQLite's default file system is wrapped so that
// every write to a write-ahead log fails as a full disk fails it (ENOSPC, SQLITE_FULL). Connections
// opened before it came keep the plain file system.
class FullDisk {
  public:
    FullDisk()
    {
        real_ = sqlite3_vfs_find(nullptr);
        // The copy keeps each callback and setting of the real file system, and only the name and
        // xOpen are replaced.
        vfs_ = *real_;
        vfs_.zName = "korvalo-full-disk";
        // SQLite takes plain function pointers, so the lambda can't capture anything and the state
        // it needs is static. The call is passed on with real_ rather than the wrapper, so the
        // real file system gets its own structure.
        vfs_.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
            // The file is the real one; only its write is ours.
            const int rc = real_->xOpen(real_, name, file, flags, out);
            // Only write-ahead logs are touched. The main database and the shared-memory file
            // still work, so the failure comes when a transaction writes its pages to the log.
            if (rc == SQLITE_OK && (flags & SQLITE_OPEN_WAL) && file->pMethods) {
                // The real method table is copied once and then kept, also for later objects of
                // this class.
                if (!realMethods_) {
                    realMethods_ = file->pMethods;
                    methods_ = *file->pMethods;
                    methods_.xWrite = [](sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_FULL; };
                }
                // The copied table fits only files that use the table it was copied from. A file
                // with another one keeps its own methods.
                if (file->pMethods == realMethods_)
                    file->pMethods = &methods_;
            }
            return rc;
        };
        // The 1 makes the wrapper the default, which is how it reaches connections that the store
        // opens by itself without naming a file system.
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~FullDisk()
    {
        // The real file system becomes the default again before the wrapper goes, so the choice of
        // the next default isn't left to SQLite.
        sqlite3_vfs_register(real_, 1);
        sqlite3_vfs_unregister(&vfs_);
    }
    // All the state is static and the destructor unregisters it, so a copy would take the wrapper
    // away while the first object still counts on it.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

  private:
    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs vfs_{};
    static inline const sqlite3_io_methods* realMethods_ = nullptr;
    // An open file keeps a pointer to this table. As a static it stays valid even if a connection
    // is closed after the object is gone.
    static inline sqlite3_io_methods methods_{};
};

// A disk that fills up at the n-th write of any kind, counted from when one is made: a page
// written, a file cut, a shared-memory region grown or a file made. Each fails as Linux fails it
// on a full disk: a write with SQLITE_FULL, the others with an I/O error or a refused open whose
// system error is ENOSPC. Connections opened before it came keep the plain file system.
class FillingDisk {
  public:
    explicit FillingDisk(int failAt)
    {
        // The counters are static, so they have to start afresh for each disk; otherwise the steps
        // of one run would carry over into the next.
        count_ = 0;
        failAt_ = failAt;
        failed_ = false;
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "korvalo-filling-disk";
        vfs_.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
            // The order of the conditions matters because full() counts. SQLite also passes the
            // create flag for files that already exist, and only a file that would really be made
            // may use up a step. Files without a name aren't counted here.
            if ((flags & SQLITE_OPEN_CREATE) && name && !QFile::exists(QString::fromUtf8(name)) && full()) {
                // SQLite closes a file after a failed open if its methods are set. Null tells it
                // that there is nothing to close.
                file->pMethods = nullptr;
                return SQLITE_CANTOPEN;
            }
            const int rc = real_->xOpen(real_, name, file, flags, out);
            if (rc == SQLITE_OK && file->pMethods) {
                if (!realMethods_) {
                    realMethods_ = file->pMethods;
                    methods_ = *file->pMethods;
                    methods_.xWrite = [](sqlite3_file* f, const void* bytes, int n, sqlite3_int64 at) {
                        // On the failing step nothing reaches the real file. On the other steps
                        // the write goes through unchanged.
                        return full() ? SQLITE_FULL : realMethods_->xWrite(f, bytes, n, at);
                    };
                    methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
                        return full() ? SQLITE_IOERR_TRUNCATE : realMethods_->xTruncate(f, size);
                    };
                    methods_.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** at) {
                        // A request that doesn't ask to extend the shared memory takes no disk
                        // space, so it is passed on without being counted.
                        if (extend && full()) {
                            *at = nullptr;
                            return SQLITE_IOERR_SHMSIZE;
                        }
                        return realMethods_->xShmMap(f, region, size, extend, at);
                    };
                }
                if (file->pMethods == realMethods_)
                    file->pMethods = &methods_;
            }
            return rc;
        };
        // An I/O error or a refused open doesn't say why it failed, so SQLite asks here for the
        // system error. Once the disk has filled, the answer is ENOSPC for as long as this object
        // lives.
        vfs_.xGetLastError = [](sqlite3_vfs*, int n, char* text) {
            return failed_ ? ENOSPC : real_->xGetLastError(real_, n, text);
        };
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~FillingDisk()
    {
        sqlite3_vfs_register(real_, 1);
        sqlite3_vfs_unregister(&vfs_);
    }
    FillingDisk(const FillingDisk&) = delete;
    FillingDisk& operator=(const FillingDisk&) = delete;

    // Whether the disk filled up: the work reached the n-th write.
    static bool filled() { return failed_; }

  private:
    static bool full()
    {
        // Fails exactly one step. With failAt 3 the calls give false, false, true and then false
        // again, so the work after the failure, such as a rollback, finds a disk that accepts
        // writes.
        if (++count_ != failAt_)
            return false;
        failed_ = true;
        return true;
    }
    static inline int count_ = 0;
    static inline int failAt_ = 0;
    static inline bool failed_ = false;
    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs vfs_{};
    static inline const sqlite3_io_methods* realMethods_ = nullptr;
    static inline sqlite3_io_methods methods_{};
};

// Members are initialised in the order they are declared: the folder path needs scratch, and the
// environment variable needs the folder path. Each test gets its own object, and with it an empty
// address book and its own temporary folder.
struct StoreTest : ::testing::Test {
    Fixtures::Scratch scratch;
    Fixtures::Scratch tmp;
    QString folder = scratch.path(QStringLiteral("AddressBook"));
    ScopedEnv abdir{"KORVALO_ABDIR", folder};
    ScopedEnv tmpdir{"TMPDIR", tmp.path()};

    // Tests that read error texts in Turkish change the global language, so each test starts from
    // English.
    void SetUp() override { Lang::set(false); }

    // Has the script write the address book described by a JSON recipe into the folder that the
    // store reads.
    void build(const QByteArray& recipe)
    {
        Fixtures::runWithRecipe(QStringLiteral("addressbook.py"), folder, recipe, scratch);
    }
    QString mainFile() const { return folder + QStringLiteral("/AddressBook-v22.abcddb"); }

    // Three cards: A and B in the main file, C in the account "iCloud", linked to A.
    void buildThree()
    {
        // A and C share the link "L1" across two files. D has an organisation but no number or
        // address, so loaded() lists three cards where a fetch gives four. The second account has
        // no name.
        build(R"({"main": [
            {"uid": "AAAAAAAA-0000-4000-8000-000000000001:ABPerson", "first": "Ayşe", "last": "Yılmaz",
             "phones": ["0532 111 22 33"], "note": "A'nın notu", "link": "L1"},
            {"uid": "BBBBBBBB-0000-4000-8000-000000000002:ABPerson", "first": "Burak", "phones": ["0533 222 33 44"]}],
          "sources": {"ICLOUD-ID": {"name": "iCloud", "cards": [
            {"uid": "CCCCCCCC-0000-4000-8000-000000000003:ABPerson", "first": "Ayşe", "last": "Yılmaz",
             "phones": ["0532 111 22 33", "0544 999 88 77"], "emails": ["ayse@example.com"], "job_title": "Mimar",
             "link": "L1"}]},
                      "WORK-ID": {"cards": [{"uid": "DDDDDDDD-0000-4000-8000-000000000004:ABPerson", "org": "Acme"}]}}})");
    }

    // Leaving out ids or container means no filter on it. With empty keys the tests look only at
    // identifiers and counts.
    static QList<Contact> fetch(ContactKeys keys, bool unify = false, std::optional<QStringList> ids = std::nullopt,
                                std::optional<QString> container = std::nullopt)
    {
        return ContactStore::contacts({keys, std::move(ids), std::move(container), unify});
    }

    static QStringList identifiers(const QList<Contact>& cards)
    {
        QStringList ids;
        for (const Contact& c : cards)
            ids.append(c.identifier);
        return ids;
    }

    // What the loader reads from the same files: card id -> numbers and addresses.
    static QMap<QString, QStringList> loaded()
    {
        LoadResult result;
        QMap<QString, QStringList> byCard;
        // Entries are grouped by card, so a card without any number or address doesn't appear at
        // all. QMap keeps its keys sorted, which lets tests compare keys() with a fixed list.
        for (const PhoneEntry& e : Loader::loadContacts(result))
            byCard[e.uid].append(e.number);
        EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
        return byCard;
    }

    // Expects f to throw a ContactStoreError of the given kind. Returning normally is a failure,
    // and any other exception type passes through to gtest.
    static void expectStoreError(const std::function<void()>& f, ContactStoreError::Kind kind)
    {
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (const ContactStoreError& e) {
            EXPECT_EQ(e.kind, kind) << e.description().toStdString();
        }
    }
};

} // namespace

TEST_F(StoreTest, EveryPropertyRoundTripsThroughTheStore)
{
    // The second card is never part of a save. It is compared at the end to show that an update
    // leaves the other cards of the same file alone.
    build("{\"main\": [" + Sample::recipeCard() + R"(, {"uid": "BBBBBBBB-0000-4000-8000-000000000002:ABPerson",
        "first": "Burak", "note": "kalsın", "phones": ["0533 222 33 44"]}]})");
    QList<Contact> cards = fetch(ContactKeySets::all);
    ASSERT_EQ(cards.size(), 2);
    Contact sample = Sample::contact();
    sample.containerIdentifier = QStringLiteral("local");
    // Entry identifiers aren't part of the sample, so they are removed before comparing; the next
    // line checks that the stored entries do have them.
    EXPECT_EQ(Sample::withoutEntryIdentifiers(cards[0]), sample);
    EXPECT_FALSE(cards[0].phoneNumbers[0].identifier.isEmpty());
    const Contact untouched = cards[1];

    // Every property changed: values, labels, order, entries added and removed.
    Contact changed = cards[0];
    changed.namePrefix = QStringLiteral("Prof.");
    // The emoji is several code points joined into one sign, so it would show text that is cut or
    // converted along the way.
    changed.givenName = QStringLiteral("Gökçe 👩‍🔬");
    changed.middleName.clear();
    changed.familyName = QStringLiteral("Şahin");
    changed.nameSuffix = QStringLiteral("III");
    changed.nickname = QStringLiteral("Gö");
    changed.organizationName = QStringLiteral("Ege Dişçilik");
    changed.departmentName.clear();
    changed.jobTitle = QStringLiteral("Hekim");
    changed.phoneNumbers.removeFirst();
    // New entries are given an empty identifier, and the store assigns one when it saves.
    changed.phoneNumbers.append({QStringLiteral("İş yeri"), QStringLiteral("0232 444 55 66"), {}});
    changed.emailAddresses = {{QString(), QStringLiteral("gokce@example.org"), {}}};
    changed.postalAddresses[0].value.city = QStringLiteral("İzmir");
    changed.postalAddresses[0].label = QStringLiteral("_$!<Work>!$_");
    changed.urlAddresses.clear();
    changed.socialProfiles.append(
        {QStringLiteral("Eski"), SocialProfile{{}, QStringLiteral("gokce"), {}, QStringLiteral("Mastodon")}, {}});
    changed.instantMessageAddresses[0].value.service = QStringLiteral("Jabber");
    // 29 February without a year: it has to be stored without checking it against a year that has
    // no such day.
    changed.dates = {{QStringLiteral("_$!<Other>!$_"), DateParts{std::nullopt, 2, 29}, {}}};
    changed.birthday = DateParts{std::nullopt, 7, 15};
    changed.imageData = QByteArray(5000, '\xab');
    // Only the order changes here, so this fails if the position of an entry isn't written.
    changed.contactRelations.swapItemsAt(0, 1);
    changed.note = QStringLiteral("yeni not");
    ContactSaveRequest save;
    save.updateContact(changed);
    ContactStore::execute(save);

    cards = fetch(ContactKeySets::all);
    ASSERT_EQ(cards.size(), 2);
    // The identifiers of entries that are new can't be known beforehand, so they are taken from
    // the fetched card. The entries that were kept are compared with their identifiers, which
    // therefore must not change.
    Contact expected = changed;
    expected.phoneNumbers.last().identifier = cards[0].phoneNumbers.last().identifier;
    expected.emailAddresses[0].identifier = cards[0].emailAddresses[0].identifier;
    expected.socialProfiles.last().identifier = cards[0].socialProfiles.last().identifier;
    expected.dates[0].identifier = cards[0].dates[0].identifier;
    EXPECT_EQ(cards[0], expected);
    EXPECT_EQ(cards[1], untouched);

    // A birthday and a photo can be taken away as well.
    changed = cards[0];
    changed.birthday.reset();
    changed.imageData.clear();
    // Starts an empty request; otherwise the first update would be carried out again as well.
    save = {};
    save.updateContact(changed);
    ContactStore::execute(save);
    EXPECT_EQ(fetch(ContactKeySets::all)[0], changed);

    // The loader returns numbers and mail addresses in one list. Sorting makes the comparison
    // independent of their order.
    QStringList seen = loaded().value(Sample::contact().identifier);
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("+905321112233"), QStringLiteral("0212 555 00 00"),
                                 QStringLiteral("0232 444 55 66"), QStringLiteral("gokce@example.org")}));
}

// A stored date that no calendar holds (1e300 in a damaged file) is no date: the birthday and the
// date are absent, never an overflow into undefined behaviour.
TEST_F(StoreTest, ADateOutOfEveryCalendarIsNoDate)
{
    build(R"({"main": [{"first": "A", "birthday": 1e300,
                        "dates": [{"date": -1e300}, {"date": "2010-06-01", "label": "x"}]}]})");
    const QList<Contact> cards = fetch(ContactKeySets::all);
    ASSERT_EQ(cards.size(), 1);
    EXPECT_FALSE(cards[0].birthday);
    // Two dates were stored and one remains, so the damaged entry is dropped by itself and doesn't
    // take the readable one with it.
    ASSERT_EQ(cards[0].dates.size(), 1);
    EXPECT_EQ(cards[0].dates[0].value, (DateParts{2010, 6, 1}));
}

TEST_F(StoreTest, AnUpdateWritesOnlyThePropertiesItFetched)
{
    build("{\"main\": [" + Sample::recipeCard() + "]}");
    // The card remembers in its keys what it was fetched with, and an update is limited to those
    // keys.
    Contact partial = fetch(ContactKey::phoneNumbers | ContactKey::givenName)[0];
    EXPECT_TRUE(partial.note.isEmpty());
    EXPECT_TRUE(partial.imageData.isEmpty());
    EXPECT_TRUE(partial.familyName.isEmpty());
    EXPECT_FALSE(partial.isKeyAvailable(ContactKey::note));

    partial.givenName = QStringLiteral("Çağlar");
    partial.phoneNumbers.append({QStringLiteral("_$!<Home>!$_"), QStringLiteral("0216 333 22 11"), {}});
    // Whatever stands in properties that were not fetched is not written.
    partial.note = QStringLiteral("must not be written");
    // Clearing a property that wasn't fetched must not erase the stored one either, so the
    // expected card below keeps its organisation and its note.
    partial.organizationName.clear();
    ContactSaveRequest save;
    save.updateContact(partial);
    ContactStore::execute(save);

    Contact expected = Sample::contact();
    expected.givenName = QStringLiteral("Çağlar");
    expected.phoneNumbers.append({QStringLiteral("_$!<Home>!$_"), QStringLiteral("0216 333 22 11"), {}});
    expected.containerIdentifier = QStringLiteral("local");
    // Fetched with all keys, so the properties that the partial card left out are compared too.
    const Contact after = fetch(ContactKeySets::all)[0];
    EXPECT_EQ(Sample::withoutEntryIdentifiers(after), expected);
    // The entries that were there keep their identifiers.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(after.phoneNumbers[i].identifier, partial.phoneNumbers[i].identifier);
    // The loader opens the files on its own, so the new number has to be in the file and not only
    // in the store's answer.
    EXPECT_TRUE(loaded().value(expected.identifier).contains(QStringLiteral("0216 333 22 11")));
}

TEST_F(StoreTest, DeletionsAreAllOrNothingAcrossFiles)
{
    buildThree();
    ASSERT_EQ(loaded().keys(), (QStringList{idA, idB, idC}));

    // One identifier that no longer exists fails the whole request; nothing changes in any file.
    ContactSaveRequest save;
    // A is in the main file, C in an account and the third identifier nowhere, so two files have
    // work to undo when the last deletion fails.
    for (const QString& id : {idA, idC, QStringLiteral("GONE:ABPerson")}) {
        Contact c;
        c.identifier = id;
        save.deleteContact(c);
    }
    expectStoreError([&] { ContactStore::execute(save); }, ContactStoreError::recordDoesNotExist);
    EXPECT_EQ(identifiers(fetch({})), (QStringList{idA, idB, idC, idD}));

    // An update before a failing deletion in the same file is rolled back too.
    Contact a = fetch(ContactKey::givenName, false, QStringList{idA})[0];
    a.givenName = QStringLiteral("Değişti");
    save = {};
    save.updateContact(a);
    Contact b;
    b.identifier = idB;
    save.deleteContact(b);
    // The same card a second time: the first deletion has already removed it inside the
    // transaction, so this one finds no record. The update of A and the first deletion then have
    // to be undone together.
    save.deleteContact(b);
    expectStoreError([&] { ContactStore::execute(save); }, ContactStoreError::recordDoesNotExist);
    EXPECT_EQ(fetch(ContactKey::givenName, false, QStringList{idA})[0].givenName, QStringLiteral("Ayşe"));
    EXPECT_EQ(fetch({}).size(), 4);

    // Deleted cards, their entries and their notes are gone from the store and from the next load.
    save = {};
    for (const QString& id : {idA, idC}) {
        Contact c;
        c.identifier = id;
        save.deleteContact(c);
    }
    ContactStore::execute(save);
    EXPECT_EQ(identifiers(fetch(ContactKeySets::all)), (QStringList{idB, idD}));
    EXPECT_EQ(loaded().keys(), QStringList{idB});
    // Looks at the tables directly, because rows left behind by a deleted card wouldn't show up in
    // a fetch. Only B's one number may remain, and no note, since the only note was A's.
    SQLiteConnection db = SQLiteConnection::openWritable(mainFile(), 1000);
    db.query("SELECT (SELECT count(*) FROM ZABCDPHONENUMBER), (SELECT count(*) FROM ZABCDNOTE)",
             [](SQLiteStatement& s) {
                 EXPECT_EQ(s.int64(0), 1);
                 EXPECT_EQ(s.int64(1), 0);
             });
}

TEST_F(StoreTest, ContainersAndUnifiedFetches)
{
    buildThree();
    const QList<Container> containers = ContactStore::containers();
    ASSERT_EQ(containers.size(), 3);
    // The main file comes first and has a fixed identifier and name. The accounts follow,
    // identified by the name of their folder under Sources.
    EXPECT_EQ(containers[0],
              (Container{QStringLiteral("local"), QStringLiteral("On My Mac"), Container::Type::local, mainFile()}));
    EXPECT_EQ(containers[1].identifier, QStringLiteral("ICLOUD-ID"));
    EXPECT_EQ(containers[1].name, QStringLiteral("iCloud"));
    EXPECT_EQ(containers[1].type, Container::Type::cardDAV);
    EXPECT_EQ(containers[2].identifier, QStringLiteral("WORK-ID"));
    // An account without a stored name gives an empty string, not its identifier.
    EXPECT_EQ(containers[2].name, QString());
    EXPECT_EQ(ContactStore::defaultContainerIdentifier(), QStringLiteral("local"));

    // Not unified: every card as stored in its own account, only with the keys asked for.
    const ContactKeys keys = ContactKey::givenName | ContactKey::phoneNumbers;
    const QList<Contact> plain = fetch(keys);
    EXPECT_EQ(identifiers(plain), (QStringList{idA, idB, idC, idD}));
    EXPECT_EQ(plain[2].phoneNumbers.size(), 2);
    EXPECT_TRUE(plain[2].jobTitle.isEmpty());
    EXPECT_TRUE(plain[2].emailAddresses.isEmpty());
    // The fetched card carries the keys it was asked for, which is what later limits an update
    // made from it.
    EXPECT_EQ(plain[2].keys, keys);
    // The result follows the order of the store, not of the request: C, B and an unknown
    // identifier give B and C. An unknown identifier is left out without an error.
    EXPECT_EQ(identifiers(fetch(keys, false, QStringList{idC, idB, QStringLiteral("nope")})), (QStringList{idB, idC}));
    EXPECT_EQ(identifiers(fetch(keys, false, std::nullopt, QStringLiteral("ICLOUD-ID"))), QStringList{idC});

    // Unified: the linked pair is one contact under the first card's identifier.
    const QList<Contact> unified = fetch(ContactKeySets::all, true);
    ASSERT_EQ(identifiers(unified), (QStringList{idA, idB, idD}));
    const Contact& pair = unified[0];
    // The unified contact takes the identifier of A but lists both cards, so the cards behind it
    // can still be found.
    EXPECT_EQ(pair.linkedIdentifiers, (QStringList{idA, idC}));
    QStringList numbers;
    for (const auto& n : pair.phoneNumbers)
        numbers.append(n.value);
    // The number both cards hold under the same label comes once.
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("0532 111 22 33"), QStringLiteral("0544 999 88 77")}));
    EXPECT_EQ(pair.emailAddresses.size(), 1);
    // The job title exists only on C and the note only on A, so this shows that the empty
    // properties of one card are filled from the other.
    EXPECT_EQ(pair.jobTitle, QStringLiteral("Mimar"));
    EXPECT_EQ(pair.note, QStringLiteral("A'nın notu"));
    // Asking for either card, or for either account, gives the whole contact.
    EXPECT_EQ(fetch(ContactKeySets::all, true, QStringList{idC}), QList<Contact>{pair});
    // C is the only card of that account, yet the result is named A, because the pair goes by its
    // first card even if that one lives in another file.
    EXPECT_EQ(identifiers(fetch(keys, true, std::nullopt, QStringLiteral("ICLOUD-ID"))), QStringList{idA});

    // A unified contact is no card of its own: it cannot be saved as one.
    ContactSaveRequest save;
    // The pair holds values from two files, and no single file could take them all.
    save.updateContact(pair);
    expectStoreError([&] { ContactStore::execute(save); }, ContactStoreError::unifiedContact);
    expectStoreError([&] { fetch(keys, false, std::nullopt, QStringLiteral("NONE")); },
                     ContactStoreError::noSuchContainer);
}

// Counts the connections opened while it lives.
struct OpenCounter {
    static inline int opened = 0;
    // Has the signature of an SQLite extension entry point. SQLite calls a registered automatic
    // extension for each new connection, and returning SQLITE_OK lets the open go on.
    static int count(sqlite3*, const char**, const sqlite3_api_routines*)
    {
        ++opened;
        return SQLITE_OK;
    }
    OpenCounter()
    {
        // The count is static, so it is reset for each counter.
        opened = 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(count));
    }
    // The registration holds for the whole process. Without this line the function would go on
    // running for connections opened by later tests.
    ~OpenCounter() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(count)); }
};

TEST_F(StoreTest, EnumerationReadsEveryCardOfEachFileInOnePass)
{
    buildThree();
    {
        // Rows out of their cards' order: an entry of no card, and A's number put last that is
        // ordered first; a second note of A, which is not A's note.
        SQLiteConnection db = SQLiteConnection::openWritable(mainFile(), 1000);
        // Owner 9999 matches no card, so its number must not end up on one. A's new number is the
        // last row of the table but has order -1, so it has to come first in the card. The second
        // note has a higher row than the first and must not replace it.
        ASSERT_EQ(db.exec("INSERT INTO ZABCDPHONENUMBER (ZOWNER, ZORDERINGINDEX, ZFULLNUMBER, ZLABEL) VALUES "
                          "(9999, 0, 'of no card', NULL), "
                          "((SELECT Z_PK FROM ZABCDRECORD WHERE ZFIRSTNAME = 'Ayşe'), -1, '0555 000 00 00', 'ilk');"
                          "INSERT INTO ZABCDNOTE (ZCONTACT, ZTEXT) "
                          "SELECT ZCONTACT, 'later' FROM ZABCDNOTE WHERE ZTEXT = 'A''nın notu'"),
                  SQLITE_OK)
            << db.errorMessage().toStdString();
    }
    const QList<Contact> fetched = fetch(ContactKeySets::all);
    ASSERT_EQ(fetched[0].phoneNumbers.size(), 2);
    EXPECT_EQ(fetched[0].phoneNumbers[0].value, QStringLiteral("0555 000 00 00"));
    EXPECT_EQ(fetched[0].phoneNumbers[0].label, QStringLiteral("ilk"));
    EXPECT_EQ(fetched[0].note, QStringLiteral("A'nın notu"));

    // Every card as a fetch gives it, each after its own container, every file opened once.
    QList<std::pair<QString, QString>> order;
    QList<Contact> cards;
    OpenCounter counter;
    // The two callbacks write to one list: a container fills the first half of a pair and a card
    // the second. The order of the calls can then be compared as a whole.
    ContactStore::enumerateContacts(
        ContactKeySets::all, EntryParts::all,
        [&](const Container& c) {
            order.append({c.identifier, {}});
        },
        [&](Contact&& card) {
            order.append({{}, card.identifier});
            cards.append(std::move(card));
        });
    // Three files and three connections: a container and its cards are read through the same
    // connection, not through one for each card or property.
    EXPECT_EQ(counter.opened, 3);
    EXPECT_EQ(cards, fetched);
    EXPECT_EQ(order, (QList<std::pair<QString, QString>>{{QStringLiteral("local"), {}},
                                                         {{}, idA},
                                                         {{}, idB},
                                                         {QStringLiteral("ICLOUD-ID"), {}},
                                                         {{}, idC},
                                                         {QStringLiteral("WORK-ID"), {}},
                                                         {{}, idD}}));

    // The values alone: no label, no entry identifier, nothing of the keys not asked for.
    const ContactKeys keys = ContactKey::givenName | ContactKey::phoneNumbers;
    QList<Contact> values;
    ContactStore::enumerateContacts(
        keys, EntryParts::valuesOnly, [](const Container&) {}, [&](Contact&& card) { values.append(std::move(card)); });
    ASSERT_EQ(values.size(), 4);
    for (qsizetype i = 0; i < values.size(); ++i) {
        Contact expected;
        expected.identifier = fetched[i].identifier;
        // A card that isn't unified still lists itself as its one linked identifier, also when
        // only values are asked for.
        expected.linkedIdentifiers = {expected.identifier};
        expected.containerIdentifier = fetched[i].containerIdentifier;
        expected.keys = keys;
        expected.givenName = fetched[i].givenName;
        for (const Labeled<QString>& n : fetched[i].phoneNumbers)
            expected.phoneNumbers.append({{}, n.value, {}});
        // Whole contacts are compared, so a label, an entry identifier or a property that wasn't
        // asked for would fail here if it were filled in.
        EXPECT_EQ(values[i], expected);
    }
}

TEST_F(StoreTest, NewCards)
{
    buildThree();
    Contact fresh = Sample::contact();
    // An empty identifier asks the store to make one. It is read back below and has to carry the
    // usual ending.
    fresh.identifier.clear();
    fresh.linkedIdentifiers.clear();
    ContactSaveRequest save;
    save.addContact(fresh, QStringLiteral("WORK-ID"));
    ContactStore::execute(save);
    const QList<Contact> work = fetch(ContactKeySets::all, false, std::nullopt, QStringLiteral("WORK-ID"));
    ASSERT_EQ(work.size(), 2);
    EXPECT_TRUE(work[1].identifier.endsWith(QStringLiteral(":ABPerson")));
    Contact expected = Sample::contact();
    expected.identifier = work[1].identifier;
    // The new card is linked to nothing, so it lists only its own new identifier.
    expected.linkedIdentifiers = {work[1].identifier};
    expected.containerIdentifier = QStringLiteral("WORK-ID");
    EXPECT_EQ(Sample::withoutEntryIdentifiers(work[1]), expected);
    EXPECT_TRUE(loaded().contains(work[1].identifier));

    // Refused: an identifier with "|" (duplicate-group ids join card ids with it), one in use, and
    // an unknown account. Nothing of the request is written.
    for (const auto& [id, container, kind] :
         {std::tuple{QStringLiteral("X|Y"), QString(), ContactStoreError::invalidIdentifier},
          std::tuple{QStringLiteral("tab\there"), QString(), ContactStoreError::invalidIdentifier},
          std::tuple{idB, QString(), ContactStoreError::identifierExists},
          std::tuple{QStringLiteral("NEW:ABPerson"), QStringLiteral("NONE"), ContactStoreError::noSuchContainer}}) {
        // Each request adds a good card before the bad one. The good one must not stay behind
        // either, so the count remains 5: the four cards built at the start and the one added
        // above.
        save = {};
        Contact ok;
        ok.identifier = QStringLiteral("OK:ABPerson");
        ok.givenName = QStringLiteral("Önce");
        save.addContact(ok);
        Contact bad;
        bad.identifier = id;
        save.addContact(bad, container);
        expectStoreError([&] { ContactStore::execute(save); }, kind);
        EXPECT_EQ(fetch({}).size(), 5);
    }
}

TEST_F(StoreTest, WritesIntoAFileOfAnOlderLayout)
{
    buildThree();
    {
        // What older files lack holds none of a card's data: the link between accounts, the
        // entries' identifiers, order and primary flag, the sorting names, the list of entities.
        SQLiteConnection db = SQLiteConnection::openWritable(mainFile(), 1000);
        // Changes only the main file, so the accounts keep the newer layout and one store has to
        // work with both. Without Z_PRIMARYKEY a save also has to do without the list of entities.
        ASSERT_EQ(db.exec("DROP TABLE Z_PRIMARYKEY; ALTER TABLE ZABCDRECORD DROP COLUMN ZLINKID;"
                          "ALTER TABLE ZABCDRECORD DROP COLUMN ZSORTINGFIRSTNAME;"
                          "ALTER TABLE ZABCDRECORD DROP COLUMN ZSORTINGLASTNAME;"
                          "ALTER TABLE ZABCDPHONENUMBER DROP COLUMN ZUNIQUEID;"
                          "ALTER TABLE ZABCDPHONENUMBER DROP COLUMN ZORDERINGINDEX;"
                          "ALTER TABLE ZABCDPOSTALADDRESS DROP COLUMN ZISPRIMARY;"
                          "ALTER TABLE ZABCDPOSTALADDRESS DROP COLUMN ZUNIQUEID"),
                  SQLITE_OK)
            << db.errorMessage().toStdString();
    }
    QList<Contact> cards = fetch(ContactKeySets::all, false, std::nullopt, QStringLiteral("local"));
    ASSERT_EQ(identifiers(cards), (QStringList{idA, idB}));

    // The sample fills each of these properties, so the save has to leave out the missing columns
    // one by one and still store all the values.
    Contact full = Sample::contact();
    full.identifier = idA;
    full.linkedIdentifiers = {idA};
    full.containerIdentifier = QStringLiteral("local");
    ContactSaveRequest save;
    save.updateContact(full);
    ContactStore::execute(save);
    cards = fetch(ContactKeySets::all, false, std::nullopt, QStringLiteral("local"));
    // Entry identifiers are ignored because the phone and postal tables no longer have a column
    // for them.
    EXPECT_EQ(Sample::withoutEntryIdentifiers(cards[0]), full);
    EXPECT_EQ(cards[1].givenName, QStringLiteral("Burak"));
    EXPECT_EQ(loaded().keys(), (QStringList{idA, idB, idC}));
}

TEST_F(StoreTest, ASaveRunsBesideAReaderAndWaitsForAWriter)
{
    buildThree();
    SQLiteConnection reader = SQLiteConnection::openWritable(mainFile(), 1000);
    // BEGIN alone takes no snapshot; the SELECT starts the read. It stays open until the end of
    // the test, so the save has to finish beside it.
    ASSERT_EQ(reader.exec("BEGIN; SELECT count(*) FROM ZABCDRECORD;"), SQLITE_OK);
    // Only in write-ahead mode can a writer commit while another connection is reading, so the
    // test checks that the file is in it.
    reader.query("PRAGMA journal_mode", [](SQLiteStatement& s) { EXPECT_EQ(s.string(0), QStringLiteral("wal")); });

    SQLiteConnection writer = SQLiteConnection::openWritable(mainFile(), 1000);
    // IMMEDIATE takes the write lock at once, without waiting for a first change, so the save
    // below surely finds the file locked.
    ASSERT_EQ(writer.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    // Lets go of the lock after 300 ms. The save starts earlier, so it passes only if it waits for
    // the lock instead of failing as soon as the file is busy.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        writer.exec("COMMIT");
    });
    Contact b;
    b.identifier = idB;
    ContactSaveRequest save;
    save.deleteContact(b);
    ContactStore::execute(save);
    // The thread uses the writer connection, so it has to end before that one is closed at the end
    // of the test.
    release.join();
    EXPECT_EQ(identifiers(fetch({})), (QStringList{idA, idC, idD}));
    reader.exec("COMMIT");
}

TEST_F(StoreTest, AuthorizationStatus)
{
    EXPECT_EQ(ContactStore::authorizationStatus(), AuthorizationStatus::notDetermined);
    EXPECT_FALSE(ContactStore::requestAccess());
    // Without any database a fetch is an error, while the list of containers is just empty.
    expectStoreError([] { fetch({}); }, ContactStoreError::noStore);
    EXPECT_TRUE(ContactStore::containers().isEmpty());

    // An account folder without a database file in it doesn't count as a store.
    QDir().mkpath(folder + QStringLiteral("/Sources/EMPTY"));
    EXPECT_EQ(ContactStore::authorizationStatus(), AuthorizationStatus::notDetermined);

    buildThree();
    EXPECT_EQ(ContactStore::authorizationStatus(), AuthorizationStatus::authorized);
    EXPECT_TRUE(ContactStore::requestAccess());
}

TEST_F(StoreTest, RefusedFileOrFolderDeniesAccessAndFailsTheFetch)
{
    // Permission bits don't stop root, so the refusals below wouldn't happen.
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "root reads and writes every file";
    buildThree();
    const QString account = folder + QStringLiteral("/Sources/ICLOUD-ID/AddressBook-v22.abcddb");
    // Reading is still allowed, but the store needs to write. One such account is enough to deny
    // access to the whole store, even though the main file is fine.
    ASSERT_EQ(::chmod(QFile::encodeName(account).constData(), 0400), 0);
    EXPECT_EQ(ContactStore::authorizationStatus(), AuthorizationStatus::denied);
    EXPECT_FALSE(ContactStore::requestAccess());
    try {
        fetch({});
        ADD_FAILURE() << "a read-only account was opened for writing";
    } catch (const ContactStoreError& e) {
        EXPECT_TRUE(e.isPermissionProblem()) << e.description().toStdString();
    }
    ::chmod(QFile::encodeName(account).constData(), 0600);
    // Now the folder of accounts can't even be listed, which must not be mistaken for having no
    // accounts. The modes are put back after each part, so the files can be used and the folder
    // cleared away again.
    ASSERT_EQ(::chmod(QFile::encodeName(folder + QStringLiteral("/Sources")).constData(), 0), 0);
    EXPECT_EQ(ContactStore::authorizationStatus(), AuthorizationStatus::denied);
    ::chmod(QFile::encodeName(folder + QStringLiteral("/Sources")).constData(), 0700);
}

TEST_F(StoreTest, ACardIsNamedByItsFileAndIdentifier)
{
    // Two accounts that use one identifier for two different people.
    build(R"({"main": [{"uid": "X:ABPerson", "first": "Ayşe", "phones": ["0532 111 22 33"]}],
              "sources": {"ICLOUD-ID": [{"uid": "X:ABPerson", "first": "Mehmet", "phones": ["0544 999 88 77"]}]}})");
    // Puts the container before the name, since the identifier is the same for both people and
    // can't tell them apart.
    const auto names = [this] {
        QStringList out;
        for (const Contact& c : fetch(ContactKey::givenName))
            out.append(c.containerIdentifier + QLatin1Char('=') + c.givenName);
        return out;
    };
    const QList<Contact> pair = fetch(ContactKey::givenName, false, QStringList{QStringLiteral("X:ABPerson")});
    ASSERT_EQ(pair.size(), 2);
    EXPECT_EQ(pair[0].containerIdentifier, QStringLiteral("local"));
    EXPECT_EQ(pair[1].containerIdentifier, QStringLiteral("ICLOUD-ID"));

    // A fetched card is saved in its own file only.
    Contact mehmet = pair[1];
    mehmet.givenName = QStringLiteral("Mehmet Ali");
    ContactSaveRequest save;
    save.updateContact(mehmet);
    ContactStore::execute(save);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("local=Ayşe"), QStringLiteral("ICLOUD-ID=Mehmet Ali")}));

    // The identifier alone names two cards: refused, nothing changes.
    for (const bool update : {true, false}) {
        // Has no container, unlike a fetched card, so the save can't tell which of the two people
        // is meant.
        Contact bare;
        bare.identifier = QStringLiteral("X:ABPerson");
        bare.keys = ContactKey::givenName;
        save = {};
        update ? save.updateContact(bare) : save.deleteContact(bare);
        expectStoreError([&] { ContactStore::execute(save); }, ContactStoreError::ambiguousIdentifier);
        EXPECT_EQ(names(), (QStringList{QStringLiteral("local=Ayşe"), QStringLiteral("ICLOUD-ID=Mehmet Ali")}));
    }

    save = {};
    // The same identifier can be deleted here, because this card came from a fetch and names its
    // container.
    save.deleteContact(pair[0]);
    ContactStore::execute(save);
    EXPECT_EQ(names(), QStringList{QStringLiteral("ICLOUD-ID=Mehmet Ali")});
}

TEST_F(StoreTest, AFailedSaveLeavesEveryFileOrSaysWhichCardsChanged)
{
    buildThree();
    // One short text per card, such as "A=Ayşe" or "C=Ayşe+photo", so a single comparison covers
    // the names and photos in all the files.
    const auto state = [this] {
        QStringList out;
        for (const Contact& c : fetch(ContactKey::givenName | ContactKey::imageData))
            out.append(c.identifier.left(1) + QLatin1Char('=') + c.givenName +
                       (c.imageData.isEmpty() ? QString() : QStringLiteral("+photo")));
        return out;
    };
    const QStringList before = state();
    // Each card is fetched with just the key that will change, so the saves below write only a
    // name or only a photo.
    const Contact a = fetch(ContactKey::givenName, false, QStringList{idA})[0];
    const Contact c = fetch(ContactKey::imageData, false, QStringList{idC})[0];

    {
        // The second file's share does not fit on the disk: it fails before either file commits.
        // A megabyte fits in the page cache, so without writing it out first the first file had
        // already committed when the second one's commit failed.
        Contact renamed = a;
        renamed.givenName = QStringLiteral("Değişti");
        Contact photo = c;
        // 1 MiB (1048576 bytes) against a cap of 262144, so this photo can't be written, while the
        // new name in the main file easily fits.
        photo.imageData = QByteArray(1 << 20, 'x');
        ContactSaveRequest save;
        save.updateContact(renamed);
        save.updateContact(photo);
        // The cap ends with the block, so the comparison after it runs without a limit.
        const Fixtures::FileSizeCap cap(256 * 1024);
        expectStoreError([&] { ContactStore::execute(save); }, ContactStoreError::databaseFailed);
    }
    EXPECT_EQ(state(), before);

    // A full disk is said to be one, whatever the connection's last statement left as its message.
    {
        Contact renamed = a;
        renamed.givenName = QStringLiteral("Değişti");
        ContactSaveRequest save;
        save.updateContact(renamed);
        // Made after the cards were fetched and just before the save, because only connections
        // opened from here on see the full disk.
        const FullDisk full;
        // The same request is carried out twice, which also shows that a failed save leaves the
        // request usable.
        for (const bool turkish : {true, false}) {
            Lang::set(turkish);
            try {
                ContactStore::execute(save);
                ADD_FAILURE() << "no error";
            } catch (const ContactStoreError& e) {
                EXPECT_EQ(e.kind, ContactStoreError::databaseFailed);
                EXPECT_EQ(e.description(), turkish ? QStringLiteral("Rehber veritabanı kullanılamadı "
                                                                    "(AddressBook-v22.abcddb): disk dolu")
                                                   : QStringLiteral("The Contacts database couldn't be used "
                                                                    "(AddressBook-v22.abcddb): the disk is full"));
            }
        }
        Lang::set(false);
    }
    EXPECT_EQ(state(), before);

    // A commit that fails after another file committed: the error names the cards of each. The file
    // where a card gains data commits first, then the one where cards only go.
    const QString mainName = QStringLiteral("AddressBook-v22.abcddb");
    const QString icloudName = QStringLiteral("Sources/ICLOUD-ID/AddressBook-v22.abcddb");
    Contact renamed = fetch(ContactKey::givenName, false, QStringList{idC})[0];
    renamed.givenName = QStringLiteral("Ayşe Nur");
    ContactSaveRequest save;
    Contact b;
    b.identifier = idB;
    // Added to the request first, but its file commits second: the order depends on what happens
    // in a file, not on the order of the calls.
    save.deleteContact(b);
    save.updateContact(renamed);
    try {
        // The callback is asked with a container's identifier, and returning true makes the commit
        // of that one fail. By then the account's file has already committed.
        ContactStore::execute(save, nullptr,
                              [](const QString& container) { return container == QLatin1String("local"); });
        ADD_FAILURE() << "no error";
    } catch (const ContactStoreError& e) {
        EXPECT_EQ(e.kind, ContactStoreError::partiallySaved);
        // Each entry gives the card's identifier and, in brackets, the file relative to the
        // address book folder, since an identifier alone may stand for cards in several files.
        EXPECT_EQ(e.changed, QStringList{idC + QStringLiteral(" (") + icloudName + QLatin1Char(')')});
        EXPECT_EQ(e.unchanged, QStringList{idB + QStringLiteral(" (") + mainName + QLatin1Char(')')});
        EXPECT_TRUE(e.description().startsWith(
            QStringLiteral("Contacts were saved only in part: a file couldn't be saved (") + mainName))
            << e.description().toStdString();
        Lang::set(true);
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Rehber yalnızca kısmen kaydedildi")));
        Lang::set(false);
    }
    // C has its new name and B is still there, just as the error said. D is empty after the sign
    // because it has only an organisation.
    EXPECT_EQ(state(), (QStringList{QStringLiteral("A=Ayşe"), QStringLiteral("B=Burak"), QStringLiteral("C=Ayşe Nur"),
                                    QStringLiteral("D=")}));

    // A save stopped before its commit adds nothing.
    const std::atomic<bool> stop{true};
    ContactSaveRequest add;
    add.addContact(Contact{});
    expectStoreError([&] { ContactStore::execute(add, &stop); }, ContactStoreError::cancelled);
    EXPECT_EQ(fetch({}).size(), 4);
}

// A disk that fills up at any step of a deletion, a merge or an addition (opening the file and
// switching its journal, making its shared-memory file, reading the tables, writing, committing)
// is named as a full disk in both languages, whatever SQLite called it, and the file is left as
// it was.
TEST_F(StoreTest, AFullDiskAtEveryStepIsNamedAsOne)
{
    build(R"({"main": [
        {"uid": "AAAAAAAA-0000-4000-8000-000000000001:ABPerson", "first": "Ayşe", "phones": ["0532 111 22 33"]},
        {"uid": "BBBBBBBB-0000-4000-8000-000000000002:ABPerson", "first": "Ayşe", "phones": ["0533 222 33 44"]}]})");
    // Each step below starts from a copy of this file, so the n-th write means the same one in
    // each run and no failure builds on an earlier one.
    const QString pristine = scratch.path(QStringLiteral("pristine.abcddb"));
    ASSERT_TRUE(QFile::copy(mainFile(), pristine));
    const auto restore = [&] {
        // The log and the shared-memory file have to go too, or SQLite could apply an old log to
        // the fresh copy. The main file is removed because QFile::copy doesn't overwrite.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(mainFile() + QLatin1String(suffix));
        ASSERT_TRUE(QFile::copy(pristine, mainFile()));
    };
    const auto state = [] {
        QStringList out;
        for (const Contact& c : fetch(ContactKey::givenName | ContactKey::phoneNumbers))
            out.append(c.identifier.left(1) + QLatin1Char('=') + c.givenName + QLatin1Char('/') +
                       QString::number(c.phoneNumbers.size()));
        return out;
    };
    // Taken before any disk is made. The fetch may change the main file's companions, which is no
    // problem because restore() clears them.
    const QStringList before = state();
    Contact a = fetch(ContactKey::givenName | ContactKey::phoneNumbers, false, QStringList{idA})[0];
    Contact b;
    b.identifier = idB;
    ContactSaveRequest deletion;
    deletion.deleteContact(b);
    // Imitates a merge: A takes over the number of B, and B is deleted in the same request, so
    // both changes have to be kept or undone together.
    Contact merged = a;
    merged.phoneNumbers.append({QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("0533 222 33 44"), {}});
    ContactSaveRequest merge;
    merge.updateContact(merged);
    merge.deleteContact(b);
    Contact added;
    added.givenName = QStringLiteral("Yeni");
    added.phoneNumbers.append({{}, QStringLiteral("0544 555 66 77"), {}});
    ContactSaveRequest addition;
    addition.addContact(added);
    const struct {
        const char* what;
        // Refers to the requests above instead of copying them, so they have to outlive this
        // table.
        const ContactSaveRequest& request;
    } saves[] = {{"delete", deletion}, {"merge", merge}, {"add", addition}};
    for (const auto& save : saves) {
        int failures = 0;
        // Moves the failure one write further each time, until a save gets by with fewer writes
        // than the step. The 500 only keeps the loop from running without end.
        for (int step = 1; step < 500; ++step) {
            SCOPED_TRACE(std::string(save.what) + " failing at write " + std::to_string(step));
            restore();
            // The languages take turns, even steps in Turkish and odd ones in English, so both are
            // covered without running each step twice.
            const bool turkish = step % 2 == 0;
            Lang::set(turkish);
            std::optional<QString> failure;
            bool filled = false;
            {
                // Lives only for the save: restoring the file before it and reading the state
                // after it must not count as writes or fail.
                const FillingDisk disk(step);
                try {
                    ContactStore::execute(save.request);
                } catch (const ContactStoreError& e) {
                    // Kept as text while the chosen language is still set, since it goes back to
                    // English before the comparison.
                    failure = e.description();
                }
                filled = FillingDisk::filled();
            }
            Lang::set(false);
            // The failing step was never reached, so the save ran on a disk that worked and has to
            // succeed.
            if (!filled) {
                EXPECT_FALSE(failure) << failure->toStdString();
                break; // every write of the save was made
            }
            if (!failure)
                continue; // a write whose failure SQLite may pass over (a cache spill it retries)
            ++failures;
            EXPECT_EQ(*failure, turkish ? QStringLiteral("Rehber veritabanı kullanılamadı (AddressBook-v22.abcddb): "
                                                         "disk dolu")
                                        : QStringLiteral("The Contacts database couldn't be used "
                                                         "(AddressBook-v22.abcddb): the disk is full"));
            // Read through a new connection on the real file system, so this sees what the file
            // itself holds after the failure.
            EXPECT_EQ(state(), before);
        }
        // Shows that the loop really met failures. If the wrapper had no effect, the first step
        // would end it and the test would pass without testing anything.
        EXPECT_GE(failures, 3) << save.what;
    }
}

TEST_F(StoreTest, StoreFailuresReadInTheInterfaceLanguage)
{
    buildThree();
    // Only one account is damaged, and the fetch of the whole store still has to fail and name
    // that file, not return the cards of the others.
    QFile damaged(folder + QStringLiteral("/Sources/ICLOUD-ID/AddressBook-v22.abcddb"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 8192 bytes of x, so the file isn't empty but doesn't start with the SQLite header. An empty
    // file would count as a new, valid database.
    damaged.write(QByteArray(8192, 'x'));
    damaged.close();
    for (const bool turkish : {true, false}) {
        Lang::set(turkish);
        try {
            fetch({});
            ADD_FAILURE() << "no error";
        } catch (const ContactStoreError& e) {
            // Our sentence and the file, then the system's own reason.
            EXPECT_TRUE(
                e.description().startsWith((turkish ? QStringLiteral("Rehber veritabanı kullanılamadı")
                                                    : QStringLiteral("The Contacts database couldn't be used")) +
                                           QStringLiteral(" (Sources/ICLOUD-ID/AddressBook-v22.abcddb): ")))
                << e.description().toStdString();
        }
    }
}
