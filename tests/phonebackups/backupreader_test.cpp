/*
 * Checks how BackupReader lists phone backups under a root folder, locates a stored file inside
 * one and reads its address book into contacts with normalized keys. The tests build their backups
 * in a scratch folder, mostly through the phonebackup.py script, and hand list() its root through
 * KORVALO_BACKUPDIR. Data runs from list() to a BackupInfo, from there through file() to a path,
 * and from the path to contacts(). Failures come back as lines appended to a QStringList, so
 * silence is checked as carefully as the texts. The texts follow the language last given to
 * Lang::set, so a test that compares them sets it first.
 */
#include "core/lang.h"
#include "core/paths.h"
#include "phonebackups/backupreader.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

// Folder names of the three backups that the script's --cases option leaves in the listing. The
// first two carry dates; the third has none and sorts among the undated ones.
const QString iphone = QStringLiteral("00008110-000A1C2E3F4A801E");
const QString ipad = QStringLiteral("00008103-001B2C3D4E5F6A7B");
const QString undated = QStringLiteral("00008030-000C3D4E5F6A7B8C");

// Sets KORVALO_BACKUPDIR for one test (to the empty text too), unset again afterwards.
struct BackupRoot {
    explicit BackupRoot(const QString& path) { qputenv("KORVALO_BACKUPDIR", QFile::encodeName(path)); }
    // Unsets the variable instead of putting an earlier value back, so two of these must not
    // overlap: the inner one would take the outer one's value away.
    ~BackupRoot() { qunsetenv("KORVALO_BACKUPDIR"); }
};

// Builds an expected date from a whole hour in UTC, so the comparison gives the same result in
// whatever time zone the tests run.
Date utc(int y, int m, int d, int h)
{
    return Dates::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC));
}

// The recipe travels to the script as a single UTF-8 JSON argument. A key set to a null QJsonValue
// arrives as an explicit null, which is not the same as leaving the key out.
void writeBackup(const QString& root, const QString& name, const QJsonObject& recipe)
{
    Fixtures::run(QStringLiteral("phonebackup.py"),
                  {root, name, QStringLiteral("--recipe-json"), QString::fromUtf8(QJsonDocument(recipe).toJson())});
}

// Makes the parent folders first and replaces a file that already stands there. The ASSERT inside
// leaves only this helper on failure, not the test that called it, and it requires the helper to
// return void.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The single values are QJsonValue rather than QString or double so that a caller can pass null
// for a name, organization or date the card lacks.
QJsonObject person(const QJsonValue& first, const QJsonValue& last, const QJsonValue& org, const QJsonValue& created,
                   const QStringList& phones, const QStringList& emails = {})
{
    return QJsonObject{{QStringLiteral("first"), first},
                       {QStringLiteral("last"), last},
                       {QStringLiteral("org"), org},
                       {QStringLiteral("created"), created},
                       {QStringLiteral("phones"), QJsonArray::fromStringList(phones)},
                       {QStringLiteral("emails"), QJsonArray::fromStringList(emails)}};
}

// One row for each key, not for each person: a card with two numbers and one e-mail address needs
// three rows with the same name and date.
struct Expected {
    QString key;
    QString name;
    std::optional<Date> created;
};

// Compares in order, so the rows must follow the sequence in which the reader returns them.
void expectContacts(const QList<BackupContact>& got, const std::vector<Expected>& want)
{
    // Fatal, because the loop indexes the result by the expected count and would run past the end
    // of a shorter list.
    ASSERT_EQ(size_t(got.size()), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[qsizetype(i)].key, want[i].key);
        EXPECT_EQ(got[qsizetype(i)].name, want[i].name);
        EXPECT_EQ(got[qsizetype(i)].created, want[i].created);
    }
}

} // namespace

