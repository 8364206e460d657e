#pragma once

#include "core/crypto/crypto.h"
#include "lock/lockconfig.h"
#include "lock/lockstorage.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QThread;
class QThreadPool;

// The application lock: the stored record, the password and its checks, the counting of wrong
// attempts with growing waits, two-step codes and recovery codes. Every call runs synchronously on
// its caller's thread, secret-store calls and key derivation included; the application makes its
// calls one at a time on `queue()` (see Threads).
//
// The record is the truth between processes. Every attempt and every change reads, changes and
// writes it as one step that another process waits for (LockStorage::turn), so that two windows
// on one record never count over each other's failures. Within a process the service also
// remembers what its own attempts established and the storage refused to take: the failure count
// and the wait of an attempt whose write failed, and always the last accepted two-step step and
// the recovery codes used. A storage that refuses writes therefore neither resets the counting nor
// lets a used code work twice while the process runs, and what another process stored since
// (a success that reset the count) is not undone by an older memory. These memories belong to one
// record (its salt) and start afresh for another.
//
// Times are seconds since 1970 (wall clock), passed in so that tests can move them.
namespace AppLock {

inline constexpr qint64 rounds = 210000;        // PBKDF2 iterations of every new record
inline constexpr qint64 maxRounds = 10'000'000; // stored counts above this (or below 1) never match
inline constexpr int minLength = 8;             // characters (as the user sees them) of a password
inline constexpr double longestWait = 900;      // seconds
inline constexpr int saltLength = 16;
inline constexpr int keyLength = 32;

// The result of an unlock attempt.
struct Attempt {
    enum class Kind {
        wrong,      // the attempt was wrong; `value` attempts remain before the first wait (4..1)
        wait,       // nothing is accepted for `value` seconds (refused unread, or this one started it)
        ok,         // unlocked (also when there is no lock)
        codeNeeded, // the password was right and two-step is on: a code must follow (still locked)
        unreadable, // the lock record could not be read: stay locked, offer to try again
        stalled,    // the password store gave no answer in time: stay locked, offer to try again
        damaged,    // the stored record does not decode: stay locked; only removing it helps
        noStore,    // no password store runs, so the record kept in one cannot be read: stay locked
        busy,       // another process kept the record for its own attempt or change too long: try again
        unguarded,  // no lock file can keep the record's turn between processes: `reason` says why
    };
    Kind kind = Kind::ok;
    qint64 value = 0;
    // The attempt was checked and counted as wrong: set on `wrong` and on the `wait` it started,
    // never on a wait that refused it unread. Not part of equality.
    bool counted = false;
    // When unguarded: each place for the lock file and why it cannot be used. Not part of equality.
    QString reason;

