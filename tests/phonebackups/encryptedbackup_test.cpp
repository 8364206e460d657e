/*
 * Checks EncryptedBackup from its small helpers up to a complete import. Its constructor unlocks a
 * backup with the password and deciphers the index, Manifest.db, into a private temporary folder;
 * decryptFile() then looks a file up by domain and path and returns a deciphered copy in that
 * folder, which lives as long as the object. Failures are exceptions, which outcomeOf() turns into
 * a kind and a text so that tables of damaged inputs can be compared. The last test passes the
 * decrypted copies on to BackupReader::contacts and Loader::loadCalls.
 */
#include "core/errors.h"
#include "core/lang.h"
#include "engine/sources/macreaders.h"
#include "phonebackups/backupreader.h"
#include "phonebackups/decrypterror.h"
#include "phonebackups/encryptedbackup.h"
#include "phonebackups/plist.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace {

// The first letter lies outside ASCII, so unlocking also depends on the password being turned into
// the right bytes.
const QString kPassword = QStringLiteral("şifre1");
const QString kHome = QStringLiteral("HomeDomain");
// 37 is no multiple of the 16-byte AES block, so the stored form needs padding, and a wrong cut
// shows in the contents.
const QByteArray kTestData = QByteArrayLiteral("Korvalo test file: 37 bytes of text.\n");

// How a call ended: "ok", a DecryptError kind, "system" or "plist", with the error's text.
struct Outcome {
    QString kind;
    QString text;
    int osError = 0;
};

// Catches just the three error types that the tables know; another exception passes through and
// fails the test.
template <typename F> Outcome outcomeOf(F&& run)
{
    try {
        run();
        return {QStringLiteral("ok"), {}};
    } catch (const DecryptError& e) {
        // Indexed by the value of e.kind, so the names must stay in the order of the DecryptError
        // kinds, and a new kind needs an entry here.
        static const char* const kinds[] = {"badBackup", "missingFile", "crypto", "wrongPassword"};
        return {QString::fromLatin1(kinds[int(e.kind)]), e.text};
    } catch (const SystemError& e) {
        return {QStringLiteral("system"), e.message, e.osError};
    } catch (const PlistError& e) {
        return {QStringLiteral("plist"), e.description()};
    }
}

// `text` is the exact payload, or its beginning when it ends in a space; null checks nothing.
void expectText(const Outcome& got, const char* text, const char* label)
{
    if (!text)
        return;
    // A trailing space marks a beginning: "Manifest.db: AES " accepts whatever cipher error
    // follows, while "file key" must match completely.
    if (QByteArray(text).endsWith(' ')) {
        EXPECT_TRUE(got.text.startsWith(QLatin1String(text))) << label << ": " << got.text.toStdString();
    } else {
        EXPECT_EQ(got.text, QLatin1String(text)) << label;
    }
}

// A file that can't be opened gives the same empty bytes as an empty file, so a comparison proves
// something only where contents are expected.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Uses lstat, so a link would report its own mode and not its target's. The mask drops the file
// type and keeps the permission bits, and -1 for a missing path can't equal an expected mode.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The cases of tests/fixtures/encrypted_backup.py, built once per test program. Each test gets
// its own temporary folder (TMPDIR), so what a failed attempt leaves behind can be seen.
class EncryptedBackupCases : public ::testing::Test {
  protected:
    // GoogleTest makes a new fixture object for each test, so what the tests share has to be
    // static. They must leave the shared backups unchanged.
    static void SetUpTestSuite()
    {
        scratch = new Fixtures::Scratch;
        Fixtures::run(QStringLiteral("encrypted_backup.py"), {QStringLiteral("--cases"), scratch->path()});
    }
    static void TearDownTestSuite()
    {
        delete scratch;
        scratch = nullptr;
    }
    void SetUp() override
    {
        Lang::set(false);
        // TMPDIR already points here, so the folder has to exist before a test unlocks a backup
        // into it.
        QDir().mkpath(tmp.path());
    }