TEST(BackupReader, ListsBackupsNewestFirstAndSkipsWhatIsNotABackup)
{
    // Fixes the language to English, since two complete error lines are compared below; set(true)
    // selects the Turkish texts.
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString root = scratch.path(QStringLiteral("Backup"));
    Fixtures::run(QStringLiteral("phonebackup.py"), {root, QStringLiteral("--cases")});
    // A default-constructed QJsonValue is JSON null, so the "bare" recipe states its missing
    // values explicitly.
    const QJsonValue none;
    // Encrypted, dated between the iPad and the iPhone, hidden name, binary Info.plist.
    writeBackup(root, QStringLiteral(".gizli"),
                {{QStringLiteral("date"), QStringLiteral("2024-05-15T12:00:00Z")},
                 {QStringLiteral("encrypted"), true},
                 {QStringLiteral("info"), QStringLiteral("binary")}});
    // Neither name nor type, no date, no Manifest.plist.
    writeBackup(root, QStringLiteral("bare"),
                {{QStringLiteral("device_name"), none},
                 {QStringLiteral("product_type"), none},
                 {QStringLiteral("date"), none},
                 {QStringLiteral("manifest"), false}});
    // A date that is not a number reads as no date (it would leave the order undefined), and so
    // does one that no calendar holds.
    writeBackup(root, QStringLiteral("nan"), {{QStringLiteral("date"), QStringLiteral("nan")}});
    // 1e300 is a finite number, so a test for NaN alone would let it through; the reader also has
    // to check that the value fits a calendar.
    writeBackup(root, QStringLiteral("far"), {{QStringLiteral("date"), 1e300}});
    // A Manifest.plist that does not read: not encrypted.
    writeBackup(root, QStringLiteral("badmanifest"),
                {{QStringLiteral("date"), QStringLiteral("2023-01-01T00:00:00Z")}});
    // Has to come after writeBackup, since it overwrites the manifest in the finished backup. The
    // backup stays in the list; only its manifest is reported.
    writeFile(root + QStringLiteral("/badmanifest/Manifest.plist"), "bplist00 cut");
    // Not backups: a plain file, a folder without Info.plist, an Info.plist that does not read, one
    // that is not a dictionary, and a folder in place of Info.plist.
    writeFile(root + QStringLiteral("/notes.txt"), "hello");
    // A two-character subfolder like those in a real backup is not enough: without Info.plist the
    // folder is passed over, and no error line is added.
    QDir(root).mkpath(QStringLiteral("empty/31"));
    writeBackup(root, QStringLiteral("garbage"), {{QStringLiteral("info"), QStringLiteral("garbage")}});
    // This is a well-formed property list that even contains the text "Device Name", but its top
    // level is an array. It is skipped silently, unlike "garbage", which cannot be parsed and is
    // named in the errors.
    writeFile(root + QStringLiteral("/array/Info.plist"), "<plist><array><string>Device Name</string></array></plist>");
    QDir(root).mkpath(QStringLiteral("folderinfo/Info.plist"));

    const BackupRoot env(root);
    QStringList errors;
    const QList<BackupInfo> list = BackupReader::list(errors);
    // The two files that are there but are no property list are named; nothing else is.
    errors.sort();
    // The lines are equal up to the folder name, so sorting puts "badmanifest" before "garbage"
    // whatever order the file system listed them in.
    EXPECT_EQ(errors, (QStringList{QStringLiteral("Couldn't read ") + root +
                                       QStringLiteral("/badmanifest/Manifest.plist of an iPhone backup: the file is "
                                                      "truncated or damaged."),
                                   QStringLiteral("Couldn't read ") + root +
                                       QStringLiteral("/garbage/Info.plist of an iPhone backup: it holds an invalid "
                                                      "value.")}));
    // Three backups from --cases plus .gizli, bare, nan, far and badmanifest make eight. Fatal,
    // because fixed positions are read from the list below.
    ASSERT_EQ(list.size(), 8);

    // Dated ones newest first; the undated ones last, in the order the folder lists them.
    QStringList undatedOrder;
    // The file system decides this order, so it can't be written down as a constant. The test
    // reads the folder again, unsorted as well, and relies on an unchanged folder being listed the
    // same way twice.
    for (const QString& name :
         QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted))
        if (name == undated || name == QLatin1String("bare") || name == QLatin1String("nan") ||
            name == QLatin1String("far"))
            undatedOrder.append(name);
    // The four dated ones are from 1 June 2024, 15 May 2024, 1 May 2024 and 1 January 2023, so
    // they take positions 0 to 3.
    const QStringList dirs =
        QStringList{iphone, QStringLiteral(".gizli"), ipad, QStringLiteral("badmanifest")} + undatedOrder;
    for (qsizetype i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].dir, root + QLatin1Char('/') + dirs[i]) << i;

    EXPECT_EQ(list[0].deviceName, QStringLiteral("Ayşe'nin iPhone'u"));
    EXPECT_EQ(list[0].productType, QStringLiteral("iPhone14,2"));
    EXPECT_EQ(list[0].date, utc(2024, 6, 1, 9));
    EXPECT_FALSE(list[0].encrypted);
    EXPECT_EQ(list[1].date, utc(2024, 5, 15, 12));
    EXPECT_TRUE(list[1].encrypted);
    EXPECT_EQ(list[2].deviceName, QStringLiteral("Ayşe'nin iPad'i"));
    EXPECT_EQ(list[2].productType, QStringLiteral("iPad13,4"));
    EXPECT_EQ(list[2].date, utc(2024, 5, 1, 9));
    EXPECT_FALSE(list[3].encrypted);
    // The undated backups begin at position 4, so an index into undatedOrder is shifted by four:
    // if "bare" comes third among them, it is list[6].
    const BackupInfo& bare = list[4 + undatedOrder.indexOf(QStringLiteral("bare"))];
    EXPECT_FALSE(list[4 + undatedOrder.indexOf(QStringLiteral("nan"))].date);
    EXPECT_FALSE(list[4 + undatedOrder.indexOf(QStringLiteral("far"))].date);
    // A missing name or type is shown as "?" instead of an empty text.
    EXPECT_EQ(bare.deviceName, QStringLiteral("?"));
    EXPECT_EQ(bare.productType, QStringLiteral("?"));
    EXPECT_FALSE(bare.date);
    // No Manifest.plist at all counts as not encrypted, and the exact error list above shows that
    // its absence is not reported.
    EXPECT_FALSE(bare.encrypted);
}

