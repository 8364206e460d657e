/*
 * Checks how duplicate contact cards are combined into one kept card, and how that result is
 * backed up and saved. The plan tests build cards in memory and look at the merged card, the cards
 * to remove, and the lists and count of what was added. The fixtures then create address books in
 * a scratch folder and run the path from fetching through planning to backupAndMerge, reading the
 * store again afterwards. They cover refusals before a backup exists, a save the store rejects,
 * and a commit that succeeds in one account's file and fails in another's, after which the same
 * merge is run again.
 */
#include "contacts/cleanuperror.h"
#include "contacts/contactmerger.h"
#include "contacts/mergeerror.h"
#include "core/lang.h"
#include "core/sqlite/sqlite.h"
#include "engine/records/records.h"
#include "engine/sources/macreaders.h"
#include "platform/contactstore.h"
#include "platform/vcard.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

using Fixtures::ScopedEnv;

namespace {

using Entries = QList<Labeled<QString>>;

// Sets the identifier and leaves the rest to the callback, so each case spells out just the
// properties it is about.
Contact card(const char* id, const std::function<void(Contact&)>& fill = {})
{
    Contact c;
    c.identifier = QString::fromUtf8(id);
    if (fill)
        fill(c);
    return c;
}

// Without a label argument the label is empty, and values() then prints the entry with nothing
// before the equals sign, as in "=0532 111 22 33".
Labeled<QString> entry(const char* value, const char* label = "")
{
    return {QString::fromUtf8(label), QString::fromUtf8(value), {}};
}

// Puts label and value into one string, so a single comparison checks both of them and the order
// of the entries.
QStringList values(const Entries& list)
{
    QStringList out;
    for (const auto& e : list)
        out.append(e.label + QLatin1Char('=') + e.value);
    return out;
}

// The postal code is the same in each address, so street and city alone decide whether two of them
// are equal.
PostalAddress address(const char* street, const char* city)
{
    PostalAddress a;
    a.street = QString::fromUtf8(street);
    a.city = QString::fromUtf8(city);
    a.postalCode = QStringLiteral("34728");
    return a;
}

// The description of the failure `f` throws; empty when none.
QString failure(const std::function<void()>& f)
{
    // Exceptions outside the KorvaloError family aren't caught and fail the test by themselves.
    // Finishing without a failure is not an error here, so callers must compare the text or check
    // that it isn't empty.
    try {
        f();
    } catch (const KorvaloError& e) {
        return e.description();
    }
    return {};
}

} // namespace

TEST(MergePlan, NoPlanWithoutTwoCardsOrTheKeptOne)
{
    Lang::set(false);
    const Contact a = card("A"), b = card("B");
    // One card leaves nothing to merge, and an identifier that no card has leaves nothing to keep.
    // Both give an empty optional rather than an exception.
    EXPECT_FALSE(ContactMerger::plan({a}, QStringLiteral("A")));
    EXPECT_FALSE(ContactMerger::plan({a, b}, QStringLiteral("C")));
    // Two cards with the kept identifier: a plan with nothing to remove, which a merge refuses.
    const auto same = ContactMerger::plan({a, a}, QStringLiteral("A"));
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->remove.isEmpty());
    EXPECT_EQ(
        failure([&] { ContactMerger::backupAndMerge(*same); }),
        QStringLiteral("No second card to merge was found in Contacts for this group. Click Refresh and try again."));
}

