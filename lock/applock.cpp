/*
 * Checks a password against a stored record and makes repeated wrong tries wait longer and longer.
 * An attempt opens a Step to hold the storage's turn, then Attempts::start loads the record, lays
 * this process's memory over it and answers at once if the lock is off, unusable or waiting.
 * Otherwise the password is derived and compared, and fail or succeed changes the counters and
 * saves them. The memory in State keeps counts in force that the storage refused to write. Storage
 * access and derivation pass through checkThread, since both are slow and belong on queue(). The
 * text functions word the outcomes in Turkish or English.
 */
#include "lock/applock.h"

#include "core/lang.h"
#include "core/workers.h"
#include "lock/attempts.h"

#include <QTextBoundaryFinder>
#include <QThread>
#include <QThreadPool>

#include <atomic>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <openssl/proverr.h>

namespace AppLock {

namespace {

// Until the application installs its storage nothing can be read, so nothing opens.
class NoStorage : public LockStorage {
  public:
    // Unreadable rather than missing: load turns missing into Status::off, which Attempts::start
    // answers with ok, so the lock would stand open.
    ReadResult read() override
    {
        return {ReadResult::State::unreadable, {}, QStringLiteral("no lock storage is installed")};
    }
    bool write(const QByteArray&) override { return false; }
    bool remove() override { return false; }
};

// What this process established by its own attempts on one record (told by its salt): the
// counters only while the storage refused them, the rest whatever the storage managed to write.
struct Memory {
    // Ties everything below to one record: when a record with another salt is loaded, applyMemory
    // starts the memory afresh.
    QByteArray salt;
    bool unsaved = false;   // the last change of the counters was not stored: the two below count
    qint64 failures = 0;    // the count since this process's last success
    double lockedUntil = 0; // the latest wait this process set
    // A stored wait found impossible (longer than its count allows) and restarted: while the
    // storage still holds this value it is ignored in favour of `lockedUntil`.
    std::optional<double> staleUntil;
    qint64 lastStep = 0; // the latest two-step step accepted
    // Digests of recovery codes already spent; applyMemory takes them out of the loaded record
    // even if the storage still lists them.
    QList<QByteArray> usedRecovery;
};

// The service's state for the process, held by the process's owner of background work, so that it
// outlives every call on the lock's queue.
struct State {
    // The process is ending: a call that waits on the storage gives up.
    void interrupt() { storage->interrupt(); }
    std::unique_ptr<LockStorage> storage = std::make_unique<NoStorage>();
    Memory memory;
};

State& state()
{
    return Workers::current().part<State>();
}

Memory& memory()
{
    return state().memory;
}

// The stored record with the process's memories laid over it.
void applyMemory(LockConfig& c)
{
    Memory& m = memory();
    // A different salt means a different record, so counts and spent codes of the old one must not
    // carry over.
    if (m.salt != c.salt) {
        m = Memory{};
        m.salt = c.salt;
    }
    // A negative count in the record would otherwise grant extra tries before the first wait.
    c.failures = std::max(c.failures, qint64(0));
    // The larger value wins, so a refused write cannot lower the count: with 3 stored and 5
    // remembered, 5 holds.
    if (m.unsaved) {
        c.failures = std::max(c.failures, m.failures);
        // The maximum would bring the impossible wait back, as it is the later of the two. Once
        // the storage holds any other value, the ordinary rule applies again.
        if (m.staleUntil && c.lockedUntil == *m.staleUntil)
            c.lockedUntil = m.lockedUntil;
        else
            c.lockedUntil = std::max(c.lockedUntil, m.lockedUntil);
    }
    // Laid over whether or not the counters were saved, so an accepted step stays accepted. The
    // next save writes the merged values back to the record.
    c.lastStep = std::max(c.lastStep, m.lastStep);
    c.recovery.removeIf([&](const QByteArray& digest) {
        return std::any_of(m.usedRecovery.cbegin(), m.usedRecovery.cend(),
                           [&](const QByteArray& used) { return Crypto::same(used, digest); });
    });
}

} // namespace

// ---- Threads -----------------------------------------------------------------------------------

namespace {

std::atomic<const QThread*>& keptOff()
{
    static std::atomic<const QThread*> thread{nullptr};
    return thread;
}

std::atomic<SlowCallRefusal>& refusal()
{
    static std::atomic<SlowCallRefusal> refuse{nullptr};
    return refuse;
}

} // namespace

QThreadPool* queue()
{
    return Workers::current().queue(QStringLiteral("lock"));
}

void keepOffThread(const QThread* thread, SlowCallRefusal refuse)
{
    // The handler is set before the thread, so a call that already sees the new thread also finds
    // its handler.
    refusal() = refuse;
    keptOff() = thread;
}

bool slowCallsAllowedHere()
{
    // Null means that no thread is kept off, which is the state until keepOffThread is called.
    const QThread* off = keptOff();
    return !off || QThread::currentThread() != off;
}

void checkThread(const char* what)
{
    if (slowCallsAllowedHere())
        return;
    // An installed handler takes the place of the assertion. If it returns, the slow call still
    // goes ahead.
    if (const SlowCallRefusal refuse = refusal()) {
        refuse(what);
        return;
    }
    Q_ASSERT_X(false, what, "a slow lock call on the window's thread: run it through AppLock::queue()");
    // In builds where the assertion compiles to nothing, `what` would otherwise be unused on this
    // path.
    Q_UNUSED(what);
}

// ---- Storage and record ----------------------------------------------------------------------

LockStorage& storage()
{
    checkThread("AppLock::storage");
    return *state().storage;
}

// Waits for the lock's queue to empty before swapping, so it must not be called from a task on
// that queue, which would wait for itself. A null argument brings back NoStorage, and the memory
// is cleared because it described a record in the old storage.
void setStorage(std::unique_ptr<LockStorage> storage)
{
    // Not under a call that is still running on the queue.
    if (QThreadPool* pending = queue())
        pending->waitForDone();
    State& s = state();
    s.storage = storage ? std::move(storage) : std::make_unique<NoStorage>();
    s.memory = Memory{};
}

// Reads the storage anew on each call. The memory is dropped when the record is missing, but kept
// when it is unreadable or damaged, so counts not yet stored survive a storage that fails for a
// while.
Loaded load()
{
    LockStorage::ReadResult read = storage().read();
    switch (read.state) {
    case LockStorage::ReadResult::State::missing:
        memory() = Memory{};
        return {Status::off, std::nullopt, {}, read.noStore, read.stalled};
    case LockStorage::ReadResult::State::unreadable:
        return {Status::unreadable, std::nullopt, read.reason, read.noStore, read.stalled};
    case LockStorage::ReadResult::State::found: break;
    }
    std::optional<LockConfig> config = LockConfig::fromJson(read.bytes);
    // The raw bytes carry the salt and the password hash, so they are wiped as soon as they are
    // decoded, whether or not decoding worked.
    Crypto::wipe(read.bytes);
    if (!config)
        return {Status::damaged, std::nullopt, QStringLiteral("the stored lock record does not decode")};
    applyMemory(*config);
    return {Status::on, std::move(config), {}};
}

// Writes the whole record and leaves the memory alone; the counting functions pass the result to
// counted, which notes whether the storage took it.
bool save(const LockConfig& config)
{
    QByteArray json = config.toJson();
    const bool stored = storage().write(json);
    Crypto::wipe(json);
    return stored;
}

bool disable()
{
    const bool removed = storage().remove();
    // After a failed removal the record still stands, so its remembered counts must stay in force
    // too.
    if (removed)
        memory() = Memory{};
    return removed;
}

Status status()
{
    return load().status;
}

bool isEnabled()
{
    // An unreadable or damaged record counts as enabled, so trouble with the storage does not pass
    // for a lock that is off.
    return status() != Status::off;
}

QString unreadableText()
{
    return L("Kilit kaydı okunamadı", "Couldn't read the lock record");
}

QString unreadableAdvice()
{
    return unreadableText() + L(". Parola deposunun açık olduğundan emin olup tekrar dene.",
                                ". Make sure your password store is unlocked and try again.");
}

QString removeCommand()
{
    // Built from the constants that name the record, so the command keeps matching if they change.
    return QStringLiteral("secret-tool clear service ") + LockStorage::recordService + QStringLiteral(" account ") +
           LockStorage::recordAccount;
}

QString damagedAdvice()
{
    const QString item = QLatin1Char('"') + LockStorage::recordLabel + QLatin1Char('"');
    // Ends in a colon because the command is meant to follow; damagedText joins the two on one
    // line.
    return L(
        QStringLiteral("Kilit kaydı bozuk; şifreyle açılamaz, tekrar denemek de işe yaramaz. Kilidi kaldırmak "
                       "için uygulamayı kapat ve parola ve anahtar yöneticisinde (örneğin Parolalar ve Anahtarlar) ") +
            item + QStringLiteral(" kaydını sil ya da uçbirimde şu komutu çalıştır:"),
        QStringLiteral("The lock record is damaged: no password opens it, and trying again won't help. To remove "
                       "the lock, quit the app and delete the ") +
            item +
            QStringLiteral(" item in your passwords and keys manager (for example Passwords and Keys), or run "
                           "this command in a terminal:"));
}

QString damagedText()
{
    return damagedAdvice() + QLatin1Char(' ') + removeCommand();
}

QString waitText(qint64 seconds)
{
    const QString n = QString::number(seconds);
    return L(QStringLiteral("Çok fazla yanlış deneme. ") + n + QStringLiteral(" saniye sonra tekrar dene."),
             QStringLiteral("Too many wrong attempts. Try again in ") + n + QStringLiteral(" seconds."));
}

QString saveFailedText()
{
    return L("Kilit kaydı yazılamadı (parola deposu).", "The lock record couldn't be saved (password store).");
}

QString noStoreText()
{
    return L("Çalışan bir parola deposu yok; kilit, kaydını bir parola deposunda tutar (GNOME Anahtarlığı, "
             "KWallet). Birini başlatıp tekrar dene.",
             "No password store is running, and the lock keeps its record in one (GNOME Keyring, KWallet). Start "
             "one and try again.");
}

QString stalledText()
{
    return L("Parola deposu yanıt vermiyor: sorulana birkaç saniye içinde yanıt gelmedi. Biraz bekleyip tekrar dene.",
             "The password store isn't answering: it was asked and gave no answer within a few seconds. Wait a "
             "moment and try again.");
}

QString storeNotRunningText()
{
    return L("Çalışan bir parola deposu yok; kilidin kaydı bir parola deposunda duruyor (GNOME Anahtarlığı, "
             "KWallet). Onu başlatıp tekrar dene.",
             "No password store is running, and the lock's record is kept in one (GNOME Keyring, KWallet). Start "
             "it and try again.");
}

QString busyText()
{
    return L("Başka bir Korvalo kilit kaydını okuyor ya da değiştiriyor ve bırakmadı. Biraz bekleyip tekrar dene.",
             "Another Korvalo is reading or changing the lock record and hasn't let go of it. Wait a moment and try "
             "again.");
}

QString unguardedText(const QString& reason)
{
    return L(QStringLiteral("Kilit kaydına dokunulmadı: Korvalo, iki pencere denemeleri birbirinin üstüne saymasın "
                            "diye kayıtta sırayı sana ait bir klasördeki kilit dosyasıyla tutar ve kullanılabilecek "
                            "bir klasör yok (") +
                 reason +
                 QStringLiteral("). /tmp'de yer aç ya da ev klasörüne yazılabildiğinden emin ol, sonra tekrar dene."),
             QStringLiteral("The lock record was left alone: Korvalo takes turns on it with a lock file in a folder "
                            "of your own, so that two windows never count attempts over each other's, and no such "
                            "folder can be used (") +
                 reason +
                 QStringLiteral("). Free some space in /tmp or make sure your home folder can be written to, then "
                                "try again."));
}

QString storeProblemText(const Loaded& loaded)
{
    // Tested first, because a stalled read arrives with the status unreadable as well and would
    // otherwise get the more general advice.
    if (loaded.stalled)
        return stalledText();
    if (loaded.status == Status::damaged)
        return damagedText();
    if (loaded.noStore)
        return storeNotRunningText();
    return unreadableAdvice();
}

QString refusalText(const Attempt& attempt)
{
    switch (attempt.kind) {
    case Attempt::Kind::wait: return waitText(attempt.value);
    case Attempt::Kind::unreadable: return unreadableAdvice();
    case Attempt::Kind::stalled: return stalledText();
    case Attempt::Kind::damaged: return damagedText();
    case Attempt::Kind::noStore: return storeNotRunningText();
    case Attempt::Kind::busy: return busyText();
    case Attempt::Kind::unguarded: return unguardedText(attempt.reason);
    case Attempt::Kind::wrong:
    case Attempt::Kind::ok:
    case Attempt::Kind::codeNeeded: break;
    }
    // Empty for a wrong password, a success or a request for the code, which have no refusal text
    // here.
    return {};
}

// ---- Password ----------------------------------------------------------------------------------

std::optional<QString> problem(const QString& password, const QString& repeated)
{
    qsizetype characters = 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, password);
    // Counts what a reader sees as characters: an "e" followed by a combining accent is one. At
    // the end, or for an empty password, the finder gives -1 and the loop stops.
    while (graphemes.toNextBoundary() > 0)
        ++characters;
    if (characters < minLength) {
        const QString n = QString::number(minLength);
        return L(QStringLiteral("Şifre en az ") + n + QStringLiteral(" karakter olmalı."),
                 QStringLiteral("The password must be at least ") + n + QStringLiteral(" characters."));
    }
    // Compared in the composed form that derive uses, so two entries that would give the same key
    // also count as equal here.
    QString a = password.normalized(QString::NormalizationForm_C);
    QString b = repeated.normalized(QString::NormalizationForm_C);
    const bool equal = a == b;
    Crypto::wipe(a);
    Crypto::wipe(b);
    if (!equal)
        return L("İki şifre aynı değil.", "The two passwords don't match.");
    return std::nullopt;
}