// A root that isn't there is an ordinary state and stays silent, while one that exists but can't
// be listed must be reported, or the user would take it for a folder without backups.
TEST(BackupReader, RootThatIsMissingOrCannotBeListed)
{
    Fixtures::Scratch scratch;
    {
        // Missing, and the empty path: nothing to say.
        for (const QString& path : {scratch.path(QStringLiteral("nowhere")), QString()}) {
            const BackupRoot env(path);
            // For the empty path this shows that a variable set to the empty text still counts as
            // set: root() returns it unchanged. Only an unset variable leads to the default
            // checked at the end.
            EXPECT_EQ(BackupReader::root(), path);
            QStringList errors;
            EXPECT_TRUE(BackupReader::list(errors).isEmpty());
            EXPECT_TRUE(errors.isEmpty());
        }
    }
    // Something that exists but is not a folder: one line, no backups.
    writeFile(scratch.path(QStringLiteral("file")), "x");
    for (const bool tr : {false, true}) {
        Lang::set(tr);
        const BackupRoot env(scratch.path(QStringLiteral("file")));
        // The line already in the list has to survive: list() appends its errors and must not
        // clear what the caller has collected.
        QStringList errors{QStringLiteral("earlier line")};
        EXPECT_TRUE(BackupReader::list(errors).isEmpty());
        ASSERT_EQ(errors.size(), 2);
        // Only the beginning is compared, so the reason that follows it is left open here.
        EXPECT_TRUE(errors[1].startsWith(tr ? QStringLiteral("iPhone yedek klasörü okunamadı: ")
                                            : QStringLiteral("Couldn't read the iPhone backup folder: ")))
            << errors[1].toStdString();
    }
    // The default root is the Mac's backup folder under the home folder.
    qunsetenv("KORVALO_BACKUPDIR");
    EXPECT_EQ(BackupReader::root(), Paths::home() + QStringLiteral("/Library/Application Support/MobileSync/Backup"));
}