    // Only builds the path and doesn't check it, which lets UnlockFailures name a backup that
    // isn't there.
    static QString backup(const char* name) { return scratch->path(QStringLiteral("backups/") + QLatin1String(name)); }
    static QByteArray record(const char* name)
    {
        return readAll(scratch->path(QStringLiteral("records/") + QLatin1String(name) + QStringLiteral(".plist")));
    }
    // The entries of this test's temporary folder.
    QStringList leftovers() const
    {
        // QDir::System also lists pipes and broken links, which would otherwise be missed among
        // the leftovers.
        return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }

    static inline Fixtures::Scratch* scratch = nullptr;
    // Must be declared before tmpdir, whose initializer asks it for the path. Members are
    // destroyed in reverse order, so the variable is released before the folder goes.
    Fixtures::Scratch tmp;
    Fixtures::ScopedEnv tmpdir{"TMPDIR", tmp.path()};
};

} // namespace

TEST(EncryptedBackup, ManifestPaddingAndHeader)
{
    struct Case {
        qsizetype length;
        char last;
        qsizetype kept;
    };
    // The last byte n counts as padding only if it is 1 to 16, no longer than the data, and leaves
    // a multiple of 512. For 4112 bytes ending in 16, 4096 remain and the cut is made; for 4128
    // bytes, 4112 would remain and nothing is cut. The bytes before the last stay 'x', so only the
    // last one is consulted.
    const Case cases[] = {
        {8 * 512 + 16, 16, 8 * 512},      // what is left is a whole number of 512-byte units
        {8 * 512 + 16, 17, 8 * 512 + 16}, // more than 16 is no padding
        {8 * 512 + 16, 0, 8 * 512 + 16},
        {8 * 512 + 32, 16, 8 * 512 + 32}, // 8 * 512 + 16 is no multiple of 512
        {8 * 512, 5, 8 * 512},
        {8 * 512 + 1, 1, 8 * 512},
        {16, 16, 0},
        {5, 5, 0},
        {3, 5, 3}, // a pad longer than the data
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        QByteArray data(c.length, 'x');
        // An empty array has no last byte to set.
        if (c.length)
            data.back() = c.last;
        EXPECT_EQ(EncryptedBackup::unpadManifest(data).size(), c.kept) << c.length << "/" << int(c.last);
    }

    // The explicit length keeps the final zero byte; without it the array would end at the 15
    // visible characters.
    EXPECT_TRUE(EncryptedBackup::looksLikeSQLite(QByteArray("SQLite format 3\0", 16)));
    EXPECT_TRUE(EncryptedBackup::looksLikeSQLite(QByteArray("SQLite format 3X and more"))); // 16th byte not examined
    EXPECT_TRUE(EncryptedBackup::looksLikeSQLite(QByteArray("SQLite format 3")));
    // One character short of the 15 that are compared, so the version digit is missing.
    EXPECT_FALSE(EncryptedBackup::looksLikeSQLite(QByteArray("SQLite format ")));
    EXPECT_FALSE(EncryptedBackup::looksLikeSQLite(QByteArray("SQLite format 4\0", 16)));
    EXPECT_FALSE(EncryptedBackup::looksLikeSQLite(QByteArray()));
}

