/*
 * Checks the two kinds of contact backup: the one made before contacts are deleted or merged, and
 * the full one. Both turn cards into vCard text and hand it to BackupWriter, which writes a file
 * under a free name, reads it back and compares it with what was meant. When that check fails, the
 * deletion backup stays on disk and the full backup is removed, a difference several tests rest
 * on. Most tests go through ContactCleaner::writeBackup or ContactBackup::write; some give
 * BackupWriter a wrong count to force a failure. The folders come from environment variables,
 * which the tests point into a scratch folder.
 */
#include "contacts/backupwriter.h"
#include "contacts/cleanuperror.h"
#include "contacts/contactbackup.h"
#include "contacts/contactcleaner.h"
#include "core/lang.h"
#include "platform/vcard.h"
#include "tests/common/fixtures.h"
#include "tests/common/samplecontact.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <utime.h>

#include <functional>
#include <thread>
#include <vector>

using Fixtures::ScopedEnv;

namespace {

// The number goes into both the family name and the phone number, so cards with different numbers
// never compare equal: 7 gives "0532 000 0007".
Contact card(int i)
{
    Contact c;
    c.givenName = QStringLiteral("Kişi");
    c.familyName = QString::number(i);
    c.phoneNumbers = {
        {QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("0532 000 %1").arg(i, 4, 10, QLatin1Char('0')), {}}};
    return c;
}

// Numbers run from first to first + count - 1, so cards(3, 10) holds cards 10, 11 and 12. Callers
// choose separate ranges to tell their files apart.
QList<Contact> cards(int count, int first = 0)
{
    QList<Contact> out;
    for (int i = first; i < first + count; ++i)
        out.append(card(i));
    return out;
}

// A file that can't be opened is recorded as a test failure, and the test goes on with empty
// bytes.
QByteArray contents(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The description of the BackupError the call throws; empty when it throws none.
QString failure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const BackupError& e) {
        return e.description();
    }
    // A call that throws nothing fails the test by itself, whatever the caller does with the empty
    // text. Exceptions of other types pass through to the test framework.
    ADD_FAILURE() << "no BackupError";
    return {};
}

// An existing file is overwritten. The assertion leaves this helper alone, not the test that
// called it.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The order of the members matters: both paths are built from scratch and both variables from the
// paths. Destruction runs backwards, so the variables are done with before the scratch folder is.
struct BackupTest : ::testing::Test {
    Fixtures::Scratch scratch;
    QString deleted = scratch.path(QStringLiteral("Silinen kişiler"));
    QString full = scratch.path(QStringLiteral("Rehber yedekleri"));
    ScopedEnv deletedEnv{"KORVALO_DELETED_DIR", deleted};
    ScopedEnv fullEnv{"KORVALO_CONTACT_BACKUP_DIR", full};

    // The expected messages are English, and an earlier test may have left another language set.
    void SetUp() override { Lang::set(false); }
};

} // namespace

TEST_F(BackupTest, AVerifiedBackupIsExactlyTheCardsOwnerOnlyFromTheStart)
{
    // Under the widest umask the file is still owner-only: it never had other permissions.
    const mode_t before = ::umask(0);
    Contact sample = Sample::contact();
    const QString path = ContactCleaner::writeBackup({sample, card(1)});
    ::umask(before);

    EXPECT_EQ(QFileInfo(path).absolutePath(), deleted);
    // The prefix, the date and six digits of time, as in silinen-kisiler-2024-05-01-093015.vcf.
    // There is no counter, since the folder was empty.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^silinen-kisiler-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.vcf$"))
                    .match(fileName(path))
                    .hasMatch())
        << fileName(path).toStdString();
    // Byte for byte what the serializer gives: the writer adds nothing of its own.
    EXPECT_EQ(contents(path), VCard::serialize({sample, card(1)}));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // With a umask of zero the system takes no permission away, so this is the mode the writer
    // itself asked for.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing else is left in the folder: no temporary file.
    EXPECT_EQ(QDir(deleted).entryList(QDir::Files | QDir::Hidden), QStringList{fileName(path)});

    const QString merge = ContactCleaner::writeBackup(cards(2), QStringLiteral("birlestirilen-kisiler"));
    // The 2 here is the first digit of the year, not the counter of a second file.
    EXPECT_TRUE(fileName(merge).startsWith(QStringLiteral("birlestirilen-kisiler-2"))) << fileName(merge).toStdString();
}

