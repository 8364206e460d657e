/*
 * Turns a password and the raw keybag bytes into the class keys of a backup. The bytes are first
 * split into a header and class records; the header's salts and round counts then drive one or two
 * PBKDF2 passes, and the resulting key is tried on each record wrapped with it. No state is kept
 * between calls. A wrong password shows only at the end, as a key that unwraps nothing.
 */
#include "phonebackups/keybag.h"

#include "core/lang.h"
#include "phonebackups/decrypterror.h"

#include <optional>

namespace {

const QByteArray kUuid = QByteArrayLiteral("UUID");

// The class key is wrapped with the password-derived key (other bits mark device-bound keys).
constexpr std::uint32_t kWrapPasscode = 2;

std::uint32_t bigEndian32(const char* p)
{
    // Read as unsigned: where char is signed, a byte of 0x80 or more would widen with its high
    // bits set and spoil the OR.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}

Crypto::SecureBytes derive(const Crypto::SecureBytes& password, const QByteArray& salt, std::uint32_t rounds,
                           Crypto::Prf prf)
{
    try {
        return Crypto::pbkdf2(password, salt, rounds, prf, 32);
    } catch (const Crypto::CryptoError& e) {
        throw DecryptError::crypto(e.step());
    }
}

} // namespace

std::uint32_t Keybag::uint(const QByteArray& bytes)
{
    std::uint32_t value = 0;
    // The bytes 00 00 27 10 fold to 0x27, then to 0x2710, which is 10,000.
    for (const char c : bytes)
        value = (value << 8) | std::uint32_t(static_cast<unsigned char>(c));
    return value;
}

Keybag Keybag::parse(const QByteArray& bytes)
{
    Keybag bag;
    std::optional<Fields> open;
    const qsizetype total = bytes.size();
    qsizetype at = 0;
    while (total - at >= 8) {
        const QByteArray tag = bytes.mid(at, 4);
        const std::uint32_t length = bigEndian32(bytes.constData() + at + 4);
        // 64-bit arithmetic: a length near 2^32 cannot wrap around.
        if (std::uint64_t(length) > std::uint64_t(total - at - 8))
            break;
        const QByteArray value = bytes.mid(at + 8, qsizetype(length));
        // The length check above keeps this at or below the total, so the loop's subtraction never
        // goes negative.
        at += 8 + qsizetype(length);
        // The first "UUID" finds none in the header and lands there through the last branch; each
        // later one closes the open class, if any, and starts the next.
        if (tag == kUuid && bag.header.contains(kUuid)) {
            if (open)
                bag.classes.push_back(std::move(*open));
            open = Fields{{kUuid, value}};
        } else if (open) {
            open->insert(tag, value);
        } else {
            bag.header.insert(tag, value);
        }
    }
    // No further "UUID" follows the last class, so it is stored here.
    if (open)
        bag.classes.push_back(std::move(*open));
    return bag;
}

ClassKeys Keybag::unlock(const QByteArray& keybag, const Crypto::SecureBytes& password)
{
    const Keybag bag = parse(keybag);
    const auto salt = bag.header.constFind(QByteArrayLiteral("SALT"));
    const auto iter = bag.header.constFind(QByteArrayLiteral("ITER"));
    if (salt == bag.header.constEnd() || iter == bag.header.constEnd())
        throw DecryptError::badBackup(L("anahtar torbası", "keybag"));

    // Newer backups first stretch the password with HMAC-SHA256 ("DPSL"/"DPIC"); both are needed.
    const auto dpsl = bag.header.constFind(QByteArrayLiteral("DPSL"));
    const auto dpic = bag.header.constFind(QByteArrayLiteral("DPIC"));
    const bool stretch = dpsl != bag.header.constEnd() && dpic != bag.header.constEnd();
    const std::uint32_t rounds = uint(*iter);
    const std::uint32_t stretchRounds = stretch ? uint(*dpic) : 0;
    if (rounds > maxRounds || stretchRounds > maxRounds)
        throw DecryptError::badBackup(L("anahtar torbası", "keybag"));
    // Points at the password or its stretched form, so the password is not copied.
    const Crypto::SecureBytes* secret = &password;
    Crypto::SecureBytes stretched;
    if (stretch) {
        stretched = derive(password, *dpsl, stretchRounds, Crypto::Prf::HmacSha256);
        secret = &stretched;
    }
    const Crypto::SecureBytes kek = derive(*secret, *salt, rounds, Crypto::Prf::HmacSha1);
    stretched = Crypto::SecureBytes(); // wiped as soon as it has served

    ClassKeys keys;
    for (const Fields& record : bag.classes) {
        const auto clas = record.constFind(QByteArrayLiteral("CLAS"));
        const auto wpky = record.constFind(QByteArrayLiteral("WPKY"));
        const auto wrap = record.constFind(QByteArrayLiteral("WRAP"));
        if (clas == record.constEnd() || wpky == record.constEnd() || wrap == record.constEnd())
            continue;
        // A bit test, not an equality: a value of 3 passes, 1 is skipped.
        if (!(uint(*wrap) & kWrapPasscode))
            continue;
        std::optional<Crypto::SecureBytes> key = Crypto::aesUnwrap(kek, *wpky);
        if (!key)
            continue; // a damaged record: another class may still open
        // When two records name the same class, the later one that unwraps wins.
        keys.insert_or_assign(uint(*clas), std::move(*key));
    }
    if (keys.empty())
        throw DecryptError::wrongPassword();
    return keys;
}
