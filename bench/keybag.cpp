// Unlocking an encrypted phone backup at the round counts phones write today (10,000,000 rounds of
// HMAC-SHA256, then 10,000 of HMAC-SHA1), next to the same derivations called straight through
// OpenSSL. The unlock should cost no more than the two raw derivations; `openssl kdf -keylen 32
// -kdfopt digest:SHA256 -kdfopt iter:10000000 ... PBKDF2` does the same work from the shell.
#include "phonebackups/keybag.h"
#include "bench/common/run.h"
#include "core/crypto/crypto.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdint>
#include <stdexcept>

namespace {

// The round counts; a quick run takes a thousandth of them.
std::uint32_t dpic()
{
    return BenchRun::size<std::uint32_t>(10'000'000, 10'000);
}
std::uint32_t iter()
{
    return BenchRun::size<std::uint32_t>(10'000, 10);
}
const QByteArray kPassword = QByteArrayLiteral("correct horse battery staple");
const QByteArray kSalt = QByteArray(20, '\x5a');
const QByteArray kDpsl = QByteArray(20, '\xa5');

QByteArray be32(std::uint32_t v)
{
    QByteArray out;
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    return out;
}

QByteArray record(const char* tag, const QByteArray& value)
{
    return QByteArray(tag, 4) + be32(quint32(value.size())) + value;
}

// RFC 3394 wrap for the set-up only; the application itself never wraps.
QByteArray wrap(const Crypto::SecureBytes& kek, const QByteArray& key)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    QByteArray out(key.size() + 8, '\0');
    int n = 0;
    const bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_wrap(), nullptr, kek.data(), nullptr) == 1 &&
                    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                                      reinterpret_cast<const unsigned char*>(key.constData()), int(key.size())) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok || n != out.size())
        throw std::runtime_error("wrap failed");
    return out;
}

// A keybag as a phone writes it: four class keys wrapped with the password-derived key.
const QByteArray& realisticKeybag()
{
    static const QByteArray bag = [] {
        const Crypto::SecureBytes stretched =
            Crypto::pbkdf2(Crypto::SecureBytes(kPassword), kDpsl, dpic(), Crypto::Prf::HmacSha256);
        const Crypto::SecureBytes kek = Crypto::pbkdf2(stretched, kSalt, iter(), Crypto::Prf::HmacSha1);
        QByteArray out = record("VERS", be32(4)) + record("TYPE", be32(1)) + record("UUID", QByteArray(16, '\1')) +
                         record("WRAP", be32(0)) + record("SALT", kSalt) + record("ITER", be32(iter())) +
                         record("DPWT", be32(1)) + record("DPIC", be32(dpic())) + record("DPSL", kDpsl);
        for (std::uint32_t cls = 1; cls <= 4; ++cls)
            out += record("UUID", QByteArray(16, char(cls))) + record("CLAS", be32(cls)) + record("WRAP", be32(3)) +
                   record("KTYP", be32(0)) + record("WPKY", wrap(kek, QByteArray(32, char(0x40 + cls))));
        return out;
    }();
    return bag;
}

void BM_KeybagUnlock(benchmark::State& state)
{
    const QByteArray& bag = realisticKeybag();
    const Crypto::SecureBytes password(kPassword);
    for (auto _ : state) {
        ClassKeys keys = Keybag::unlock(bag, password);
        benchmark::DoNotOptimize(keys);
    }
    state.counters["rounds"] = double(dpic()) + double(iter());
}

void BM_Pbkdf2(benchmark::State& state)
{
    const auto rounds = std::uint32_t(state.range(0));
    const auto prf = state.range(1) == 256 ? Crypto::Prf::HmacSha256 : Crypto::Prf::HmacSha1;
    const Crypto::SecureBytes password(kPassword);
    for (auto _ : state) {
        Crypto::SecureBytes key = Crypto::pbkdf2(password, kSalt, rounds, prf);
        benchmark::DoNotOptimize(key.data());
    }
    state.counters["rounds"] = double(rounds);
}

// The reference: OpenSSL's own one-call PBKDF2 on the same input.
void BM_Pbkdf2OpenSSL(benchmark::State& state)
{
    const auto rounds = int(state.range(0));
    const EVP_MD* md = state.range(1) == 256 ? EVP_sha256() : EVP_sha1();
    unsigned char key[32];
    for (auto _ : state) {
        if (PKCS5_PBKDF2_HMAC(kPassword.constData(), int(kPassword.size()),
                              reinterpret_cast<const unsigned char*>(kSalt.constData()), int(kSalt.size()), rounds, md,
                              sizeof key, key) != 1)
            state.SkipWithError("PKCS5_PBKDF2_HMAC failed");
        benchmark::DoNotOptimize(key);
    }
    state.counters["rounds"] = double(rounds);
}

// The phone's two derivations.
void derivations(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"rounds", "sha"})->Args({dpic(), 256})->Args({iter(), 1})->Unit(benchmark::kMillisecond);
}

[[maybe_unused]] const bool registered = BenchRun::add({
    {"BM_KeybagUnlock", BM_KeybagUnlock, [](auto* b) { b->Unit(benchmark::kMillisecond); }},
    {"BM_Pbkdf2", BM_Pbkdf2, derivations},
    {"BM_Pbkdf2OpenSSL", BM_Pbkdf2OpenSSL, derivations},
});

} // namespace
