/*
 * Checks how a phone backup's keybag is split into records, how a password unlocks it into class
 * keys, and how decryption errors are worded. The parsing tests build their bytes inline. The
 * unlock tests share a scratch folder that a script fills once per suite with one bag per case and
 * a keys.json of the keys each bag should give. An unlock ends either in keys, compared with that
 * list as hex, or in a DecryptError, compared by kind. Error texts follow the global language, so
 * tests call Lang::set before they compare one.
 */
#include "core/lang.h"
#include "phonebackups/decrypterror.h"
#include "phonebackups/keybag.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

// The ş takes two bytes in UTF-8 (C5 9F), so the unlock cases also cover a password outside ASCII.
const QString kPassword = QStringLiteral("şifre1");

// The keybag cases of tests/fixtures/keybag.py, built once for the whole suite.
class KeybagCases : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // The folder has to exist first, because its path is an argument of the script.
        scratch = new Fixtures::Scratch;
        Fixtures::run(QStringLiteral("keybag.py"), {QStringLiteral("cases"), scratch->path()});
        QFile f(scratch->path(QStringLiteral("keys.json")));
        // If keys.json can't be opened, wrapped stays null and expected() returns an empty map, so
        // a case that unlocks with keys fails its comparison instead of crashing.
        if (f.open(QIODevice::ReadOnly))
            wrapped = new QJsonObject(QJsonDocument::fromJson(f.readAll()).object());
    }
    static void TearDownTestSuite()
    {
        delete wrapped;
        delete scratch;
        // The suite may be set up again in the same process (gtest's repeat option). Null pointers
        // keep expected() from reading freed memory if keys.json can't be opened then.
        wrapped = nullptr;
        scratch = nullptr;
    }

    static QByteArray keybag(const QString& name)
    {
        QFile f(scratch->path(name + QStringLiteral(".keybag")));
        // ASSERT can't be used in a function that returns a value, so a missing bag is reported
        // here and the caller goes on with empty bytes.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return f.readAll();
    }

    // The class keys that the builder wrapped for a case, as hex.
    static std::map<std::uint32_t, QByteArray> expected(const QString& name)
    {
        std::map<std::uint32_t, QByteArray> out;
        const QJsonObject c = wrapped ? wrapped->value(name).toObject() : QJsonObject();
        // The JSON keys are class numbers written in decimal, so "6" becomes class 6. A case that
        // isn't in the JSON gives an empty map.
        for (auto it = c.begin(); it != c.end(); ++it)
            out[it.key().toUInt()] = it.value().toString().toLatin1();
        return out;
    }

    static inline Fixtures::Scratch* scratch = nullptr;
    static inline QJsonObject* wrapped = nullptr;
};

// Brings unlocked keys into the same shape as expected(), so that a mismatch prints readable hex.
// toHex writes lowercase digits, so the script's hex has to be lowercase too.
std::map<std::uint32_t, QByteArray> asHex(const ClassKeys& keys)
{
    std::map<std::uint32_t, QByteArray> out;
    for (const auto& [cls, key] : keys)
        out[cls] = QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size())).toHex();
    return out;
}

} // namespace

TEST(Keybag, NumberFold)
{
    // Bytes are folded big-endian and only the low 32 bits remain: in 01 00 00 00 0a the leading
    // 01 is shifted out and 10 is left. No bytes at all give 0.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"", 0}, {"0a", 10}, {"0000000a", 10}, {"010000000a", 10}, {"ffffffff", 4294967295u}, {"00000001000000ff", 255},
    };
    for (const auto& [hex, value] : cases)
        EXPECT_EQ(Keybag::uint(QByteArray::fromHex(hex)), value) << hex;
}

TEST(Keybag, ParseSplitsHeaderAndClasses)
{
    // Builds one record: a four-byte tag, the value's length as a big-endian 32-bit number, then
    // the value. The ten digits of WPKY get the length bytes 00 00 00 0A.
    auto rec = [](const char* tag, const QByteArray& value) -> QByteArray {
        QByteArray r(tag, 4);
        const quint32 n = quint32(value.size());
        r.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        return r + value;
    };
    // The first UUID belongs to the header, and each later one opens a new class. The last record
    // claims 9 bytes but holds 3. Its size is given as 11 (4 + 4 + 3) because the literal contains
    // zero bytes, and the literal is split so that "abc" isn't read as more digits of the \x09
    // escape.
    const QByteArray bag = rec("VERS", "4") + rec("UUID", "h") + rec("SALT", "s1") + rec("SALT", "s2") +
                           rec("UUID", "c1") + rec("CLAS", "1") + rec("SALT", "in-class") + rec("UUID", "c2") +
                           rec("CLAS", "2") + rec("WPKY", "0123456789") +
                           QByteArray("WRAP\0\0\0\x09"
                                      "abc",
                                      11);
    const Keybag parsed = Keybag::parse(bag);
    EXPECT_EQ(parsed.header.value("SALT"), QByteArray("s2")); // the later record replaces the earlier
    EXPECT_EQ(parsed.header.value("UUID"), QByteArray("h"));
    // Fatal, because the next lines index both classes.
    ASSERT_EQ(parsed.classes.size(), 2u);
    EXPECT_EQ(parsed.classes[0].value("SALT"), QByteArray("in-class"));
    EXPECT_EQ(parsed.classes[1].value("UUID"), QByteArray("c2"));
    EXPECT_EQ(parsed.classes[1].value("WPKY"), QByteArray("0123456789"));
    EXPECT_FALSE(parsed.classes[1].contains("WRAP")); // its length runs past the end

    // Seven bytes can't hold a tag and a length, which take eight. The bag after it claims
    // 0xfffffff8 bytes: with the 8 bytes before the value added, a 32-bit sum would come to 0 and
    // seem to fit.
    EXPECT_TRUE(Keybag::parse(QByteArray("UUID\0\0\0", 7)).header.isEmpty());
    // A length near 2^32 must not wrap around into a small one.
    EXPECT_TRUE(Keybag::parse(QByteArray("UUID\xff\xff\xff\xf8"
                                         "abcdefgh",
                                         16))
                    .header.isEmpty());
}

