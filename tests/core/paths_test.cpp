#include "core/paths.h"
#include "engine/sources/fulldiskaccess.h"
#include "tests/common/fixtures.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using Fixtures::ScopedEnv;

TEST(Paths, HomeComesFromTheAccountNotTheEnvironment)
{
    ScopedEnv home("HOME", QStringLiteral("/nonexistent/elsewhere"));
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(Paths::home(), QFile::decodeName(pw->pw_dir));
}

TEST(Paths, DefaultsUnderHomeAndDataFolder)
{
    ScopedEnv a("KORVALO_CALLDB", std::nullopt), b("KORVALO_ABDIR", std::nullopt), c("KORVALO_SUMMARY", std::nullopt);
    EXPECT_EQ(Paths::callDB(),
              Paths::home() + QStringLiteral("/Library/Application Support/CallHistoryDB/CallHistory.storedata"));
    EXPECT_EQ(Paths::addressBookDir(), Paths::home() + QStringLiteral("/Library/Application Support/AddressBook"));
    EXPECT_EQ(Paths::summaryFile(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                        QStringLiteral("/Korvalo/ozet.json"));
}

TEST(Paths, OverridesWinEvenWhenEmpty)
{
    struct Case {
        const char* variable;
        QString (*value)();
    };
    for (const Case& c : {Case{"KORVALO_CALLDB", Paths::callDB}, Case{"KORVALO_ABDIR", Paths::addressBookDir},
                          Case{"KORVALO_SUMMARY", Paths::summaryFile}, Case{"KORVALO_ARCHIVE", Paths::archiveFile}}) {
        {
            ScopedEnv set(c.variable, QStringLiteral("/x/y z"));
            EXPECT_EQ(c.value(), QStringLiteral("/x/y z")) << c.variable;
        }
        ScopedEnv empty(c.variable, QString());
        EXPECT_EQ(c.value(), QString()) << c.variable;
    }
}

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
