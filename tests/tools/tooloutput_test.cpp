// The tools whose result is what they print: an output that cannot be written is a failure, told
// on the error output with status 2, never a silent success.
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

using Fixtures::ScopedEnv;

TEST(ToolOutput, AnOutputThatCannotBeWrittenIsToldWithStatus2)
{
    // Nothing to read: each tool still has a result to print.
    Fixtures::RelocatedHome relocated;
    const ScopedEnv whatsApp("KORVALO_WHATSAPP_DIR", relocated.home.path(QStringLiteral("WhatsApp")));
    const ScopedEnv messages("KORVALO_MESSAGES", relocated.home.path(QStringLiteral("chat.db")));
    const ScopedEnv lang("KORVALO_LANG", QStringLiteral("en"));
    struct Tool {
        const char* name;
        QString path;
        QString command;
    };
    const QList<Tool> tools{{"korvalo-load", QStringLiteral(KORVALO_LOAD_TOOL), QStringLiteral("--compact")},
                            {"korvalo-contacts", QStringLiteral(KORVALO_CONTACTS_TOOL), QStringLiteral("containers")}};
    struct Output {
        const char* redirection;
        QByteArray reason; // nullptr: the system's, in the locale's language
    };
    const QList<Output> outputs{{">/dev/full", {}}, {">&-", "the standard output is closed\n"}};
    for (const Tool& tool : tools) {
        // Written whole where it can be.
        const Fixtures::ProgramRun fine =
            Fixtures::runProgram(QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$1\""), tool.path, tool.command});
        EXPECT_EQ(fine.exitCode, 0) << tool.name << ": " << fine.err.toStdString();
        EXPECT_TRUE(fine.out.startsWith('{')) << tool.name;
        for (const Output& output : outputs) {
            SCOPED_TRACE(std::string(tool.name) + " " + output.redirection);
            const Fixtures::ProgramRun run = Fixtures::runProgram(
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$1\" ") + QLatin1String(output.redirection),
                 tool.path, tool.command});
            EXPECT_EQ(run.exitCode, 2);
            const QByteArray line = QByteArray(tool.name) + ": cannot write the output: ";
            EXPECT_TRUE(run.err.startsWith(line)) << run.err.toStdString();
            EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
            if (!output.reason.isEmpty()) {
                EXPECT_EQ(run.err, line + output.reason);
            }
        }
    }
}