TEST(BackupReader, RefusedRootAddsOneLine)
{
    // Permission bits don't stop root from reading a folder, so mode 0 would refuse nothing and
    // the test would fail for no reason.
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "root reads every folder";
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString root = scratch.path(QStringLiteral("Backup"));
    QDir().mkpath(root);
    // Mode 0 takes the read right from the owner too, so the folder exists but can't be listed.
    // That separates this case from a missing root, which adds no line.
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0), 0);
    const BackupRoot env(root);
    QStringList errors;
    // The mode is put back right after this call and before the fatal check below, which would
    // leave the test at once and the folder locked.
    EXPECT_TRUE(BackupReader::list(errors).isEmpty());
    ::chmod(QFile::encodeName(root).constData(), 0700);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Couldn't read the iPhone backup folder: ")));
}

TEST(BackupReader, StoredFileNestedOrFlat)
{
    Fixtures::Scratch scratch;
    const QString root = scratch.path();
    const QJsonArray people{
        person(QStringLiteral("Ayşe"), QJsonValue(), QJsonValue(), 0.0, {QStringLiteral("05321112233")})};
    const QJsonArray calls{
        QJsonObject{{QStringLiteral("address"), QStringLiteral("05321112233")}, {QStringLiteral("date"), 700000000.0}}};
    // All three hold the same data; only the place of the stored files differs: in a subfolder,
    // directly in the backup folder, or in both.
    for (const char* layout : {"nested", "flat", "both"})
        writeBackup(root, QLatin1String(layout),
                    {{QStringLiteral("layout"), QLatin1String(layout)},
                     {QStringLiteral("people"), people},
                     {QStringLiteral("calls"), calls}});
    // The empty recipe gives a backup without people or calls, so both lookups below have nothing
    // to find.
    writeBackup(root, QStringLiteral("empty"), {});

    // Built by hand rather than taken from list(), so the lookups are tested on the folder and the
    // encrypted flag alone. Name and type are filler.
    const auto info = [&](const QString& name, bool encrypted = false) {
        return BackupInfo{root + QLatin1Char('/') + name, QStringLiteral("iPhone"), QStringLiteral("iPhone14,2"),
                          std::nullopt, encrypted};
    };
    const QString ab = BackupReader::addressBookID;
    // The subfolder is named after the first two characters of the ID: an ID beginning with 31
    // lies in 31/, and the call history's, beginning with 5a, in 5a/.
    EXPECT_EQ(BackupReader::file(info(QStringLiteral("nested")), ab), root + QStringLiteral("/nested/31/") + ab);
    EXPECT_EQ(BackupReader::file(info(QStringLiteral("flat")), ab), root + QStringLiteral("/flat/") + ab);
    // Both present: the subfolder form wins.
    EXPECT_EQ(BackupReader::file(info(QStringLiteral("both")), ab), root + QStringLiteral("/both/31/") + ab);
    EXPECT_EQ(BackupReader::file(info(QStringLiteral("empty")), ab), std::nullopt);
    EXPECT_EQ(BackupReader::callHistoryPath(info(QStringLiteral("nested"))),
              root + QStringLiteral("/nested/5a/") + BackupReader::callHistoryID);
    EXPECT_EQ(BackupReader::callHistoryPath(info(QStringLiteral("flat"))),
              root + QStringLiteral("/flat/") + BackupReader::callHistoryID);
    // This is the same folder whose path was found above. The flag alone withholds it, because the
    // file in an encrypted backup can't be opened as a database.
    EXPECT_EQ(BackupReader::callHistoryPath(info(QStringLiteral("nested"), true)), std::nullopt);
    EXPECT_EQ(BackupReader::callHistoryPath(info(QStringLiteral("empty"))), std::nullopt);

    // IDs that would step out of the backup folder are never looked up.
    writeFile(root + QStringLiteral("/outside"), "x");
    // The file just written makes the check mean something: "../outside" joined to the nested
    // backup gives root/nested/../outside, which exists, so a lookup that only tested for
    // existence would return it. "." and ".." likewise name folders that exist.
    for (const QString& id : {QStringLiteral("../outside"), QStringLiteral(".."), QStringLiteral("."), QString()})
        EXPECT_EQ(BackupReader::file(info(QStringLiteral("nested")), id), std::nullopt) << id.toStdString();
    // A short ID is its own subfolder name.
    QDir(root).mkpath(QStringLiteral("nested/ab"));
    // The first two characters of "ab" are the whole ID, so the subfolder form becomes ab/ab.
    writeFile(root + QStringLiteral("/nested/ab/ab"), "x");
    EXPECT_EQ(BackupReader::file(info(QStringLiteral("nested")), QStringLiteral("ab")),
              root + QStringLiteral("/nested/ab/ab"));
}

