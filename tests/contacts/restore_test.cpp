/*
 * Checks how deleted contacts are found in backup files and brought back. Backups are listed and
 * read, their cards are compared with an index of the people Contacts has now, and the missing
 * ones go into a temporary file that AddContacts reads. Most tests take one of these steps alone,
 * with small cards and people built by the helpers; the round trip runs them all against a store
 * made from a recipe. Environment variables set the backup and runtime folders and must be in
 * place before the Restore calls that look them up.
 */
#include "contacts/addcontacts.h"
#include "contacts/backupfile.h"
#include "contacts/cleanuperror.h"
#include "contacts/contactbackup.h"
#include "contacts/contactcleaner.h"
#include "contacts/restore.h"
#include "core/io/ownfolder.h"
#include "core/lang.h"
#include "engine/load/loader.h"
#include "platform/contactstore.h"
#include "platform/vcard.h"
#include "tests/common/fixtures.h"
#include "tests/common/samplecontact.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <functional>

using Fixtures::ScopedEnv;

namespace {

// An ASSERT in a helper leaves only the helper: after a failed open the test is marked as failed
// but runs on.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// lstat looks at the entry itself, so a link put in place of a file or folder would show its own
// mode and not its target's. After a failure the zeroed struct gives 0.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// Gives the description of the KorvaloError that f throws, or an empty string if it throws
// nothing, so a refusal that does not come fails the text comparison. Exceptions of other types
// pass through to the test.
QString failure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const KorvaloError& e) {
        return e.description();
    }
    return {};
}

// Both names are read as UTF-8, since the tests rely on Turkish letters; the numbers carry no
// label.
Contact named(const char* given, const char* family, QStringList numbers = {})
{
    Contact c;
    c.givenName = QString::fromUtf8(given);
    c.familyName = QString::fromUtf8(family);
    for (const QString& n : numbers)
        c.phoneNumbers.append({{}, n, {}});
    return c;
}

// With inContacts false the person is known only from other records, and must not make a card
// count as present.
Person person(const char* name, QStringList numbers, bool inContacts = true)
{
    Person p;
    p.name = QString::fromUtf8(name);
    for (const QString& n : numbers)
        p.numbers.append(PersonNumber{n, {}, std::nullopt, false});
    p.inContacts = inContacts;
    return p;
}

// Two lists that compare equal through this agree in the cards' names and their order, not in the
// other properties.
QStringList names(const QList<Contact>& cards)
{
    QStringList out;
    for (const Contact& c : cards)
        out.append(Restore::name(c));
    return out;
}

// The scratch folder is declared first because the paths and the variables after it are
// initialised from it.
struct RestoreTest : ::testing::Test {
    Fixtures::Scratch scratch;
    QString deleted = scratch.path(QStringLiteral("Silinen kişiler"));
    QString runtime = scratch.path(QStringLiteral("run"));
    ScopedEnv deletedEnv{"KORVALO_DELETED_DIR", deleted};
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime};

    void SetUp() override
    {
        Lang::set(false);
        ASSERT_TRUE(QDir().mkpath(runtime));
        // The mode mkpath gives depends on the umask, and a parent folder that others can write to
        // is refused. Setting 0700 keeps the tests independent of the umask they run under.
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    }
};

} // namespace

