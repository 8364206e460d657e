/*
 * Wraps OpenSSL's key derivation, AES, HMAC, digest and random calls behind Qt types and a
 * self-wiping buffer. Secrets travel in SecureBytes: pbkdf2 returns one that can serve as the key
 * of aesUnwrap, whose result can in turn key aesCbcDecrypt. Failures take two routes: aesUnwrap
 * answers nullopt, while the other primitives throw CryptoError with a reason code. The functions
 * keep no mutable state of their own, but they share OpenSSL's per-thread error queue, so a
 * failing path empties it before control returns to the caller.
 */
#include "core/crypto/crypto.h"

#include "core/lang.h"

#include <QStringEncoder>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/proverr.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Crypto {

// A size of 0 allocates nothing and leaves data() null, which is why pbkdf2 substitutes a dummy
// pointer for an empty password.
SecureBytes::SecureBytes(std::size_t size)
    : bytes_(size ? new unsigned char[size]() : nullptr), size_(size), capacity_(size)
{
}

SecureBytes::SecureBytes(const void* bytes, std::size_t size) : SecureBytes(size)
{
    // memcpy needs valid pointers even for zero bytes, and an empty buffer has none.
    if (size)
        std::memcpy(bytes_.get(), bytes, size);
}

SecureBytes SecureBytes::fromUtf8(const QString& text)
{
    QStringEncoder encoder(QStringEncoder::Utf8);
    // requiredSpace is an upper bound, so the encoder writes into one allocation that never has to
    // grow and leave an unwiped copy behind.
    SecureBytes out(std::size_t(encoder.requiredSpace(text.size())));
    char* begin = reinterpret_cast<char*>(out.data());
    char* end = encoder.appendToBuffer(begin, text);
    out.size_ = std::size_t(end - begin); // the spare capacity stays allocated and is wiped too
    return out;
}

// The source's sizes are zeroed along with its pointer; a defaulted move would leave it claiming
// bytes it no longer holds.
SecureBytes::SecureBytes(SecureBytes&& o) noexcept
    : bytes_(std::move(o.bytes_)), size_(std::exchange(o.size_, 0)), capacity_(std::exchange(o.capacity_, 0))
{
}

SecureBytes& SecureBytes::operator=(SecureBytes&& o) noexcept
{
    // Without this test a self-move would wipe the very bytes it should keep. The old secret is
    // wiped before the pointer is replaced, because unique_ptr would free it uncleansed.
    if (this != &o) {
        wipe();
        bytes_ = std::move(o.bytes_);
        size_ = std::exchange(o.size_, 0);
        capacity_ = std::exchange(o.capacity_, 0);
    }
    return *this;
}

void SecureBytes::wipe()
{
    // Cleansing covers capacity_, not size_, since fromUtf8 can lower size_ below what was
    // allocated. It must come before the reset that frees the memory.
    if (bytes_)
        OPENSSL_cleanse(bytes_.get(), capacity_);
    bytes_.reset();
    size_ = capacity_ = 0;
}

bool SecureBytes::operator==(const SecureBytes& other) const
{
    // The size test comes first so that the comparison never reads past the shorter buffer; two
    // empty buffers are equal without touching their null pointers.
    return size_ == other.size_ && (size_ == 0 || CRYPTO_memcmp(data(), other.data(), size_) == 0);
}

QString CryptoError::description() const
{
    return L(QStringLiteral("Şifreleme hatası: ") + step(), QStringLiteral("Cryptography error: ") + step());
}

namespace {

// OpenSSL's reason for the failure just seen; the error queue is emptied so that nothing stale
// is reported by a later call on this thread.
long takeReason()
{
    // The newest queue entry is read, and only its reason part is kept. Call this right after the
    // failure, before another OpenSSL call can change the queue.
    const unsigned long e = ERR_peek_last_error();
    ERR_clear_error();
    return e ? long(ERR_GET_REASON(e)) : 0;
}

// Two overloads let one deleter type serve both the algorithm and its context.
struct KdfDeleter {
    void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
    void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// Lengths are in bytes, so 32 selects AES-256. Null for other lengths is left to the caller to
// report.
const EVP_CIPHER* wrapCipher(std::size_t keyLength)
{
    switch (keyLength) {
    case 16: return EVP_aes_128_wrap();
    case 24: return EVP_aes_192_wrap();
    case 32: return EVP_aes_256_wrap();
    default: return nullptr;
    }
}

const EVP_CIPHER* cbcCipher(std::size_t keyLength)
{
    switch (keyLength) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: return nullptr;
    }
}

} // namespace

