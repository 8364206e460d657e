/*
 * Checks the property list reader on XML and binary input: each value type, references inside
 * keyed archives, malformed lists, special files and the size limit. A script writes the sample
 * and hostile folders on the first call of fixtureDir, and later calls reuse them. Bad content is
 * reported as a PlistError, which failureOf reduces to its kind, while a path that can't be read
 * as a plain file gives a SystemError with the errno. Error texts follow the global language, so
 * the wording test sets it before each parse.
 */
#include "core/lang.h"
#include "phonebackups/plist.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

// The fixture folders are the same for every test: build them once.
const QString& fixtureDir()
{
    // The order of the two statics matters: path is computed from scratch, and statics are
    // destroyed in reverse, so the folder lasts until the process ends.
    static Fixtures::Scratch scratch;
    static const QString path = [] {
        Fixtures::run(QStringLiteral("plists.py"), {scratch.path()});
        return scratch.path();
    }();
    return path;
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Maps the kind names used in expected.txt to the enum. An unknown name fails the test here, and
// the value then returned is only the enum's zero value.
PlistError::Kind kindNamed(const QString& name)
{
    using K = PlistError::Kind;
    static const QMap<QString, K> kinds{
        {QStringLiteral("tooLarge"), K::tooLarge},
        {QStringLiteral("format"), K::format},
        {QStringLiteral("damaged"), K::damaged},
        {QStringLiteral("invalidValue"), K::invalidValue},
        {QStringLiteral("unsupported"), K::unsupported},
        {QStringLiteral("tooDeep"), K::tooDeep},
        {QStringLiteral("cycle"), K::cycle},
        {QStringLiteral("tooManyValues"), K::tooManyValues},
    };
    EXPECT_TRUE(kinds.contains(name)) << name.toStdString();
    return kinds.value(name);
}

// Gives the kind of the failure, or nullopt if the list was read, so a hostile file that is
// accepted shows up as a mismatch. Other exceptions, such as SystemError, aren't meant for this
// helper.
std::optional<PlistError::Kind> failureOf(const QString& path)
{
    try {
        Plist::readFile(path);
    } catch (const PlistError& e) {
        // Makes sure that each kind met by a test also has a text.
        EXPECT_FALSE(e.description().isEmpty());
        return e.kind;
    }
    return std::nullopt;
}

} // namespace

TEST(Plist, BothFormsReadEveryValueType)
{
    // Both forms hold the same content, so one set of checks serves for both. SCOPED_TRACE says
    // which one failed.
    for (const char* name : {"sample.xml", "sample.bin"}) {
        SCOPED_TRACE(name);
        const PlistValue v = Plist::readFile(fixtureDir() + QStringLiteral("/samples/") + QLatin1String(name));
        ASSERT_TRUE(v.isDict());
        // Holds letters outside ASCII and the characters <, & and >, which XML has to escape.
        EXPECT_EQ(v["Device Name"].toString(), QStringLiteral("Ayşe'nin iPhone'u <&>"));
        EXPECT_EQ(v["Product Type"].toString(), QStringLiteral("iPhone14,2"));
        EXPECT_EQ(v["Last Backup Date"].toDate(),
                  Dates::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)));
        EXPECT_EQ(v["IsEncrypted"].toBool(), true);
        EXPECT_EQ(v["Off"].toBool(), false);
        EXPECT_EQ(v["Count"].toInteger(), 42);
        EXPECT_EQ(v["Negative"].toInteger(), -7);
        // 2^40 + 3 doesn't fit in 32 bits; cut to them it would read as 3.
        EXPECT_EQ(v["Big"].toInteger(), (qint64(1) << 40) + 3);
        EXPECT_EQ(v["Ratio"].toReal(), 0.25);
        // One of each byte value, zero included, so data cut at a zero byte or treated as text
        // wouldn't match.
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        EXPECT_EQ(v["Blob"].toData(), all);
        EXPECT_EQ(v["Empty"].toString(), QString());
        const PlistValue& list = v["Nested"]["List"];
        ASSERT_EQ(list.size(), 3);
        EXPECT_EQ(list.at(1).toString(), QStringLiteral("two"));
        EXPECT_EQ(list.at(2).at(0).toReal(), 3.5);
        EXPECT_EQ(list.at(2).at(1)["deep"].toBool(), true);
        EXPECT_EQ(v["Nested"]["EmptyList"].type(), PlistValue::Type::array);
        EXPECT_EQ(v["Nested"]["EmptyDict"].type(), PlistValue::Type::dict);
        // A list referenced twice reads as two equal lists.
        EXPECT_EQ(v["SharedTwice"].at(0), v["SharedTwice"].at(1));
        EXPECT_EQ(v["SharedTwice"].at(1).at(1).toString(), QStringLiteral("b"));
        // Typed reads never convert, and missing entries read as null.
        EXPECT_FALSE(v["Count"].toReal());
        // An empty optional is expected, which is not the same as an empty string: compare "Empty"
        // above, which is present and holds "".
        EXPECT_FALSE(v["Count"].toString());
        EXPECT_TRUE(v["Missing"].isNull());
        EXPECT_TRUE(v["Count"]["x"].isNull());
        EXPECT_TRUE(list.at(3).isNull());
        EXPECT_TRUE(list.at(-1).isNull());
    }
    // Comparing the whole trees also covers entries that the checks above don't name.
    EXPECT_EQ(Plist::readFile(fixtureDir() + QStringLiteral("/samples/sample.xml")),
              Plist::readFile(fixtureDir() + QStringLiteral("/samples/sample.bin")));
}