TEST(MergePlan, AGroupsCardsAreNamedByFileAndIdentifierInTheGroupsOrder)
{
    Lang::set(false);
    const auto in = [](const char* container, const char* id) {
        Contact c = card(id);
        c.containerIdentifier = QString::fromUtf8(container);
        return c;
    };
    const auto member = [](const char* container, const char* id) {
        DupCard d;
        d.id = QString::fromUtf8(id);
        d.container = QString::fromUtf8(container);
        return d;
    };
    // What the store holds, in its own order: K twice, in two files.
    const QList<Contact> store = {in("local", "A"), in("local", "K"), in("ICLOUD", "K"), in("ICLOUD", "O")};
    // Selects by identifier alone and answers in the store's order, so asking for K returns the
    // cards of both files. Picking the right file and restoring the group's order is left to
    // fetchGroup.
    const auto fetch = [&](const QStringList& ids) {
        QList<Contact> out;
        for (const Contact& c : store)
            if (ids.contains(c.identifier))
                out.append(c);
        return out;
    };
    const auto names = [](const QList<Contact>& cards) {
        QStringList out;
        for (const Contact& c : cards)
            out.append(c.containerIdentifier + QLatin1Char('/') + c.identifier);
        return out;
    };
    struct Case {
        const char* what;
        QList<DupCard> group;
        QStringList cards; // empty: too few
    };
    // Expected cards are written as container/identifier, because K alone would fit two of them.
    // In the fourth case two members give three cards: with no file named, K stands for both
    // files, in the store's order.
    const std::vector<Case> cases = {
        {"the group's order, whatever the store's",
         {member("ICLOUD", "O"), member("local", "A"), member("local", "K")},
         {QStringLiteral("ICLOUD/O"), QStringLiteral("local/A"), QStringLiteral("local/K")}},
        {"another file's card with the group's identifier is not the group's",
         {member("local", "K"), member("ICLOUD", "O")},
         {QStringLiteral("local/K"), QStringLiteral("ICLOUD/O")}},
        {"both cards of one identifier when the group holds both",
         {member("ICLOUD", "K"), member("local", "K")},
         {QStringLiteral("ICLOUD/K"), QStringLiteral("local/K")}},
        {"without a file: the identifier's card in every file",
         {member("", "K"), member("", "A")},
         {QStringLiteral("local/K"), QStringLiteral("ICLOUD/K"), QStringLiteral("local/A")}},
        {"a card gone since the scan leaves one", {member("local", "K"), member("local", "Z")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty list marks the case in which only one card can still be found. A single card
        // can't be merged, so fetchGroup throws instead of returning it.
        if (c.cards.isEmpty()) {
            EXPECT_EQ(failure([&] { ContactMerger::fetchGroup(c.group, fetch); }), MergeError::tooFew().description());
            continue;
        }
        EXPECT_EQ(names(ContactMerger::fetchGroup(c.group, fetch)), c.cards);
    }

    // Kept by position, every other card goes, also one of another file with the kept identifier;
    // by identifier, that card is neither kept nor removed.
    const QList<Contact> shared = {in("local", "K"), in("ICLOUD", "K"), in("ICLOUD", "O")};
    // Position 1 is the ICLOUD card with identifier K. The position settles which of the two K
    // cards is kept, where the identifier alone leaves it open.
    const auto byPosition = ContactMerger::planAt(shared, 1);
    ASSERT_TRUE(byPosition);
    EXPECT_EQ(byPosition->keep.containerIdentifier, QStringLiteral("ICLOUD"));
    EXPECT_EQ(names(byPosition->remove), (QStringList{QStringLiteral("local/K"), QStringLiteral("ICLOUD/O")}));
    EXPECT_EQ(names(ContactMerger::plan(shared, QStringLiteral("K"))->remove), QStringList{QStringLiteral("ICLOUD/O")});
    // Three cards have positions 0 to 2, so 3 is out of range and gives no plan. Below, the
    // position is valid but there is only one card.
    EXPECT_FALSE(ContactMerger::planAt(shared, 3));
    EXPECT_FALSE(ContactMerger::planAt(shared.mid(0, 1), 0));
}

TEST(MergePlan, AddsWhatTheKeptCardLacksOnceWithTheFirstCardsLabel)
{
    Lang::set(false);
    // numbers and emails are the values expected to be added, in order. other counts the additions
    // of all remaining kinds, and check looks at details of the merged card where these three
    // don't say enough.
    struct Case {
        const char* what;
        Contact keep;
        QList<Contact> others;
        QStringList numbers;
        QStringList emails;
        int other;
        std::function<void(const Contact&)> check;
    };
    // Numbers are compared by key, not by spelling: 0532 111 22 33 and +90 (532) 111-22-33 both
    // become 5321112233. The kept card's spelling and label stay, and nothing is added.
    const QList<Case> cases{
        {"a number written differently is the same number",
         card("K", [](Contact& c) { c.phoneNumbers = {entry("0532 111 22 33")}; }),
         {card("O", [](Contact& c) { c.phoneNumbers = {entry("+90 (532) 111-22-33", "_$!<Work>!$_")}; })},
         {},
         {},
         0,
         {}},
        {"a new number on two cards comes once, from the first",
         card("K", [](Contact& c) { c.phoneNumbers = {entry("0532 111 22 33")}; }),
         {card("O1", [](Contact& c) { c.phoneNumbers = {entry("0533 444 55 66", "Yazlık")}; }),
          card("O2", [](Contact& c) { c.phoneNumbers = {entry("+905334445566", "_$!<Home>!$_")}; })},
         {QStringLiteral("0533 444 55 66")},
         {},
         0,
         [](const Contact& m) {
             // O1 comes before O2, so its spelling and its label win. O2's +905334445566 has the
             // same key and is dropped together with its label.
             EXPECT_EQ(values(m.phoneNumbers),
                       (QStringList{QStringLiteral("=0532 111 22 33"), QStringLiteral("Yazlık=0533 444 55 66")}));
         }},
        {"numbers without digits compare as written",
         card("K"),
         {card("O1",
               [](Contact& c) {
                   c.phoneNumbers = {entry("yok"), entry("yok")};
               }),
          card("O2",
               [](Contact& c) {
                   // Text without digits has no number key, so it is compared letter by letter.
                   // "yok" is added once although it appears three times, while "YOK" counts as a
                   // different entry.
                   c.phoneNumbers = {entry("yok"), entry("YOK")};
               })},
         {QStringLiteral("yok"), QStringLiteral("YOK")},
         {},
         0,
         {}},
        {"addresses ignore letter case, not blanks",
         card("K", [](Contact& c) { c.emailAddresses = {entry("Ali@Example.com")}; }),
         {card("O",
               [](Contact& c) {
                   // The first address differs from the kept one in letter case alone and is
                   // skipped. The second starts with a blank, which makes it a new address, and it
                   // is added with that blank still in place.
                   c.emailAddresses = {entry("ali@example.COM"), entry(" ali@example.com", "Özel"),
                                       entry("İLK@örnek.tr")};
               })},
         {},
         {QStringLiteral(" ali@example.com"), QStringLiteral("İLK@örnek.tr")},
         0,
         [](const Contact& m) { EXPECT_EQ(m.emailAddresses.value(1).label, QStringLiteral("Özel")); }},
        {"postal addresses compare in their written form, case and spacing ignored",
         card("K",
              [](Contact& c) {
                  c.postalAddresses = {{QStringLiteral("Ev"), address("Bağdat Cd. 5", "İstanbul"), {}}};
              }),
         {card("O",
               [](Contact& c) {
                   // Matches the kept address: the run of spaces and the tab count as single
                   // spaces, and "istanbul" equals "İstanbul" despite the dotted capital. Only the
                   // second address is new, which gives the count of 1.
                   c.postalAddresses = {{{}, address("BAĞDAT   cd.\t5", "istanbul"), {}},
                                        {QStringLiteral("İş"), address("Büyükdere Cd. 1", "İstanbul"), {}}};
               })},
         {},
         {},
         1,
         [](const Contact& m) {
             ASSERT_EQ(m.postalAddresses.size(), 2);
             EXPECT_EQ(m.postalAddresses[1].label, QStringLiteral("İş"));
         }},
        {"web addresses, profiles, messaging and relations ignore letter case",
         card(
             "K",
             [](Contact& c) {
                 c.urlAddresses = {entry("https://örnek.tr")};
                 c.socialProfiles = {{{}, SocialProfile{{}, QStringLiteral("ali"), {}, QStringLiteral("Twitter")}, {}}};
                 c.instantMessageAddresses = {
                     {{}, InstantMessageAddress{QStringLiteral("ali"), QStringLiteral("Skype")}, {}}};
                 c.contactRelations = {entry("Fatma", "_$!<Mother>!$_")};
             }),
         {card("O",
               [](Contact& c) {
                   // Three of these entries are new: the second web address, the profile on the
                   // other service, and Fatma under the label Kuzen. A profile is compared
                   // together with its service, and a relation together with its label.
                   c.urlAddresses = {entry("HTTPS://ÖRNEK.TR"), entry("https://ali.dev")};
                   c.socialProfiles = {
                       {{}, SocialProfile{{}, QStringLiteral("ALI"), {}, QStringLiteral("twitter")}, {}},
                       {{}, SocialProfile{{}, QStringLiteral("ali"), {}, QStringLiteral("Mastodon")}, {}}};
                   c.instantMessageAddresses = {
                       {{}, InstantMessageAddress{QStringLiteral("Ali"), QStringLiteral("skype")}, {}}};
                   c.contactRelations = {entry("FATMA", "_$!<Mother>!$_"), entry("Fatma", "Kuzen")};
               })},
         {},
         {},
         3,
         {}},
        {"dates compare by label as stored and by day, a year-less date apart",
         card("K",
              [](Contact& c) {
                  c.dates = {{QStringLiteral("_$!<Anniversary>!$_"), DateParts{2010, 6, 1}, {}},
                             {QStringLiteral("Yılbaşı"), DateParts{std::nullopt, 12, 31}, {}}};
              }),
         {card("O",
               [](Contact& c) {
                   // The first and third dates repeat what is kept. The second differs only in the
                   // letter case of its label, which is enough to make it new here. The last one
                   // has a year where the kept one has none, so it is a separate date and the
                   // count is 2.
                   c.dates = {{QStringLiteral("_$!<Anniversary>!$_"), DateParts{2010, 6, 1}, {}},
                              {QStringLiteral("_$!<anniversary>!$_"), DateParts{2010, 6, 1}, {}},
                              {QStringLiteral("Yılbaşı"), DateParts{std::nullopt, 12, 31}, {}},
                              {QStringLiteral("Yılbaşı"), DateParts{2020, 12, 31}, {}}};
               })},
         {},
         {},
         2,
         {}},
        {"a card with only an organisation takes the whole name of the first named card",
         card("K", [](Contact& c) { c.organizationName = QStringLiteral("Acme"); }),
         {card("O1", [](Contact& c) { c.nickname = QStringLiteral("Ali"); }),
          card("O2",
               [](Contact& c) {
                   // The name parts are taken together from one card and count as one addition.
                   // With O1's nickname and this card's department that makes 3. The organisation
                   // isn't taken, because the kept card already has one.
                   c.namePrefix = QStringLiteral("Dr.");
                   c.givenName = QStringLiteral("Çağrı");
                   c.nameSuffix = QStringLiteral("Jr.");
                   c.nickname = QStringLiteral("Veli");
                   c.organizationName = QStringLiteral("Başka");
                   c.departmentName = QStringLiteral("Satış");
               })},
         {},
         {},
         3,
         [](const Contact& m) {
             // The middle and family names are joined in as well, which shows they stayed empty
             // and that no part came from anywhere but O2.
             EXPECT_EQ(m.namePrefix + m.givenName + m.middleName + m.familyName + m.nameSuffix,
                       QStringLiteral("Dr.ÇağrıJr."));
             EXPECT_EQ(m.nickname, QStringLiteral("Ali"));
             EXPECT_EQ(m.organizationName, QStringLiteral("Acme"));
             EXPECT_EQ(m.departmentName, QStringLiteral("Satış"));
         }},
        {"a family name alone keeps the name; birthday and photo fill only what is empty",
         card("K",
              [](Contact& c) {
                  // One filled name part means the card has a name, so the other card's given name
                  // isn't mixed in. A job title made of one blank also counts as filled. Only the
                  // birthday is added.
                  c.familyName = QStringLiteral("Yılmaz");
                  c.imageData = "kept";
                  c.jobTitle = QStringLiteral(" ");
              }),
         {card("O",
               [](Contact& c) {
                   c.givenName = QStringLiteral("Ayşe");
                   c.imageData = "other";
                   c.birthday = DateParts{std::nullopt, 3, 7};
                   c.jobTitle = QStringLiteral("Mimar");
               })},
         {},
         {},
         1,
         [](const Contact& m) {
             EXPECT_TRUE(m.givenName.isEmpty());
             EXPECT_EQ(m.imageData, QByteArray("kept"));
             EXPECT_EQ(m.birthday, (DateParts{std::nullopt, 3, 7}));
             EXPECT_EQ(m.jobTitle, QStringLiteral(" "));
         }},
        {"nothing new: all counts zero",
         card("K",
              [](Contact& c) {
                  // The kept card holds the same number twice and both entries stay: a merge adds
                  // to the kept card and doesn't tidy up what it already had.
                  c.phoneNumbers = {entry("0532 111 22 33"), entry("0532 111 22 33")};
              }),
         {card("O", [](Contact& c) { c.phoneNumbers = {entry("05321112233")}; })},
         {},
         {},
         0,
         [](const Contact& m) { EXPECT_EQ(m.phoneNumbers.size(), 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<Contact> cards = c.others;
        // Places the kept card first when there is one other card and between the two when there
        // are two. It therefore has to be found by identifier, and the others must keep their
        // order around it.
        cards.insert(cards.size() / 2, c.keep);
        const auto p = ContactMerger::plan(cards, c.keep.identifier);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->keep, c.keep);
        EXPECT_EQ(p->remove, c.others);
        EXPECT_EQ(p->addedNumbers, c.numbers);
        EXPECT_EQ(p->addedEmails, c.emails);
        EXPECT_EQ(p->addedOther, c.other);
        // No key of the given cards may be missing from the merged one; backupAndMerge refuses a
        // plan that fails this.
        EXPECT_TRUE(p->lostKeys().isEmpty());
        // The kept card's own entries come first, unchanged.
        EXPECT_EQ(p->merged.phoneNumbers.mid(0, c.keep.phoneNumbers.size()), c.keep.phoneNumbers);
        // The merged card doesn't offer the note as a fetched property. In the store test further
        // down, the kept card's note is the same after the merge.
        EXPECT_FALSE(p->merged.isKeyAvailable(ContactKey::note));
        if (c.check)
            c.check(p->merged);
    }
}

TEST(MergePlan, APropertyTheKeptCardWasFetchedWithoutIsNeitherFilledNorKept)
{
    Lang::set(false);
    Contact keep = card("K", [](Contact& c) { c.emailAddresses = {entry("k@example.com")}; });
    // Limits what this card was fetched with. An empty photo or phone list then means "not known"
    // rather than "none", so the plan can't treat it as a gap to fill.
    keep.keys = ContactKey::emailAddresses | ContactKey::givenName;
    const Contact other = card("O", [](Contact& c) {
        c.imageData = "photo";
        c.phoneNumbers = {entry("0532 111 22 33")};
    });
    const auto p = ContactMerger::plan({keep, other}, QStringLiteral("K"));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->merged.imageData.isEmpty());
    EXPECT_EQ(p->addedOther, 0);
    // The number would be on no card: the merge refuses before anything is written.
    EXPECT_EQ(p->lostKeys(), QSet<QString>{QStringLiteral("5321112233")});
    EXPECT_EQ(failure([&] { ContactMerger::backupAndMerge(*p); }),
              QStringLiteral("Nothing was merged: 1 numbers or email addresses would have been lost."));
}

namespace {

// The address book and the backup folder live in the scratch folder. Members are built in
// declaration order, so scratch comes first and each path stands before the variable that uses it.
struct MergeStore : ::testing::Test {
    Fixtures::Scratch scratch;
    QString book = scratch.path(QStringLiteral("AddressBook"));
    QString deleted = scratch.path(QStringLiteral("Silinen kişiler"));
    ScopedEnv abdir{"KORVALO_ABDIR", book};
    ScopedEnv deletedEnv{"KORVALO_DELETED_DIR", deleted};

    void SetUp() override
    {
        Lang::set(false);
        // K and O are duplicates with different numbers, notes and photos, so the tests can tell
        // whose value survived. The address and the job title exist only on O, and X is an
        // unrelated card that no merge may touch.
        Fixtures::runWithRecipe(QStringLiteral("addressbook.py"), book, R"({"main": [
            {"uid": "K:ABPerson", "first": "Ayşe", "last": "Yılmaz", "phones": ["0532 111 22 33"],
             "note": "kalan not", "image_hex": "ffd8aaffd9"},
            {"uid": "O:ABPerson", "first": "Ayşe", "last": "Yılmaz", "phones": ["0533 444 55 66"],
             "emails": ["ayse@example.com"], "note": "giden not", "image_hex": "ffd8bbffd9", "job_title": "Mimar"},
            {"uid": "X:ABPerson", "first": "Başka", "phones": ["0212 000 00 00"]}]})",
                                scratch);
    }

    MergePlan planned()
    {
        const auto p =
            ContactMerger::plan(ContactMerger::fetchCards({QStringLiteral("K:ABPerson"), QStringLiteral("O:ABPerson")}),
                                QStringLiteral("K:ABPerson"));
        EXPECT_TRUE(p);
        // A missing plan has already been recorded as a failure; the default plan avoids reading
        // an empty optional and lets the test go on.
        return p.value_or(MergePlan());
    }
    // Returns an empty card when the identifier isn't in the store. Tests use the empty identifier
    // as the sign that a card is gone.
    static Contact stored(const char* id)
    {
        return ContactStore::contacts({ContactKeySets::all, QStringList{QString::fromUtf8(id)}, {}, false}).value(0);
    }
    QStringList backups() const { return QDir(deleted).entryList(QDir::Files); }
};

} // namespace

