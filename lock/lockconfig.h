#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// The application lock's whole state: one record, stored as compact JSON in the secret store. It
// holds no password, only a salted PBKDF2 hash of it, beside the two-step secret, the digests of
// the recovery codes not yet used and the attempt counters.
struct LockConfig {
    QByteArray salt;                      // PBKDF2 salt, 16 random bytes
    QByteArray hash;                      // PBKDF2-HMAC-SHA256 of the password, 32 bytes
    qint64 rounds = 0;                    // PBKDF2 iteration count of `hash`
    std::optional<QByteArray> totpSecret; // two-step secret (20 bytes); absent: two-step is off
    QList<QByteArray> recovery;           // SHA-256 digests of the unused recovery codes, in order made
    qint64 failures = 0;                  // wrong attempts since the last success
    double lockedUntil = 0;               // seconds since 1970 until which attempts are refused; 0: never set
    qint64 lastStep = 0;                  // last two-step time step accepted; 0: none

    bool twoStep() const { return totpSecret.has_value(); }
    bool operator==(const LockConfig&) const = default;

    // One JSON object: the byte fields as padded standard base64, "totpSecret" left out when
    // absent, `lockedUntil` with its fraction. UTF-8.
    QByteArray toJson() const;
    // Every key but "totpSecret" is required and must have its type (integers whole and within 64
    // bits, base64 padded and of the standard alphabet; "\/" is read as "/"); "totpSecret" may be
    // missing or null. Other keys are ignored. Absent when anything is wrong.
    static std::optional<LockConfig> fromJson(const QByteArray& json);
};
