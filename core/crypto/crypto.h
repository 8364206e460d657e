#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// The few cryptographic primitives Korvalo needs, all through OpenSSL 3's EVP interfaces, and a
// buffer type for the secrets they handle. Shared by the phone-backup decryption and the app lock.
namespace Crypto {

// Bytes of a secret (a password, a derived or unwrapped key): one fixed allocation, wiped with
// OPENSSL_cleanse when the buffer goes away or is replaced. Move-only so that a secret is never
// copied by accident; copy() says so when a copy is really wanted.
class SecureBytes {
  public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size); // zero-filled
    SecureBytes(const void* bytes, std::size_t size);
    explicit SecureBytes(const QByteArray& bytes) : SecureBytes(bytes.constData(), std::size_t(bytes.size())) {}
    // The UTF-8 bytes of a text, encoded straight into the wiped buffer (no terminator).
    static SecureBytes fromUtf8(const QString& text);

    ~SecureBytes() { wipe(); }
    SecureBytes(SecureBytes&& o) noexcept;
    SecureBytes& operator=(SecureBytes&& o) noexcept;
    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;

    [[nodiscard]] SecureBytes copy() const { return SecureBytes(data(), size()); }

    unsigned char* data() { return bytes_.get(); }
    const unsigned char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Compares in time that depends only on the lengths (CRYPTO_memcmp).
    bool operator==(const SecureBytes& other) const;

  private:
    void wipe();
    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0; // what was allocated, all of it wiped
};

// A primitive that OpenSSL refused: the operation ("PBKDF2", "AES") and OpenSSL's reason code
// (0 when OpenSSL gave none).
class CryptoError : public KorvaloError {
  public:
    CryptoError(QString op, long reasonCode) : operation(std::move(op)), code(reasonCode) {}
    QString description() const override;
    // "PBKDF2 123": the operation and the code, the same in both languages.
    QString step() const { return operation + QLatin1Char(' ') + QString::number(code); }

    QString operation;
    long code = 0;
};

// The pseudo-random functions of PBKDF2, numbered as the backup format's keybag numbers them.
enum class Prf : std::uint32_t { HmacSha1 = 1, HmacSha256 = 3 };

// PBKDF2 through EVP_KDF: `length` bytes from the password and salt. The round count is 64-bit so
// that every count a keybag can carry (up to 2^32 - 1) reaches OpenSSL unchanged.
// Throws CryptoError("PBKDF2", reason) when OpenSSL refuses the parameters (zero rounds, for one).
[[nodiscard]] SecureBytes pbkdf2(const SecureBytes& password, const QByteArray& salt, std::uint64_t rounds, Prf prf,
                                 std::size_t length = 32);

// The digests HMAC and hashing use here.
enum class Digest { Sha1, Sha256 };

// HMAC of `data` under `key` through EVP_MAC. Throws CryptoError("HMAC", reason) when OpenSSL
// refuses it (it has no reason to with these digests).
[[nodiscard]] QByteArray hmac(Digest digest, const QByteArray& key, const QByteArray& data);

// SHA-256 of the bytes (32 bytes). Throws CryptoError("SHA256", reason) when OpenSSL refuses it.
[[nodiscard]] QByteArray sha256(const void* bytes, std::size_t size);
[[nodiscard]] inline QByteArray sha256(const SecureBytes& bytes)
{
    return sha256(bytes.data(), bytes.size());
}

// `count` bytes from OpenSSL's cryptographically secure generator, seeded by the operating
// system. Throws CryptoError("RAND", reason) when the generator fails: no bytes are ever made up.
[[nodiscard]] QByteArray randomBytes(std::size_t count);

// Whether two byte strings are equal, in time that depends only on their lengths (CRYPTO_memcmp);
// strings of different lengths are unequal at once.
[[nodiscard]] bool same(const QByteArray& a, const QByteArray& b);
[[nodiscard]] bool same(const SecureBytes& a, const QByteArray& b);

// Overwrites a text's or a byte array's own storage before emptying it. A copy shared with
// another owner is left to that owner (writing would only detach and wipe a fresh copy).
void wipe(QString& text);
void wipe(QByteArray& bytes);

// RFC 3394 AES key unwrap with the standard initial value; the key-encryption key selects AES-128,
// -192 or -256 by its length. Absent when the unwrap fails: a failed integrity check (the sign of a
// wrong key), a key-encryption key of another length, or a wrapped value that is not a whole
// number of 8-byte blocks holding at least one block besides the check block.
[[nodiscard]] std::optional<SecureBytes> aesUnwrap(const SecureBytes& kek, const QByteArray& wrapped);

// AES-CBC deciphering without removing padding; the key selects AES-128, -192 or -256 by its length
// and `iv` is 16 bytes (empty for 16 zero bytes). Throws CryptoError("AES", reason) for a key or
// vector of another length and for input that is not a whole number of 16-byte blocks.
[[nodiscard]] QByteArray aesCbcDecrypt(const SecureBytes& key, const QByteArray& data, const QByteArray& iv = {});

} // namespace Crypto