TEST_F(MergeStore, BacksUpEveryCardThenUpdatesTheKeptOneAndDeletesTheOthers)
{
    const MergePlan p = planned();
    EXPECT_EQ(p.addedNumbers, QStringList{QStringLiteral("0533 444 55 66")});
    EXPECT_EQ(p.addedEmails, QStringList{QStringLiteral("ayse@example.com")});
    EXPECT_EQ(p.addedOther, 1); // the job title; the photo is the kept card's own

    const QString backup = ContactMerger::backupAndMerge(p);
    EXPECT_TRUE(QFileInfo(backup).fileName().startsWith(QLatin1String("birlestirilen-kisiler-")));
    EXPECT_EQ(backups().size(), 1);
    QFile file(backup);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The backup holds both cards whole, the note of the card that went away included.
    const QList<Contact> saved = VCard::parse(file.readAll());
    // The kept card is first and the removed one second, both as they were before the merge, so
    // the old state can be read back from this file.
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].note, QStringLiteral("kalan not"));
    EXPECT_EQ(saved[1].note, QStringLiteral("giden not"));
    EXPECT_EQ(saved[1].imageData, QByteArray::fromHex("ffd8bbffd9"));

    const Contact kept = stored("K:ABPerson");
    EXPECT_EQ(values(kept.phoneNumbers).size(), 2);
    EXPECT_EQ(kept.phoneNumbers[1].value, QStringLiteral("0533 444 55 66"));
    EXPECT_EQ(kept.emailAddresses.value(0).value, QStringLiteral("ayse@example.com"));
    EXPECT_EQ(kept.jobTitle, QStringLiteral("Mimar"));
    EXPECT_EQ(kept.note, QStringLiteral("kalan not"));
    // Both cards had a photo, so the kept one's stays; the other photo is now found only in the
    // backup.
    EXPECT_EQ(kept.imageData, QByteArray::fromHex("ffd8aaffd9"));
    EXPECT_TRUE(stored("O:ABPerson").identifier.isEmpty());

    // The next load sees one card with both numbers.
    LoadResult result;
    QMap<QString, QStringList> byCard;
    for (const PhoneEntry& e : Loader::loadContacts(result))
        byCard[e.uid].append(e.number);
    // QMap sorts its keys, so the order is fixed. O is absent because its card was deleted.
    EXPECT_EQ(byCard.keys(), (QStringList{QStringLiteral("K:ABPerson"), QStringLiteral("X:ABPerson")}));
    // The kept card now has two numbers and one email address, and the loader gives three entries
    // for it.
    EXPECT_EQ(byCard.value(QStringLiteral("K:ABPerson")).size(), 3);
}

