#pragma once

#include "core/crypto/crypto.h"
#include "lock/lockconfig.h"
#include "lock/lockstorage.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The application lock: the stored record, the password and its checks, the counting of wrong
// attempts with growing waits, two-step codes and recovery codes. Everything runs synchronously on
// the main thread, secret-store calls and key derivation included.
//
// The record is the truth between processes. Within a process the service also remembers what its
// own attempts established, whatever the storage then managed to write: the highest failure count
// and the latest wait, the last accepted two-step step and the recovery codes used. A storage that
// refuses writes therefore neither resets the counting nor lets a used code work twice while the
// process runs. These memories belong to one record (its salt) and start afresh for another.
//
// Times are seconds since 1970 (wall clock), passed in so that tests can move them.
namespace AppLock {

inline constexpr qint64 rounds = 210000;         // PBKDF2 iterations of every new record
inline constexpr qint64 maxRounds = 10'000'000;  // stored counts above this (or below 1) never match
inline constexpr int minLength = 8;              // characters (as the user sees them) of a password
inline constexpr double longestWait = 900;       // seconds
inline constexpr int saltLength = 16;
inline constexpr int keyLength = 32;

// The result of an unlock attempt.
struct Attempt {
    enum class Kind {
        wrong,       // the attempt was wrong; `value` attempts remain before the first wait (4..1)
        wait,        // nothing is accepted for `value` seconds (refused unread, or this one started it)
        ok,          // unlocked (also when there is no lock)
        codeNeeded,  // the password was right and two-step is on: a code must follow (still locked)
        unreadable,  // the lock record could not be read: stay locked, offer to try again
    };
    Kind kind = Kind::ok;
    qint64 value = 0;

    static Attempt wrong(qint64 left) { return {Kind::wrong, left}; }
    static Attempt wait(qint64 seconds) { return {Kind::wait, seconds}; }
    static Attempt ok() { return {Kind::ok, 0}; }
    static Attempt codeNeeded() { return {Kind::codeNeeded, 0}; }
    static Attempt unreadable() { return {Kind::unreadable, 0}; }
    bool operator==(const Attempt&) const = default;
};

// Whether a lock exists, in three answers: a record that cannot be read (the secret store is
// locked, missing or broken, or what it holds does not decode) is not "no lock".
enum class Status { off, on, unreadable };

struct Loaded {
    Status status = Status::off;
    std::optional<LockConfig> config;  // present exactly when `on`
    QString reason;                    // when unreadable: what went wrong, for diagnosis
};

// ---- Storage and record ----------------------------------------------------------------------

// The storage in use. The application installs the Secret Service storage
// (platform/secretstore.h) at start-up; until something is installed every read is unreadable,
// so a forgotten installation locks rather than opens.
LockStorage& storage();
// Installs a storage (the application once; tests their own) and forgets what the process
// remembered of earlier attempts.
void setStorage(std::unique_ptr<LockStorage> storage);

// Reads the record afresh. A record that is on comes with what this process remembers of its own
// attempts applied (see above), so a caller that saves it back does not undo them.
Loaded load();
// Stores the record; true when the storage took it.
bool save(const LockConfig& config);
// Removes the record, and with it the lock. True when no record remains.
bool disable();
// `load().status`: every call reads the storage.
Status status();
// A lock is on or its record cannot be read: either way the application stays locked.
bool isEnabled();
// "Kilit kaydı okunamadı" / "Couldn't read the lock record".
QString unreadableText();

// ---- Password ----------------------------------------------------------------------------------

// What is wrong with a new password and its repetition, in the interface language, or nothing.
std::optional<QString> problem(const QString& password, const QString& repeated);
// A fresh record for the password: random salt, derived hash, no two-step, counters at 0. Not
// stored. Throws Crypto::CryptoError when the random source fails (no record is then made).
LockConfig makeConfig(const QString& password, qint64 iterations = rounds);
// Bytes from the system's secure random source. Throws Crypto::CryptoError when it fails.
QByteArray random(int count);
// PBKDF2-HMAC-SHA256 of the password in Unicode form C as UTF-8, 32 bytes. Throws
// Crypto::CryptoError when OpenSSL refuses the parameters.
Crypto::SecureBytes derive(const QString& password, const QByteArray& salt, qint64 iterations);
// Equality of byte strings in time that depends only on their lengths.
bool same(const QByteArray& a, const QByteArray& b);
// Whether the password is the record's. A record whose round count lies outside 1..maxRounds
// never matches (and costs no derivation).
bool matches(const QString& password, const LockConfig& config);
// The wait after this many wrong attempts: none below 5, then 30 s doubling to at most 900 s.
double delay(qint64 failures);
// The wall clock in seconds since 1970.
double currentTime();

// The unlock screen's password attempt. `ok` when there is no lock or the password is right with
// two-step off (the counters are reset); `codeNeeded` when it is right with two-step on (nothing
// changes: only the code resets the counters); a wrong password counts.
Attempt tryPassword(const QString& password, double now = currentTime());
// The settings' check of the current password before a change: the same counters and waits as an
// unlock attempt; a right password resets the counters whether or not two-step is on. `ok` also
// when there is no lock.
Attempt authorize(const QString& password, double now = currentTime());

// ---- Two-step codes and recovery codes ---------------------------------------------------------

inline constexpr int secretLength = 20;
inline constexpr int recoveryCount = 8;
inline const QString defaultAccount = QStringLiteral("Mac");

// The 30-second time step of a time (floor of seconds since 1970 / 30).
qint64 step(double at);
// The six-digit TOTP code (RFC 6238, HMAC-SHA1) of the step.
QString totp(const QByteArray& secret, qint64 step);
// The step among now's, the one before and the one after (in this order) whose code is `code`,
// skipping steps not later than `after`; nothing when none matches.
std::optional<qint64> verify(const QString& code, const QByteArray& secret, double now = currentTime(),
                             qint64 after = 0);
// The unlock screen's code attempt: six digits (blanks allowed) are tried as a two-step code,
// anything else, or six digits that did not match, as a recovery code. `ok` without a lock or
// without two-step; a wrong code counts like a wrong password.
Attempt tryCode(const QString& text, double now = currentTime());
// A new two-step secret (20 random bytes). Throws Crypto::CryptoError when the random source fails.
QByteArray newSecret();
// RFC 4648 base32 without padding.
QString base32(const QByteArray& bytes);
// The text in blocks of four characters separated by single blanks.
QString grouped(const QString& text);
// The provisioning URI authenticator apps read from a QR code.
QString otpauthURL(const QByteArray& secret, const QString& account = defaultAccount);
// New recovery codes ("ABCD-EFGH", base32 of 5 random bytes). Throws Crypto::CryptoError when the
// random source fails.
QStringList newRecoveryCodes(int count = recoveryCount);
// The stored digest of a recovery code: SHA-256 of its letters and digits, upper-cased, so that
// case, dashes and blanks do not matter when it is typed.
QByteArray recoveryHash(const QString& code);

}  // namespace AppLock
