// Two-step codes (RFC 6238 TOTP with HMAC-SHA1, six digits, 30 seconds) and single-use recovery
// codes of the application lock.
#include "lock/applock.h"

#include "lock/attempts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace AppLock {

namespace {

const char base32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Lies above the last Unicode code point, U+10FFFF, so no real character can be mistaken for it.
constexpr char32_t notText = 0xFFFFFFFF;

// Calls `f` with each code point of the text; an unpaired surrogate comes as `notText`.
template <typename F> void eachCodePoint(const QString& text, F f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            f(QChar::surrogateToUcs4(c, text.at(++i)));
        else
            f(c.isSurrogate() ? notText : char32_t(c.unicode()));
    }
}

// Unicode letters, marks and numbers: what the provisioning URI leaves unencoded.
bool alphanumeric(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other: return true;
    default: return false;
    }
}

// Every character but letters, marks and numbers as %XX of its UTF-8 bytes; a text that is not
// valid UTF-16 (an unpaired surrogate) gives the empty text.
QString percentEncoded(const QString& text)
{
    QString out;
    bool valid = true;
    eachCodePoint(text, [&](char32_t c) {
        if (c == notText) {
            valid = false;
        } else if (alphanumeric(c)) {
            out += QString::fromUcs4(&c, 1);
        } else {
            for (const char byte : QString::fromUcs4(&c, 1).toUtf8())
                out +=
                    QLatin1Char('%') + QString::number(quint8(byte), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        }
    });
    return valid ? out : QString();
}

} // namespace

qint64 step(double at)
{
    // Rounds down, so 59 seconds is step 1 and 60 is step 2. The negated comparisons below also
    // catch a NaN, which ends at the lowest step; converting such values directly would be
    // undefined.
    const double s = std::floor(at / 30.0);
    // Beyond 64 bits (a broken clock) the step sticks at the end of the range.
    if (!(s > -9.2e18))
        return std::numeric_limits<qint64>::min();
    if (!(s < 9.2e18))
        return std::numeric_limits<qint64>::max();
    return qint64(s);
}

QString totp(const QByteArray& secret, qint64 step)
{
    QByteArray counter(8, '\0');
    // A negative step counts as 0. The counter is written big-endian, its lowest byte at index 7,
    // so step 1 is seven zero bytes and then a 1.
    const auto value = quint64(std::max(step, qint64(0)));
    for (int i = 0; i < 8; ++i)
        counter[7 - i] = char(value >> (8 * i));
    const QByteArray mac = Crypto::hmac(Crypto::Digest::Sha1, secret, counter);
    // RFC 4226 dynamic truncation.
    const int offset = mac.at(mac.size() - 1) & 0x0f;
    // The offset is at most 15, so the four bytes end by index 18 of the 20-byte SHA-1 result.
    // Masking the top bit keeps the number below 2^31.
    const quint32 binary = (quint32(quint8(mac.at(offset)) & 0x7f) << 24) |
                           (quint32(quint8(mac.at(offset + 1))) << 16) | (quint32(quint8(mac.at(offset + 2))) << 8) |
                           quint32(quint8(mac.at(offset + 3)));
    // Leading zeros belong to the code: 42 becomes "000042".
    return QString::number(binary % 1000000).rightJustified(6, QLatin1Char('0'));
}

std::optional<qint64> verify(const QString& code, const QByteArray& secret, double now, qint64 after)
{
    const qint64 s = step(now);
    // The current step is tried first, then the one before and the one after, which allows for
    // clocks about 30 seconds apart. At either end of the range the neighbour that would overflow
    // repeats the current step.
    const qint64 candidates[] = {s, s - (s > std::numeric_limits<qint64>::min()),
                                 s + (s < std::numeric_limits<qint64>::max())};
    const QByteArray typed = code.toUtf8();
    for (const qint64 candidate : candidates) {
        // Steps up to the last accepted one are spent. With `after` at 100 and the clock in step
        // 101, only 101 and 102 are tried; once 102 is accepted, 101 is refused too.
        if (candidate <= after || candidate < 0)
            continue;
        if (Crypto::same(totp(secret, candidate).toUtf8(), typed))
            return candidate;
    }
    return std::nullopt;
}