    static Attempt wrong(qint64 left) { return {Kind::wrong, left, true, {}}; }
    static Attempt wait(qint64 seconds) { return {Kind::wait, seconds, false, {}}; }
    static Attempt ok() { return {Kind::ok, 0, false, {}}; }
    static Attempt codeNeeded() { return {Kind::codeNeeded, 0, false, {}}; }
    static Attempt unreadable() { return {Kind::unreadable, 0, false, {}}; }
    static Attempt stalled() { return {Kind::stalled, 0, false, {}}; }
    static Attempt damaged() { return {Kind::damaged, 0, false, {}}; }
    static Attempt noStore() { return {Kind::noStore, 0, false, {}}; }
    static Attempt busy() { return {Kind::busy, 0, false, {}}; }
    static Attempt unguarded(const QString& reason) { return {Kind::unguarded, 0, false, reason}; }
    bool operator==(const Attempt& o) const { return kind == o.kind && value == o.value; }
};

// Whether a lock exists, in four answers: a record that cannot be read (the secret store is
// locked, missing or broken) or that does not decode is not "no lock".
enum class Status { off, on, unreadable, damaged };

struct Loaded {
    Status status = Status::off;
    std::optional<LockConfig> config; // present exactly when `on`
    QString reason;                   // when unreadable or damaged: what went wrong, for diagnosis
    // When off: no password store runs, so no lock can be set up; when unreadable: none runs, and the
    // record stored earlier is kept in one.
    bool noStore = false;
    bool stalled = false; // when off or unreadable: a password store runs but gave no answer in time
};

// ---- Threads -----------------------------------------------------------------------------------
//
// A check costs 210,000 rounds of key derivation and every record operation a call to the secret
// store, which a locked collection or a slow bus can hold for the bus's timeout: the application
// runs every call of the lock service through `queue()`, never on its window's thread.

// The application's one queue for lock calls: one thread, so that they run one at a time (what
// the process remembers of its attempts lives in plain variables). The process's owner of
// background work (core/workers.h) holds it, with the installed storage and those memories; null
// once that owner is ending.
QThreadPool* queue();
// What a slow call on the named thread does besides running: `what` names the call.
using SlowCallRefusal = void (*)(const char* what);
// Names the thread that must never derive a key or reach the storage: the application's main
// thread, named once it shows its window. Debug builds stop on such a call; a test program names
// its own `refuse` instead (its main thread's calls then fail the test, in every build). No
// thread is named until then, so that tools may call the service synchronously where they like.
void keepOffThread(const QThread* thread, SlowCallRefusal refuse = nullptr);
// Whether key derivation and the storage may be used on the calling thread.
bool slowCallsAllowedHere();
// When `slowCallsAllowedHere()` is false: the named refusal, else a debug build stops.
void checkThread(const char* what);

// ---- Storage and record ----------------------------------------------------------------------

// The storage in use. The application installs the Secret Service storage
// (platform/secretstore.h) at start-up; until something is installed every read is unreadable,
// so a forgotten installation locks rather than opens.
LockStorage& storage();
// Installs a storage (the application once; tests their own) and forgets what the process
// remembered of earlier attempts, once the calls handed to the queue before have run.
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
// ---- Texts the unlock screen and the settings share --------------------------------------------

// "Kilit kaydı okunamadı" / "Couldn't read the lock record".
QString unreadableText();
// The record could not be read: the text above and what to do (unlock the password store, retry).
QString unreadableAdvice();
// The record does not decode: that it is damaged, and how to remove it (the item's label and the
// one command).
QString damagedText();
// damagedText() up to the command that ends it, for a screen that shows the command on its own.
QString damagedAdvice();
// The command that removes the lock record from the desktop's secret store.
QString removeCommand();
// "Too many wrong attempts. Try again in N seconds."
QString waitText(qint64 seconds);
// Why a record could not be stored.
QString saveFailedText();
// No password store runs, and the lock needs one: said before a password is typed for nothing.
QString noStoreText();
// A password store runs but gave no answer in time: that, and to try again.
QString stalledText();
// A lock was set up, and no password store runs to read its record from: to start it, and try again.
QString storeNotRunningText();
// Another Korvalo was reading or changing the lock record and did not let go of it in time.
QString busyText();
// No lock file can keep the record's turn between Korvalo processes, so nothing is read or changed:
// that, with `reason` (each place and why it cannot be used), and what to do.
QString unguardedText(const QString& reason);
// What a lock that could not be read says: the store that gave no answer or that does not run, or
// the unreadable record.
QString storeProblemText(const Loaded& loaded);
// What a refused attempt that is not a wrong password or code says: the running wait, an
// unreadable or a damaged record, a store that gave no answer or does not run, a record another
// process kept or whose turn nothing can keep. Empty for the other kinds.
QString refusalText(const Attempt& attempt);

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

// ---- Changes to the record --------------------------------------------------------------------
//
// The rules by which the settings change the lock. Every change to an existing lock needs the
// current password, checked by `authorize` (same counters and waits as an unlock), and is made to
// the record as it is stored at that moment (read again after the check), never to a copy kept
// since the settings were shown, so that a lock removed or counted elsewhere in the meantime is not
// brought back or undone.

struct Change {
    // What a refusal is about, so that the settings can say it beside that field.
    enum class Cause { none, current, input, storage };
    bool done = false;
    QString message;           // the success text, or why nothing was changed
    Cause cause = Cause::none; // for a refusal
    Loaded lock;               // the lock as it stands after the call
    QStringList codes;         // new recovery codes, only when the record holding them was stored
};

// The current password authorises a change (a two-step set-up's start): `done` or the refusal.
Change authorizeChange(const QString& current, double now = currentTime());
// Turns the lock on with a new password; refused when a lock was set up in the meantime.
Change enable(const QString& password, const QString& repeated, qint64 iterations = rounds);
// A new password: salt, hash and rounds replaced; two-step, recovery codes and counters kept.
Change changePassword(const QString& current, const QString& password, const QString& repeated,
                      double now = currentTime(), qint64 iterations = rounds);
// The characters of a text that are numbers, in order (what a typed code is checked by).
QString numerals(const QString& text);
// Confirms a two-step set-up whose start the current password authorised: when the typed code (six
// digits, blanks and dashes ignored) is the secret's, stores the secret, the code's step and the
// digests of new recovery codes, which come back in `codes`. A wrong code counts no failure.
Change enableTwoStep(const QByteArray& secret, const QString& typedCode, double now = currentTime());
// Two-step off: secret, recovery codes and last step cleared; password and counters kept.
Change disableTwoStep(const QString& current, double now = currentTime());
// New recovery codes in place of all the old ones; they come back in `codes`.
Change replaceRecoveryCodes(const QString& current, double now = currentTime());
// Removes the lock, two-step and recovery codes with it.
Change remove(const QString& current, double now = currentTime());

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
// The bytes back from base32 as an authenticator app reads a typed key: anything outside the
// alphabet (the blanks between blocks) is skipped, and bits left over at the end are dropped.
QByteArray fromBase32(const QString& text);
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

} // namespace AppLock
