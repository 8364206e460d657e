// Arbitrary bytes through the property-list reader, XML and binary alike (the "bplist" signature
// picks the form). Besides what the sanitizers catch, it checks that the reader either gives a
// value or fails with PlistError (anything else escapes and is reported), and that a value keeps to
// the reader's bounds (nesting depth, number of values) and holds only dates a calendar holds.
#include "phonebackups/plist.h"
#include "fuzz/fuzzing.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using Fuzzing::check;

// Visits every value once per place it appears, reading it through every accessor.
void walk(const PlistValue& v, int depth, qint64& values)
{
    check(depth <= Plist::maxDepth + 1, "a value nested deeper than the reader allows");
    check(++values <= Plist::maxValues, "more values than the reader allows");
    if (const std::optional<Date> d = v.toDate())
        check(Dates::usable(*d), "a date no calendar holds");
    (void)v.toBool();
    (void)v.toInteger();
    (void)v.toReal();
    (void)v.toData();
    (void)v.toString();
    (void)v.toUid();
    check(v.size() == v.asArray().size() + v.asDict().size(), "a size that is not the containers'");
    for (const PlistValue& element : v.asArray())
        walk(element, depth + 1, values);
    const PlistDict& dict = v.asDict();
    for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
        check(v.contains(it.key()), "a key the dictionary does not find");
        walk(it.value(), depth + 1, values);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::unique_ptr<char[]> copy = Fuzzing::exactCopy(data, size);
    const QByteArrayView bytes(copy.get(), qsizetype(size));

    try {
        const PlistValue value = Plist::parse(bytes);
        qint64 values = 0;
        walk(value, 0, values);
    } catch (const PlistError&) {
    }
    return 0;
}