Attempt tryCode(const QString& text, double now)
{
    // Taken before the record is read and held until the return, so that reading, checking and
    // storing the result stay one step between processes.
    const Attempts::Step turn;
    if (turn.refusal())
        return *turn.refusal();
    Attempts::Start start = Attempts::start(now, true);
    if (start.answer)
        return *start.answer;
    LockConfig& c = start.config;

    // Six numerals with blanks anywhere and nothing else are a two-step code.
    QString numerals;
    int count = 0;
    int others = 0;
    eachCodePoint(text, [&](char32_t ch) {
        if (QChar::isNumber(ch)) {
            numerals += QString::fromUcs4(&ch, 1);
            ++count;
        } else if (!QChar::isSpace(ch)) {
            ++others;
        }
    });
    // A six-numeral text that fails here still goes on to the recovery codes, and a miss in both
    // is counted once, by the final fail().
    if (others == 0 && count == 6) {
        if (const auto accepted = verify(numerals, *c.totpSecret, now, c.lastStep)) {
            // The step must be in the record before succeed() stores it, or the stored record
            // would accept the same code again.
            c.lastStep = *accepted;
            Attempts::rememberStep(*accepted);
            Attempts::succeed(c);
            return Attempt::ok();
        }
    }

    const QByteArray digest = recoveryHash(text);
    for (qsizetype i = 0; i < c.recovery.size(); ++i) {
        if (Crypto::same(c.recovery.at(i), digest)) {
            // Removed before succeed() stores the record, which makes the code single-use. The
            // loop ends here, so the shifted indexes do no harm.
            c.recovery.removeAt(i);
            Attempts::rememberRecovery(digest);
            Attempts::succeed(c);
            return Attempt::ok();
        }
    }
    return Attempts::fail(c, now);
}

QByteArray newSecret()
{
    return random(secretLength);
}

QString base32(const QByteArray& bytes)
{
    QString out;
    // The number of characters, rounded up: 20 bytes give 32, 5 bytes give 8.
    out.reserve((bytes.size() * 8 + 4) / 5);
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        // At most 4 bits are left over from the byte before, so 12 bits matter at most; older ones
        // may shift out of the buffer.
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += QLatin1Char(base32Alphabet[(buffer >> bits) & 0x1f]);
        }
    }
    // Leftover bits are filled with zeros on the right and no "=" is added: the single byte 0xFF
    // gives "7" for its first five bits and "4" for 11100.
    if (bits > 0)
        out += QLatin1Char(base32Alphabet[(buffer << (5 - bits)) & 0x1f]);
    return out;
}

QByteArray fromBase32(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 5 / 8);
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar ch : text) {
        // The zero character is kept from strchr, which would find the alphabet's terminator and
        // give the index 32.
        const char* at =
            ch.unicode() < 0x80 && ch.unicode() != 0 ? std::strchr(base32Alphabet, char(ch.unicode())) : nullptr;
        // Characters outside the alphabet are skipped, so the blanks of grouped() do no harm, but
        // lower-case letters are dropped as well. Bits short of a full byte at the end are
        // discarded.
        if (!at)
            continue;
        buffer = (buffer << 5) | quint32(at - base32Alphabet);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((buffer >> bits) & 0xff));
        }
    }
    return out;
}

QString grouped(const QString& text)
{
    QStringList blocks;
    for (qsizetype i = 0; i < text.size(); i += 4)
        blocks.append(text.mid(i, 4));
    return blocks.join(QLatin1Char(' '));
}

QString otpauthURL(const QByteArray& secret, const QString& account)
{
    return QStringLiteral("otpauth://totp/") + percentEncoded(QStringLiteral("Korvalo")) + QLatin1Char(':') +
           percentEncoded(account) + QStringLiteral("?secret=") + base32(secret) +
           QStringLiteral("&issuer=Korvalo&algorithm=SHA1&digits=6&period=30");
}

QStringList newRecoveryCodes(int count)
{
    QStringList codes;
    for (int i = 0; i < count; ++i) {
        // Five bytes are 40 bits, exactly eight characters, shown as two groups of four.
        const QString text = base32(random(5));
        codes.append(text.left(4) + QLatin1Char('-') + text.mid(4));
    }
    return codes;
}

QByteArray recoveryHash(const QString& code)
{
    QString kept;
    // Case, blanks and dashes don't count: "abcd-efgh" and "ABCD EFGH" give the same digest, so a
    // code may be typed either way.
    eachCodePoint(code.toUpper(), [&](char32_t ch) {
        if (QChar::isLetterOrNumber(ch))
            kept += QString::fromUcs4(&ch, 1);
    });
    const Crypto::SecureBytes utf8 = Crypto::SecureBytes::fromUtf8(kept);
    Crypto::wipe(kept);
    return Crypto::sha256(utf8);
}

} // namespace AppLock