SecureBytes pbkdf2(const SecureBytes& password, const QByteArray& salt, std::uint64_t rounds, Prf prf,
                   std::size_t length)
{
    std::unique_ptr<EVP_KDF, KdfDeleter> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_PBKDF2, nullptr));
    // A failed fetch leaves the context null too, so the single test below covers both steps.
    std::unique_ptr<EVP_KDF_CTX, KdfDeleter> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!ctx)
        throw CryptoError(QStringLiteral("PBKDF2"), takeReason());

    // The parameter constructor takes a non-const char pointer, hence a writable array. The
    // parameters store addresses rather than values, so digest, rounds and pkcs5 must stay alive
    // until the derivation has run.
    char digest[16];
    std::strcpy(digest, prf == Prf::HmacSha256 ? "SHA256" : "SHA1");
    // The SP 800-132 floor (1000 rounds, 16-byte salt) is switched off: the keybag decides.
    int pkcs5 = 1;
    // An empty password or salt still needs a valid pointer for OpenSSL's copy.
    static const unsigned char none = 0;
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD,
                                          const_cast<unsigned char*>(password.empty() ? &none : password.data()),
                                          password.size()),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_SALT,
            const_cast<char*>(salt.isEmpty() ? reinterpret_cast<const char*>(&none) : salt.constData()),
            std::size_t(salt.size())),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &rounds),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
        OSSL_PARAM_construct_end(),
    };
    SecureBytes out(length);
    if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1)
        throw CryptoError(QStringLiteral("PBKDF2"), takeReason());
    return out;
}

std::optional<SecureBytes> aesUnwrap(const SecureBytes& kek, const QByteArray& wrapped)
{
    const EVP_CIPHER* cipher = wrapCipher(kek.size());
    // RFC 3394: n >= 1 blocks of 8 bytes plus the 8-byte check block. Checked here so that no
    // output size below zero is ever computed, whatever the cipher does with such input.
    if (!cipher || wrapped.size() < 16 || wrapped.size() % 8 != 0)
        return std::nullopt;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    // This opts the context in to key-wrap modes and has to precede the init call.
    EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    SecureBytes out(std::size_t(wrapped.size())); // room for the whole input, though it yields 8 fewer
    int produced = 0;
    int tail = 0;
    // The chain stops at the first refusal. Passing no vector to the init selects the standard
    // initial value, against which the integrity check is made.
    const bool ok =
        EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, kek.data(), nullptr) == 1 &&
        EVP_DecryptUpdate(ctx.get(), out.data(), &produced, reinterpret_cast<const unsigned char*>(wrapped.constData()),
                          int(wrapped.size())) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), out.data() + produced, &tail) == 1;
    // A 40-byte input must give exactly 32 bytes. The queue is cleared here because nullopt
    // carries no reason and a later takeReason() must not find this one.
    if (!ok || produced + tail != int(wrapped.size()) - 8) {
        ERR_clear_error();
        return std::nullopt;
    }
    return SecureBytes(out.data(), std::size_t(produced + tail));
}