TEST(Plist, KeyedArchiveReferences)
{
    const PlistValue v = Plist::readFile(fixtureDir() + QStringLiteral("/samples/archive.bin"));
    // An archive is a flat array of objects that point to each other by index. Here $top.root is
    // reference 1, so object 1 is the file entry, and its RelativePath and EncryptionKey are again
    // indexes into the same array.
    const PlistValue& objects = v["$objects"];
    ASSERT_EQ(objects.size(), 8);
    const auto root = v["$top"]["root"].toUid();
    ASSERT_EQ(root, 1u);
    const PlistValue& file = objects.at(qsizetype(*root));
    EXPECT_EQ(objects.at(qsizetype(*file["RelativePath"].toUid())).toString(),
              QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"));
    EXPECT_EQ(file["Size"].toInteger(), 1234);
    // A plain integer must not pass for a reference, even though both hold a number.
    EXPECT_FALSE(file["Size"].toUid());
    const PlistValue& key = objects.at(qsizetype(*file["EncryptionKey"].toUid()));
    // With value_or, missing data gives size 0 and a failed check instead of a read through an
    // empty optional.
    EXPECT_EQ(key["NS.data"].toData().value_or(QByteArray()).size(), 44);
    EXPECT_EQ(objects.at(3)["$classname"].toString(), QStringLiteral("MBFile"));
    // Every width of a reference.
    EXPECT_EQ(objects.at(5).toUid(), 300u);
    // 70000 needs more than 16 bits and 2^33 more than 32. Cut short they would become 4464 and 0,
    // which look like ordinary indexes.
    EXPECT_EQ(objects.at(6).toUid(), 70000u);
    EXPECT_EQ(objects.at(7).toUid(), quint64(1) << 33);

    // The XML spelling of a reference reads as one too.
    const PlistValue x = Plist::parse(QByteArrayView(
        "<plist><dict><key>root</key><dict><key>CF$UID</key><integer>7</integer></dict></dict></plist>"));
    EXPECT_EQ(x["root"].toUid(), 7u);
}

TEST(Plist, HostileListsFailCleanly)
{
    const QString dir = fixtureDir() + QStringLiteral("/hostile/");
    const QStringList lines =
        QString::fromUtf8(readBytes(dir + QStringLiteral("expected.txt"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Without a lower bound, an empty or shortened expected.txt would let the loop pass with
    // little or nothing tested.
    ASSERT_GT(lines.size(), 30);
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '));
        // Each line is a file name and a kind separated by one space, so file names in the hostile
        // folder can't contain spaces.
        ASSERT_EQ(parts.size(), 2);
        SCOPED_TRACE(parts[0].toStdString());
        EXPECT_EQ(failureOf(dir + parts[0]), kindNamed(parts[1]));
    }
}

TEST(Plist, ErrorsAreBilingual)
{
    Lang::set(false);
    try {
        // Only the eight-byte signature of a binary list with nothing after it, so the input is
        // recognised as binary and then found to be cut short.
        Plist::parse(QByteArrayView("bplist00"));
        FAIL();
    } catch (const PlistError& e) {
        EXPECT_EQ(e.description(),
                  QStringLiteral("Couldn't read the property list: the file is truncated or damaged."));
    }
    Lang::set(true);
    try {
        Plist::parse(QByteArrayView("bplist00"));
        FAIL();
    } catch (const PlistError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Özellik listesi okunamadı: dosya kesik ya da bozuk."));
    }
}

TEST(Plist, FilesThatAreNotPlainFiles)
{
    Fixtures::Scratch scratch;
    // Missing, a folder, a named pipe (which must not block): system errors, never a hang.
    const QString fifo = scratch.path(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A link is not followed: a backup's Info.plist cannot lead the read out of its folder.
    ASSERT_TRUE(QFile::link(fifo, scratch.path(QStringLiteral("link"))));
    // Each path has its own errno, so a wrong branch shows. The link points to the pipe: if it
    // were followed, the error would be EINVAL and not ELOOP.
    const std::pair<QString, int> cases[] = {
        {scratch.path(QStringLiteral("missing.plist")), ENOENT},
        {scratch.path(), EISDIR},
        {fifo, EINVAL},
        {scratch.path(QStringLiteral("link")), ELOOP},
    };
    for (const auto& [path, err] : cases) {
        SCOPED_TRACE(path.toStdString());
        try {
            Plist::readFile(path);
            ADD_FAILURE();
        } catch (const SystemError& e) {
            EXPECT_EQ(e.osError, err);
        }
    }

    // Just above the size limit (a sparse file): refused before it is read.
    QFile big(scratch.path(QStringLiteral("big.plist")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize extends the file with zeros and writes no data, so the test needs little disk space
    // however large the limit is.
    ASSERT_TRUE(big.resize(Plist::maxFileSize + 1));
    big.close();
    EXPECT_EQ(failureOf(big.fileName()), PlistError::Kind::tooLarge);
    // At the limit it is read (and fails only as the zeros it holds).
    ASSERT_TRUE(big.resize(Plist::maxFileSize));
    // The kind shows that the limit itself is allowed: format, not tooLarge, means that the size
    // check passed and the content was looked at.
    EXPECT_EQ(failureOf(big.fileName()), PlistError::Kind::format);
}