LockConfig makeConfig(const QString& password, qint64 iterations)
{
    LockConfig c;
    // A fresh salt for each record gives equal passwords different hashes, and also tells the
    // memory that this is a new record.
    c.salt = random(saltLength);
    const Crypto::SecureBytes key = derive(password, c.salt, iterations);
    c.hash = QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
    // Stored with the hash because matches must repeat the derivation with the same count.
    c.rounds = iterations;
    return c;
}

QByteArray random(int count)
{
    // A negative count becomes 0; converted directly to an unsigned size it would be huge.
    return Crypto::randomBytes(std::size_t(std::max(count, 0)));
}

Crypto::SecureBytes derive(const QString& password, const QByteArray& salt, qint64 iterations)
{
    checkThread("AppLock::derive");
    // A count from a damaged record could hang the window for hours or wrap to a huge number.
    if (iterations < 1 || iterations > maxRounds)
        throw Crypto::CryptoError(QStringLiteral("PBKDF2"), PROV_R_INVALID_ITERATION_COUNT);
    // The same text typed with composed or decomposed accents must give the same key.
    QString composed = password.normalized(QString::NormalizationForm_C);
    const Crypto::SecureBytes utf8 = Crypto::SecureBytes::fromUtf8(composed);
    Crypto::wipe(composed);
    return Crypto::pbkdf2(utf8, salt, std::uint64_t(iterations), Crypto::Prf::HmacSha256, keyLength);
}

