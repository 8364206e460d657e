/*
 * Checks two-step verification in two layers. The TwoStep tests call the functions for codes, text
 * forms and digests directly and need no record. The CodeAttempt tests put a record in the memory
 * storage, drive tryCode against it and follow what an attempt leaves behind: lastStep, the
 * recovery digests and the failure count. An accepted code moves lastStep forward and a used
 * recovery code leaves the list, so the order of calls within a test matters.
 */
#include "tests/lock/locktesting.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

using AppLock::Attempt;

namespace {

// The RFC 4226 / RFC 6238 SHA-1 test key.
const QByteArray rfcKey = QByteArrayLiteral("12345678901234567890");

// totp takes a step number, not a time; this converts first, at 30 seconds a step.
QString codeAt(const QByteArray& secret, double time)
{
    return AppLock::totp(secret, AppLock::step(time));
}

} // namespace

TEST(TwoStep, PublishedVectors)
{
    // RFC 4226 appendix D: the truncation of HOTP counters 0 to 9.
    const char* hotp[] = {"755224", "287082", "359152", "969429", "338314",
                          "254676", "287922", "162583", "399871", "520489"};
    // HOTP and TOTP differ only in where the counter comes from, so totp can be given these
    // counters directly.
    for (int counter = 0; counter < 10; ++counter)
        EXPECT_EQ(AppLock::totp(rfcKey, counter), QString::fromLatin1(hotp[counter])) << counter;

    // RFC 6238 appendix B, SHA-1, cut to six digits.
    const struct {
        double time;
        qint64 step;
        const char* code;
    } totp[] = {
        {59, 1, "287082"},
        {1111111109, 0x23523EC, "081804"},
        {1111111111, 0x23523ED, "050471"},
        {1234567890, 0x273EF07, "005924"},
        {2000000000, 0x3F940AA, "279037"},
        {20000000000, 0x27BC86AA, "353130"},
    };
    // Step and code are checked apart, so a failure shows which of the two went wrong. For 59 the
    // step is 59 / 30 = 1, and its code is the one of HOTP counter 1 above.
    for (const auto& t : totp) {
        EXPECT_EQ(AppLock::step(t.time), t.step) << t.time;
        EXPECT_EQ(codeAt(rfcKey, t.time), QString::fromLatin1(t.code)) << t.time;
    }
    EXPECT_EQ(AppLock::step(29.999), 0);
    // Rounds down, not towards zero: otherwise -1 would fall into step 0 and make that step almost
    // twice as long.
    EXPECT_EQ(AppLock::step(-1), -1);
}

TEST(TwoStep, TheWindowIsOneStepEitherSide)
{
    const double now = 1'700'000'015; // inside step 56666667
    const qint64 s = AppLock::step(now);
    // verify gives back the step that matched, not just a yes, so that it can be stored and
    // refused later. The accepted steps here are 56666666 to 56666668.
    for (const qint64 offset : {0, -1, 1})
        EXPECT_EQ(AppLock::verify(AppLock::totp(rfcKey, s + offset), rfcKey, now), s + offset) << offset;
    for (const qint64 offset : {-2, 2, 10})
        EXPECT_EQ(AppLock::verify(AppLock::totp(rfcKey, s + offset), rfcKey, now), std::nullopt) << offset;
    // Steps not later than `after` are skipped.
    EXPECT_EQ(AppLock::verify(AppLock::totp(rfcKey, s), rfcKey, now, s), std::nullopt);
    // With `after` at the current step, s + 1 is the only step of the window still open.
    EXPECT_EQ(AppLock::verify(AppLock::totp(rfcKey, s + 1), rfcKey, now, s), s + 1);
    EXPECT_EQ(AppLock::verify(QStringLiteral("12345"), rfcKey, now), std::nullopt);
}

