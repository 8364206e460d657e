// Arbitrary bytes through the keybag of an encrypted phone backup: the record parser, then the
// unlock with the rounds of every "ITER" and "DPIC" record cut down to at most three (so that each
// run derives in microseconds; the refusal of huge rounds has its own tests). Besides what the
// sanitizers catch, it checks that:
//   - the parser keeps every class record opened by a "UUID";
//   - the unlock either gives class keys or fails with DecryptError, never anything else;
//   - every key it gives is its wrapped form less the 8 bytes of the key wrap.
#include "phonebackups/keybag.h"
#include "fuzz/fuzzing.h"
#include "phonebackups/decrypterror.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using Fuzzing::check;

// The same bytes with the value of every "ITER" and "DPIC" record (walked as the parser walks
// them) replaced by a number from 0 to 3 of the same width.
QByteArray withTinyRounds(QByteArray bytes)
{
    qsizetype at = 0;
    while (bytes.size() - at >= 8) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
        const std::uint64_t length =
            std::uint64_t(p[4]) << 24 | std::uint64_t(p[5]) << 16 | std::uint64_t(p[6]) << 8 | p[7];
        if (length > std::uint64_t(bytes.size() - at - 8))
            break;
        const QByteArrayView tag(bytes.constData() + at, 4);
        if ((tag == QByteArrayView("ITER") || tag == QByteArrayView("DPIC")) && length > 0) {
            char* value = bytes.data() + at + 8;
            const char last = char(static_cast<unsigned char>(value[length - 1]) % 4);
            std::fill_n(value, length, '\0');
            value[length - 1] = last;
        }
        at += 8 + qsizetype(length);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = withTinyRounds(QByteArray(Fuzzing::exactCopy(data, size).get(), qsizetype(size)));

    const Keybag bag = Keybag::parse(bytes);
    for (const Keybag::Fields& record : bag.classes)
        check(record.contains(QByteArrayLiteral("UUID")), "a class record without its UUID");

    static const Crypto::SecureBytes password = Crypto::SecureBytes::fromUtf8(QStringLiteral("fuzz"));
    try {
        const ClassKeys keys = Keybag::unlock(bytes, password);
        check(!keys.empty(), "an unlock that gave no key and no error");
        for (const auto& [clas, key] : keys) {
            bool found = false;
            for (const Keybag::Fields& record : bag.classes)
                if (Keybag::uint(record.value(QByteArrayLiteral("CLAS"))) == clas &&
                    record.value(QByteArrayLiteral("WPKY")).size() == qsizetype(key.size()) + 8)
                    found = true;
            check(found, "a class key that no wrapped key of its class gives");
        }
    } catch (const DecryptError&) {
    }
    return 0;
}