TEST_F(KeybagCases, Unlock)
{
    struct Case {
        const char* name;
        // Empty means that the bag must open and give exactly the keys listed for it in keys.json.
        std::optional<DecryptError::Kind> error;
    };
    using K = DecryptError::Kind;
    const Case cases[] = {
        {"mixed", {}},             // WRAP 1 / empty, damaged WPKY, missing fields skipped; later class 6 wins
        {"dpsl_without_dpic", {}}, // only the SHA-1 derivation, on the raw password
        {"wide_iter", {}},
        {"truncated_record", {}}, // the cut class record loses its key, the first still opens
        {"overlong_length", {}},
        {"no_classes", K::wrongPassword}, // both derivations run, nothing unwraps
        {"short", K::badBackup},
        {"no_salt", K::badBackup},
        {"no_iter", K::badBackup},
        {"salt_in_class", K::badBackup},
        {"zero_rounds", K::crypto},
        {"huge_iter", K::badBackup},
        {"iter_above_cap", K::badBackup},
        {"huge_dpic", K::badBackup},
        {"unused_huge_dpic", {}},
    };
    Lang::set(false);
    const Crypto::SecureBytes password = Crypto::SecureBytes::fromUtf8(kPassword);
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // Refused rounds are refused before any derivation, never after hours of it.
        std::optional<ClassKeys> keys;
        std::optional<DecryptError> error;
        const auto unlock = [&] {
            // The error is caught inside the callable and kept in a variable outside it, so the
            // checks below can look at it after the timed run.
            try {
                keys = Keybag::unlock(keybag(name), password);
            } catch (const DecryptError& e) {
                error.emplace(e);
            }
        };
        EXPECT_TRUE(Fixtures::finishesWithin(std::chrono::seconds(20), unlock, [] {})) << c.name;
        if (!error) {
            EXPECT_FALSE(c.error) << c.name << " unlocked";
            // Guards the dereference on the next line, as the check of c.error does in the other
            // branch.
            ASSERT_TRUE(keys) << c.name;
            EXPECT_EQ(asHex(*keys), expected(name)) << c.name;
        } else {
            const DecryptError& e = *error;
            ASSERT_TRUE(c.error) << c.name << ": " << e.what();
            EXPECT_EQ(e.kind, *c.error) << c.name << ": " << e.what();
            if (e.kind == K::badBackup) {
                EXPECT_EQ(e.description(), QStringLiteral("Couldn't read the backup: keybag"));
            }
            if (e.kind == K::crypto) {
                // Only the start is compared, since the text after "PBKDF2 " is left open here.
                EXPECT_TRUE(e.description().startsWith(QStringLiteral("Decryption error: PBKDF2 "))) << e.what();
            }
        }
    }
}

TEST_F(KeybagCases, WrongPasswordAndItsWording)
{
    // A plain s for ş, the same word in capitals, and no password: letters are neither simplified
    // nor case-folded, and an empty password is reported as a wrong one like the others.
    const QString variants[] = {QStringLiteral("sifre1"), QStringLiteral("ŞIFRE1"), QString()};
    for (const QString& pw : variants) {
        try {
            (void)Keybag::unlock(keybag(QStringLiteral("mixed")), Crypto::SecureBytes::fromUtf8(pw));
            ADD_FAILURE() << "unlocked with " << pw.toStdString();
        } catch (const DecryptError& e) {
            EXPECT_EQ(e.kind, DecryptError::Kind::wrongPassword);
            // The same caught error is read in both languages, so its text has to be chosen when
            // description() is called and not when the error is thrown.
            Lang::set(true);
            EXPECT_EQ(e.description(), QStringLiteral("Yedek şifresi yanlış."));
            Lang::set(false);
            EXPECT_EQ(e.description(), QStringLiteral("Wrong backup password."));
        }
    }
}

TEST(DecryptError, Descriptions)
{
    const std::tuple<DecryptError, const char*, const char*> cases[] = {
        {DecryptError::badBackup(QStringLiteral("Manifest.plist")), "Yedek okunamadı: Manifest.plist",
         "Couldn't read the backup: Manifest.plist"},
        {DecryptError::missingFile(QStringLiteral("a/b.db")), "Yedekte a/b.db bulunamadı.",
         "a/b.db wasn't found in the backup."},
        {DecryptError::crypto(QStringLiteral("AES 107")), "Şifre çözme hatası: AES 107", "Decryption error: AES 107"},
    };
    // Each error is built once and described twice, which again needs the language to be looked up
    // on each call. The expected texts are UTF-8 literals, hence fromUtf8.
    for (const auto& [error, tr, en] : cases) {
        Lang::set(true);
        EXPECT_EQ(error.description(), QString::fromUtf8(tr));
        Lang::set(false);
        EXPECT_EQ(error.description(), QString::fromUtf8(en));
    }
}