TEST_F(RestoreTest, ListsDeletionAndMergeBackupsNewestFirst)
{
    // The folder does not exist yet: that means an empty list, not an error.
    EXPECT_TRUE(Restore::deletedFiles().isEmpty());
    ASSERT_TRUE(QDir().mkpath(deleted));
    const QString older = QStringLiteral("2024-05-01-093000"), newer = QStringLiteral("2024-05-02-101500");
    for (const QString& name :
         QStringList{QStringLiteral("silinen-kisiler-") + older + QStringLiteral(".vcf"),
                     QStringLiteral("silinen-kisiler-") + older + QStringLiteral("-2.vcf"),
                     QStringLiteral("birlestirilen-kisiler-") + newer + QStringLiteral(".vcf"),
                     QStringLiteral("silinen-kisiler-notes.vcf"),
                     QStringLiteral("silinen-kisiler-") + older + QStringLiteral(".VCF"),
                     QStringLiteral("rehber-yedegi-") + older + QStringLiteral(".vcf"), QStringLiteral("baska.vcf")})
        touch(deleted + QLatin1Char('/') + name);
    // The unstamped one is dated by its modification time, earlier than both stamps.
    const QByteArray notes = QFile::encodeName(deleted + QStringLiteral("/silinen-kisiler-notes.vcf"));
    // 1000000000 seconds after the epoch falls in 2001, well before the stamps of 2024, so this
    // file must come last.
    const utimbuf times{1000000000, 1000000000};
    ASSERT_EQ(::utime(notes.constData(), &times), 0);

    const QList<BackupFile> files = Restore::deletedFiles();
    QStringList listed;
    for (const BackupFile& f : files)
        listed.append(QFileInfo(f.path).fileName() +
                      (Restore::isMergeBackup(f) ? QStringLiteral(" merge") : QString()));
    // Four of the seven files are listed. The capital .VCF, the full backup and the unrelated name
    // are left out, and of two files with the same stamp the plain name comes before the one with
    // -2.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("birlestirilen-kisiler-") + newer + QStringLiteral(".vcf merge"),
                                   QStringLiteral("silinen-kisiler-") + older + QStringLiteral(".vcf"),
                                   QStringLiteral("silinen-kisiler-") + older + QStringLiteral("-2.vcf"),
                                   QStringLiteral("silinen-kisiler-notes.vcf")}));
    EXPECT_EQ(files[1].date, *BackupFile::stampedDate(older));
    // The -2 only tells apart files of the same second; it does not change the date read from the
    // name.
    EXPECT_EQ(files[2].date, files[1].date);
}

TEST_F(RestoreTest, MissingCardsByKeysElseByName)
{
    const QList<Person> people{person("Ali Veli", {QStringLiteral("0532 111 22 33"), QStringLiteral("112")}),
                               person("Zeynep Kaya", {}),
                               person("Records Only", {QStringLiteral("0555 000 00 00")}, false)};
    // This person has no name, so only the address can match a card to them.
    Person mail = person("", {});
    mail.emails = {QStringLiteral("Ayse@Example.com")};
    const Restore::Index index = Restore::index(QList<Person>(people) << mail);
    // An empty key in the index would match any card whose own number or address came out empty,
    // and that card would never be offered for restoring.
    EXPECT_FALSE(index.keys.contains(QString()));

    struct Case {
        Contact card;
        bool missing;
    };
    Contact byMail = named("Başka", "Ad");
    // Differs from the indexed address in its capitals and a leading space, and the card's name
    // matches nobody, so only a normalised address can find it.
    byMail.emailAddresses = {{{}, QStringLiteral(" ayse@example.com"), {}}};
    Contact orgOnly;
    // With no personal name the organisation is compared instead; capitals and repeated spaces do
    // not count, so this equals Zeynep Kaya.
    orgOnly.organizationName = QStringLiteral("ZEYNEP   kaya");
    // In the first case +90 532 111 2233 and 0532 111 22 33 give the same key, so the card is
    // present although nobody is called Other Name. In the second the name is known but the number
    // is not, so the card is missing.
    const QList<Case> cases{
        {named("Other", "Name", {QStringLiteral("+90 532 111 2233")}), false}, // a shared key decides, not the name
        {named("Ali", "Veli", {QStringLiteral("0544 000 00 00")}), true},      // keys of its own: the name is not asked
        {named("ALİ", "veli"), false},                                         // no keys: the normalised name
        {named("Ahmet", "Veli"), true},
        {orgOnly, false},
        {Contact(), false}, // nothing to compare by: never listed
        {named("", "", {QStringLiteral("112")}), false},
        {named("Kayıt", "", {QStringLiteral("0555 000 00 00")}), true}, // only a person outside Contacts has it
        {byMail, false},
    };
    QList<Contact> cards;
    QList<Contact> expected;
    for (const Case& c : cases) {
        cards.append(c.card);
        if (c.missing)
            expected.append(c.card);
    }
    // Three of the nine cards are expected, Ali Veli, Ahmet Veli and Kayıt, in the order they were
    // passed in.
    EXPECT_EQ(names(Restore::missing(cards, index.keys, index.names)), names(expected));
}