TEST(TwoStep, TextForms)
{
    // RFC 4648 section 10, without padding.
    const struct {
        const char* bytes;
        const char* text;
    } vectors[] = {{"", ""},
                   {"f", "MY"},
                   {"fo", "MZXQ"},
                   {"foo", "MZXW6"},
                   {"foob", "MZXW6YQ"},
                   {"fooba", "MZXW6YTB"},
                   {"foobar", "MZXW6YTBOI"}};
    for (const auto& v : vectors) {
        // The single byte shows how bits are filled up: "f" is 01100110, split into 01100 (M) and
        // 110, which zeros extend to 11000 (Y).
        EXPECT_EQ(AppLock::base32(QByteArray(v.bytes)), QString::fromLatin1(v.text)) << v.bytes;
        EXPECT_EQ(AppLock::fromBase32(QString::fromLatin1(v.text)), QByteArray(v.bytes)) << v.text;
        // The blanks that grouped puts in are skipped on reading, so a key can be entered as it is
        // displayed.
        EXPECT_EQ(AppLock::fromBase32(AppLock::grouped(QString::fromLatin1(v.text))), QByteArray(v.bytes)) << v.text;
    }
    const QString key = AppLock::base32(QByteArray(20, '\xa5'));
    // 20 bytes are 160 bits, which at 5 bits a character fill exactly 32 characters.
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(AppLock::base32(QByteArray(5, '\xff')), QStringLiteral("77777777"));
    EXPECT_FALSE(key.contains(QLatin1Char('=')));

    EXPECT_EQ(AppLock::grouped(QString()), QString());
    EXPECT_EQ(AppLock::grouped(QStringLiteral("ABCDEF")), QStringLiteral("ABCD EF"));
    const QString groups = AppLock::grouped(key);
    EXPECT_EQ(groups.split(QLatin1Char(' ')).size(), 8);
    EXPECT_EQ(groups.count(QLatin1Char(' ')), 7);

    const QString tail =
        QStringLiteral("?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&issuer=Korvalo&algorithm=SHA1&digits=6&period=30");
    // Letters, marks and numbers stay as they are, outside ASCII too; the other characters in
    // these rows are escaped as their UTF-8 bytes. Without that, a "?" or "&" in an account would
    // be read as part of the link's own structure.
    const struct {
        QString account;
        QString label;
    } uris[] = {
        {QStringLiteral("Mac"), QStringLiteral("Korvalo:Mac")},
        {QStringLiteral("Ayşe'nin Mac'i"), QStringLiteral("Korvalo:Ayşe%27nin%20Mac%27i")},
        {QStringLiteral("a/b?c&d"), QStringLiteral("Korvalo:a%2Fb%3Fc%26d")},
        {QStringLiteral("e\u0301٣"), QStringLiteral("Korvalo:e\u0301٣")}, // marks and numbers stay
        {QStringLiteral("🔒"), QStringLiteral("Korvalo:%F0%9F%94%92")},
        {QString(QChar(0xD800)), QStringLiteral("Korvalo:")}, // not valid text: the part is empty
    };
    for (const auto& u : uris)
        EXPECT_EQ(AppLock::otpauthURL(rfcKey, u.account), QStringLiteral("otpauth://totp/") + u.label + tail)
            << u.account.toStdString();
    // Without an account the link is the same as in the first row.
    EXPECT_EQ(AppLock::otpauthURL(rfcKey), QStringLiteral("otpauth://totp/Korvalo:Mac") + tail);
}

