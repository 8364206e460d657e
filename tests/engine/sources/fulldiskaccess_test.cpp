/*
 * Checks how access to protected files is decided: environment variables come first, then a trial
 * opening of a database file. The probe takes a missing file as granted and only a refused one as
 * denied, and it must return at once even when a pipe stands in the file's place.
 */
#include "engine/sources/fulldiskaccess.h"
#include "tests/common/fixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>

TEST(FullDiskAccess, EnvironmentDecidesFirst)
{
    // Any value counts, the empty one too.
    const auto environment = [](std::initializer_list<const char*> names) {
        // Starts empty rather than from the real environment, so variables set on the machine
        // can't change the outcome.
        QProcessEnvironment e;
        for (const char* name : names)
            e.insert(QString::fromLatin1(name), QString());
        return e;
    };
    // With both variables present the refusal wins.
    EXPECT_FALSE(FullDiskAccess::granted(environment({"KORVALO_NO_ACCESS", "KORVALO_CALLDB"})));
    EXPECT_TRUE(FullDiskAccess::granted(environment({"KORVALO_CALLDB"})));
    // This system has no privacy database: access counts as granted.
    EXPECT_TRUE(FullDiskAccess::granted(environment({})));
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
    // Starts as false, so the check at the end also fails if the probe never delivers a result.
    bool granted = false;
    // Opening a pipe for reading normally blocks until a writer comes. The last argument can open
    // the other end, so a probe that blocks fails the test instead of hanging it.
    EXPECT_TRUE(Fixtures::finishesWithin(
        10s, [&] { granted = FullDiskAccess::probe(pipe); }, [&] { Fixtures::openPipeEnd(pipe); }));
    EXPECT_TRUE(granted);
}

TEST(FullDiskAccess, RefusedFileProbesAsDenied)
{
    // Permission bits don't stop root, so the refusal can't be produced.
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "root reads any file";
    Fixtures::Scratch scratch;
    QFile file(scratch.path(QStringLiteral("TCC.db")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // An empty set clears every permission bit: the file exists, but its owner can't open it.
    ASSERT_TRUE(file.setPermissions(QFileDevice::Permissions()));
    EXPECT_FALSE(FullDiskAccess::probe(file.fileName()));
}
