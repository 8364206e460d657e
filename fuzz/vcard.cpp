// Arbitrary bytes through the vCard reader. Besides what the sanitizers catch, it checks (with the
// rules the tests replay on the seed corpus, tests/common/vcardcheck.h) that every card read
// comes back unchanged through the writer, that writing is stable, and that the written lines
// keep to the dialect: CRLF, at most 75 octets, whole UTF-8 sequences.
#include "core/lang.h"
#include "tests/common/vcardcheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = [] {
        Lang::forceForTesting(false);
        return true;
    }();
    (void)once;

    // An exact copy, so that a read past the end is caught.
    const std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    std::copy_n(reinterpret_cast<const char*>(data), size, copy.get());
    const std::string failure = VCardCheck::run(QByteArrayView(copy.get(), qsizetype(size)));
    if (!failure.empty()) {
        std::fprintf(stderr, "fuzz check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