TEST_F(MergeStore, RefusalsAndFailuresChangeNothingBeforeTheBackup)
{
    // A plan that would drop a number: nothing is written.
    MergePlan lossy = planned();
    // Takes O's number off the merged card while O is still due for removal. Its key would then be
    // on no card, which is the loss that the merge counts before it writes anything.
    lossy.merged.phoneNumbers.removeLast();
    EXPECT_EQ(failure([&] { ContactMerger::backupAndMerge(lossy); }),
              QStringLiteral("Nothing was merged: 1 numbers or email addresses would have been lost."));

    // A card deleted since the plan: the store's failure, no backup.
    const MergePlan p = planned();
    ContactSaveRequest gone;
    gone.deleteContact(stored("O:ABPerson"));
    ContactStore::execute(gone);
    // The cards are looked up again before the backup is written, so a card that has disappeared
    // stops the merge while the folder is still empty.
    EXPECT_FALSE(failure([&] { ContactMerger::backupAndMerge(p); }).isEmpty());
    EXPECT_TRUE(backups().isEmpty());
    // The kept card still has just its own number, so no part of the merged card was saved.
    EXPECT_EQ(stored("K:ABPerson").phoneNumbers.size(), 1);
}

TEST_F(MergeStore, WhatChangedSinceThePlanIsMergedAndBackedUpToo)
{
    // Made before the edit, so its merged card doesn't know the number added below. Saving that
    // card as it stands would lose the new number.
    const MergePlan p = planned();
    Contact k = stored("K:ABPerson");
    k.phoneNumbers.append(entry("0544 777 88 99", "Yeni"));
    ContactSaveRequest edit;
    edit.updateContact(k);
    ContactStore::execute(edit);

    ContactMerger::backupAndMerge(p);
    // The kept card's own entries come first, the later one included. O's number follows as the
    // third, so the merge was worked out again from the stored cards.
    EXPECT_EQ(values(stored("K:ABPerson").phoneNumbers).mid(0, 2),
              (QStringList{QStringLiteral("_$!<Mobile>!$_=0532 111 22 33"), QStringLiteral("Yeni=0544 777 88 99")}));
    EXPECT_EQ(stored("K:ABPerson").phoneNumbers.size(), 3);
}