QByteArray aesCbcDecrypt(const SecureBytes& key, const QByteArray& data, const QByteArray& iv)
{
    // A bad key or vector length is caught before any OpenSSL call, so the reason codes are
    // supplied directly instead of read from the queue.
    const EVP_CIPHER* cipher = cbcCipher(key.size());
    if (!cipher)
        throw CryptoError(QStringLiteral("AES"), PROV_R_INVALID_KEY_LENGTH);
    if (!iv.isEmpty() && iv.size() != 16)
        throw CryptoError(QStringLiteral("AES"), PROV_R_INVALID_IV_LENGTH);
    static const unsigned char zeroIv[16] = {};
    const unsigned char* ivBytes = iv.isEmpty() ? zeroIv : reinterpret_cast<const unsigned char*>(iv.constData());

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), ivBytes) != 1)
        throw CryptoError(QStringLiteral("AES"), takeReason());
    // With padding off, the last block is returned as it is and leftover bytes make the final call
    // fail.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);

    // EVP takes int lengths: large files go through in slices.
    QByteArray out(data.size() + 16, Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(data.constData());
    // Input consumed and output produced are counted apart, since the cipher may hold back an
    // incomplete block. For 2.5 GiB the loop takes slices of 1, 1 and 0.5 GiB, with chaining
    // carried across them by the context.
    qsizetype done = 0;
    qsizetype written = 0;
    constexpr qsizetype slice = qsizetype(1) << 30;
    while (done < data.size()) {
        const int n = int(std::min(slice, data.size() - done));
        int produced = 0;
        if (EVP_DecryptUpdate(ctx.get(), dst + written, &produced, src + done, n) != 1)
            throw CryptoError(QStringLiteral("AES"), takeReason());
        done += n;
        written += produced;
    }
    int tail = 0;
    // An input of 20 bytes fails here: 16 were deciphered and 4 remain. Empty input skips the loop
    // and gives an empty result.
    if (EVP_DecryptFinal_ex(ctx.get(), dst + written, &tail) != 1)
        throw CryptoError(QStringLiteral("AES"), takeReason());
    out.truncate(written + tail);
    return out;
}

QByteArray hmac(Digest digest, const QByteArray& key, const QByteArray& data)
{
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    std::size_t produced = 0;
    static const unsigned char none = 0;
    const auto* keyBytes = key.isEmpty() ? &none : reinterpret_cast<const unsigned char*>(key.constData());
    const auto* dataBytes = data.isEmpty() ? &none : reinterpret_cast<const unsigned char*>(data.constData());
    // The call returns null on failure. The buffer has room for the largest digest and is then cut
    // to 20 bytes for SHA-1 or 32 for SHA-256.
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, digest == Digest::Sha1 ? "SHA1" : "SHA256", nullptr, keyBytes,
                   std::size_t(key.size()), dataBytes, std::size_t(data.size()),
                   reinterpret_cast<unsigned char*>(out.data()), std::size_t(out.size()), &produced))
        throw CryptoError(QStringLiteral("HMAC"), takeReason());
    out.truncate(qsizetype(produced));
    return out;
}

QByteArray sha256(const void* bytes, std::size_t size)
{
    QByteArray out(32, Qt::Uninitialized);
    std::size_t produced = 0;
    static const unsigned char none = 0;
    // A zero size swaps in a valid pointer, so empty input gets its proper digest even when bytes
    // is null.
    if (!EVP_Q_digest(nullptr, "SHA256", nullptr, size ? bytes : &none, size,
                      reinterpret_cast<unsigned char*>(out.data()), &produced) ||
        produced != 32)
        throw CryptoError(QStringLiteral("SHA256"), takeReason());
    return out;
}

QByteArray randomBytes(std::size_t count)
{
    QByteArray out(qsizetype(count), '\0');
    // A count of 0 returns an empty array without asking the generator. On failure the buffer is
    // cleansed before the throw, so partial output does not linger.
    if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1) {
        OPENSSL_cleanse(out.data(), count);
        throw CryptoError(QStringLiteral("RAND"), takeReason());
    }
    return out;
}

namespace {
bool sameBytes(const void* a, std::size_t aSize, const void* b, std::size_t bSize)
{
    return aSize == bSize && (aSize == 0 || CRYPTO_memcmp(a, b, aSize) == 0);
}
} // namespace

bool same(const QByteArray& a, const QByteArray& b)
{
    return sameBytes(a.constData(), std::size_t(a.size()), b.constData(), std::size_t(b.size()));
}

bool same(const SecureBytes& a, const QByteArray& b)
{
    return sameBytes(a.data(), a.size(), b.constData(), std::size_t(b.size()));
}

void wipe(QString& text)
{
    // Calling data() on shared storage would detach first, so isDetached() is tested before it.
    // Sizes count UTF-16 units: 8 of them are 16 bytes to cleanse.
    if (!text.isEmpty() && text.isDetached())
        OPENSSL_cleanse(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached())
        OPENSSL_cleanse(bytes.data(), std::size_t(bytes.size()));
    bytes.clear();
}

} // namespace Crypto
