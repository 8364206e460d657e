/*
 * Runs the Crypto functions on fixed inputs whose results are published or follow from the input,
 * and on inputs they must refuse. The vectors are kept as hex text, turned into bytes by a helper,
 * and keys and passwords are put into SecureBytes before the call. Refusal shows in two ways:
 * aesUnwrap gives a result that tests false, while pbkdf2 and aesCbcDecrypt throw a CryptoError
 * that names the operation. The tests share helpers but no data.
 */
#include "core/crypto/crypto.h"
#include "core/lang.h"

#include <gtest/gtest.h>

using Crypto::SecureBytes;

namespace {

// fromHex skips characters that are not hex digits, so a mistyped vector gives other or fewer
// bytes, not an error.
QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

// Makes an ordinary copy that outlives the SecureBytes. The length comes from size(), so zero
// bytes inside the data are kept.
QByteArray bytes(const SecureBytes& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.data()), qsizetype(s.size()));
}

SecureBytes secret(const QByteArray& b)
{
    return SecureBytes(b);
}

} // namespace

TEST(Crypto, Pbkdf2PublishedVectors)
{
    struct Case {
        // A QByteArray made from a plain literal ends at the first zero byte, so the row with
        // zeros inside passes its lengths, 9 and 5, by hand.
        QByteArray password, salt;
        std::uint64_t rounds;
        Crypto::Prf prf;
        // Its length also sets how many bytes are asked for. 40 digits ask for 20 bytes, one SHA-1
        // output; 50 digits ask for 25, so a second block must be derived and cut short.
        const char* expected;
    };
    using Crypto::Prf;
    const Case cases[] = {
        // RFC 6070 (the 16777216-round vector is left to the benchmarks).
        {"password", "salt", 1, Prf::HmacSha1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, Prf::HmacSha1, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, Prf::HmacSha1, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, Prf::HmacSha1,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, Prf::HmacSha1, "56fa6aa75548099dcc37d7f03425e0c3"},
        // RFC 7914 section 11.
        {"passwd", "salt", 1, Prf::HmacSha256,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000, Prf::HmacSha256,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    };
    for (const Case& c : cases) {
        const QByteArray want = hex(c.expected);
        const SecureBytes got = Crypto::pbkdf2(secret(c.password), c.salt, c.rounds, c.prf, std::size_t(want.size()));
        // constData() prints up to the first zero byte, so the row with zeros inside is reported
        // as "pass 4096".
        EXPECT_EQ(bytes(got).toHex(), want.toHex()) << c.password.constData() << " " << c.rounds;
    }
}

TEST(Crypto, Pbkdf2EdgeParameters)
{
    // An empty password and an empty salt are legal inputs; the length defaults to 32 bytes.
    EXPECT_EQ(Crypto::pbkdf2(SecureBytes(), QByteArray(), 1, Crypto::Prf::HmacSha1).size(), 32u);
    // Zero rounds is refused by OpenSSL, and the refusal names the operation.
    try {
        (void)Crypto::pbkdf2(secret("password"), "salt", 0, Crypto::Prf::HmacSha1);
        // FAIL() records the failure and returns from the test; it throws nothing, so the handler
        // below cannot hide it.
        FAIL() << "zero rounds accepted";
    } catch (const Crypto::CryptoError& e) {
        EXPECT_EQ(e.operation, QStringLiteral("PBKDF2"));
        // The space after the name makes sure that step() goes on to say more than the operation.
        EXPECT_TRUE(e.step().startsWith(QStringLiteral("PBKDF2 ")));
        // The expected text below is English, so the language is set before description() is
        // called.
        Lang::set(false);
        EXPECT_EQ(e.description(), QStringLiteral("Cryptography error: ") + e.step());
    }
}

TEST(Crypto, AesUnwrapPublishedVectors)
{
    // RFC 3394 section 4: every key-encryption key size, 128-, 192- and 256-bit key data.
    const QByteArray keyData = hex("00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F");
    // One 32-byte string serves all three key sizes: the rows take its first 16, 24 or 32 bytes,
    // and the key data is cut in the same way.
    const QByteArray kek = hex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
    struct Case {
        // dataBytes is not passed to aesUnwrap; it only says how much must come back. The wrapped
        // form is 8 bytes longer, so 16 bytes of data appear as 48 hex digits.
        int kekBytes, dataBytes;
        const char* wrapped;
    };
    const Case cases[] = {
        {16, 16, "1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5"},
        {24, 16, "96778B25AE6CA435F92B5B97C050AED2468AB8A17AD84E5D"},
        {32, 16, "64E8C3F9CE0F5BA263E9777905818A2A93C8191E7D6E8AE7"},
        {24, 24, "031D33264E15D33268F24EC260743EDCE1C6C7DDEE725A936BA814915C6762D2"},
        {32, 24, "A8F9BC1612C68B3FF6E6F4FBE30E71E4769C8B80A32CB8958CD5D17D6B254DA1"},
        {32, 32, "28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21"},
    };
    for (const Case& c : cases) {
        const SecureBytes key = secret(kek.left(c.kekBytes));
        const auto got = Crypto::aesUnwrap(key, hex(c.wrapped));
        // Must be an ASSERT, because the next line dereferences the result.
        ASSERT_TRUE(got) << c.kekBytes << "/" << c.dataBytes;
        EXPECT_EQ(bytes(*got), keyData.left(c.dataBytes));

        // Any changed bit fails the integrity check.
        QByteArray damaged = hex(c.wrapped);
        // Flips the top bit of the last byte, so E5 in the first row becomes 65. The key is still
        // the right one, so the refusal can only come from the data.
        damaged[damaged.size() - 1] = char(damaged.back() ^ 0x80);
        EXPECT_FALSE(Crypto::aesUnwrap(key, damaged));
    }
}

TEST(Crypto, AesUnwrapRefusesImpossibleLengths)
{
    // A valid 40-byte wrapping under the full 32-byte key, so each refusal below is due to the one
    // length that was changed.
    const QByteArray wrapped = hex("28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21");
    const QByteArray kek = hex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
    // 0 and 8 are multiples of 8 but leave no room for key data after the 8-byte check value; 15,
    // 17 and 39 are not multiples of 8.
    for (int n : {0, 8, 15, 17, 39})
        EXPECT_FALSE(Crypto::aesUnwrap(secret(kek), wrapped.left(n))) << "wrapped length " << n;
    EXPECT_FALSE(Crypto::aesUnwrap(secret(kek), wrapped + 'x'));
    // None of these is 16, 24 or 32. left(33) returns just the 32 bytes there are, so one 'x' is
    // added to reach 33; for the smaller lengths max() gives 0 and nothing is added.
    for (int n : {0, 8, 20, 31, 33})
        EXPECT_FALSE(Crypto::aesUnwrap(secret(kek.left(n) + QByteArray(std::max(0, n - 32), 'x')), wrapped))
            << "key length " << n;
}

TEST(Crypto, AesCbcDecrypt)
{
    // NIST SP 800-38A F.2.5 (CBC-AES256 decryption): padding is left alone.
    const SecureBytes key = secret(hex("603e01f07fb708a8cd9928c3910cfcdb4f14896a908d0f7920f142acd9071d5f"));
    const QByteArray iv = hex("000102030405060708090a0b0c0d0e0f");
    const QByteArray cipher = hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                  "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    const QByteArray plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                 "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    EXPECT_EQ(Crypto::aesCbcDecrypt(key, cipher, iv), plain);
    // The default vector is 16 zero bytes; a 16-byte key selects AES-128.
    EXPECT_EQ(Crypto::aesCbcDecrypt(secret(hex("600013d658fc57f678481754661b6d4a")),
                                    hex("8d91589bea81105cdd0c451545d0630c3ab12722a97feca35da9e88a5da4a779")),
              plain.left(32));
    // No data is a whole number of blocks, so it gives an empty result and not an exception.
    EXPECT_EQ(Crypto::aesCbcDecrypt(key, QByteArray()), QByteArray());

    struct Bad {
        const char* what;
        int keyBytes, dataBytes, ivBytes;
    };
    // Each row breaks one length of a valid call with a 32-byte key, 64 bytes of data and a
    // 16-byte vector. 63 bytes, for instance, are three blocks and 15 bytes over.
    const Bad bad[] = {{"partial block", 32, 63, 16},
                       {"short key", 20, 64, 16},
                       {"no key", 0, 64, 16},
                       {"long key", 40, 64, 16},
                       {"short vector", 32, 64, 8}};
    for (const Bad& b : bad) {
        const QByteArray k = QByteArray(b.keyBytes, 'k');
        try {
            (void)Crypto::aesCbcDecrypt(secret(k), cipher.left(b.dataBytes), iv.left(b.ivBytes));
            // Unlike FAIL(), this does not return, so the remaining rows still run.
            ADD_FAILURE() << b.what << " accepted";
        } catch (const Crypto::CryptoError& e) {
            EXPECT_EQ(e.operation, QStringLiteral("AES")) << b.what;
            EXPECT_NE(e.code, 0) << b.what;
        }
    }
}

TEST(Crypto, SecureBytes)
{
    // The first letter takes two bytes in UTF-8, so six characters become seven bytes.
    const SecureBytes pw = SecureBytes::fromUtf8(QStringLiteral("şifre1"));
    EXPECT_EQ(bytes(pw), QByteArray("\xc5\x9f"
                                    "ifre1"));
    EXPECT_TRUE(SecureBytes::fromUtf8(QString()).empty());
    EXPECT_TRUE(pw == pw.copy());
    EXPECT_FALSE(pw == secret("sifre1"));
    SecureBytes moved = pw.copy();
    SecureBytes target = std::move(moved);
    EXPECT_TRUE(moved.empty()); // NOLINT(bugprone-use-after-move): moving must leave nothing behind
    EXPECT_TRUE(target == pw);
}

TEST(Crypto, HashesAndMacsPublishedVectors)
{
    // RFC 2202 and RFC 4231, test case 2 of each; FIPS 180-2 "abc".
    EXPECT_EQ(Crypto::hmac(Crypto::Digest::Sha1, "Jefe", "what do ya want for nothing?").toHex(),
              QByteArray("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"));
    EXPECT_EQ(Crypto::hmac(Crypto::Digest::Sha256, "Jefe", "what do ya want for nothing?").toHex(),
              QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    // The length 3 leaves out the literal's closing zero byte, which would change the hash.
    EXPECT_EQ(Crypto::sha256("abc", 3).toHex(),
              QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(Crypto::sha256(SecureBytes()).toHex(),
              QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(Crypto::randomBytes(0).size(), 0);
    EXPECT_EQ(Crypto::randomBytes(16).size(), 16);
    // Two draws of 16 bytes match by chance once in 2^128, so equal results mean the generator
    // repeats itself.
    EXPECT_NE(Crypto::randomBytes(16), Crypto::randomBytes(16));
}

TEST(Crypto, WipeOverwritesOnlyWhatItOwns)
{
    QString owned = QStringLiteral("gizli şifre");
    // A QStringLiteral points at static read-only data. Detaching gives the string a heap buffer
    // of its own, which the next copy can then share.
    owned.detach();
    // constData() never detaches, so reading the address here and again below does not itself move
    // the text.
    const QChar* storage = owned.constData();
    QString shared = owned; // a second owner: wiping must not touch its text
    Crypto::wipe(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(owned, QStringLiteral("gizli şifre"));
    // The same address shows that the first owner kept its buffer and was not given a new copy.
    EXPECT_EQ(owned.constData(), storage);
    // From here on this variable hides the helper function of the same name.
    QByteArray bytes("secret");
    Crypto::wipe(bytes);
    EXPECT_TRUE(bytes.isEmpty());
}