TEST_F(MergeStore, ASaveTheStoreRejectsLeavesTheBackup)
{
    {
        const SQLiteConnection db =
            SQLiteConnection::openWritable(book + QStringLiteral("/AddressBook-v22.abcddb"), 1000);
        // Makes the database turn down the deletion of any card. The surrounding block closes this
        // connection before the merge opens the same file.
        ASSERT_EQ(db.exec("CREATE TRIGGER refuse BEFORE DELETE ON ZABCDRECORD BEGIN SELECT RAISE(ABORT, 'no'); END"),
                  0);
    }
    const QString error = failure([&] { ContactMerger::backupAndMerge(planned()); });
    EXPECT_FALSE(error.isEmpty());
    // The message used for deletions would be misleading after a merge, so it must not appear
    // here.
    EXPECT_FALSE(error.startsWith(QLatin1String("No contact was deleted"))) << error.toStdString();
    EXPECT_EQ(backups().size(), 1);
    // The kept card's update belongs to the same save as the failed deletion and is undone with
    // it. Only the backup remains as a trace of the attempt.
    EXPECT_EQ(stored("K:ABPerson").phoneNumbers.size(), 1);
    EXPECT_FALSE(stored("O:ABPerson").identifier.isEmpty());
}

namespace {

// The kept card K in the main file; in the account ICLOUD its duplicate O and an unrelated card
// that happens to use the identifier K too.
struct SharedIdentifierMerge : MergeStore {
    // The kept card has two numbers and a label other than the usual one on the first. A save that
    // rewrote its rows or reset its labels would show up in mainPhoneRows().
    void SetUp() override
    {
        Lang::set(false);
        Fixtures::runWithRecipe(QStringLiteral("addressbook.py"), book, R"({
            "main": [{"uid": "K:ABPerson", "first": "Ayşe", "last": "Yılmaz",
                      "phones": [{"number": "0532 111 22 33", "label": "_$!<Work>!$_"}, "0212 555 44 33"]}],
            "sources": {"ICLOUD": [
                {"uid": "K:ABPerson", "first": "Mehmet", "phones": ["0544 999 88 77"]},
                {"uid": "O:ABPerson", "first": "Ayşe", "last": "Yılmaz", "phones": ["0533 444 55 66"]}]}})",
                                scratch);
    }

    // Every phone row of the main file: the columns a merge must leave as they were.
    QStringList mainPhoneRows() const
    {
        QStringList rows;
        const SQLiteConnection db =
            SQLiteConnection::openWritable(book + QStringLiteral("/AddressBook-v22.abcddb"), 1000);
        // Sorted by row id, so rows can be compared by position before and after a merge. The loop
        // below must cover exactly the seven columns named here; a NULL is written as "-".
        db.query("SELECT Z_PK, ZISPRIMARY, ZORDERINGINDEX, ZLABEL, ZFULLNUMBER, ZLASTFOURDIGITS, ZUNIQUEID "
                 "FROM ZABCDPHONENUMBER ORDER BY Z_PK",
                 [&](SQLiteStatement& s) {
                     QStringList row;
                     for (int i = 0; i < 7; ++i)
                         row.append(s.text(i).value_or(QStringLiteral("-")));
                     rows.append(row.join(QLatin1Char('|')));
                 });
        return rows;
    }

    // Describes a card by container, first letter of the identifier, name and numbers, which keeps
    // the two K cards apart and shows where each number is.
    static QStringList cards()
    {
        QStringList out;
        for (const Contact& c : ContactStore::contacts(
                 {ContactKey::givenName | ContactKey::phoneNumbers, std::nullopt, std::nullopt, false})) {
            QStringList numbers;
            for (const auto& n : c.phoneNumbers)
                numbers.append(n.value);
            out.append(c.containerIdentifier + QLatin1Char('/') + c.identifier.left(1) + QLatin1Char('=') +
                       c.givenName + QLatin1Char(' ') + numbers.join(QLatin1Char(',')));
        }
        return out;
    }
};

} // namespace