TEST_F(EncryptedBackupCases, FileRecords)
{
    QByteArray key(44, '\0');
    QByteArray other(44, '\0');
    // Each byte in a key differs from the others, so a wrapped key cut at the wrong offset would
    // show. The two ranges, 0 to 43 and 100 to 143, also tell which of two keys was taken.
    for (int i = 0; i < 44; ++i) {
        key[i] = char(i);
        other[i] = char(100 + i);
    }
    // The class, key and size are compared only for "ok" and the text only for failures, so the
    // other columns are filler; a null text is not checked.
    struct Case {
        const char* name;
        const char* kind;
        std::uint32_t cls;
        QByteArray wrapped;
        qint64 size;
        const char* text;
    };
    // Only a key entry of 44 bytes counts: its first 4 are dropped and 40 remain, and of two valid
    // ones the later wins. The size is passed on as it stands, -5 and 2 to the 40th alike, and a
    // missing one reads as 0. The class must fit 32 unsigned bits: 4294967295 is accepted, while a
    // larger or negative one spoils the whole record.
    const Case cases[] = {
        {"archive", "ok", 3, key.mid(4), 1234, ""},
        {"bare_key", "ok", 3, key.mid(4), 1234, ""},
        {"no_size", "ok", 3, key.mid(4), 0, ""},
        {"big_size", "ok", 3, key.mid(4), qint64(1) << 40, ""},
        {"negative_size", "ok", 3, key.mid(4), -5, ""},
        {"two_classes", "ok", 4, key.mid(4), 10, ""}, // the later element wins
        {"nsdata_then_bare", "ok", 3, other.mid(4), 10, ""},
        {"bare_then_nsdata", "ok", 3, other.mid(4), 10, ""},
        {"key_43_then_bare_44", "ok", 3, other.mid(4), 10, ""},
        {"class_max", "ok", 4294967295u, key.mid(4), 10, ""},
        {"xml", "ok", 2, key.mid(4), 5, ""},
        {"key_43", "badBackup", 0, {}, 0, "file key"},
        {"key_45", "badBackup", 0, {}, 0, "file key"},
        {"no_class", "badBackup", 0, {}, 0, "file key"},
        {"empty_objects", "badBackup", 0, {}, 0, "file key"},
        {"no_objects", "badBackup", 0, {}, 0, "file info"},
        {"objects_not_array", "badBackup", 0, {}, 0, "file info"},
        {"top_array", "badBackup", 0, {}, 0, "file info"},
        {"class_too_big", "badBackup", 0, {}, 0, "file info"},
        {"class_negative", "badBackup", 0, {}, 0, "file info"},
        {"garbage", "plist", 0, {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        EncryptedBackup::FileMeta meta;
        const Outcome got = outcomeOf([&] { meta = EncryptedBackup::parseFileMeta(record(c.name)); });
        EXPECT_EQ(got.kind, QLatin1String(c.kind)) << c.name << ": " << got.text.toStdString();
        if (got.kind == QLatin1String("ok")) {
            EXPECT_EQ(meta.protectionClass, c.cls) << c.name;
            EXPECT_EQ(meta.wrappedKey.toHex(), c.wrapped.toHex()) << c.name;
            EXPECT_EQ(meta.size, c.size) << c.name;
        } else if (c.text) {
            EXPECT_EQ(got.text, QLatin1String(c.text)) << c.name;
        }
    }
}

TEST_F(EncryptedBackupCases, UnlocksAndDecryptsFiles)
{
    // Declared outside the block so that the paths outlive the object and can be checked once it
    // is gone.
    QStringList returned;
    QString folder;
    {
        const EncryptedBackup eb(backup("good"), kPassword);
        folder = eb.tmpDir();
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("Korvalo-yedek-")));
        // Shows that the folder is made directly under TMPDIR, which the leftover checks of the
        // other tests depend on.
        EXPECT_EQ(QFileInfo(folder).path(), tmp.path());
        // The folder and the copies hold deciphered personal data, so only the owner gets access.
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(modeOf(folder + QStringLiteral("/Manifest.db")), 0600);

        // Size: kept when it cuts, ignored when absent, not positive or past the end (the
        // 37 bytes were padded to 48).
        const QByteArray padded = kTestData + QByteArray(11, '\x0b');
        // The 11 added bytes each hold 0x0b, their own count, as PKCS#7 padding does. They come
        // off only through the recorded size: without a usable one all 48 bytes are returned,
        // padding included.
        const std::pair<const char*, QByteArray> files[] = {
            {"Test/size-exact", kTestData},        {"Test/size-none", padded},
            {"Test/size-large", padded},           {"Test/size-negative", padded},
            {"Test/size-ten", kTestData.left(10)}, {"Test/bare-key", kTestData},
        };
        for (const auto& [path, expected] : files) {
            const QString out = eb.decryptFile(kHome, QString::fromLatin1(path));
            EXPECT_EQ(readAll(out), expected) << path;
            EXPECT_EQ(modeOf(out), 0600) << path;
            EXPECT_EQ(QFileInfo(out).path(), folder);
            returned << out;
        }
        // Every call makes its own copy; the domain is part of the lookup.
        const QString a = eb.decryptFile(kHome, QStringLiteral("Test/size-exact"));
        // A second call for the same file must not reuse or overwrite the first copy, since its
        // path may still be in use.
        EXPECT_NE(a, returned.first());
        EXPECT_EQ(readAll(a), readAll(returned.first()));
        EXPECT_EQ(readAll(eb.decryptFile(QStringLiteral("OtherDomain"),
                                         QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"))),
                  QByteArray("the same path in another domain"));
        returned << a;
    }
    // The block has ended and the destructor has run, so the folder and each path handed out must
    // be gone. A caller has to keep the object for as long as it reads a copy.
    EXPECT_FALSE(QFileInfo::exists(folder));
    for (const QString& path : returned)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

TEST_F(EncryptedBackupCases, FileFailures)
{
    struct Case {
        const char* path;
        const char* kind;
        const char* text;
    };
    // The kinds separate three situations: an index without a usable entry is "missingFile", a
    // stored file absent from the disk is "system", and an entry or stored file of the wrong form
    // is "badBackup". Failures of keys or ciphers are "crypto".
    const Case cases[] = {
        // IDs that would lead out of the folder or are not IDs at all
        {"Test/traversal", "badBackup", "file ID"},
        {"Test/upper-id", "badBackup", "file ID"},
        {"Test/short-id", "badBackup", "file ID"},
        // stored files that are links, not regular files, missing or cut short
        {"Test/symlink", "badBackup", nullptr},
        {"Test/dir-symlink-", "badBackup", nullptr},
        {"Test/directory", "badBackup", nullptr},
        {"Test/fifo", "badBackup", nullptr},
        {"Test/missing", "system", nullptr},
        {"Test/flat", "system", nullptr},                     // only the two-character subfolder is looked in
        {"Test/truncated", "crypto", "Test/truncated: AES "}, // named: which file was cut short
        // keys and records
        {"Test/no-class-key", "crypto", "no key for class 9"},
        {"Test/damaged-key", "crypto", "couldn't unwrap the key"},
        {"Test/class-too-big", "badBackup", "file info"},
        {"Test/garbage-record", "plist", nullptr},
        {"Test/null-record", "missingFile", "Test/null-record"},
        {"Test/empty-record", "missingFile", "Test/empty-record"},
        {"Test/null-id", "missingFile", "Test/null-id"},
        {"No/Such File.db", "missingFile", "No/Such File.db"},
    };
    // One object serves the whole table, so each failure must leave it fit for the next lookup.
    const EncryptedBackup eb(backup("good"), kPassword);
    // The ID of the link-to-a-folder case depends on the fixture: find it by its path prefix.
    const QString dirLink = [&] {
        // A path the index doesn't know gives "missingFile", so the first other outcome marks the
        // number that the fixture chose. If none of the 1000 fits, the empty text stops the test
        // below.
        for (int n = 0; n < 1000; ++n) {
            const QString p = QStringLiteral("Test/dir-symlink-%1").arg(n);
            if (outcomeOf([&] { eb.decryptFile(kHome, p); }).kind != QLatin1String("missingFile"))
                return p;
        }
        return QString();
    }();
    ASSERT_FALSE(dirLink.isEmpty());
    for (const Case& c : cases) {
        const QString path =
            QLatin1String(c.path) == QLatin1String("Test/dir-symlink-") ? dirLink : QString::fromLatin1(c.path);
        const Outcome got = outcomeOf([&] { eb.decryptFile(kHome, path); });
        EXPECT_EQ(got.kind, QLatin1String(c.kind)) << c.path << ": " << got.text.toStdString();
        expectText(got, c.text, c.path);
        if (got.kind == QLatin1String("system")) {
            // The system's own code for "no such file" has to reach the caller.
            EXPECT_EQ(got.osError, ENOENT) << c.path;
        }
    }
    // Nothing was copied for a failure, and the object still works.
    EXPECT_EQ(QDir(eb.tmpDir()).entryList(QDir::Files), QStringList{QStringLiteral("Manifest.db")});
    // A complete decryption after some twenty failures shows that none of them damaged the open
    // index or the keys.
    EXPECT_EQ(readAll(eb.decryptFile(kHome, QStringLiteral("Test/size-exact"))), kTestData);
}

TEST_F(EncryptedBackupCases, UnlockFailures)
{
    struct Case {
        const char* backup;
        const char* kind;
        const char* text;
    };
    // The manifest key is a 4-byte little-endian class number followed by the wrapped key. With 4
    // bytes nothing is left to unwrap and the length test refuses it; 5 bytes pass that test and
    // fail at the unwrapping. A class number in the other byte order matches no key in the keybag.
    const Case cases[] = {
        {"manifest_key_4_bytes", "badBackup", "Manifest.plist"},       // before the keybag is read
        {"manifest_key_5_bytes", "crypto", "couldn't unwrap the key"}, // past the length test
        {"manifest_key_big_endian_class", "crypto", "no Manifest class key"},
        {"manifest_key_40_bytes", "crypto", "Manifest.db: AES "}, // a key no AES takes
        {"no_keybag", "badBackup", "Manifest.plist"},
        {"keybag_as_text", "badBackup", "Manifest.plist"},
        {"no_manifest_key", "badBackup", "Manifest.plist"},
        {"no_manifest_plist", "badBackup", "Manifest.plist"},
        {"manifest_plist_array", "badBackup", "Manifest.plist"},
        {"manifest_plist_garbage", "badBackup", "Manifest.plist"},
        {"no such backup", "badBackup", "Manifest.plist"},
        {"keybag_without_salt", "badBackup", "keybag"},
        {"no_manifest_db", "system", nullptr},
        {"manifest_db_symlink", "badBackup", "Manifest.db"},
        {"manifest_db_partial_block", "crypto", "Manifest.db: AES "},
        // The password unwrapped the keys: an index that is no database is a damaged backup.
        {"manifest_db_other_key", "badBackup", "Manifest.db doesn't decipher to a database"},
        {"manifest_db_empty", "badBackup", "Manifest.db is empty"},
    };
    for (const Case& c : cases) {
        // The constructor does all the work, so each of these errors must come from it and not
        // from a later lookup.
        const Outcome got = outcomeOf([&] { EncryptedBackup eb(backup(c.backup), kPassword); });
        EXPECT_EQ(got.kind, QLatin1String(c.kind)) << c.backup << ": " << got.text.toStdString();
        expectText(got, c.text, c.backup);
        // C++ runs no destructor for an object whose constructor threw, so the constructor itself
        // has to clear away the temporary folder on each of these paths.
        EXPECT_TRUE(leftovers().isEmpty()) << c.backup << " left " << leftovers().join(QLatin1Char(' ')).toStdString();
    }
    // The backup is intact, so the password is the only thing wrong: a plain s for the ş, a
    // missing last character, and no password at all.
    for (const QString& wrong : {QStringLiteral("sifre1"), QStringLiteral("şifre"), QString()}) {
        const Outcome got = outcomeOf([&] { EncryptedBackup eb(backup("good"), wrong); });
        EXPECT_EQ(got.kind, QStringLiteral("wrongPassword")) << wrong.toStdString();
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(EncryptedBackupCases, UnusualIndexes)
{
    // A 16-byte manifest key (AES-128) and an index stored without padding both read.
    for (const char* name : {"manifest_key_16_bytes", "manifest_db_unpadded"}) {
        // Decrypting a file proves more than unlocking: the index must also answer a query.
        const EncryptedBackup eb(backup(name), kPassword);
        EXPECT_EQ(readAll(eb.decryptFile(kHome, QStringLiteral("Test/one"))), kTestData) << name;
    }
    // An index that only starts like a database opens, and fails at the lookup.
    const EncryptedBackup eb(backup("manifest_db_header_only"), kPassword);
    // The header check in the constructor looks only at the first bytes. SQLite meets the damage
    // when the index is first queried, so the error arrives here.
    const Outcome got = outcomeOf([&] { eb.decryptFile(kHome, QStringLiteral("Test/one")); });
    EXPECT_EQ(got.kind, QStringLiteral("badBackup"));
    EXPECT_EQ(got.text, QStringLiteral("Manifest query"));
}

TEST_F(EncryptedBackupCases, ImportsAddressBookAndCalls)
{
    // As the load does: find the backup, unlock it, read both databases from the decrypted copies.
    const Fixtures::ScopedEnv root("KORVALO_BACKUPDIR", scratch->path(QStringLiteral("backups")));
    QStringList errors;
    // The root holds all the damaged backups as well, so the listing has to get past them to reach
    // the good one.
    const QList<BackupInfo> backups = BackupReader::list(errors);
    // Beside it lie the damaged cases; the one whose Manifest.plist is no property list is named.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("/manifest_plist_garbage/Manifest.plist")))
        << errors[0].toStdString();
    errors.clear();
    const auto good = std::find_if(backups.begin(), backups.end(),
                                   [](const BackupInfo& b) { return b.dir.endsWith(QLatin1String("/good")); });
    // Fatal, because the iterator is dereferenced right below.
    ASSERT_NE(good, backups.end());
    EXPECT_TRUE(good->encrypted);
    // For an encrypted backup the direct path is withheld, so the call history has to come from
    // decryptFile() below.
    EXPECT_EQ(BackupReader::callHistoryPath(*good), std::nullopt);

    const EncryptedBackup eb(good->dir, kPassword);
    const QString addressBook = eb.decryptFile(kHome, QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"));
    // value() throws if the read failed, which ends the test here instead of comparing an empty
    // list.
    QList<BackupContact> contacts = BackupReader::contacts(addressBook, errors).value();
    // Sorting by key makes the expected list independent of the order of the cards in the
    // database. Digits sort before letters, so the mail: key comes last.
    std::sort(contacts.begin(), contacts.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    QStringList got;
    // One text per contact makes a difference easy to read. A missing date becomes "-", which
    // keeps it apart from the valid date 0, and a missing name leaves nothing between the two
    // bars.
    for (const BackupContact& c : contacts)
        got << c.key + QLatin1Char('|') + c.name + QLatin1Char('|') +
                   (c.created ? QString::number(*c.created, 'f', 0) : QStringLiteral("-"));
    EXPECT_EQ(got, (QStringList{
                       QStringLiteral("2124445566|Ayşe Kaya|0"),
                       QStringLiteral("4441555|Acme Kargo|-"),
                       QStringLiteral("5321112233|Ayşe Kaya|0"),
                       QStringLiteral("5332223344|Mehmet|700000000"),
                       QStringLiteral("5349998877||650000000"),
                       QStringLiteral("mail:ayse@example.com|Ayşe Kaya|0"),
                   }));

    LoadResult result;
    const QList<CallRecord> calls =
        Loader::loadCalls(result, eb.decryptFile(kHome, QStringLiteral("Library/CallHistoryDB/CallHistory.storedata")));
    // Fatal, because both records are read by index below.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].key, QStringLiteral("5321112233"));
    EXPECT_EQ(calls[0].date, 690000000.0);
    EXPECT_EQ(calls[0].duration, 65.0);
    EXPECT_TRUE(calls[0].outgoing);
    EXPECT_EQ(calls[1].key, QStringLiteral("5332223344"));
    EXPECT_FALSE(calls[1].answered);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // The two readers collect their errors separately, contacts() in the list and loadCalls() in
    // the result, so both have to be empty.
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
}
