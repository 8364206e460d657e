// Arbitrary bytes through the vCard reader. Besides what the sanitizers catch, it checks (with the
// rules the tests replay on the seed corpus, tests/common/vcardcheck.h) that every card read
// comes back unchanged through the writer, that writing is stable, and that the written lines
// keep to the dialect: CRLF, at most 75 octets, whole UTF-8 sequences.
#include "fuzz/fuzzing.h"
#include "tests/common/vcardcheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::unique_ptr<char[]> copy = Fuzzing::exactCopy(data, size);
    const std::string failure = VCardCheck::run(QByteArrayView(copy.get(), qsizetype(size)));
    Fuzzing::check(failure.empty(), failure.c_str());
    return 0;
}
