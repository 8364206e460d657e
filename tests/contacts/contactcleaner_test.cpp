/*
 * Checks how contact cards are chosen for deletion, backed up and removed. The first tests hand
 * in-memory Person and Contact values to ContactCleaner and compare the resulting DeletePlan field
 * by field. The fixtures then point environment variables at an address book, a backup folder and
 * an archive inside a scratch folder, so fetching, planning, backing up and deleting work on real
 * files. Several of these tests make a plan, change the store or the archive behind its back, and
 * check what the deletion refuses, reports or leaves in place. The language is shared state, so it
 * is set before messages are compared.
 */
#include "contacts/cleanuperror.h"
#include "contacts/contactcleaner.h"
#include "contacts/contactsaccess.h"
#include "core/lang.h"
#include "core/phonekey.h"
#include "engine/archive/archivestore.h"
#include "platform/contactstore.h"
#include "platform/vcard.h"
#include "tests/common/fixtures.h"
#include "tests/common/texts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <functional>
#include <stdexcept>

using Fixtures::ScopedEnv;

using Texts::list;
using Texts::S;

namespace {

// Builds a card in memory without touching a store. All phones get one fixed label and all
// addresses another, so cards made here differ in identifier, name and values but not in labels.
Contact card(const char* id, const char* given, QStringList phones, QStringList emails = {})
{
    Contact c;
    c.identifier = S(id);
    c.givenName = S(given);
    for (const QString& p : phones)
        c.phoneNumbers.append({QStringLiteral("_$!<Mobile>!$_"), p, {}});
    for (const QString& e : emails)
        c.emailAddresses.append({QStringLiteral("_$!<Home>!$_"), e, {}});
    return c;
}

// The id is derived from the name in lower case: "Deniz Two" becomes "ad:deniz two", which is what
// the personIDs checks expect. A caller that needs a person outside Contacts overwrites id and
// inContacts afterwards.
Person person(const char* name, QStringList numbers, QStringList cardUIDs, QStringList emails = {})
{
    Person p;
    p.name = S(name);
    p.id = QStringLiteral("ad:") + p.name.toLower();
    for (const QString& n : numbers)
        p.numbers.append({n, {}, {}, false});
    p.emails = std::move(emails);
    p.cardUIDs = std::move(cardUIDs);
    p.inContacts = true;
    return p;
}

// Keeps order and duplicates, so a comparison with a list also checks the sequence of the cards.
QStringList ids(const QList<Contact>& cards)
{
    QStringList out;
    for (const Contact& c : cards)
        out.append(c.identifier);
    return out;
}

// The error the call throws, as its description; empty when it throws none of this type.
template <typename E> QString thrown(const std::function<void()>& f)
{
    // Catches E and its subclasses and nothing else. An exception of another type leaves this
    // helper and fails the test through the framework instead of being mistaken for the expected
    // one.
    try {
        f();
    } catch (const E& e) {
        return e.description();
    }
    // Records the failure without ending the test, so the empty text below still reaches the
    // caller's own comparison.
    ADD_FAILURE() << "nothing thrown";
    return {};
}

// What a deletion runs first, wherever it starts: each card identifier fetched once, then the plan
// with the protected keys read at that moment; a failure of either step passes on unchanged.
TEST(ContactCleaner, PrepareFetchesEachCardOnceAndPlansWithTheKeysReadNow)
{
    Lang::set(false);
    // Both people list "shared", but the fetch below returns no card for it. That shows the
    // identifier is asked for once, in order of first appearance, and that a missing card doesn't
    // stop its owner's other card.
    const QList<Person> people = {person("Ali", list({"0532 111 11 11"}), list({"ali-1", "shared"})),
                                  person("Burak", list({"0544 000 00 00"}), list({"shared", "burak-1"}))};
    QStringList asked;
    const auto fetch = [&](const QStringList& identifiers) {
        asked = identifiers;
        return QList<Contact>{card("ali-1", "Ali", list({"0532 111 11 11"})),
                              card("burak-1", "Burak", list({"0544 000 00 00"}))};
    };
    // The protected keys come in as a function, not as a set, so they are read when the deletion
    // is prepared. Here Burak's own number is protected, which leaves ali-1 as the one card to
    // delete.
    const DeletePlan plan =
        ContactCleaner::prepare(people, fetch, [] { return QSet<QString>{PhoneKey::make(S("0544 000 00 00"))}; });
    EXPECT_EQ(asked, list({"ali-1", "shared", "burak-1"}));
    EXPECT_EQ(ids(plan.cards), list({"ali-1"}));
    EXPECT_EQ(plan.protectedNames, list({"Burak"}));

    const CleanupError unreadable = CleanupError::protectedListUnreadable(S("database is locked"));
    // Equal descriptions show that the reader's error comes through without being wrapped or
    // reworded.
    EXPECT_EQ(thrown<CleanupError>(
                  [&] { ContactCleaner::prepare(people, fetch, [&]() -> QSet<QString> { throw unreadable; }); }),
              unreadable.description());
    // The store's failure comes before the archive is asked.
    EXPECT_THROW(ContactCleaner::prepare(
                     people,
                     [](const QStringList&) -> QList<Contact> {
                         // If the key reader ran first, its logic_error would come out instead of
                         // this store error, so the expected type proves the order of the two
                         // steps.
                         throw ContactStoreError(ContactStoreError::databaseFailed, S("disk I/O error"));
                     },
                     []() -> QSet<QString> { throw std::logic_error("asked"); }),
                 ContactStoreError);
}

TEST(ContactCleaner, PlanMapsPeopleToCardsAndSaysWhomItSkips)
{
    const QList<Contact> cards = {
        card("ali-1", "Ali", list({"0532 111 11 11"})),
        card("ali-2", "Ali", list({"0532 999 99 99"})), // edited since the load: shares nothing
        card("burak-1", "Burak", list({"0544 000 00 00"})),
        card("can-1", "Can", list({"+90 533 333 33 33"})),
        card("can-2", "Can", list({"0533 333 33 33"}), list({"can@x.com"})),
        card("can-3", "Can", {}, list({"CAN@X.COM"})),
        card("deniz-1", "Deniz", list({"0535 555 55 55", "0212 777 77 77"})), // the second is protected
        card("deniz-2", "Deniz", list({"0535 555 55 55"})),
        card("ece-1", "Ece", {}, list({"ece@x.com"})),
        card("ali-1", "Ali (again)", list({"0532 111 11 11"})), // fetched twice: the first counts
        card("nokey-1", "Nokey", list({"0536 666 66 66"})),
    };
    // Keys are bare digits without the leading 0 or country code: 0212 777 77 77 becomes
    // 2127777777. The first blocks a card of Deniz, the second blocks the person named Protected.
    const QSet<QString> protectedKeys = {QStringLiteral("2127777777"), QStringLiteral("5550000000")};

    Person outside = person("", list({"0555 123 45 67"}), {});
    outside.id = QStringLiteral("no:5551234567");
    outside.inContacts = false;
    // Order matters, because a card belongs to the first person who takes it. Protected lists
    // can-1 but is refused through the person's own number, so can-1 is still free for Can. Deniz
    // loses both cards because one of them holds a protected number, and deniz-2 goes back for
    // Deniz Two.
    const QList<Person> people = {
        person("Ali", list({"0532 111 11 11"}), list({"ali-1", "ali-2"})),
        outside,
        person("Protected", list({"0555 000 00 00"}), list({"can-1"})),
        person("Burak", list({"0533 222 22 22"}), list({"burak-1"})),
        person("Gone", list({"0537 000 00 00"}), list({"gone-1"})),
        person("Can", list({"0533 333 33 33"}), list({"can-1", "can-2", "can-3"}), list({"can@x.com"})),
        person("Deniz", list({"0535 555 55 55"}), list({"deniz-2", "deniz-1"})),
        // Deniz's unprotected card was given back; this person shares its number and takes it.
        person("Deniz Two", list({"0535 555 55 55"}), list({"deniz-2"})),
        // Claimed by Ali already: passed over silently.
        person("Late", list({"0532 111 11 11"}), list({"ali-1"})),
        person("Ece", {}, list({"ece-1"}), list({"ece@x.com"})),
        // No usable key: a fetched card can never match.
        person("Nokey", {}, list({"nokey-1"})),
    };

    // Both languages must give the same decisions; of the values compared, just the card count in
    // the second line is worded differently.
    for (const bool tr : {false, true}) {
        Lang::set(tr);
        SCOPED_TRACE(tr ? "tr" : "en");
        const DeletePlan plan = ContactCleaner::plan(people, cards, protectedKeys);
        // Cards follow the order of the people. ali-2 is absent because it shares no key with Ali,
        // while can-3 is included through its address alone, matched without regard to letter
        // case.
        EXPECT_EQ(ids(plan.cards), list({"ali-1", "can-1", "can-2", "can-3", "deniz-2", "ece-1"}));
        EXPECT_EQ(plan.cards[0].givenName, QStringLiteral("Ali"));
        // Holds the people who lose at least one card, so Deniz is absent although deniz-2 is
        // deleted on behalf of Deniz Two.
        EXPECT_EQ(plan.personIDs, (QSet<QString>{QStringLiteral("ad:ali"), QStringLiteral("ad:can"),
                                                 QStringLiteral("ad:deniz two"), QStringLiteral("ad:ece")}));
        // A line shows the person's number, or the address when there is no number as with Ece.
        // The count is added for Can's three cards and left out for a single card.
        EXPECT_EQ(plan.lines,
                  list({"Ali — 0532 111 11 11", tr ? "Can — 0533 333 33 33 (3 kart)" : "Can — 0533 333 33 33 (3 cards)",
                        "Deniz Two — 0535 555 55 55", "Ece — ece@x.com"}));
        EXPECT_EQ(plan.notInContacts, 1);
        // Late is counted with Gone: a card that somebody else has taken is treated like one that
        // wasn't fetched.
        EXPECT_EQ(plan.notFound, list({"Gone", "Late"}));
        // These people's cards were fetched but share no key with them. Burak's number changed
        // from 0533 to 0544, and Nokey has no number or address to compare.
        EXPECT_EQ(plan.mismatched, list({"Burak", "Nokey"}));
        EXPECT_EQ(plan.protectedNames, list({"Protected", "Deniz"}));
    }
    // The language outlives the test, so it goes back to English for whatever runs next.
    Lang::set(false);

    // Index 4 is can-2, which has both a number and an address. Address keys carry the "mail:"
    // prefix, which keeps them apart from number keys in the same set.
    EXPECT_EQ(ContactCleaner::keys(cards[4]),
              (QSet<QString>{QStringLiteral("5333333333"), QStringLiteral("mail:can@x.com")}));
    EXPECT_EQ(ContactCleaner::plan({}, cards, {}).cards.size(), 0);
}

// A small store, an archive and the deletion folder, all in a scratch folder.
struct DeleteTest : ::testing::Test {
    // Members are built in the order they are declared, so scratch has to stay first and each path
    // has to stand before the ScopedEnv that uses it.
    Fixtures::Scratch scratch;
    QString book = scratch.path(QStringLiteral("AddressBook"));
    QString deleted = scratch.path(S("Silinen kişiler"));
    QString archive = scratch.path(S("arsiv.sqlite"));
    ScopedEnv abdir{"KORVALO_ABDIR", book};
    ScopedEnv deletedEnv{"KORVALO_DELETED_DIR", deleted};
    ScopedEnv archiveEnv{"KORVALO_ARCHIVE", archive};
    ScopedEnv tmpdir{"TMPDIR", scratch.path()};

