// Every fuzz target (fuzz/<name>.cpp, built here with its entry point renamed) replayed on its seed
// corpus (fuzz/corpus/<name>/) and on the inputs that once broke it (fuzz/reproducers/<name>/):
// the targets' own checks and, in the sanitizer build, the sanitizers hold for each file without
// clang or a fuzzing run. A broken check aborts the program after naming the file on stderr.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>

#define KORVALO_FUZZ_TARGET(name) extern "C" int fuzzOne_##name(const std::uint8_t* data, std::size_t size);
KORVALO_FUZZ_TARGETS
#undef KORVALO_FUZZ_TARGET

namespace {

struct Target {
    const char* name;
    int (*one)(const std::uint8_t*, std::size_t);
};

#define KORVALO_FUZZ_TARGET(name) Target{#name, fuzzOne_##name},
const Target targets[] = {KORVALO_FUZZ_TARGETS};
#undef KORVALO_FUZZ_TARGET

// Runs every file of `folder` through `target`; returns their number.
int replay(const Target& target, const QString& folder)
{
    const QDir dir(folder);
    int count = 0;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = f.readAll();
        std::fprintf(stderr, "%s: %s\n", target.name, qPrintable(dir.filePath(name)));
        EXPECT_EQ(target.one(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())), 0);
        ++count;
    }
    return count;
}

} // namespace

TEST(FuzzTargets, ReplayTheirCorporaAndReproducers)
{
    ASSERT_GE(std::size(targets), 4u);
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        const QString name = QString::fromLatin1(target.name);
        EXPECT_GE(replay(target, QStringLiteral(KORVALO_SOURCE_DIR "/fuzz/corpus/") + name), 4)
            << "a seed corpus of a few files belongs in fuzz/corpus/" << target.name;
        replay(target, QStringLiteral(KORVALO_SOURCE_DIR "/fuzz/reproducers/") + name);
    }
}
