/*
 * Checks where the path functions point, by default and under the environment variables that
 * replace them. The functions must look at the environment on every call, since the last test
 * gives one variable two values in the same process.
 */
#include "core/paths.h"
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
    // getpwuid gives null when the account has no entry, so the test stops here before pw_dir is
    // read.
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
        // Set but empty is not the same as unset: the result is the empty string, not the default
        // path.
        ScopedEnv empty(c.variable, QString());
        EXPECT_EQ(c.value(), QString()) << c.variable;
    }
}
