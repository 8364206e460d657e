/*
 * Checks how a LockConfig is turned into JSON and read back, with no storage or lock service
 * involved. `sample` supplies a filled record that goes through toJson and fromJson, and its JSON
 * is also the good text from which most of the broken ones are made. Another test reads
 * hand-written JSON laid out differently. fromJson answers with an optional: a record is decoded
 * whole or refused whole, and a missing required field gets no default.
 */
#include "lock/lockconfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

LockConfig sample()
{
    LockConfig c;
    c.salt = QByteArray::fromHex("fbff00112233445566778899aabbccdd"); // base64 "+/8A..." holds a slash
    c.hash = QByteArray(32, '\x3f');
    c.rounds = 210000;
    c.totpSecret = QByteArray::fromHex("00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff");
    // Raw bytes such as 0xfe are not valid UTF-8, so writing a digest as plain text instead of
    // base64 would lose it.
    c.recovery = {QByteArray(32, '\x01'), QByteArray(32, '\xfe')};
    c.failures = 6;
    // The fraction goes down to microseconds: a time written with too few digits, or through an
    // integer, would not come back equal.
    c.lockedUntil = 1700000123.456789;
    c.lastStep = 56666670;
    return c;
}

} // namespace

TEST(LockConfig, RoundTripKeepsEveryFieldExactly)
{
    for (const bool twoStep : {true, false}) {
        LockConfig c = sample();
        if (!twoStep)
            c.totpSecret.reset();
        const QByteArray json = c.toJson();
        // Without a secret the key is left out, not written as null, although the reader takes
        // both.
        EXPECT_EQ(json.contains("totpSecret"), twoStep) << json.constData();
        EXPECT_FALSE(json.contains('\n'));
        const auto back = LockConfig::fromJson(json);
        ASSERT_TRUE(back.has_value()) << json.constData();
        EXPECT_EQ(*back, c);
        EXPECT_EQ(back->lockedUntil, 1700000123.456789);
        EXPECT_EQ(back->twoStep(), twoStep);
    }
}

TEST(LockConfig, ReadsWhatOtherEncodersWrite)
{
    // Escaped slashes inside base64, a null secret, keys in another order, an extra key, a whole
    // number written with an exponent and a wait with its fraction.
    const QByteArray json = R"({"extra":[1,2],"lastStep":0,"lockedUntil":1.7000001234567E9,"failures":1e0,)"
                            R"("recovery":["AQID\/w=="],"rounds":210000,"totpSecret":null,)"
                            R"("hash":"+\/8AEQ==","salt":"\/\/\/\/"})";
    const auto c = LockConfig::fromJson(json);
    ASSERT_TRUE(c.has_value());
    // Unescaped, the salt is "////": four base64 characters of six one-bits each, 24 bits in all,
    // or three 0xff bytes.
    EXPECT_EQ(c->salt, QByteArray(3, '\xff'));
    EXPECT_EQ(c->hash, QByteArray::fromHex("fbff0011"));
    EXPECT_EQ(c->recovery, QList<QByteArray>{QByteArray::fromHex("010203ff")});
    // The value decides, not the way it is written: 1e0 is the whole number 1, and
    // 1.7000001234567E9 is 1700000123.4567.
    EXPECT_EQ(c->failures, 1);
    EXPECT_EQ(c->lockedUntil, 1700000123.4567);
    EXPECT_FALSE(c->twoStep());
    // The extra key is dropped at the next write.
    EXPECT_FALSE(c->toJson().contains("extra"));

    // A missing secret is the same as null.
    const auto missing = LockConfig::fromJson(
        R"({"salt":"","hash":"","rounds":1,"recovery":[],"failures":0,"lockedUntil":0,"lastStep":0})");
    // Empty texts and an empty list are values too. The decoder asks for presence and type, not
    // for a minimum length of salt or hash.
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->twoStep());
}

TEST(LockConfig, UndecodableRecords)
{
    // The untouched record must decode, so that each edited copy below can only be refused for its
    // one edit.
    const QByteArray good = sample().toJson();
    ASSERT_TRUE(LockConfig::fromJson(good).has_value());
    auto without = [&](const char* key) {
        QJsonObject o = QJsonDocument::fromJson(good).object();
        o.remove(QString::fromLatin1(key));
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    };
    // insert replaces the value of a key that exists, so the edited record still has each field
    // once.
    auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject o = QJsonDocument::fromJson(good).object();
        o.insert(QString::fromLatin1(key), value);
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    };
    // The near misses say most about the rules. "YWI" lacks only its final "=", which the decoder
    // doesn't fill in. 1e19 is a whole number but lies above the largest signed 64-bit value,
    // about 9.22e18. null is accepted for totpSecret but not for lastStep.
    const struct {
        const char* what;
        QByteArray json;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "lock"},
        {"truncated", good.left(good.size() - 1)},
        {"an array", "[]"},
        {"null", "null"},
        {"no salt", without("salt")},
        {"no hash", without("hash")},
        {"no rounds", without("rounds")},
        {"no recovery", without("recovery")},
        {"no failures", without("failures")},
        {"no lockedUntil", without("lockedUntil")},
        {"no lastStep", without("lastStep")},
        {"salt not text", with("salt", 5)},
        {"salt with a bad character", with("salt", QStringLiteral("ab*d"))},
        {"salt without padding", with("salt", QStringLiteral("YWI"))},
        {"salt with a line break", with("salt", QStringLiteral("YWJj\nYWJj"))},
        {"salt with non-Latin letters", with("salt", QStringLiteral("YWJğ"))},
        {"secret not base64", with("totpSecret", QStringLiteral("%%%%"))},
        {"secret a number", with("totpSecret", 7)},
        {"recovery not a list", with("recovery", QStringLiteral("AAAA"))},
        {"recovery entry not text", with("recovery", QJsonArray{1})},
        {"recovery entry not base64", with("recovery", QJsonArray{QStringLiteral("A")})},
        {"rounds as text", with("rounds", QStringLiteral("210000"))},
        {"rounds with a fraction", with("rounds", 2.5)},
        {"rounds beyond 64 bits", with("rounds", 1e19)},
        {"failures as true", with("failures", true)},
        {"lastStep null", with("lastStep", QJsonValue::Null)},
        {"lockedUntil as text", with("lockedUntil", QStringLiteral("0"))},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(LockConfig::fromJson(c.json).has_value()) << c.what;
}
