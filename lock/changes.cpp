// The changes the settings make to the lock record: turning the lock on, a new password, two-step
// on and off, new recovery codes and removing the lock. Each answers with the text to show.
#include "lock/applock.h"

#include "core/crypto/crypto.h"
#include "core/errors.h"
#include "core/lang.h"
#include "lock/attempts.h"

namespace AppLock {

namespace {

using Cause = Change::Cause;

Change refused(const QString& message, Cause cause)
{
    Change c;
    c.message = message;
    c.cause = cause;
    return c;
}

// The answer with the lock as it stands now.
Change answered(Change c)
{
    c.lock = load();
    return c;
}

QString wrongCurrentText()
{
    return L("Geçerli şifre yanlış.", "The current password is wrong.");
}

// The record as it is stored now, or the refusal that says why there is none.
std::optional<LockConfig> fresh(Change& out)
{
    Loaded loaded = load();
    if (loaded.status == Status::on)
        return std::move(loaded.config);
    if (loaded.status == Status::off)
        out = refused(L("Kilit bu arada kaldırılmış; değişiklik yapılmadı.",
                        "The lock was removed in the meantime; nothing was changed."),
                      Cause::storage);
    else
        out = refused(storeProblemText(loaded), Cause::storage);
    out.lock = std::move(loaded);
    return std::nullopt;
}

// The record as stored now, when `current` authorises a change; else `out` says why not. A wrong
// password (also the one that starts a wait) is told as wrong; a running wait by its seconds.
std::optional<LockConfig> authorizedRecord(const QString& current, double now, Change& out)
{
    const Attempt attempt = authorize(current, now);
    switch (attempt.kind) {
    case Attempt::Kind::ok:
    case Attempt::Kind::codeNeeded: return fresh(out);
    case Attempt::Kind::wrong: out = refused(wrongCurrentText(), Cause::current); break;
    case Attempt::Kind::wait:
        out = refused(attempt.counted ? wrongCurrentText() : waitText(attempt.value), Cause::current);
        break;
    case Attempt::Kind::unreadable:
    case Attempt::Kind::stalled:
    case Attempt::Kind::damaged:
    case Attempt::Kind::noStore:
    case Attempt::Kind::busy:
    case Attempt::Kind::unguarded: out = refused(refusalText(attempt), Cause::current); break;
    }
    out.lock = load();
    return std::nullopt;
}

// Stores the record; `done` with `text`, or the save failure followed by `notSaved`.
Change store(const LockConfig& config, const QString& text, const QString& notSaved = QString())
{
    Change c;
    if (save(config)) {
        c.done = true;
        c.message = text;
    } else {
        c = refused(saveFailedText() + notSaved, Cause::storage);
    }
    return answered(std::move(c));
}

// The record of a new password typed twice, or the refusal that says what is wrong with it.
std::optional<LockConfig> newRecord(const QString& password, const QString& repeated, qint64 iterations, Change& out)
{
    if (const std::optional<QString> problem = AppLock::problem(password, repeated)) {
        out = refused(*problem, Cause::input);
        return std::nullopt;
    }
    try {
        return makeConfig(password, iterations);
    } catch (const KorvaloError& e) {
        out = refused(e.description(), Cause::storage);
        return std::nullopt;
    }
}

// Gives the record new recovery codes and stores it; the codes come back only when stored.
Change storeWithNewCodes(LockConfig& config, const QString& text, const QString& notSaved)
{
    QStringList codes;
    try {
        codes = newRecoveryCodes();
    } catch (const KorvaloError& e) {
        return answered(refused(e.description(), Cause::storage));
    }
    config.recovery.clear();
    for (const QString& code : codes)
        config.recovery.append(recoveryHash(code));
    Change c = store(config, text, notSaved);
    if (c.done) {
        c.codes = std::move(codes);
    } else {
        // Codes that would not work are never shown.
        for (QString& code : codes)
            Crypto::wipe(code);
    }
    return c;
}

// There is no turn on the record (another process kept it, or nothing can keep it): nothing was
// read or changed.
Change noTurn(const Attempt& refusal)
{
    return answered(refused(refusalText(refusal), Cause::storage));
}

} // namespace

QString numerals(const QString& text)
{
    QString out;
    for (QChar ch : text)
        if (ch.isNumber())
            out.append(ch);
    return out;
}

Change authorizeChange(const QString& current, double now)
{
    const Attempts::Step turn;
    if (turn.refusal())
        return noTurn(*turn.refusal());
    Change out;
    if (std::optional<LockConfig> config = authorizedRecord(current, now, out)) {
        out.done = true;
        out.lock = {Status::on, std::move(config), {}};
    }
    return out;
}

Change enable(const QString& password, const QString& repeated, qint64 iterations)
{
    const Attempts::Step turn;
    if (turn.refusal())
        return noTurn(*turn.refusal());
    Loaded before = load();
    if (before.noStore || (before.stalled && before.status == Status::off)) {
        Change c = refused(before.noStore ? noStoreText() : stalledText(), Cause::storage);
        c.lock = std::move(before);
        return c;
    }
    if (before.status != Status::off) {
        // Another window or process set a lock since the settings were shown: never write over it.
        Change c =
            refused(before.status == Status::damaged ? damagedText()
                                                     : L("Bu arada bir kilit kurulmuş; şifre değiştirilmedi.",
                                                         "A lock was set up in the meantime; no password was changed."),
                    Cause::storage);
        c.lock = std::move(before);
        return c;
    }
    Change out;
    const std::optional<LockConfig> made = newRecord(password, repeated, iterations, out);
    if (!made)
        return answered(std::move(out));
    return store(*made, L("Kilit açıldı. Bir sonraki açılışta şifre sorulacak.",
                          "The lock is on. The password will be asked the next time the app opens."));
}

Change changePassword(const QString& current, const QString& password, const QString& repeated, double now,
                      qint64 iterations)
{
    const Attempts::Step turn;
    if (turn.refusal())
        return noTurn(*turn.refusal());
    Change out;
    std::optional<LockConfig> config = authorizedRecord(current, now, out);
    if (!config)
        return out;
    const std::optional<LockConfig> made = newRecord(password, repeated, iterations, out);
    if (!made)
        return answered(std::move(out));
    config->salt = made->salt;
    config->hash = made->hash;
    config->rounds = made->rounds;
    return store(*config, L("Şifre değişti.", "The password was changed."));
}

Change enableTwoStep(const QByteArray& secret, const QString& typedCode, double now)
{
    const Attempts::Step turn;
    if (turn.refusal())
        return noTurn(*turn.refusal());
    QString digits = numerals(typedCode);
    std::optional<qint64> step;
    if (digits.size() == 6 && !secret.isEmpty())
        step = verify(digits, secret, now, 0);
    Crypto::wipe(digits);
    if (!step)
        return answered(refused(L("Kod uyuşmadı. Telefonunun saatinin doğru olduğundan emin olup yeni kodu dene.",
                                  "The code didn't match. Make sure your phone's clock is right and try the new code."),
                                Cause::input));
    Change out;
    std::optional<LockConfig> config = fresh(out);
    if (!config)
        return out;
    config->totpSecret = secret;
    config->lastStep = *step;
    return storeWithNewCodes(*config, L("2 adımlı doğrulama açıldı.", "Two-step verification is on."),
                             L(" 2 adımlı doğrulama açılmadı; kurtarma kodları kaydedilmedi. Yeni kodla tekrar dene.",
                               " Two-step verification was not turned on and no recovery codes were saved. Try again "
                               "with the new code."));
}

Change disableTwoStep(const QString& current, double now)
{
    const Attempts::Step turn;
    if (turn.refusal())
        return noTurn(*turn.refusal());
    Change out;
    std::optional<LockConfig> config = authorizedRecord(current, now, out);
    if (!config)
        return out;
    config->totpSecret.reset();
    config->recovery.clear();
    config->lastStep = 0;
    return store(*config, L("2 adımlı doğrulama kapatıldı.", "Two-step verification was turned off."));
}

Change replaceRecoveryCodes(const QString& current, double now)
{
    const Attempts::Step turn;
    if (turn.refusal())
        return noTurn(*turn.refusal());
    Change out;
    std::optional<LockConfig> config = authorizedRecord(current, now, out);
    if (!config)
        return out;
    return storeWithNewCodes(*config,
                             L("Yeni kurtarma kodları üretildi; eskileri artık geçmez.",
                               "New recovery codes were made; the old ones no longer work."),
                             L(" Yeni kurtarma kodları kaydedilmedi; eskiler geçerli.",
                               " The new recovery codes were not saved; the old ones still work."));
}

Change remove(const QString& current, double now)
{
    const Attempts::Step turn;
    if (turn.refusal())
        return noTurn(*turn.refusal());
    Change out;
    if (!authorizedRecord(current, now, out))
        return out;
    if (!disable())
        return answered(
            refused(L("Kilit kaldırılamadı (parola deposu).", "The lock couldn't be removed (password store)."),
                    Cause::storage));
    Change c;
    c.done = true;
    c.message = L("Kilit kaldırıldı.", "The lock was removed.");
    return c; // `lock` is the default: off
}

} // namespace AppLock