// Whatever stands in a stored file's place counts as the file, so that the read refuses a link or a
// pipe aloud (without waiting on the pipe) rather than the backup seeming to lack it; a link in
// place of the two-character folder is given as itself, so no read follows it out of the backup.
TEST(BackupReader, StoredFilesThatAreNotRegularFiles)
{
    using namespace std::chrono_literals;
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString root = scratch.path();
    const QJsonArray people{person(QStringLiteral("Ayşe"), QJsonValue(), QJsonValue(), 0.0, {QStringLiteral("1")})};
    // Each backup starts out complete and readable; the steps below then replace one thing in
    // each, so the refusal can only come from that change.
    for (const char* name : {"pipe", "link", "folderlink"})
        writeBackup(root, QLatin1String(name), {{QStringLiteral("people"), people}});
    const QString ab = BackupReader::addressBookID;
    const auto stored = [&](const char* name) -> QString {
        return root + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("/31/") + ab;
    };
    // The regular file has to go first, because the pipe takes over its path.
    ASSERT_TRUE(QFile::remove(stored("pipe")));
    Fixtures::makePipe(stored("pipe"));
    // Moves the real address book out of the backup and leaves a link to it. Following the link
    // would give readable contacts, so only a check of the link itself can refuse it.
    ASSERT_TRUE(QFile::rename(stored("link"), root + QStringLiteral("/elsewhere.sqlitedb")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/elsewhere.sqlitedb"), stored("link")));
    ASSERT_TRUE(QDir(root + QStringLiteral("/folderlink/31")).removeRecursively());
    // The 31 folder of this backup becomes a link to the one in "link". The folder itself must be
    // returned as the path, not the file that could be reached through it.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/link/31"), root + QStringLiteral("/folderlink/31")));

    for (const char* name : {"pipe", "link", "folderlink"}) {
        SCOPED_TRACE(name);
        const BackupInfo info{root + QLatin1Char('/') + QLatin1String(name), QString(), QString(), std::nullopt, false};
        const auto path = BackupReader::file(info, ab);
        ASSERT_TRUE(path.has_value());
        const QString expected = QLatin1String(name) == QLatin1String("folderlink")
                                     ? QString(info.dir + QStringLiteral("/31"))
                                     : stored(name);
        EXPECT_EQ(*path, expected);
        QStringList errors;
        const auto read = [&] { EXPECT_FALSE(BackupReader::contacts(*path, errors).has_value()); };
        // Opening a named pipe for reading normally blocks until a writer opens the other end. The
        // time limit turns such a wait into a failed test, and the last argument opens the pipe's
        // other end so that a stuck read can finish.
        EXPECT_TRUE(Fixtures::finishesWithin(10s, read, [&] { Fixtures::openPipeEnd(stored("pipe")); }));
        EXPECT_EQ(errors, QStringList{QStringLiteral("Couldn't open the contacts in the backup: ") + *path +
                                      QStringLiteral(": not a regular file (a link, named pipe or device)")});
    }
}

TEST(BackupReader, AddressBookRecords)
{
    Fixtures::Scratch scratch;
    const QJsonValue null;
    // This card has an organization as well as a name. The expected rows show the name winning;
    // "Acme" would be used only if both name parts were missing.
    QJsonObject ayse = person(QStringLiteral("Ayşe"), QStringLiteral("Kaya"), QStringLiteral("Acme"), 0.0,
                              {QStringLiteral("+90 532 111 22 33"), QStringLiteral("0212 444 55 66")},
                              {QStringLiteral("Ayse@Example.com")});
    // Addresses, URLs and the like are not numbers or e-mail addresses.
    ayse[QStringLiteral("other")] = QJsonArray{QJsonArray{5, QStringLiteral("İstiklal Cd. 1")},
                                               QJsonArray{22, QStringLiteral("https://example.com")}};
    // The date 650000000.5 is exact in a double, so it can be compared for equality and would
    // reveal a reader that cuts to whole seconds.
    const QJsonArray people{
        ayse,
        person(QStringLiteral("Mehmet"), null, null, 700000000.0, {QStringLiteral("0533 222 33 44")}),
        person(null, null, QStringLiteral("Acme Kargo"), null, {QStringLiteral("444 1 555")}),
        // No name at all; a value without digits is left out.
        person(null, null, null, 650000000.5, {QStringLiteral("---"), QStringLiteral("+90 534 999 88 77")}),
        // Empty texts count as missing; nothing is trimmed.
        person(QString(), QStringLiteral("Kaya"), QStringLiteral("Acme"), null, {QStringLiteral("0535 000 00 01")}),
        person(QStringLiteral(" Can "), QStringLiteral("Ak"), null, null, {QStringLiteral("0535 000 00 02")}),
    };
    writeBackup(scratch.path(), QStringLiteral("b"), {{QStringLiteral("people"), people}});

    const BackupInfo info{scratch.path(QStringLiteral("b")), QString(), QString(), std::nullopt, false};
    QStringList errors;
    const auto records = BackupReader::contacts(info, errors);
    EXPECT_TRUE(errors.isEmpty());
    // Six cards give eight rows, the first one three. Numbers are reduced to digits without the
    // leading 90 or 0, so "+90 532 111 22 33" becomes 5321112233, while the shorter "444 1 555"
    // stays 4441555. E-mail keys are lower-cased and prefixed with "mail:". The name parts are
    // joined by one space, so " Can " and "Ak" give " Can  Ak" with two spaces inside.
    expectContacts(records, {
                                {QStringLiteral("5321112233"), QStringLiteral("Ayşe Kaya"), 0.0},
                                {QStringLiteral("2124445566"), QStringLiteral("Ayşe Kaya"), 0.0},
                                {QStringLiteral("mail:ayse@example.com"), QStringLiteral("Ayşe Kaya"), 0.0},
                                {QStringLiteral("5332223344"), QStringLiteral("Mehmet"), 700000000.0},
                                {QStringLiteral("4441555"), QStringLiteral("Acme Kargo"), std::nullopt},
                                {QStringLiteral("5349998877"), QString(), 650000000.5},
                                {QStringLiteral("5350000001"), QStringLiteral("Kaya"), std::nullopt},
                                {QStringLiteral("5350000002"), QStringLiteral(" Can  Ak"), std::nullopt},
                            });
    // Creation date 0 is the first second of 2001, not "no date".
    EXPECT_EQ(Dates::isoUTC(*records[0].created), QStringLiteral("2001-01-01T00:00:00Z"));
    // The path form reads the same file the same way.
    const auto direct = BackupReader::contacts(*BackupReader::file(info, BackupReader::addressBookID), errors);
    // The path form returns an optional, so a failed read can be told from an address book without
    // people. The BackupInfo form above returns a plain list.
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(direct->size(), records.size());
    EXPECT_TRUE(errors.isEmpty());
}

TEST(BackupReader, AddressBookFailures)
{
    Fixtures::Scratch scratch;
    writeBackup(scratch.path(), QStringLiteral("plain"), {});
    // 4096 bytes are enough for a complete database header, so this file is refused for its
    // content, not for being short.
    writeFile(scratch.path(QStringLiteral("garbage.sqlitedb")), QByteArray(4096, 'x'));
    writeFile(scratch.path(QStringLiteral("other.sqlitedb")), {});
    for (const bool tr : {false, true}) {
        Lang::set(tr);
        // A database without the card table, and an empty file (an emptied address book, which
        // SQLite opens as an empty database): damaged, never an address book without people.
        for (const QString& path :
             {scratch.path(QStringLiteral("plain/Manifest.db")), scratch.path(QStringLiteral("other.sqlitedb"))}) {
            SCOPED_TRACE(path.toStdString());
            QStringList errors;
            // No value, rather than an empty list: a caller must be able to see that nothing was
            // read.
            EXPECT_FALSE(BackupReader::contacts(path, errors).has_value());
            EXPECT_EQ(errors, QStringList{tr ? QStringLiteral("Yedekteki rehber okunamadı: ") + path +
                                                   QStringLiteral(": kişi tablosu yok")
                                             : QStringLiteral("Couldn't read the contacts in the backup: ") + path +
                                                   QStringLiteral(": no card table")});
        }
        const QString cannotOpen = tr ? QStringLiteral("Yedekteki rehber açılamadı: ")
                                      : QStringLiteral("Couldn't open the contacts in the backup: ");
        // SQLite reads a file's header only when it is first needed, so opening garbage can seem
        // to succeed. The reader still has to report it as a file that couldn't be opened, like
        // the missing one.
        for (const QString& path :
             {scratch.path(QStringLiteral("missing.sqlitedb")), scratch.path(QStringLiteral("garbage.sqlitedb"))}) {
            SCOPED_TRACE(path.toStdString());
            QStringList errors;
            EXPECT_FALSE(BackupReader::contacts(path, errors).has_value());
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].startsWith(cannotOpen)) << errors[0].toStdString();
            // Something has to follow the fixed beginning, so the message can't end at the colon.
            EXPECT_GT(errors[0].size(), cannotOpen.size());
        }
        // A plain backup without the address book says so; an encrypted one says nothing.
        BackupInfo info{scratch.path(QStringLiteral("plain")), QString(), QString(), std::nullopt, false};
        QStringList errors;
        EXPECT_TRUE(BackupReader::contacts(info, errors).isEmpty());
        EXPECT_EQ(errors, QStringList{tr ? QStringLiteral("Yedekte rehber dosyası bulunamadı.")
                                         : QStringLiteral("The contacts file wasn't found in the backup.")});
        // Only the flag changes. The address book of an encrypted backup is read from a decrypted
        // copy, so finding none here is expected and must not be reported.
        info.encrypted = true;
        errors.clear();
        EXPECT_TRUE(BackupReader::contacts(info, errors).isEmpty());
        EXPECT_TRUE(errors.isEmpty());
    }
}

TEST(BackupReader, EncryptedBackupGivesNoPlainContacts)
{
    Fixtures::Scratch scratch;
    // Even with a readable address book in place, an encrypted backup is not read here.
    writeBackup(scratch.path(), QStringLiteral("enc"),
                {{QStringLiteral("encrypted"), true},
                 {QStringLiteral("people"), QJsonArray{person(QStringLiteral("Ayşe"), QJsonValue(), QJsonValue(), 0.0,
                                                              {QStringLiteral("05321112233")})}}});
    // The backup goes through list() here, so the encrypted flag comes from the files on disk and
    // not from a BackupInfo filled in by hand.
    const BackupRoot env(scratch.path());
    QStringList errors;
    const auto list = BackupReader::list(errors);
    ASSERT_EQ(list.size(), 1);
    // Fatal, because the checks below say something about encrypted backups only if the flag was
    // recognized.
    ASSERT_TRUE(list[0].encrypted);
    EXPECT_TRUE(BackupReader::contacts(list[0], errors).isEmpty());
    EXPECT_FALSE(BackupReader::callHistoryPath(list[0]));
    EXPECT_TRUE(errors.isEmpty());
}