TEST_F(BackupTest, NamesCountOnWhenTheSecondIsTaken)
{
    // A full backup: every candidate has the stamp of the given time.
    const Date now = Fixtures::date("2024-05-01T09:30:15Z");
    // The stamp is in local time, so it is computed here: written out, it would hold in one time
    // zone only.
    const QString stamp = BackupFile::stamp(now);
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names.append(fileName(ContactBackup::write(cards(1, i), now)));
    // The first file has no counter and the next one starts at 2; there is no "-1".
    EXPECT_EQ(names, (QStringList{QStringLiteral("rehber-yedegi-") + stamp + QStringLiteral(".vcf"),
                                  QStringLiteral("rehber-yedegi-") + stamp + QStringLiteral("-2.vcf"),
                                  QStringLiteral("rehber-yedegi-") + stamp + QStringLiteral("-3.vcf")}));

    // A deletion backup reads the clock for each candidate: with this second's and the next two
    // seconds' first two names taken, it lands on a third name whenever it runs, and the files
    // that were there are untouched.
    QDir().mkpath(deleted);
    const Date start = Dates::now();
    // Six names are taken, two for each of three seconds, so the result doesn't depend on the
    // clock moving on between this loop and the write below.
    for (int second = 0; second < 3; ++second) {
        const QString s = BackupFile::stamp(start + second);
        touch(deleted + QStringLiteral("/silinen-kisiler-") + s + QStringLiteral(".vcf"), "ilk");
        touch(deleted + QStringLiteral("/silinen-kisiler-") + s + QStringLiteral("-2.vcf"), "ikinci");
    }
    const QString third = ContactCleaner::writeBackup(cards(1));
    EXPECT_TRUE(fileName(third).endsWith(QStringLiteral("-3.vcf"))) << fileName(third).toStdString();
    // The new file ends in -3 and is not matched, so all the files read here are from the loop
    // above and must still hold their own bytes.
    for (const QString& name : QDir(deleted).entryList({QStringLiteral("*-2.vcf")}))
        EXPECT_EQ(contents(deleted + QLatin1Char('/') + name), QByteArray("ikinci"));
}

// Looking for a free name and then writing to it would let two writers choose the same one. This
// test makes such a race likely by starting eight writers together.
TEST_F(BackupTest, WritersAtTheSameTimeNeverOverwriteEachOther)
{
    const Date now = Fixtures::date("2024-05-01T09:30:15Z");
    constexpr int writers = 8;
    // Sized in advance, so each thread fills its own element and no lock is needed.
    std::vector<QString> fulls(writers), deletions(writers);
    std::vector<std::thread> threads;
    // The counter is captured by value, because the loop changes it while the threads are running.
    for (int t = 0; t < writers; ++t)
        threads.emplace_back([&, t] {
            // All writers pass the same time, so they compete for one stamp and have to count on
            // from each other.
            fulls[size_t(t)] = ContactBackup::write(cards(3, 10 * t), now);
            deletions[size_t(t)] = ContactCleaner::writeBackup(cards(2, 10 * t));
        });
    // The results may be read only after all threads have ended.
    for (std::thread& t : threads)
        t.join();
    QSet<QString> names;
    for (int t = 0; t < writers; ++t) {
        names.insert(fulls[size_t(t)]);
        names.insert(deletions[size_t(t)]);
        // Each file holds exactly what its own writer wrote.
        EXPECT_EQ(contents(fulls[size_t(t)]), VCard::serialize(cards(3, 10 * t)));
        EXPECT_EQ(contents(deletions[size_t(t)]), VCard::serialize(cards(2, 10 * t)));
    }
    // The set drops equal paths, so 16 entries mean that no two writers were given the same file.
    EXPECT_EQ(names.size(), 2 * writers);
    // The deletion backups lie in another folder and don't count here.
    EXPECT_EQ(ContactBackup::list().size(), writers);
}