TEST(TwoStep, RecoveryCodesAndTheirDigests)
{
    const QStringList codes = AppLock::newRecoveryCodes();
    ASSERT_EQ(codes.size(), 8);
    const QRegularExpression form(QStringLiteral("^[A-Z2-7]{4}-[A-Z2-7]{4}$"));
    for (const QString& code : codes)
        EXPECT_TRUE(form.match(code).hasMatch()) << code.toStdString();
    // A set drops duplicates, so eight members mean eight different codes.
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()).size(), 8);
    EXPECT_TRUE(AppLock::newRecoveryCodes(0).isEmpty());
    EXPECT_EQ(AppLock::newSecret().size(), 20);
    EXPECT_NE(AppLock::newSecret(), AppLock::newSecret());

    const QByteArray digest = AppLock::recoveryHash(QStringLiteral("AB2C-DE7F"));
    // The digest covers the code in upper case without its dash. Typed text is brought to that
    // form before hashing, so case, blanks, line ends, dots and even a long dash make no
    // difference.
    EXPECT_EQ(digest, QCryptographicHash::hash("AB2CDE7F", QCryptographicHash::Sha256));
    for (const char* typed : {"ab2c-de7f", "AB2CDE7F", " ab2c de7f\n", "AB2C—DE7F", "a.b.2.c-d.e.7.f"})
        EXPECT_EQ(AppLock::recoveryHash(QString::fromUtf8(typed)), digest) << typed;
    EXPECT_NE(AppLock::recoveryHash(QStringLiteral("AB2C-DE7G")), digest);
}

// A record with a secret and two recovery codes. The window around `now` is steps 56666666 to
// 56666668 and lastStep is set to 56666665, just before it, so the codes of all three steps are
// usable when a test begins.
class CodeAttempt : public LockTest {
  protected:
    static constexpr double now = 1'700'000'015;
    const QByteArray secret = QByteArray::fromHex("3132333435363738393031323334353637383930");
    QStringList codes = {QStringLiteral("AAAA-BBBB"), QStringLiteral("CCCC-DDDD")};

    void SetUp() override
    {
        // Must come first, because it creates the storage that `lock` puts the record in. `lock`
        // stores it without recovery codes, so the completed record is put again at the end.
        LockTest::SetUp();
        LockConfig c = lock(secret);
        for (const QString& code : codes)
            c.recovery.append(AppLock::recoveryHash(code));
        c.lastStep = AppLock::step(now) - 2;
        put(c);
    }
};

TEST_F(CodeAttempt, WithoutTwoStepAnyTextOpens)
{
    LockConfig c = stored();
    c.totpSecret.reset();
    put(c);
    for (const char* typed : {"", "x", "000000"})
        EXPECT_EQ(AppLock::tryCode(QString::fromLatin1(typed), now), Attempt::ok());
    // A text accepted without any check leaves nothing to record.
    EXPECT_EQ(store->writes, 0);
}

TEST_F(CodeAttempt, ACodeWorksOnceAndNoOlderCodeAfterIt)
{
    const QString current = codeAt(secret, now);
    EXPECT_EQ(AppLock::tryCode(current, now), Attempt::ok());
    EXPECT_EQ(stored().lastStep, AppLock::step(now));
    // One second later is still the same step, so only lastStep makes this code wrong. The number
    // in Attempt::wrong is what remains before the wait: 4 after this failure, 3 after the next.
    EXPECT_EQ(AppLock::tryCode(current, now + 1), Attempt::wrong(4));
    // The previous step's code is older than the accepted one; the next step's is later.
    EXPECT_EQ(AppLock::tryCode(codeAt(secret, now - 30), now), Attempt::wrong(3));
    // Success clears the count, which is why the last attempt of this test is back at 4. That one
    // is two steps ahead and outside the window.
    EXPECT_EQ(AppLock::tryCode(codeAt(secret, now + 30), now), Attempt::ok());
    EXPECT_EQ(stored().failures, 0);
    EXPECT_EQ(stored().lastStep, AppLock::step(now) + 1);
    EXPECT_EQ(AppLock::tryCode(codeAt(secret, now + 60), now), Attempt::wrong(4));
}