bool same(const QByteArray& a, const QByteArray& b)
{
    return Crypto::same(a, b);
}

bool matches(const QString& password, const LockConfig& config)
{
    // A count out of range gives no match before anything is derived, and a failing derivation
    // below ends the same way, so callers see a plain false instead of an exception.
    if (config.rounds < 1 || config.rounds > maxRounds)
        return false;
    try {
        return Crypto::same(derive(password, config.salt, config.rounds), config.hash);
    } catch (const Crypto::CryptoError&) {
        return false;
    }
}

double delay(qint64 failures)
{
    if (failures < 5)
        return 0;
    // The wait starts at 30 seconds with the 5th failure and doubles with each further one: 60 at
    // the 6th, 120 at the 7th. Capping the count at 15 keeps the shift at 10 or less, and
    // longestWait limits the result.
    const qint64 doublings = std::min(failures, qint64(15)) - 5;
    return std::min(30.0 * double(qint64(1) << doublings), longestWait);
}

double currentTime()
{
    using namespace std::chrono;
    // Wall-clock seconds, since the end of a wait is stored and must mean the same after a
    // restart. This clock can be set back, which Attempts::waiting allows for.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

namespace {

// A password attempt: the answer that needs no checking, a wrong password counted, or what `right`
// makes of a right one.
template <typename Right> Attempt passwordAttempt(const QString& password, double now, Right right)
{
    // Held until the function returns, so reading the record, checking the password and writing
    // the counters happen in one turn and no other holder's count is overwritten.
    const Attempts::Step turn;
    if (turn.refusal())
        return *turn.refusal();
    Attempts::Start start = Attempts::start(now);
    // Comes before the derivation, so during a wait even the right password is not tried.
    if (start.answer)
        return *start.answer;
    if (!matches(password, start.config))
        return Attempts::fail(start.config, now);
    return right(start.config);
}

} // namespace

Attempt tryPassword(const QString& password, double now)
{
    return passwordAttempt(password, now, [](LockConfig& c) {
        // The counters stay as they are: a right password alone does not clear earlier failures
        // while a code is still due.
        if (c.twoStep())
            return Attempt::codeNeeded();
        Attempts::succeed(c);
        return Attempt::ok();
    });
}

Attempt authorize(const QString& password, double now)
{
    return passwordAttempt(password, now, [](LockConfig& c) {
        // Asks for no code even with two-step on, and writes to the storage only if there is
        // something to clear.
        if (c.failures != 0 || c.lockedUntil != 0)
            Attempts::succeed(c);
        return Attempt::ok();
    });
}

// ---- Counting ----------------------------------------------------------------------------------

namespace Attempts {

namespace {

// The outermost step on this thread: how many are open, and what it found.
thread_local int openSteps = 0;
// Kept for nested steps, which take no turn of their own and must report the same refusal as the
// outermost one.
thread_local std::optional<Attempt> outerRefusal;
thread_local std::unique_ptr<LockStorage::Turn> held;

// Remembers the counters as the storage took them or not.
void counted(bool stored, const LockConfig& c)
{
    Memory& m = memory();
    // Also set back to false by the first write that succeeds, since the record then holds the
    // full count again.
    m.unsaved = !stored;
    m.failures = c.failures;
    m.lockedUntil = c.lockedUntil;
    if (stored)
        m.staleUntil.reset();
}

} // namespace

Step::Step()
{
    // Only the outermost step on a thread asks for the turn, so a function that opens a Step can
    // call another that does without waiting on itself.
    if (openSteps++ == 0) {
        LockStorage::TurnTaken taken = storage().turn();
        held = std::move(taken.turn);
        switch (taken.state) {
        case LockStorage::TurnTaken::State::held: outerRefusal.reset(); break;
        case LockStorage::TurnTaken::State::busy: outerRefusal = Attempt::busy(); break;
        case LockStorage::TurnTaken::State::noPlace: outerRefusal = Attempt::unguarded(taken.reason); break;
        }
    }
    refusal_ = outerRefusal;
}

Step::~Step()
{
    if (--openSteps == 0)
        held.reset();
}

// The running wait as `wait`, or nothing. A wait longer than the failure count can bring (the
// clock was set back, or the record came from a clock that ran ahead) restarts now with the
// count's own length, once, and is stored.
std::optional<Attempt> waiting(LockConfig& c, double now)
{
    // With 5 failures the longest wait is 30 seconds, so a stored end an hour away restarts as 30
    // seconds from now. With fewer than 5 it is 0, and the wait simply ends.
    const double longest = delay(c.failures);
    double remaining = c.lockedUntil - now;
    if (remaining > longest) {
        const double stale = c.lockedUntil;
        c.lockedUntil = now + longest;
        counted(save(c), c);
        // The storage still holds the impossible value, so it is remembered here; otherwise each
        // load would find it and restart the wait again.
        if (memory().unsaved)
            memory().staleUntil = stale;
        remaining = longest;
    }
    // Rounded up, so a wait with 0.2 seconds left is given as 1 second and not as 0.
    if (remaining > 0)
        return Attempt::wait(qint64(std::ceil(remaining)));
    return std::nullopt;
}

Start start(double now, bool codes)
{
    Loaded loaded = load();
    if (loaded.status == Status::off)
        return {Attempt::ok(), {}};
    if (loaded.status == Status::unreadable)
        return {loaded.stalled ? Attempt::stalled() : loaded.noStore ? Attempt::noStore() : Attempt::unreadable(), {}};
    if (loaded.status == Status::damaged)
        return {Attempt::damaged(), {}};
    Start out{std::nullopt, std::move(*loaded.config)};
    // A caller asking for codes gets ok when two-step is off, before any wait is looked at, as
    // there is no code to check.
    if (codes && !out.config.twoStep())
        out.answer = Attempt::ok();
    else
        out.answer = waiting(out.config, now);
    return out;
}

Attempt fail(LockConfig& c, double now)
{
    // Stops at the largest value, where one more would overflow.
    if (c.failures < std::numeric_limits<qint64>::max())
        ++c.failures;
    const double d = delay(c.failures);
    if (d > 0)
        c.lockedUntil = now + d;
    counted(save(c), c);
    if (d > 0)
        return {Attempt::Kind::wait, qint64(std::ceil(d)), true, {}};
    // The tries left before the first wait: 4 after the first failure, 1 after the fourth. From
    // the fifth on, the branch above answers with the wait.
    return Attempt::wrong(5 - c.failures);
}

void succeed(LockConfig& c)
{
    c.failures = 0;
    c.lockedUntil = 0;
    // Saves the whole record, so other changes the caller made to `c` are stored along with the
    // cleared counters.
    counted(save(c), c);
}

void rememberStep(qint64 step)
{
    // Call it after the record was loaded: a memory without that record's salt is cleared by the
    // next load. The maximum keeps an older step from lowering the mark.
    memory().lastStep = std::max(memory().lastStep, step);
}

void rememberRecovery(const QByteArray& digest)
{
    memory().usedRecovery.append(digest);
}

} // namespace Attempts

} // namespace AppLock