TEST_F(BackupTest, CountMismatchesAndUnreadableFiles)
{
    // The written file holds one card where two were meant: the deletion backup stays for
    // restoring, the full backup is removed.
    const QByteArray one = VCard::serialize(cards(1));
    // Calling the writer directly lets the text and the expected count disagree, which the public
    // functions can't do, as they serialize the list they count.
    EXPECT_EQ(
        failure([&] { BackupWriter::write(one, 2, ContactCleaner::backupTarget(QStringLiteral("silinen-kisiler"))); }),
        QStringLiteral("No contact was deleted because the backup couldn't be written: the backup has 1 cards, "
                       "expected 2"));
    EXPECT_EQ(QDir(deleted).entryList(QDir::Files).size(), 1);
    // A full backup deletes nothing, and says so in its own words.
    EXPECT_EQ(failure([&] { BackupWriter::write(one, 2, ContactBackup::backupTarget(Dates::now())); }),
              QStringLiteral("The contacts backup couldn't be written: the backup has 1 contacts, expected 2"));
    EXPECT_TRUE(QDir(full).entryList(QDir::Files | QDir::Hidden).isEmpty());

    Lang::set(true);
    EXPECT_EQ(failure([&] { BackupWriter::write(one, 3, ContactBackup::backupTarget(Dates::now())); }),
              QStringLiteral("Rehber yedeği yazılamadı: yedekte 1 kişi var, 3 olmalıydı"));
    // This failure leaves its file too, under the prefix "x"; it is the second one counted below.
    EXPECT_EQ(failure([&] { BackupWriter::write(one, 3, ContactCleaner::backupTarget(QStringLiteral("x"))); }),
              QStringLiteral("Yedek yazılamadığı için hiçbir kişi silinmedi: yedekte 1 kart var, 3 olmalıydı"));
    Lang::set(false);

    // A file that holds no card at all fails with the reader's reason; like any other count that
    // does not match, the full backup is removed and the deletion backup stays.
    EXPECT_EQ(failure([&] { BackupWriter::write("BEGIN:VCARD\r\n", 1, ContactBackup::backupTarget(Dates::now())); }),
              QStringLiteral("The contacts backup couldn't be written: The file holds no readable vCard."));
    EXPECT_TRUE(QDir(full).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(failure([&] {
                     BackupWriter::write("BEGIN:VCARD\r\n", 1, ContactCleaner::backupTarget(QStringLiteral("x")));
                 }).isEmpty());
    // One file from each of the three failed deletion backups: one card of two, one of three, and
    // the unreadable text.
    EXPECT_EQ(QDir(deleted).entryList(QDir::Files).size(), 3);

    // A folder that cannot be made: the system's reason.
    touch(scratch.path(QStringLiteral("file")));
    // A plain file stands where the parent folder should be, so no folder can be made below it.
    ScopedEnv blocked{"KORVALO_DELETED_DIR", scratch.path(QStringLiteral("file/sub"))};
    EXPECT_TRUE(failure([] { ContactCleaner::writeBackup(cards(1)); }).endsWith(QStringLiteral("Not a folder")));
    ScopedEnv empty{"KORVALO_CONTACT_BACKUP_DIR", QString()};
    EXPECT_FALSE(failure([] { ContactBackup::write(cards(1)); }).isEmpty());
}

// The check for an empty list has to come before the folder is created, or a refused backup would
// leave empty folders behind.
TEST_F(BackupTest, NoCardsFailsBeforeAnythingIsMade)
{
    // Two levels deep, so that even a parent folder made too early would show up in the scratch
    // folder at the end.
    ScopedEnv nested{"KORVALO_DELETED_DIR", scratch.path(QStringLiteral("a/b"))};
    ScopedEnv nestedFull{"KORVALO_CONTACT_BACKUP_DIR", scratch.path(QStringLiteral("c/d"))};
    EXPECT_EQ(failure([] { ContactCleaner::writeBackup({}); }),
              QStringLiteral("No contact was deleted because the backup couldn't be written: there are no cards to "
                             "delete"));
    EXPECT_EQ(failure([] { ContactBackup::write({}); }),
              QStringLiteral("The contacts backup couldn't be written: there are no contacts to back up"));
    Lang::set(true);
    EXPECT_EQ(failure([] { ContactCleaner::writeBackup({}); }),
              QStringLiteral("Yedek yazılamadığı için hiçbir kişi silinmedi: silinecek kart yok"));
    EXPECT_EQ(failure([] { ContactBackup::write({}); }),
              QStringLiteral("Rehber yedeği yazılamadı: rehberde yedeklenecek kişi yok"));
    // The listing includes folders, so it also proves that neither "a" nor "c" was made.
    EXPECT_TRUE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(BackupTest, ListingKeepsOnlyFullBackupsNewestFirst)
{
    EXPECT_TRUE(ContactBackup::list().isEmpty()); // no folder yet: nothing, and nothing made
    EXPECT_FALSE(QFileInfo::exists(full));

    QDir().mkpath(full);
    const QString s1 = QStringLiteral("2024-03-01-101500");
    const QString s2 = QStringLiteral("2024-06-30-235959");
    // Three of these names count: the two with a stamp and the one ending in "notes". The others
    // fail on the ending, on text before the prefix, or on the capital letters of ".VCF".
    for (const QString& name :
         QStringList{QStringLiteral("rehber-yedegi-") + s1 + QStringLiteral(".vcf"),
                     QStringLiteral("rehber-yedegi-") + s2 + QStringLiteral("-2.vcf"),
                     QStringLiteral("rehber-yedegi-notes.vcf"), QStringLiteral("rehber-yedegi-x.txt"),
                     QStringLiteral("eski-rehber-yedegi-") + s1 + QStringLiteral(".vcf"),
                     QStringLiteral("rehber-yedegi-") + s1 + QStringLiteral(".VCF")})
        touch(full + QLatin1Char('/') + name, "12345");
    // The name of this folder fits, but a folder is not a backup.
    QDir().mkpath(full + QStringLiteral("/rehber-yedegi-folder.vcf"));
    // The file without a stamp is dated by its modification time: 2020-01-02 03:04:05 UTC.
    const QDateTime modified(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // The two values are the access time and the modification time, in seconds since 1970.
    const utimbuf times{modified.toSecsSinceEpoch(), modified.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(QFile::encodeName(full + QStringLiteral("/rehber-yedegi-notes.vcf")).constData(), &times), 0);

    // Newest first: June 2024, March 2024, then the file dated 2020 by its modification time.
    const QList<BackupFile> files = ContactBackup::list();
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(fileName(files[0].path), QStringLiteral("rehber-yedegi-") + s2 + QStringLiteral("-2.vcf"));
    EXPECT_EQ(files[0].date, *BackupFile::stampedDate(s2));
    EXPECT_EQ(BackupFile::stamp(files[0].date), s2); // local time, as the stamp was written
    // The five bytes written by touch above.
    EXPECT_EQ(files[0].size, 5);
    EXPECT_EQ(files[0].id(), full + QLatin1Char('/') + fileName(files[0].path));
    EXPECT_EQ(fileName(files[1].path), QStringLiteral("rehber-yedegi-") + s1 + QStringLiteral(".vcf"));
    EXPECT_EQ(fileName(files[2].path), QStringLiteral("rehber-yedegi-notes.vcf"));
    EXPECT_EQ(files[2].date, Dates::fromDateTime(modified));

    // A stamp must be complete and possible: these have a month 13, no time, no date at all, a
    // time without seconds, or nothing.
    for (const char* text : {"2024-13-01-101500", "2024-03-01", "notes", "2024-03-01-1015", ""})
        EXPECT_FALSE(BackupFile::stampedDate(QString::fromLatin1(text))) << text;
}

TEST_F(BackupTest, FoldersComeFromTheEnvironmentOrTheDocumentsFolder)
{
    // Home moves into the scratch folder, so the default folder can be checked without touching
    // the user's documents.
    ScopedEnv home{"HOME", scratch.path(QStringLiteral("home"))};
    QDir().mkpath(scratch.path(QStringLiteral("home")));
    ContactCleaner::writeBackup(cards(1));
    ContactBackup::write(cards(1));
    EXPECT_EQ(ContactBackup::list().size(), 1);
    EXPECT_EQ(QDir(deleted).entryList(QDir::Files).size(), 1);
    // While the variables are set, nothing may be made in the documents folder.
    EXPECT_FALSE(QFileInfo::exists(scratch.path(QStringLiteral("home/Documents"))));

    // Without a value the variable is removed for the rest of the test, which brings the default
    // folder into play.
    ScopedEnv noDeleted{"KORVALO_DELETED_DIR", std::nullopt};
    ScopedEnv noFull{"KORVALO_CONTACT_BACKUP_DIR", std::nullopt};
    EXPECT_EQ(ContactCleaner::backupDir(), scratch.path(QStringLiteral("home/Documents/Korvalo/Silinen kişiler")));
    EXPECT_EQ(ContactBackup::dir(), scratch.path(QStringLiteral("home/Documents/Korvalo/Rehber yedekleri")));
}

TEST(BackupReminder, Arithmetic)
{
    const Date now = 800000000;
    // The limit is inclusive: after exactly 30 days a reminder is due, one second earlier it
    // isn't. Having no backup counts as due if the interval is above zero; zero or less switches
    // reminders off. A last backup in the future is not due.
    struct Case {
        std::optional<Date> last;
        int days;
        bool due;
    } cases[] = {
        {std::nullopt, 0, false},       {std::nullopt, -5, false},           {std::nullopt, 30, true},
        {now - 30 * 86400.0, 30, true}, {now - 30 * 86400.0 + 1, 30, false}, {now - 200 * 86400.0, 0, false},
        {now + 86400.0, 30, false},     {now - 91 * 86400.0, 90, true},
    };
    // A printed -1 stands for no backup.
    for (const Case& c : cases)
        EXPECT_EQ(ContactBackup::reminderDue(c.last, c.days, now), c.due) << c.days << " " << c.last.value_or(-1);

    // Full days are counted and the rest is dropped: 36 hours give 1, 86399 seconds give 0, 400.5
    // days give 400. A date five days ahead gives 0, not -5.
    EXPECT_EQ(ContactBackup::daysSince(now - 36 * 3600.0, now), 1);
    EXPECT_EQ(ContactBackup::daysSince(now - 86399.0, now), 0);
    EXPECT_EQ(ContactBackup::daysSince(now - 86400.0, now), 1);
    EXPECT_EQ(ContactBackup::daysSince(now + 5 * 86400.0, now), 0);
    EXPECT_EQ(ContactBackup::daysSince(now - 400.5 * 86400.0, now), 400);
}

TEST(FullBackup, FetchesLinkedCardsAsOneContact)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    ScopedEnv abdir{"KORVALO_ABDIR", scratch.path(QStringLiteral("AddressBook"))};
    ScopedEnv backups{"KORVALO_CONTACT_BACKUP_DIR", scratch.path(QStringLiteral("backups"))};
    // Three cards in two stores; the first and the last share the link "L" and belong to one
    // person, Ayşe.
    Fixtures::run(QStringLiteral("addressbook.py"),
                  {scratch.path(QStringLiteral("AddressBook")), QStringLiteral("--recipe-json"), QStringLiteral(R"({
        "main": [{"uid": "A:ABPerson", "first": "Ayşe", "phones": ["0532 111 22 33"], "link": "L"},
                 {"uid": "B:ABPerson", "first": "Burak", "note": "not", "image_hex": "ffd8ffd9"}],
        "sources": {"S": {"name": "iCloud", "cards": [
                 {"uid": "C:ABPerson", "first": "Ayşe", "emails": ["ayse@example.com"], "link": "L"}]}}})")});
    const QList<Contact> all = ContactBackup::fetchAll();
    // The two linked cards come back as one contact, so three cards give two.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].linkedIdentifiers, (QStringList{QStringLiteral("A:ABPerson"), QStringLiteral("C:ABPerson")}));
    const QString path = ContactBackup::write(all);
    const QList<Contact> back = VCard::parse(contents(path));
    ASSERT_EQ(back.size(), 2);
    // The address stands on the linked card of the second store, so finding it here shows that the
    // joined contact was written, not just the card of the main store.
    EXPECT_EQ(back[0].emailAddresses.value(0).value, QStringLiteral("ayse@example.com"));
    EXPECT_EQ(back[1].note, QStringLiteral("not"));
    // The picture must come back with exactly the bytes of the recipe.
    EXPECT_EQ(back[1].imageData, QByteArray::fromHex("ffd8ffd9"));
}

// A full backup, wherever it starts: every card of the store in one verified file; an empty
// store makes none.
TEST(FullBackup, BacksUpEveryCardOrMakesNoFile)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString book = scratch.path(QStringLiteral("AddressBook"));
    const QString folder = scratch.path(QStringLiteral("backups"));
    ScopedEnv abdir{"KORVALO_ABDIR", book};
    ScopedEnv backups{"KORVALO_CONTACT_BACKUP_DIR", folder};
    Fixtures::run(QStringLiteral("addressbook.py"), {book, QStringLiteral("--recipe-json"), QStringLiteral(R"({
        "main": [{"uid": "A:ABPerson", "first": "Ayşe"}, {"uid": "B:ABPerson", "first": "Burak"}]})")});
    // Fetches and writes in one call, and returns the path with the number of contacts written.
    const ContactBackup::Made made = ContactBackup::backUp();
    EXPECT_EQ(made.count, 2);
    EXPECT_EQ(VCard::parse(contents(made.path)).size(), 2);
    EXPECT_EQ(QFileInfo(made.path).absolutePath(), QFileInfo(folder).absoluteFilePath());

    const QString empty = scratch.path(QStringLiteral("Empty"));
    ScopedEnv emptyBook{"KORVALO_ABDIR", empty};
    // The second store exists but holds no cards, so the failure comes from its being empty and
    // not from a missing folder.
    Fixtures::run(QStringLiteral("addressbook.py"),
                  {empty, QStringLiteral("--recipe-json"), QStringLiteral(R"({"main": []})")});
    try {
        ContactBackup::backUp();
        ADD_FAILURE() << "an empty store was backed up";
    } catch (const BackupError& e) {
        EXPECT_TRUE(e.description().endsWith(QStringLiteral("there are no contacts to back up")));
    }
    // Still the one file of the first backup; the failed call added none.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

// The check compares every card read back with the card written, property by property, and fails
// closed as the count check does; a value ending in a blank (once lost on reading, a round trip the
// count let pass) now comes back whole.
TEST_F(BackupTest, EveryCardReadsBackAsItWasWritten)
{
    // The second card carries the values ending in a blank, so the check has to look beyond the
    // first.
    QList<Contact> blanks = cards(2);
    blanks[1].socialProfiles = {
        {{},
         SocialProfile{QStringLiteral("https://x.example/k"), QStringLiteral("kisi "), {}, QStringLiteral("Twitter ")},
         {}}};
    blanks[1].instantMessageAddresses = {
        {{}, InstantMessageAddress{QStringLiteral("kisi"), QStringLiteral("Skype ")}, {}}};
    const QString path = ContactBackup::write(blanks);
    // If the card were missing, value(1) would give an empty contact and the comparison would fail
    // instead of reading past the end.
    EXPECT_EQ(VCard::parse(contents(path)).value(1).socialProfiles, blanks[1].socialProfiles);
    // Removed so that the folder can be expected empty at the end of the test.
    QFile::remove(path);

    // A birthday in a year of five digits does not read back: the deletion backup stays for
    // restoring, the full backup is removed, and neither passes.
    QList<Contact> lossy = cards(3);
    // A date in a vCard has room for four digits of the year, so 12026 can't make the round trip.
    // The number of cards stays right, which means that only the comparison of contents can catch
    // it.
    lossy[1].birthday = DateParts{12026, 5, 1};
    // The message counts from 1, so the card at index 1 is card 2, and it names the property that
    // differs.
    EXPECT_EQ(failure([&] { ContactCleaner::writeBackup(lossy); }),
              QStringLiteral("No contact was deleted because the backup couldn't be written: card 2 of the backup "
                             "reads back otherwise than it was written (BDAY)"));
    EXPECT_EQ(QDir(deleted).entryList(QDir::Files).size(), 1);
    Lang::set(true);
    EXPECT_EQ(failure([&] { ContactBackup::write(lossy); }),
              QStringLiteral("Rehber yedeği yazılamadı: yedekteki 2. kart, yazılan karttan farklı okunuyor (BDAY)"));
    // The full backup with the same flaw was removed, and no hidden temporary file remains.
    EXPECT_TRUE(QDir(full).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
