#include "engine/sources/fulldiskaccess.h"
#include "tests/common/fixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

using Fixtures::ScopedEnv;

TEST(FullDiskAccess, EnvironmentDecidesFirst)
{
    {
        ScopedEnv deny("KORVALO_NO_ACCESS", QString()), grant("KORVALO_CALLDB", QStringLiteral("/x"));
        EXPECT_FALSE(FullDiskAccess::granted());
    }
    {
        ScopedEnv deny("KORVALO_NO_ACCESS", std::nullopt), grant("KORVALO_CALLDB", QString());
        EXPECT_TRUE(FullDiskAccess::granted());
    }
    // This system has no privacy database: access counts as granted.
    ScopedEnv deny("KORVALO_NO_ACCESS", std::nullopt), grant("KORVALO_CALLDB", std::nullopt);
    EXPECT_TRUE(FullDiskAccess::granted());
}

TEST(FullDiskAccess, ProbeGrantsWhenTheFileOpensOrIsMissing)
{
    Fixtures::Scratch scratch;
    EXPECT_TRUE(FullDiskAccess::probe(scratch.path(QStringLiteral("missing/TCC.db"))));
    QFile file(scratch.path(QStringLiteral("TCC.db")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(FullDiskAccess::probe(file.fileName()));
    // A named pipe in its place opens at once: the probe never waits for a writer.
    using namespace std::chrono_literals;
    const QString pipe = Fixtures::makePipe(scratch.path("pipe.db"));
    bool granted = false;
    EXPECT_TRUE(Fixtures::finishesWithin(
        10s, [&] { granted = FullDiskAccess::probe(pipe); }, [&] { Fixtures::openPipeEnd(pipe); }));
    EXPECT_TRUE(granted);
}

TEST(FullDiskAccess, RefusedFileProbesAsDenied)
{
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "root reads any file";
    Fixtures::Scratch scratch;
    QFile file(scratch.path(QStringLiteral("TCC.db")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::Permissions()));
    EXPECT_FALSE(FullDiskAccess::probe(file.fileName()));
}