TEST_F(CodeAttempt, TheFormDecidesHowATextIsTried)
{
    const QString code = codeAt(secret, now - 30); // the previous step, later than lastStep
    const QString spaced = code.left(3) + QLatin1Char(' ') + code.mid(3) + QLatin1Char('\n');
    const QString dashed = code.left(3) + QLatin1Char('-') + code.mid(3);
    EXPECT_EQ(AppLock::tryCode(dashed, now), Attempt::wrong(4)); // only tried as a recovery code
    // The same digits as full-width characters: 7 becomes U+FF17. They are not folded to ASCII, so
    // the text doesn't pass as a code.
    QString fullWidth;
    for (const QChar c : code)
        fullWidth += QChar(0xFF10 + c.digitValue());
    EXPECT_EQ(AppLock::tryCode(fullWidth, now), Attempt::wrong(3));
    // The two refusals didn't use the step up, so the right form still passes and clears both
    // failures.
    EXPECT_EQ(AppLock::tryCode(spaced, now), Attempt::ok());
    EXPECT_EQ(stored().failures, 0);
    EXPECT_EQ(stored().lockedUntil, 0);
}

TEST_F(CodeAttempt, RecoveryCodesWorkOnceEach)
{
    const qint64 lastStep = stored().lastStep;
    EXPECT_EQ(AppLock::tryCode(QStringLiteral(" aaaa bbbb "), now), Attempt::ok());
    EXPECT_EQ(stored().recovery.size(), 1);
    // A recovery code belongs to no step, so using one leaves the phone's current code usable.
    EXPECT_EQ(stored().lastStep, lastStep);
    EXPECT_EQ(AppLock::tryCode(QStringLiteral("AAAA-BBBB"), now), Attempt::wrong(4));
    EXPECT_EQ(AppLock::tryCode(QStringLiteral("ccccdddd"), now), Attempt::ok());
    EXPECT_TRUE(stored().recovery.isEmpty());
}

TEST_F(CodeAttempt, AWaitHoldsRightCodesBackForLater)
{
    // Five failures at `now` start a wait that lasts until now + 30.
    for (int i = 0; i < 5; ++i)
        (void)AppLock::tryPassword(QStringLiteral("yanlış"), now);
    // Wrong codes and wrong passwords count together.
    EXPECT_EQ(AppLock::tryCode(codeAt(secret, now), now + 1), Attempt::wait(29));
    EXPECT_EQ(AppLock::tryCode(codes.at(0), now + 1), Attempt::wait(29));
    // A right recovery code tried during the wait stays on the list; otherwise it would be lost
    // without having opened anything.
    EXPECT_EQ(stored().recovery.size(), 2);
    // The wait is over at exactly now + 30, not one second later. The code of the next step then
    // passes too, since the recovery code left lastStep alone.
    EXPECT_EQ(AppLock::tryCode(codes.at(0), now + 30), Attempt::ok());
    EXPECT_EQ(AppLock::tryCode(codeAt(secret, now + 30), now + 30), Attempt::ok());
}

// A used code or recovery code could be accepted again when the write that recorded its use failed.
TEST_F(CodeAttempt, UseCountsEvenWhenItCannotBeStored)
{
    store->failWrites = true;
    const QString code = codeAt(secret, now);
    // A storage error doesn't keep the user out; the service remembers the use itself instead.
    // Failures are remembered the same way, as the count falls from 4 to 3 with no write
    // succeeding.
    EXPECT_EQ(AppLock::tryCode(code, now), Attempt::ok());
    EXPECT_EQ(AppLock::tryCode(code, now), Attempt::wrong(4));
    EXPECT_EQ(AppLock::tryCode(codeAt(secret, now - 30), now), Attempt::wrong(3));

    EXPECT_EQ(AppLock::tryCode(codes.at(1), now), Attempt::ok());
    // The success just before cleared the remembered failures, so this is the first one again and
    // leaves 4.
    EXPECT_EQ(AppLock::tryCode(codes.at(1), now), Attempt::wrong(4));
    EXPECT_EQ(stored().recovery.size(), 2); // the storage still holds both
    // What the service hands out (and the settings would save back) already lacks the used one.
    const LockConfig seen = *AppLock::load().config;
    // Only the digest of the unused code is left here, while the storage still has two: load
    // merges the remembered uses into the record it read.
    EXPECT_EQ(seen.recovery, QList<QByteArray>{AppLock::recoveryHash(codes.at(0))});
    EXPECT_EQ(seen.lastStep, AppLock::step(now));
}