    // Ayşe has two linked cards, A in the main file and C in the ICLOUD account, and only C
    // carries the address. Burak's note is there to show that a backup holds more than the
    // compared properties. Kalan is never planned, so K must survive each deletion.
    void SetUp() override
    {
        Lang::set(false);
        Fixtures::run(QStringLiteral("addressbook.py"), {book, QStringLiteral("--recipe-json"), QStringLiteral(R"({
            "main": [{"uid": "A:ABPerson", "first": "Ayşe", "last": "Yılmaz", "phones": ["0532 111 22 33"], "link": "L"},
                     {"uid": "B:ABPerson", "first": "Burak", "phones": ["0533 222 33 44"], "note": "not"},
                     {"uid": "K:ABPerson", "first": "Kalan", "phones": ["0534 000 00 00"]}],
            "sources": {"ICLOUD": {"name": "iCloud", "cards": [
                     {"uid": "C:ABPerson", "first": "Ayşe", "last": "Yılmaz", "phones": ["0532 111 22 33"],
                      "emails": ["ayse@example.com"], "link": "L"}]}}})")});
    }

    // Reads all cards of all accounts and sorts them, so comparisons don't depend on the order in
    // which the store returns them.
    static QStringList stored()
    {
        QStringList out = ids(ContactStore::contacts({ContactKeySets::all, std::nullopt, std::nullopt, false}));
        out.sort();
        return out;
    }

    // Hidden files are listed too, so a leftover dot file would be noticed. A folder that doesn't
    // exist yet gives an empty list, which is why this also works before the first backup.
    QStringList backups() const { return QDir(deleted).entryList(QDir::Files | QDir::Hidden); }

    // The plan for Ayşe (both of her cards) and Burak.
    static DeletePlan planned(const QSet<QString>& protectedKeys = {})
    {
        // The plan's cards come out as A, C, B. Later tests rely on that order when they take
        // index 2 as Burak's card.
        const QList<Person> people = {person("Ayşe Yılmaz", list({"0532 111 22 33"}),
                                             list({"A:ABPerson", "C:ABPerson"}), list({"ayse@example.com"})),
                                      person("Burak", list({"0533 222 33 44"}), list({"B:ABPerson"}))};
        return ContactCleaner::plan(
            people, ContactCleaner::fetchCards(list({"A:ABPerson", "C:ABPerson", "B:ABPerson"})), protectedKeys);
    }
};

// A marked archive that lost a table other than the lists still says who is protected; without the
// protected or the cleanup list, a deletion waits.
TEST_F(DeleteTest, OnlyAMissingListKeepsTheProtectedKeysFromBeingRead)
{
    const QString key = PhoneKey::make(S("0533 222 33 44"));
    for (const char* table : {"calls", "chat_stats", "cleanup", "protected"}) {
        SCOPED_TRACE(table);
        // Starts each round with a new file; otherwise the table dropped in the round before would
        // still be missing.
        QFile::remove(archive);
        ArchiveStore().setProtected({key}, true);
        Fixtures::run(QStringLiteral("damage.py"), {archive, QStringLiteral("--drop-table"), QLatin1String(table)});
        // Just these two tables hold the lists a deletion depends on, so losing one of them must
        // stop it, while losing calls or chat_stats must not.
        const bool list =
            QLatin1String(table) == QLatin1String("cleanup") || QLatin1String(table) == QLatin1String("protected");
        if (list)
            EXPECT_TRUE(thrown<CleanupError>([] {
                            ContactCleaner::protectedKeys();
                        }).contains(S("is missing. A missing table isn't made anew")));
        else
            EXPECT_EQ(ContactCleaner::protectedKeys(), QSet<QString>{key});
    }
}

TEST_F(DeleteTest, FetchesEachCardAsStoredAndNothingForNoIdentifiers)
{
    // Unified off: the linked card of the other account comes only when its own id is asked for.
    const QList<Contact> one = ContactCleaner::fetchCards(list({"A:ABPerson"}));
    ASSERT_EQ(ids(one), list({"A:ABPerson"}));
    // The address is on the linked card C. Finding none here shows that the two cards weren't
    // merged into one on the way out.
    EXPECT_TRUE(one[0].emailAddresses.isEmpty());
    // The result comes in a different order from the request, and an unknown identifier is left
    // out without an error.
    EXPECT_EQ(ids(ContactCleaner::fetchCards(list({"C:ABPerson", "A:ABPerson", "nope"}))),
              list({"A:ABPerson", "C:ABPerson"}));

    // No identifiers: the store is not even opened (here there is none).
    ScopedEnv none{"KORVALO_ABDIR", scratch.path(QStringLiteral("missing"))};
    EXPECT_TRUE(ContactCleaner::fetchCards({}).isEmpty());
    EXPECT_THROW(ContactCleaner::fetchCards(list({"A:ABPerson"})), ContactStoreError);
}

TEST_F(DeleteTest, DeletesThePlannedCardsAfterAVerifiedBackupOfThem)
{
    const DeletePlan plan = planned();
    ASSERT_EQ(ids(plan.cards), list({"A:ABPerson", "C:ABPerson", "B:ABPerson"}));
    const ContactCleaner::Deletion done = ContactCleaner::backupAndDelete(plan);
    EXPECT_EQ(done.deleted, 3);
    EXPECT_EQ(stored(), list({"K:ABPerson"}));
    QFile file(done.backup);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<Contact> back = VCard::parse(file.readAll());
    ASSERT_EQ(back.size(), 3);
    // Index 2 is Burak's card, as the backup keeps the plan's order.
    EXPECT_EQ(back[2].note, QStringLiteral("not")); // every property, not only the planned keys
    // Exactly one file remains, so writing and checking the backup left nothing else in the
    // folder.
    EXPECT_EQ(backups(), QStringList{QFileInfo(done.backup).fileName()});
}

// After a deletion, wherever it ran: only the people whose cards went leave the cleanup list.
TEST_F(DeleteTest, ThePeopleWhoseCardsWentLeaveTheCleanupList)
{
    // The cleanup list holds person ids, not card identifiers, so the ids of a plan can be taken
    // off it directly.
    ArchiveStore().setCleanup({S("ad:ayşe yılmaz"), S("ad:burak"), S("no:5550001122")}, true);
    ContactCleaner::leaveCleanup({S("ad:ayşe yılmaz"), S("ad:burak")});
    EXPECT_EQ(ArchiveStore().cleanupKeys(), QSet<QString>{S("no:5550001122")});
    QFile::remove(archive);
    QDir().mkpath(archive); // a folder where the database should be
    EXPECT_THROW(ContactCleaner::leaveCleanup({S("ad:burak")}), ArchiveError);
}

TEST_F(DeleteTest, RefusesBeforeAnyBackupWhenACardIsProtectedNowOrTheListCannotBeRead)
{
    // Made once, before any of the changes below. Each case then shows that the deletion looks at
    // the archive and the store again instead of relying on what the plan saw.
    const DeletePlan plan = planned();
    const struct {
        const char* what;
        std::function<void()> change;
        QString error;
    } cases[] = {
        {"a number protected since the plan", [] { ArchiveStore().setProtected({QStringLiteral("5332223344")}, true); },
         S("No contact was deleted: Burak is on the protected list.")},
        {"a card given a protected number in the store since the plan",
         [] {
             // The plan's copy of C lacks the number added here, so a refusal is possible only if
             // the stored card is read again. The edit stays in the store for the next case, since
             // only the archive is reset between cases.
             ArchiveStore().setProtected({QStringLiteral("5559998877")}, true);
             Contact ayse =
                 ContactStore::contacts({ContactKey::phoneNumbers, list({"C:ABPerson"}), {}, false}).value(0);
             ayse.phoneNumbers.append({{}, QStringLiteral("0555 999 88 77"), {}});
             ContactSaveRequest save;
             save.updateContact(ayse);
             ContactStore::execute(save);
         },
         S("No contact was deleted: Ayşe Yılmaz is on the protected list.")},
        {"an archive that cannot be opened",
         [this] {
             QFile::remove(archive);
             QDir().mkpath(archive); // a folder where the database should be
         },
         S("No contact was deleted because the protected list couldn't be read: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh archive: nobody protected yet.
        QDir(archive).removeRecursively();
        // The path may hold a folder or a file from the case before; the call above removes the
        // folder, this one the file.
        QFile::remove(archive);
        c.change();
        // Compares the beginning only, because an unreadable archive adds its own reason after the
        // colon.
        EXPECT_TRUE(thrown<CleanupError>([&] { ContactCleaner::backupAndDelete(plan); }).startsWith(c.error));
        EXPECT_TRUE(backups().isEmpty());
        // The second case edits a card but adds and removes none, so the four identifiers are the
        // same after each case.
        EXPECT_EQ(stored(), list({"A:ABPerson", "B:ABPerson", "C:ABPerson", "K:ABPerson"}));
    }
    // The plan itself cannot be made without the list either.
    QDir(archive).removeRecursively();
    QFile::remove(archive);
    QDir().mkpath(archive);
    EXPECT_TRUE(thrown<CleanupError>([] {
                    ContactCleaner::protectedKeys();
                }).startsWith(S("No contact was deleted because the protected list couldn't be read: ")));
}

TEST_F(DeleteTest, ABackupFailureDeletesNothingAndAFailedSaveKeepsTheBackup)
{
    const DeletePlan plan = planned();
    {
        // The deletion folder cannot be made: a file stands in its place.
        QFile blocker(deleted);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        EXPECT_TRUE(thrown<BackupError>([&] {
                        ContactCleaner::backupAndDelete(plan, {});
                    }).startsWith(S("No contact was deleted because the backup couldn't be written: ")));
        EXPECT_EQ(stored(), list({"A:ABPerson", "B:ABPerson", "C:ABPerson", "K:ABPerson"}));
        // Clears the way for the folder, which the last part of this test needs for its backup.
        QFile::remove(deleted);
    }
    // An empty plan is turned down with a BackupError, so it doesn't count as a successful
    // deletion of nothing.
    EXPECT_TRUE(thrown<BackupError>([] {
                    ContactCleaner::backupAndDelete(DeletePlan{}, {});
                }).endsWith(QStringLiteral("there are no cards to delete")));

    // Burak's card goes between the plan and the save: the whole save fails, the backup stays.
    ContactSaveRequest gone;
    gone.deleteContact(planned().cards[2]);
    ContactStore::execute(gone);
    EXPECT_TRUE(thrown<ContactStoreError>([&] {
                    ContactCleaner::backupAndDelete(plan, {});
                }).contains(QStringLiteral("B:ABPerson")));
    // Ayşe's two cards still exist although only Burak's was missing: one card that can't be
    // deleted holds back the others.
    EXPECT_EQ(stored(), list({"A:ABPerson", "C:ABPerson", "K:ABPerson"}));
    ASSERT_EQ(backups().size(), 1);
    QFile file(deleted + QLatin1Char('/') + backups()[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Three cards, although Burak's had already left the store, so the backup was written from the
    // plan's cards.
    EXPECT_EQ(VCard::parse(file.readAll()).size(), 3);
}

TEST_F(DeleteTest, AccessSaysWhichFileAndWhy)
{
    EXPECT_EQ(ContactsAccess::access().status, AuthorizationStatus::authorized);
    EXPECT_TRUE(ContactsAccess::requestAccess());
    EXPECT_TRUE(ContactsAccess::access().description.isEmpty());

    {
        // A missing folder is reported as notDetermined, which callers can tell apart from a file
        // they aren't allowed to use.
        ScopedEnv none{"KORVALO_ABDIR", scratch.path(QStringLiteral("missing"))};
        const ContactsAccess::Access access = ContactsAccess::access();
        EXPECT_EQ(access.status, AuthorizationStatus::notDetermined);
        EXPECT_EQ(access.description, QStringLiteral("There is no Contacts database in this folder: ") +
                                          scratch.path(QStringLiteral("missing")));
    }
}

TEST_F(DeleteTest, RefusedFileIsNamedWithTheSystemsReason)
{
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "root reads and writes every file";
    const QString account = book + QStringLiteral("/Sources/ICLOUD/AddressBook-v22.abcddb");
    // The file stays readable and loses only its write permission, so the denial below shows that
    // reading alone isn't enough. One account's file is sufficient, even though the main file is
    // unchanged.
    ASSERT_EQ(::chmod(QFile::encodeName(account).constData(), 0400), 0);
    const ContactsAccess::Access access = ContactsAccess::access();
    ::chmod(QFile::encodeName(account).constData(), 0600);
    EXPECT_EQ(access.status, AuthorizationStatus::denied);
    EXPECT_EQ(access.path, account);
    EXPECT_TRUE(
        access.description.startsWith(QStringLiteral("Korvalo can't read and write this Contacts file: ") + account))
        << access.description.toStdString();
}

} // namespace

namespace {

// Two accounts that use the identifier X for two different people: Ayşe (with a second card, C,
// in the other account) and Mehmet.
struct SharedIdentifierDeleteTest : DeleteTest {
    // Replaces the base fixture's address book but keeps its folders and environment variables.
    void SetUp() override
    {
        Lang::set(false);
        Fixtures::run(QStringLiteral("addressbook.py"), {book, QStringLiteral("--recipe-json"), QStringLiteral(R"({
            "main": [{"uid": "X:ABPerson", "first": "Ayşe", "phones": ["0532 111 22 33"]}],
            "sources": {"ICLOUD": [{"uid": "X:ABPerson", "first": "Mehmet", "phones": ["0544 999 88 77"]},
                                   {"uid": "C:ABPerson", "first": "Ayşe", "phones": ["0532 111 22 33"]}]}})")});
    }

    // Shows the name beside the first letter of the identifier, since "X" alone couldn't tell
    // Ayşe's card from Mehmet's.
    static QStringList names()
    {
        QStringList out;
        for (const Contact& c : ContactStore::contacts({ContactKey::givenName, std::nullopt, std::nullopt, false}))
            out.append(c.identifier.left(1) + QLatin1Char('=') + c.givenName);
        return out;
    }
};

} // namespace

TEST_F(SharedIdentifierDeleteTest, DeletesAndBacksUpTheCardsOfItsOwnAccountAndCompletesWhenRunAgain)
{
    const QList<Person> ayse = {person("Ayşe", list({"0532 111 22 33"}), list({"X:ABPerson", "C:ABPerson"}))};
    // Fetches again on each call, so the second run below plans from what the first one left
    // behind.
    const auto plan = [&] {
        return ContactCleaner::plan(ayse, ContactCleaner::fetchCards(list({"X:ABPerson", "C:ABPerson"})), {});
    };
    // Mehmet's card also answers to X, but its number 0544 999 88 77 shares no key with Ayşe, so X
    // appears once.
    ASSERT_EQ(ids(plan().cards), list({"X:ABPerson", "C:ABPerson"}));

    // The second file's commit fails: the first file's card is gone, and the error says so.
    const QString error = thrown<ContactStoreError>([&] {
        // The last argument picks the container whose commit is made to fail. The main file
        // commits before it, which gives the half-finished state checked below.
        ContactCleaner::backupAndDelete(plan(), {},
                                        [](const QString& container) { return container == QLatin1String("ICLOUD"); });
    });
    EXPECT_TRUE(error.contains(QStringLiteral("Cards changed: X:ABPerson (AddressBook-v22.abcddb). Cards left as they "
                                              "were: C:ABPerson (Sources/ICLOUD/AddressBook-v22.abcddb).")))
        << error.toStdString();
    EXPECT_EQ(names(), list({"X=Mehmet", "C=Ayşe"}));
    // The backup holds Ayşe's two cards, never Mehmet's in place of hers.
    ASSERT_EQ(backups().size(), 1);
    QFile file(deleted + QLatin1Char('/') + backups()[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<Contact> saved = VCard::parse(file.readAll());
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].givenName, QStringLiteral("Ayşe"));
    EXPECT_EQ(saved[1].givenName, QStringLiteral("Ayşe"));

    // The same deletion again takes what is left of Ayşe; Mehmet stays.
    const ContactCleaner::Deletion done = ContactCleaner::backupAndDelete(plan(), {});
    // X now finds only Mehmet's card, which doesn't match, so C is the one card left to delete.
    EXPECT_EQ(done.deleted, 1);
    EXPECT_EQ(names(), list({"X=Mehmet"}));
}