TEST_F(SharedIdentifierMerge, KeepsTheOtherAccountsCardAndTheKeptRowsAndCompletesWhenRunAgain)
{
    const QStringList group = {QStringLiteral("K:ABPerson"), QStringLiteral("O:ABPerson")};
    // Reads the store on each call, so the plan for the second run starts from the half-finished
    // state.
    const auto planned = [&] {
        const auto p = ContactMerger::plan(ContactMerger::fetchCards(group), QStringLiteral("K:ABPerson"));
        EXPECT_TRUE(p);
        return p.value_or(MergePlan());
    };
    const MergePlan p = planned();
    // Only O is to be removed. Mehmet's card has the kept identifier but is neither kept nor
    // deleted by this plan.
    ASSERT_EQ(p.remove.size(), 1);
    EXPECT_EQ(p.remove[0].identifier, QStringLiteral("O:ABPerson"));
    const QStringList rowsBefore = mainPhoneRows();
    ASSERT_EQ(rowsBefore.size(), 2);

    // The deletion's file fails to commit after the kept card's file did: the kept card holds
    // O's number already, O is still there, and the error says which card changed.
    const QString error = failure(
        [&] { ContactMerger::backupAndMerge(p, [](const QString& c) { return c == QLatin1String("ICLOUD"); }); });
    EXPECT_TRUE(error.contains(QStringLiteral("Cards changed: K:ABPerson (AddressBook-v22.abcddb). Cards left as they "
                                              "were: O:ABPerson (Sources/ICLOUD/AddressBook-v22.abcddb).")))
        << error.toStdString();
    const QStringList halfway = {QStringLiteral("local/K=Ayşe 0532 111 22 33,0212 555 44 33,0533 444 55 66"),
                                 QStringLiteral("ICLOUD/K=Mehmet 0544 999 88 77"),
                                 QStringLiteral("ICLOUD/O=Ayşe 0533 444 55 66")};
    EXPECT_EQ(cards(), halfway);

    // The kept card's rows are as they were (row, primary flag, order, label, stored columns); the
    // new number comes after them.
    const QStringList rowsAfter = mainPhoneRows();
    ASSERT_EQ(rowsAfter.size(), 3);
    // Equal in all seven columns, the unique id included, so the existing rows were left in place
    // and not deleted and inserted again.
    EXPECT_EQ(rowsAfter.mid(0, 2), rowsBefore);
    // The new row has id 3, isn't primary and takes order index 2 after the existing 0 and 1. Its
    // last-four-digits column is NULL. The unique id at the end isn't known beforehand, so only
    // the part before it is compared.
    EXPECT_TRUE(rowsAfter[2].startsWith(QStringLiteral("3|0|2|_$!<Mobile>!$_|0533 444 55 66|-|")))
        << rowsAfter[2].toStdString();

    // The same merge again completes it; Mehmet's card was never touched.
    ContactMerger::backupAndMerge(planned());
    // The third entry was O, so its absence is the only change from the half-finished state.
    EXPECT_EQ(cards(), halfway.mid(0, 2));
    // The kept card already had O's number after the first run, so the second adds no row and
    // changes none.
    EXPECT_EQ(mainPhoneRows(), rowsAfter);
    // Each attempt wrote its own backup, and the second didn't replace the first.
    EXPECT_EQ(backups().size(), 2);
}
