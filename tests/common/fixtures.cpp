#include "tests/common/fixtures.h"

#include "core/dates.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryFile>

namespace Fixtures {

QString builderPath(const QString& script)
{
    // scripts/refused-tests runs the tests from copies, beside a copy of the builders.
    static const QString folder =
        qEnvironmentVariable("FIXTURE_BUILDERS_DIR", QStringLiteral(KORVALO_SOURCE_DIR "/tests/fixtures"));
    return folder + QLatin1Char('/') + script;
}

QString run(const QString& script, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(KORVALO_PYTHON), QStringList{builderPath(script)} + args);
    if (!p.waitForFinished(600000)) {
        ADD_FAILURE() << "fixture builder did not finish: " << script.toStdString();
        return {};
    }
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "fixture builder failed: " << script.toStdString() << "\n" << err.toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString runWithRecipe(const QString& script, const QString& out, const QByteArray& recipe, const Scratch& scratch)
{
    QTemporaryFile file(scratch.path(QStringLiteral("recipe-XXXXXX.json")));
    if (!file.open()) {
        ADD_FAILURE() << "cannot write the recipe of " << script.toStdString();
        return out;
    }
    file.write(recipe);
    file.flush();
    run(script, {out, QStringLiteral("--recipe"), file.fileName()});
    return out;
}

ProgramRun runProgram(const QString& program, const QStringList& args, const QByteArray& input)
{
    const QString copy = qEnvironmentVariable("TESTED_PROGRAMS_DIR") + QLatin1Char('/') + QFileInfo(program).fileName();
    const QString started =
        qEnvironmentVariableIsEmpty("TESTED_PROGRAMS_DIR") || !QFileInfo::exists(copy) ? program : copy;
    QProcess p;
    p.start(started, args);
    ProgramRun r;
    if (!p.waitForStarted(120000)) {
        ADD_FAILURE() << started.toStdString() << " could not be started: " << p.errorString().toStdString();
        return r;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        ADD_FAILURE() << started.toStdString() << " did not finish";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

double date(const char* iso)
{
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    EXPECT_TRUE(when.isValid()) << iso;
    return Dates::fromDateTime(when);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<QString>& value) : name_(name)
{
    if (qEnvironmentVariableIsSet(name))
        old_ = qgetenv(name);
    if (value)
        qputenv(name, QFile::encodeName(*value));
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (old_)
        qputenv(name_.constData(), *old_);
    else
        qunsetenv(name_.constData());
}

QString RelocatedHome::makeFolder(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

bool runningAsRoot()
{
    return geteuid() == 0;
}

namespace {

// The same file as Prefs' own stores, sharing what they read and wrote.
std::unique_ptr<QSettings> settingsFile()
{
    return std::make_unique<QSettings>(Prefs::filePath(), QSettings::NativeFormat);
}

} // namespace

void storeSetting(const QString& key, const QVariant& value)
{
    auto settings = settingsFile();
    if (value.isValid())
        settings->setValue(key, value);
    else
        settings->remove(key);
    settings->sync();
}

QVariant storedSetting(const QString& key)
{
    return settingsFile()->value(key);
}

void clearSettings()
{
    auto settings = settingsFile();
    settings->clear();
    settings->sync();
}

UnwritableSettings::UnwritableSettings()
{
    const QString path = Prefs::filePath();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        saved_ = file.readAll();
        savedTime_ = file.fileTime(QFileDevice::FileModificationTime);
    }
    file.close();
    // The settings folder goes aside whole and a regular file takes its place: the settings file
    // can then be neither read nor made, root or not. (A folder in the file's own place is no
    // settings file at all, which the settings say as such.)
    const QString folder = QFileInfo(path).absolutePath();
    folderMoved_ = QFileInfo(folder).isDir();
    if (folderMoved_) {
        EXPECT_TRUE(QDir().rename(folder, folder + QStringLiteral(".aside"))) << folder.toStdString();
    }
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    EXPECT_TRUE(blocker.open(QIODevice::WriteOnly)) << folder.toStdString();
    blocker.close();
    settingsFile()->sync();
}

UnwritableSettings::~UnwritableSettings()
{
    const QString path = Prefs::filePath();
    const QString folder = QFileInfo(path).absolutePath();
    QFile::remove(folder);
    if (folderMoved_) {
        EXPECT_TRUE(QDir().rename(folder + QStringLiteral(".aside"), folder)) << folder.toStdString();
    }
    if (saved_) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(*saved_) == saved_->size());
        // The file comes back with the size it had and, within a tick of the file system's clock,
        // with the time it had: QSettings would take it for the file it read before and keep the
        // empty one it saw meanwhile. A time of its own makes it read the file again.
        EXPECT_TRUE(file.flush() && file.setFileTime(savedTime_.addSecs(-1), QFileDevice::FileModificationTime));
    }
    // Read again now: the stores of the process saw an empty file meanwhile.
    settingsFile()->sync();
}

bool finishesWithin(std::chrono::milliseconds limit, const std::function<void()>& work,
                    const std::function<void()>& release)
{
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    const bool inTime = done.wait_for(limit) == std::future_status::ready;
    if (!inTime) {
        ADD_FAILURE() << "still running after " << limit.count() << " ms: released by the test";
        // A thread cannot be abandoned while it uses the test's objects: release it until it ends.
        for (int tries = 0; done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++tries) {
            if (tries == 1200) {
                std::fprintf(stderr, "a hung test could not be released\n");
                std::abort();
            }
            release();
        }
    }
    thread.join();
    try {
        done.get();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "threw: " << e.what();
    }
    return inTime;
}

QString makePipe(const QString& path)
{
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
    return path;
}

void openPipeEnd(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

void openPipeEnds(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        openPipeEnd(path + QLatin1String(suffix));
}

QString copyWithPipedJournal(const QString& db, const char* suffix)
{
    const QString copy = db + QStringLiteral(".piped") + QLatin1String(suffix);
    EXPECT_TRUE(QFile::copy(db, copy)) << copy.toStdString();
    makePipe(copy + QLatin1String(suffix));
    return copy;
}

bool memoryLimitsWork()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

int underMemoryLimit(qint64 bytes, const std::function<int()>& work)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // The address space now: the first field of statm, in pages.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t now = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
        const rlimit cap{now + rlim_t(bytes), now + rlim_t(bytes)};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &cap) != 0)
            ::_exit(125);
        int result = -1;
        try {
            result = work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "under the memory limit: %s\n", e.what());
        }
        std::fflush(nullptr);
        ::_exit(result < 0 ? 126 : result);
    }
    EXPECT_GT(child, 0) << "fork failed";
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    EXPECT_NE(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 125) << "could not set the memory limit";
    if (!WIFEXITED(status) || WEXITSTATUS(status) >= 125)
        return -1;
    return WEXITSTATUS(status);
}

FileSizeCap::FileSizeCap(rlim_t bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // Past the cap a write fails with EFBIG instead of the signal ending the program.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit cap = old_;
    cap.rlim_cur = std::min(bytes, old_.rlim_max);
    ::setrlimit(RLIMIT_FSIZE, &cap);
}

FileSizeCap::~FileSizeCap()
{
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
}

} // namespace Fixtures

void PrintTo(const QString& value, std::ostream* out)
{
    *out << '"' << value.toStdString() << '"';
}