TEST_F(RestoreTest, WritesTheRestoreFileIntoAnEmptiedFolderOfItsOwn)
{
    EXPECT_EQ(Restore::tempDir(), runtime + QStringLiteral("/Korvalo-geri-yukleme"));
    const QString first = Restore::writeTemp({named("Ayşe", "Yılmaz")}, QStringLiteral("eksik-silinen-kisiler-S.vcf"));
    // A name that already ends in .vcf is kept; below, a/b gets the ending and its slash becomes a
    // dash, so it cannot lead into another folder.
    EXPECT_EQ(first, Restore::tempDir() + QStringLiteral("/eksik-silinen-kisiler-S.vcf"));
    EXPECT_EQ(modeOf(Restore::tempDir()), mode_t(0700));
    EXPECT_EQ(modeOf(first), mode_t(0600));
    EXPECT_EQ(names(Restore::read(first).cards), QStringList{QStringLiteral("Ayşe Yılmaz")});

    const QString second = Restore::writeTemp({named("Bir", ""), named("İki", "")}, QStringLiteral("a/b"));
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("a-b.vcf"));
    // The first file is gone: each writing empties the folder, so cards of an earlier restore do
    // not stay behind.
    EXPECT_EQ(QDir(Restore::tempDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a-b.vcf")});

    EXPECT_EQ(failure([] { Restore::writeTemp({}, QStringLiteral("x")); }),
              QStringLiteral("No contact was deleted because the backup couldn't be written: there are no contacts "
                             "to restore"));
    // The empty list is refused before the folder is emptied, so the file written earlier
    // survives.
    EXPECT_TRUE(QFile::exists(second));

    // Without a runtime folder the user's cache folder holds it, never the shared temporary one.
    const ScopedEnv noRuntime{"XDG_RUNTIME_DIR", std::nullopt};
    EXPECT_EQ(Restore::tempDir(), QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                                      QStringLiteral("/Korvalo-geri-yukleme"));
}

TEST_F(RestoreTest, TheRestoreFolderIsRefusedUnlessItIsTheUsersOwn)
{
    const QString folder = Restore::tempDir();
    const QString elsewhere = scratch.path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    touch(elsewhere + QStringLiteral("/keep.txt"));

    // Prepared by someone else, wide open and holding a file and a link: emptied (the link's
    // target untouched) and made 0700.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    touch(folder + QStringLiteral("/old.vcf"));
    ASSERT_TRUE(QFile::link(elsewhere, folder + QStringLiteral("/link")));
    Restore::writeTemp({named("Ayşe", "")}, QStringLiteral("new"));
    // The old file, the subfolder and the link are all gone, hidden entries included.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("new.vcf")});
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("/keep.txt")));

    // A link in its place, a file in its place, another owner, a parent others may write to:
    // refused, and nothing they point at is touched.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    EXPECT_TRUE(failure([] {
                    Restore::writeTemp({named("Ayşe", "")}, QStringLiteral("x"));
                }).contains(QLatin1String("symbolic link")));
    // Had the link been followed, keep.txt would have been deleted or x.vcf written beside it.
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
    // Removes the link, not the folder it points to.
    ASSERT_TRUE(QFile::remove(folder));

    touch(folder);
    EXPECT_TRUE(failure([&] { OwnFolder::renew(folder); }).contains(QLatin1String("not a folder")));
    ASSERT_TRUE(QFile::remove(folder));

    ASSERT_TRUE(QDir().mkpath(folder));
    touch(folder + QStringLiteral("/theirs.vcf"));
    // The second argument is the user the folder must belong to. Asking for another user id makes
    // the test's own folder look foreign, since really changing the owner would need root.
    EXPECT_TRUE(failure([&] { OwnFolder::renew(folder, ::geteuid() + 1); }).contains(QLatin1String("another user")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/theirs.vcf")));

    // The runtime folder is the parent of the restore folder. Whoever can write to it could swap
    // the restore folder for another, so the folder's own mode is not enough.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0777), 0);
    EXPECT_TRUE(failure([&] { OwnFolder::renew(folder); }).contains(QLatin1String("others can write")));
    // The file is still there, so the refusal comes before anything is emptied.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/theirs.vcf")));
}

TEST(RestoreRoundTrip, ADeletedPersonComesBackThroughTheRestoreFileAndTheNextLoad)
{
    Lang::set(false);
    Fixtures::RelocatedHome home;
    Fixtures::Scratch scratch;
    const ScopedEnv deletedEnv{"KORVALO_DELETED_DIR", scratch.path(QStringLiteral("deleted"))};
    const ScopedEnv fullEnv{"KORVALO_CONTACT_BACKUP_DIR", scratch.path(QStringLiteral("full"))};
    const ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", scratch.path()};
    // Burak stays in the store throughout, so the index after the deletion is not empty and only
    // the sample card may count as missing.
    Fixtures::runWithRecipe(QStringLiteral("addressbook.py"), home.addressBook,
                            "{\"main\": [" + Sample::recipeCard() + R"(, {"uid": "B:ABPerson", "first": "Burak",
                                "phones": ["0533 222 33 44"]}]})",
                            scratch);
    const QString sampleName = QStringLiteral("Çağrı Öztürk");
    // Loads anew at each call, so the answer follows the store as it is at that moment.
    const auto inLoad = [](const QString& name) {
        const QList<Person> people = Loader::load().people;
        return std::any_of(people.cbegin(), people.cend(), [&](const Person& p) { return p.name == name; });
    };
    ASSERT_TRUE(inLoad(sampleName));

    // Full backup first, then the deletion with its own backup.
    const QString full = ContactBackup::write(ContactBackup::fetchAll());
    // Fetched with all keys, because the backup can hold only the properties that were read and
    // the final comparison covers the whole card.
    const QList<Contact> doomed =
        ContactStore::contacts({ContactKeySets::all, QStringList{Sample::contact().identifier}, std::nullopt, false});
    ASSERT_EQ(doomed.size(), 1);
    ContactCleaner::writeBackup(doomed);
    ContactSaveRequest remove;
    remove.deleteContact(doomed[0]);
    ContactStore::execute(remove);
    const QList<Person> after = Loader::load().people;
    ASSERT_FALSE(inLoad(sampleName));

    // Both kinds of file give the same missing card.
    const Restore::Index index = Restore::index(after);
    const QList<BackupFile> deletions = Restore::deletedFiles();
    ASSERT_EQ(deletions.size(), 1);
    const QList<Contact> fromDeletion =
        Restore::missing(Restore::read(deletions[0].path).cards, index.keys, index.names);
    const QList<Contact> fromFull = Restore::missing(Restore::read(full).cards, index.keys, index.names);
    ASSERT_EQ(fromDeletion.size(), 1);
    // The full backup holds Burak too, so equal names show that he was filtered out as present.
    EXPECT_EQ(names(fromFull), names(fromDeletion));

    const QString temp =
        Restore::writeTemp(fromDeletion, QStringLiteral("eksik-") + QFileInfo(deletions[0].path).fileName());
    const AddContacts::Added added = AddContacts::add(AddContacts::read(temp).cards);
    ASSERT_EQ(added.identifiers.size(), 1);
    // The card's full name includes the middle name, while the loaded person goes by sampleName
    // without it.
    EXPECT_EQ(added.names, QStringList{QStringLiteral("Çağrı İsmail Öztürk")});
    EXPECT_EQ(added.container, QStringLiteral("local"));
    EXPECT_TRUE(inLoad(sampleName));

    // Every property came back through the store, the vCard files and the store again.
    Contact back = ContactStore::contacts({ContactKeySets::all, added.identifiers, std::nullopt, false}).value(0);
    Contact expected = Sample::contact();
    // The store gives the restored card a new identifier, so the expected card takes it from the
    // result of the addition, also as its first linked identifier. Everything else must equal the
    // sample as it was.
    expected.identifier = expected.linkedIdentifiers[0] = added.identifiers[0];
    expected.containerIdentifier = added.container;
    EXPECT_EQ(Sample::withoutEntryIdentifiers(back), expected);
}

// The plan of a file's cards: every card as read, the damaged ones it skipped, and those of them
// that Contacts lacks.
TEST(RestorePlan, HoldsTheCardsReadAndThoseContactsLacks)
{
    const Restore::Index index = Restore::index({person("Ali Veli", {QStringLiteral("0532 111 22 33")})});
    const QList<Contact> cards{named("Ali", "Veli", {QStringLiteral("+90 532 111 2233")}), named("Zeynep", "Kaya")};
    // The 2 stands for damaged cards skipped in reading; the plan must pass it on, not count them
    // among the cards.
    const Restore::Plan plan = Restore::plan(VCard::Cards(cards, 2), index);
    EXPECT_EQ(names(plan.all), names(cards));
    EXPECT_EQ(plan.damaged, 2);
    // Ali's number matches the index in its +90 form, which leaves Zeynep, who has no number and
    // whose name is unknown.
    EXPECT_EQ(names(plan.missing), QStringList{QStringLiteral("Zeynep Kaya")});
}
