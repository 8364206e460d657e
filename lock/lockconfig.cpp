/*
 * Turns the lock record into compact JSON and back. Writing puts the byte fields through base64
 * and leaves the two-step secret out when it is absent; reading checks the type of the required
 * keys before it fills a field, then takes the optional secret and the recovery digests. Reading
 * is all or nothing: one malformed value refuses the whole record, so a caller gets no half-filled
 * one.
 */
#include "lock/lockconfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

QJsonValue base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Padded standard base64 only: Qt alone would also take a text without its padding.
std::optional<QByteArray> fromBase64(const QJsonValue& v)
{
    if (!v.isString())
        return std::nullopt;
    const QByteArray text = v.toString().toLatin1();
    // A text of three characters such as "QUI" is refused here, while "QUI=" goes on; an empty
    // text passes and decodes to no bytes.
    if (text.size() % 4 != 0 || v.toString().size() != text.size())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// A whole number that fits 64 bits; a fraction or a number beyond them is the wrong type.
std::optional<qint64> integer(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    // toInteger gives back its default when the number is not a whole 64-bit one, so two different
    // defaults expose that case: 1.5 yields 0 and 1 and is refused, 7 yields 7 twice.
    const qint64 a = v.toInteger(0);
    if (a != v.toInteger(1))
        return std::nullopt;
    return a;
}

} // namespace

QByteArray LockConfig::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("salt"), base64(salt));
    o.insert(QStringLiteral("hash"), base64(hash));
    o.insert(QStringLiteral("rounds"), QJsonValue(rounds));
    if (totpSecret)
        o.insert(QStringLiteral("totpSecret"), base64(*totpSecret));
    QJsonArray codes;
    for (const QByteArray& digest : recovery)
        codes.append(base64(digest));
    o.insert(QStringLiteral("recovery"), codes);
    o.insert(QStringLiteral("failures"), QJsonValue(failures));
    o.insert(QStringLiteral("lockedUntil"), lockedUntil);
    o.insert(QStringLiteral("lastStep"), QJsonValue(lastStep));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<LockConfig> LockConfig::fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();

    LockConfig c;
    const auto salt = fromBase64(o.value(QStringLiteral("salt")));
    const auto hash = fromBase64(o.value(QStringLiteral("hash")));
    const auto rounds = integer(o.value(QStringLiteral("rounds")));
    const auto failures = integer(o.value(QStringLiteral("failures")));
    const auto lastStep = integer(o.value(QStringLiteral("lastStep")));
    const QJsonValue lockedUntil = o.value(QStringLiteral("lockedUntil"));
    const QJsonValue recovery = o.value(QStringLiteral("recovery"));
    // A missing key comes as an undefined value, which fails these checks just as a wrong type
    // does.
    if (!salt || !hash || !rounds || !failures || !lastStep || !lockedUntil.isDouble() || !recovery.isArray())
        return std::nullopt;
    c.salt = *salt;
    c.hash = *hash;
    c.rounds = *rounds;
    c.failures = *failures;
    c.lastStep = *lastStep;
    c.lockedUntil = lockedUntil.toDouble();

    const QJsonValue secret = o.value(QStringLiteral("totpSecret"));
    if (!secret.isUndefined() && !secret.isNull()) {
        c.totpSecret = fromBase64(secret);
        // A secret that is present but malformed must refuse the record: left absent, it would
        // read as two-step being off.
        if (!c.totpSecret)
            return std::nullopt;
    }
    for (const QJsonValue& entry : recovery.toArray()) {
        auto digest = fromBase64(entry);
        if (!digest)
            return std::nullopt;
        c.recovery.append(std::move(*digest));
    }
    return c;
}
