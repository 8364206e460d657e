// The unlock screen's password check: one PBKDF2-HMAC-SHA256 derivation of 210,000 rounds with
// the text's normalisation and the comparison around it, next to the bare derivation in one
// OpenSSL call. scripts/bench sets it beside `openssl kdf -keylen 32 -kdfopt digest:SHA256
// -kdfopt iter:210000 ... PBKDF2` on the same password and salt.
#include "lock/applock.h"
#include "bench/common/run.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

namespace {

// The same parameters as the shell reference.
const QByteArray kPassword = QByteArrayLiteral("benchmark-password");
const QByteArray kSalt = QByteArray(16, '\xab');

const LockConfig& record()
{
    static const LockConfig config = [] {
        LockConfig c;
        c.salt = kSalt;
        c.rounds = AppLock::rounds;
        const Crypto::SecureBytes key = AppLock::derive(QString::fromLatin1(kPassword), c.salt, c.rounds);
        c.hash = QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
        return c;
    }();
    return config;
}

void BM_PasswordCheck(benchmark::State& state)
{
    const LockConfig& config = record();
    const QString password = QString::fromLatin1(kPassword);
    for (auto _ : state) {
        const bool right = AppLock::matches(password, config);
        if (!right)
            state.SkipWithError("the password did not match");
        benchmark::DoNotOptimize(right);
    }
    state.counters["rounds"] = double(AppLock::rounds);
}

void BM_PasswordCheckOpenSSL(benchmark::State& state)
{
    unsigned char key[32];
    for (auto _ : state) {
        if (PKCS5_PBKDF2_HMAC(kPassword.constData(), int(kPassword.size()),
                              reinterpret_cast<const unsigned char*>(kSalt.constData()), int(kSalt.size()),
                              int(AppLock::rounds), EVP_sha256(), sizeof key, key) != 1)
            state.SkipWithError("PKCS5_PBKDF2_HMAC failed");
        benchmark::DoNotOptimize(key);
    }
    state.counters["rounds"] = double(AppLock::rounds);
}

[[maybe_unused]] const bool registered = BenchRun::add({
    {"BM_PasswordCheck", BM_PasswordCheck, [](auto* b) { b->Unit(benchmark::kMillisecond); }},
    {"BM_PasswordCheckOpenSSL", BM_PasswordCheckOpenSSL, [](auto* b) { b->Unit(benchmark::kMillisecond); }},
});

} // namespace
