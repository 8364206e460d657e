#pragma once

#include "core/prefs.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>

#include <sys/resource.h>

// Helpers shared by the test programs: the Python fixture builders and private scratch folders.
namespace Fixtures {

// Path of a builder in the source tree's tests/fixtures folder, or in FIXTURE_BUILDERS_DIR when
// that is set (scripts/refused-tests runs copies of the tests beside a copy of the builders).
QString builderPath(const QString& script);

// Runs /usr/bin/python3 on tests/fixtures/<script> with the arguments; returns its standard output.
// Fails the current test (and returns an empty text) when the builder exits with an error.
QString run(const QString& script, const QStringList& args);

// A fresh folder that is removed when the object goes away.
struct Scratch {
    QTemporaryDir dir;
    QString path(const QString& name = {}) const
    {
        return name.isEmpty() ? dir.path() : dir.path() + QLatin1Char('/') + name;
    }
    // The same for a name written in the test (UTF-8).
    QString path(const char* name) const { return path(QString::fromUtf8(name)); }
};

// Runs a builder that takes `OUT --recipe FILE`, with the JSON recipe written to a file in `scratch`
// first (recipes of large fixtures outgrow a command-line argument). Returns `out`.
QString runWithRecipe(const QString& script, const QString& out, const QByteArray& recipe, const Scratch& scratch);

// The outcome of a program the tests ran.
struct ProgramRun {
    int exitCode = -1; // -1 when it crashed or did not finish
    QByteArray out;
    QByteArray err;
};

// Runs `program` with the arguments and `input` on its standard input, in the test's environment;
// fails the current test when it cannot start or does not finish within two minutes. A program the
// build made that has a copy in TESTED_PROGRAMS_DIR, when that is set, runs from there instead:
// scripts/refused-tests copies the programs the tests start (the build's tests/tested-programs.txt)
// where the unprivileged user can reach them.
ProgramRun runProgram(const QString& program, const QStringList& args, const QByteArray& input = {});

// A date of the fixtures' ISO 8601 text ("2024-05-01T12:00:00Z", "2023-12-31T23:30:00-05:00") in
// seconds since 2001-01-01 UTC.
double date(const char* iso);

// Sets (or, with std::nullopt, unsets) an environment variable for the life of the object and
// restores what was there before.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<QString>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    QByteArray name_;
    std::optional<QByteArray> old_;
};

// A home folder holding the Mac's call history and Contacts, the phone backups, the archive and
// the summary file, each relocated into it through its KORVALO_* variable, with a temporary folder
// (TMPDIR) of its own; Full Disk Access counts as granted. The chat sources stay with the caller.
struct RelocatedHome {
    Scratch home;
    QString callDB = home.path(QStringLiteral("CallHistory.storedata"));
    QString addressBook = home.path(QStringLiteral("AddressBook"));
    QString backups = home.path(QStringLiteral("Backup"));
    QString archive = home.path(QStringLiteral("Korvalo/arsiv.sqlite"));
    QString summary = home.path(QStringLiteral("Korvalo/ozet.json"));
    QString tmp = makeFolder(home.path(QStringLiteral("tmp")));

    ScopedEnv tmpdirEnv{"TMPDIR", tmp};
    ScopedEnv callDBEnv{"KORVALO_CALLDB", callDB};
    ScopedEnv addressBookEnv{"KORVALO_ABDIR", addressBook};
    ScopedEnv backupsEnv{"KORVALO_BACKUPDIR", backups};
    ScopedEnv archiveEnv{"KORVALO_ARCHIVE", archive};
    ScopedEnv summaryEnv{"KORVALO_SUMMARY", summary};
    ScopedEnv accessEnv{"KORVALO_NO_ACCESS", std::nullopt};

    static QString makeFolder(const QString& path);
};

// The settings file as it is, past Prefs: stores a value of any type (the wrong ones included), or
// removes the key when `value` is invalid, and writes it out; reads what is stored; empties it.
void storeSetting(const QString& key, const QVariant& value);
template <typename T> void storeSetting(const Prefs::Setting<T>& setting, const QVariant& value)
{
    storeSetting(setting.key, value);
}
QVariant storedSetting(const QString& key);
template <typename T> QVariant storedSetting(const Prefs::Setting<T>& setting)
{
    return storedSetting(setting.key);
}
void clearSettings();

// Keeps the settings file from being written, root or not, for the life of the object: a regular
// file takes the place of its folder (the settings read as empty meanwhile) and the folder comes
// back afterwards.
class UnwritableSettings {
  public:
    UnwritableSettings();
    ~UnwritableSettings();
    UnwritableSettings(const UnwritableSettings&) = delete;
    UnwritableSettings& operator=(const UnwritableSettings&) = delete;

  private:
    std::optional<QByteArray> saved_;
    QDateTime savedTime_;
    bool folderMoved_ = false;
};

// True when the process runs as root: permission failures cannot be provoked with chmod then.
bool runningAsRoot();

// Runs `work` on a thread of its own and gives it `limit` to finish, so that a hang fails the test
// instead of stalling the whole program. A work that overruns is then released by calling
// `release` (say, openPipeEnd on the named pipe it waits on) until it returns, and the thread is
// joined. True when it finished in time; an exception it threw fails the test.
bool finishesWithin(std::chrono::milliseconds limit, const std::function<void()>& work,
                    const std::function<void()>& release);

// Makes a named pipe at `path` (failing the test when it cannot).
QString makePipe(const QString& path);
// Opens the writing end of the named pipe at `path` for a moment, which lets a reader blocked in
// opening it go on (and then read its end).
void openPipeEnd(const QString& path);
// The same for a database at `path` and each of its journals ("-wal", "-shm", "-journal").
void openPipeEnds(const QString& path);
// A copy of the database `db` beside it whose journal `suffix` ("-wal", ...) is a named pipe.
QString copyWithPipedJournal(const QString& db, const char* suffix);

// Whether a test may bound a work's memory with RLIMIT_AS: not under AddressSanitizer, whose
// shadow memory takes terabytes of address space.
bool memoryLimitsWork();

// Runs `work` in a forked child whose address space may grow by at most `bytes` beyond what it
// has at the fork (RLIMIT_AS), so that a memory bound is checked by the system, never by luck.
// Returns what `work` returned, or -1 when the child died (an exception escaping `work`, such as
// std::bad_alloc, ends it). Callers skip where memoryLimitsWork() is false.
int underMemoryLimit(qint64 bytes, const std::function<int()>& work);

// Caps the size of every file the process writes, for the life of the object, so that a fault
// that copies an endless file fails on the cap rather than filling the disk.
class FileSizeCap {
  public:
    explicit FileSizeCap(rlim_t bytes);
    ~FileSizeCap();
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

  private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace Fixtures

// Readable QString values in test failure messages.
void PrintTo(const QString& value, std::ostream* out);
