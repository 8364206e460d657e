#include "core/io/foreignfile.h"
#include "core/io/privatedir.h"
#include "tests/common/fixtures.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

// A link, a named pipe, a device or a folder in a file's place is refused at once, as the wrong
// kind of file rather than a missing permission; only the user's own choice follows a link.
TEST(ForeignFile, OnlyRegularFilesAndNeverThroughALink)
{
    Fixtures::Scratch scratch;
    writeFile(scratch.path("real"), "bytes");
    ASSERT_TRUE(QFile::link(scratch.path("real"), scratch.path("link")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), scratch.path("zero")));
    const QString pipe = Fixtures::makePipe(scratch.path("pipe"));
    struct Case {
        QString path;
        int err;
    };
    for (const Case& c : {Case{scratch.path("link"), ELOOP}, Case{scratch.path("zero"), ELOOP}, Case{pipe, EINVAL},
                          Case{QStringLiteral("/dev/zero"), EINVAL}, Case{scratch.path(), EISDIR}}) {
        SCOPED_TRACE(c.path.toStdString());
        const auto open = [&] {
            try {
                ForeignFile file(c.path);
                ADD_FAILURE() << "opened";
            } catch (const WrongFileKind& e) {
                EXPECT_EQ(e.osError, c.err);
                EXPECT_FALSE(e.isPermissionProblem());
                EXPECT_TRUE(e.description().startsWith(c.path)) << e.description().toStdString();
            }
        };
        EXPECT_TRUE(Fixtures::finishesWithin(10s, open, [&] { Fixtures::openPipeEnd(pipe); }));
    }
    EXPECT_EQ(ForeignFile(scratch.path("link"), ForeignFile::Links::follow).readAll(), QByteArray("bytes"));
    EXPECT_THROW(ForeignFile(scratch.path("zero"), ForeignFile::Links::follow), WrongFileKind);
    try {
        ForeignFile missing(scratch.path("missing"));
        ADD_FAILURE() << "a missing file opened";
    } catch (const SystemError& e) {
        EXPECT_EQ(e.osError, ENOENT);
    }

    EXPECT_TRUE(ForeignFile::present(scratch.path("link")));
    EXPECT_TRUE(ForeignFile::present(pipe));
    EXPECT_FALSE(ForeignFile::present(scratch.path("missing")));
    EXPECT_FALSE(ForeignFile::present(scratch.path("real/below")));
    EXPECT_NO_THROW(ForeignFile::requireRegularOrAbsent(scratch.path("real")));
    EXPECT_NO_THROW(ForeignFile::requireRegularOrAbsent(scratch.path("missing")));
    EXPECT_THROW(ForeignFile::requireRegularOrAbsent(scratch.path("link")), WrongFileKind);
    EXPECT_THROW(ForeignFile::requireRegularOrAbsent(pipe), WrongFileKind);
}

// A read never goes past the size the file had when it was opened: a file that yields more than
// it claims (the kernel's own files claim nothing) copies no more than that.
TEST(ForeignFile, ReadsStopAtTheSizeAtTheOpen)
{
    ForeignFile status(QStringLiteral("/proc/self/status"));
    EXPECT_EQ(status.size(), 0);
    EXPECT_TRUE(status.readAll().isEmpty());
    char byte = 0;
    EXPECT_EQ(status.readGrowing(&byte, 1), 1u); // it does have more to give

    Fixtures::Scratch scratch;
    Fixtures::Scratch tmp;
    Fixtures::ScopedEnv tmpdir("TMPDIR", tmp.path());
    const PrivateDir dir = PrivateDir::create();
    ForeignFile source(QStringLiteral("/proc/self/status"));
    const QString copy = dir.copyIn(source, QStringLiteral("status"));
    EXPECT_EQ(QFileInfo(copy).size(), 0);

    writeFile(scratch.path("grows"), "12345");
    ForeignFile grows(scratch.path("grows"));
    {
        QFile f(scratch.path("grows"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("678");
    }
    EXPECT_EQ(grows.readAll(), QByteArray("12345"));
}
