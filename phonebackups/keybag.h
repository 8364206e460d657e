#pragma once

#include "core/crypto/crypto.h"

#include <QByteArray>
#include <QHash>

#include <cstdint>
#include <map>
#include <vector>

// Protection class number -> that class's unwrapped key.
using ClassKeys = std::map<std::uint32_t, Crypto::SecureBytes>;

// The keybag of an encrypted phone backup ("BackupKeyBag" of Manifest.plist), as records: a 4-byte
// tag, a 4-byte big-endian length and the value. Everything before the second "UUID" is the
// header; each later "UUID" opens a class record holding the records up to the next "UUID".
struct Keybag {
    using Fields = QHash<QByteArray, QByteArray>; // tag -> value; a later tag replaces an earlier one

    Fields header;
    std::vector<Fields> classes;

    // Never fails: parsing stops at fewer than 8 remaining bytes or at a record whose length runs
    // past the end, and what was read before stays.
    static Keybag parse(const QByteArray& bytes);

    // The numbers of the keybag ("ITER", "CLAS", ...): big-endian bytes of any length folded into
    // 32 bits (more than 4 bytes give the number of the last 4; none give 0).
    static std::uint32_t uint(const QByteArray& bytes);

    // The most rounds a derivation may run. Phones write 10,000 ("ITER") and 10,000,000
    // ("DPIC"); a keybag may claim up to 2^32 - 1 each, which would keep one unlock busy for
    // hours, so anything above this generous cap is a damaged backup.
    static constexpr std::uint32_t maxRounds = 100'000'000;

    // Derives the key-encryption key from the password and unwraps every class key marked as
    // wrapped with it. Throws DecryptError: badBackup without "SALT" or "ITER" or with more than
    // maxRounds rounds in a derivation it would run (refused before any derivation), crypto when
    // the derivation is refused, wrongPassword when no class key unwraps.
    static ClassKeys unlock(const QByteArray& keybag, const Crypto::SecureBytes& password);
};
