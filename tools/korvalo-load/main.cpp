// korvalo-load: runs one load exactly as the application does, with this process's environment
// (so every KORVALO_* override applies), and prints the result as JSON on standard output.
//
//   korvalo-load [--import FOLDER [--password-file FILE | --password-stdin]] [--telegram PATH] [--csv FILE]
//                [--compact] [--sequential]
//
// --import names the phone-backup folder to add to the archive (its name in the backup folder, not
// a path); the password of an encrypted one comes from a file or from standard input (one trailing
// line break is dropped) and is never printed. --telegram imports a Telegram export into the archive before the load,
// as the Sources screen does. --csv also writes the people list as CSV (owner-only). --sequential runs the load one
// step after another on one thread, each statement whole (the result is the same); a load that writes
// --reference-script runs so too. Exit status, with one line on the error output saying why for 1 and 2: 0 after a
// load (whatever it reported), 1 for a wrong command line (a path given to --import too), 2 when the password cannot
// be read, is wrong or is missing for the encrypted backup --import names (the load is printed), when the Telegram
// import fails, when the CSV file, the reference script or the output cannot be written, or when no phone backup has
// the name --import gives (nothing is printed then).

#include "core/errors.h"
#include "core/io/privatefile.h"
#include "core/io/standardstreams.h"
#include "core/paths.h"
#include "engine/load/loader.h"
#include "engine/people/peoplebuilder.h"
#include "engine/sources/macreaders.h"

#include <sqlite3.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <variant>

namespace {

constexpr qsizetype maxPassword = 64 * 1024;

QJsonValue dateValue(std::optional<Date> date)
{
    return date ? QJsonValue(Dates::isoUTC(*date)) : QJsonValue(QJsonValue::Null);
}

QJsonArray sorted(const QSet<QString>& set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return QJsonArray::fromStringList(list);
}

// Counts per year, from a statistic or the load's own calls per year.
template <typename Years> QJsonObject yearCounts(const Years& perYear)
{
    QJsonObject o;
    for (auto it = perYear.cbegin(); it != perYear.cend(); ++it)
        o.insert(QString::number(it.key()), it.value());
    return o;
}

QJsonObject statJson(const ChannelStat& s)
{
    return {{QStringLiteral("first"), dateValue(s.first)},
            {QStringLiteral("last"), dateValue(s.last)},
            {QStringLiteral("lastOutgoing"), s.lastOutgoing ? QJsonValue(*s.lastOutgoing) : QJsonValue()},
            {QStringLiteral("count"), s.count},
            {QStringLiteral("seconds"), s.seconds},
            {QStringLiteral("perYear"), yearCounts(s.perYear)}};
}

QJsonObject personJson(const Person& p)
{
    QJsonArray numbers;
    for (const PersonNumber& n : p.numbers)
        numbers.append(QJsonObject{{QStringLiteral("number"), n.number},
                                   {QStringLiteral("label"), n.label},
                                   {QStringLiteral("created"), dateValue(n.created)},
                                   {QStringLiteral("bulk"), n.bulk}});
    QJsonObject stats;
    for (const auto& [channel, stat] : p.stats)
        stats.insert(Channel(channel).rawValue(), statJson(stat));
    return {{QStringLiteral("id"), p.id},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("org"), p.org},
            {QStringLiteral("numbers"), numbers},
            {QStringLiteral("emails"), QJsonArray::fromStringList(p.emails)},
            {QStringLiteral("created"), dateValue(p.created)},
            {QStringLiteral("createdBulk"), p.createdBulk},
            {QStringLiteral("inContacts"), p.inContacts},
            {QStringLiteral("contactUID"), p.contactUID},
            {QStringLiteral("cardUIDs"), QJsonArray::fromStringList(p.cardUIDs)},
            {QStringLiteral("stats"), stats}};
}

QString stateName(SourceStatus::State s)
{
    switch (s) {
    case SourceStatus::State::ok: return QStringLiteral("ok");
    case SourceStatus::State::warning: return QStringLiteral("warning");
    case SourceStatus::State::missing: return QStringLiteral("missing");
    case SourceStatus::State::denied: return QStringLiteral("denied");
    }
    return {};
}

QString actionName(SourceStatus::Action a)
{
    switch (a) {
    case SourceStatus::Action::fullDiskAccess: return QStringLiteral("fullDiskAccess");
    case SourceStatus::Action::iCloud: return QStringLiteral("iCloud");
    case SourceStatus::Action::telegram: return QStringLiteral("telegram");
    case SourceStatus::Action::none: return QStringLiteral("none");
    }
    return {};
}

QString backupStateName(BackupStatus::State s)
{
    switch (s) {
    case BackupStatus::State::imported: return QStringLiteral("imported");
    case BackupStatus::State::ignored: return QStringLiteral("ignored");
    case BackupStatus::State::pending: return QStringLiteral("pending");
    }
    return {};
}

QJsonObject backupJson(const BackupInfo& b)
{
    return {{QStringLiteral("dir"), b.dir},
            {QStringLiteral("folder"), BackupStatus{b, {}}.folder()},
            {QStringLiteral("deviceName"), b.deviceName},
            {QStringLiteral("productType"), b.productType},
            {QStringLiteral("date"), dateValue(b.date)},
            {QStringLiteral("encrypted"), b.encrypted}};
}

QJsonObject resultJson(const LoadResult& r)
{
    QJsonArray people;
    for (const Person& p : r.people)
        people.append(personJson(p));
    QJsonArray sources;
    for (const SourceStatus& s : r.sources)
        sources.append(QJsonObject{{QStringLiteral("id"), s.id},
                                   {QStringLiteral("title"), s.title},
                                   {QStringLiteral("icon"), symbolName(s.icon)},
                                   {QStringLiteral("state"), stateName(s.state)},
                                   {QStringLiteral("detail"), s.detail},
                                   {QStringLiteral("action"), actionName(s.action)}});
    QJsonArray backups;
    for (const BackupStatus& b : r.backups) {
        QJsonObject o = backupJson(b.info);
        o.insert(QStringLiteral("state"), backupStateName(b.state));
        backups.append(o);
    }
    return {
        {QStringLiteral("callCount"), r.callCount},
        {QStringLiteral("oldestCall"), dateValue(r.oldestCall)},
        {QStringLiteral("newestCall"), dateValue(r.newestCall)},
        {QStringLiteral("callsPerYear"), yearCounts(r.callsPerYear)},
        {QStringLiteral("contactNumbers"), r.contactNumbers},
        {QStringLiteral("contactsWithDate"), r.contactsWithDate},
        {QStringLiteral("oldestCreated"), dateValue(r.oldestCreated)},
        {QStringLiteral("rowCount"), qint64(r.rows.size())},
        {QStringLiteral("errors"), QJsonArray::fromStringList(r.errors)},
        {QStringLiteral("needsAccess"), r.needsAccess},
        {QStringLiteral("wrongPassword"), r.wrongPassword},
        {QStringLiteral("usedBackup"), dateValue(r.usedBackup)},
        {QStringLiteral("pendingBackup"), r.pendingBackup ? QJsonValue(backupJson(*r.pendingBackup)) : QJsonValue()},
        {QStringLiteral("archivedBackups"), r.archivedBackups},
        {QStringLiteral("people"), people},
        {QStringLiteral("sources"), sources},
        {QStringLiteral("backups"), backups},
        {QStringLiteral("cleanup"), sorted(r.cleanup)},
        {QStringLiteral("protected"), sorted(r.protectedKeys)},
        {QStringLiteral("protectedIDs"), sorted(r.protectedIDs)},
        {QStringLiteral("matchStats"), QJsonObject::fromVariantMap(r.matchStats)}};
}

// Reads a password from a descriptor into one buffer sized up front, so no reallocation leaves a
// copy behind; drops one trailing line break. Absent when reading fails (`error` is its errno) or
// the input is longer than any password (`error` is 0).
std::optional<QByteArray> readSecret(int fd, int& error)
{
    error = 0;
    QByteArray bytes(maxPassword + 1, '\0');
    char* data = bytes.data();
    qsizetype size = 0;
    while (size <= maxPassword) {
        const ssize_t n = ::read(fd, data + size, size_t(maxPassword + 1 - size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            std::memset(data, 0, size_t(size));
            return std::nullopt;
        }
        if (n == 0)
            break;
        size += n;
    }
    if (size > maxPassword) {
        std::memset(data, 0, size_t(size));
        return std::nullopt;
    }
    if (size > 0 && data[size - 1] == '\n')
        --size;
    if (size > 0 && data[size - 1] == '\r')
        --size;
    bytes.truncate(size); // shrinking keeps the buffer: no copy
    return bytes;
}

void wipe(QByteArray& bytes)
{
    std::fill(bytes.begin(), bytes.end(), '\0');
}

void wipe(QString& text)
{
    std::fill(text.begin(), text.end(), QChar(0));
}

// --reference-script: every statement the readers run on another application's database, captured
// through a trace on each connection the load opens, so that a benchmark can replay exactly the
// same work in the sqlite3 shell (after copying the files the load copies).
struct Traced {
    QString file;
    QByteArray sql;
};
QList<Traced>* traced = nullptr;

int onStatement(unsigned type, void*, void* p, void*)
{
    if (type != SQLITE_TRACE_STMT || !traced)
        return 0;
    auto* stmt = static_cast<sqlite3_stmt*>(p);
    const char* file = sqlite3_db_filename(sqlite3_db_handle(stmt), "main");
    char* sql = sqlite3_expanded_sql(stmt);
    traced->append({QString::fromUtf8(file ? file : ""), QByteArray(sql ? sql : sqlite3_sql(stmt))});
    sqlite3_free(sql);
    return 0;
}

int traceConnection(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onStatement, nullptr);
    return SQLITE_OK;
}

QByteArray shellQuote(const QString& s)
{
    QByteArray q = s.toUtf8();
    q.replace('\'', "'\\''");
    return '\'' + q + '\'';
}

// A bash script that copies what the load copied and runs the captured statements in sqlite3.
// Private copies live in "Korvalo-*" temporary folders: the call history first, then the Contacts
// files in the order the reader takes them.
QByteArray referenceScript(const QList<Traced>& statements)
{
    const QString archive = QFileInfo(Paths::archiveFile()).absoluteFilePath();
    LoadResult scratch;
    QStringList contacts = Loader::addressBookFiles(scratch);
    QHash<QString, int> copyIndex; // a private copy's folder -> its number in the script
    QByteArray copies, sql;
    QString open;
    for (const Traced& t : statements) {
        if (t.file.isEmpty() || t.file == archive)
            continue;
        QString file = t.file;
        const QFileInfo info(t.file);
        if (info.absolutePath().section(QLatin1Char('/'), -1).startsWith(QLatin1String("Korvalo-"))) {
            const QString folder = info.absolutePath();
            if (!copyIndex.contains(folder)) {
                QString original;
                if (info.fileName() == QFileInfo(Paths::callDB()).fileName())
                    original = Paths::callDB();
                else if (!contacts.isEmpty())
                    original = contacts.takeFirst();
                if (original.isEmpty())
                    continue;
                copyIndex.insert(folder, int(copyIndex.size()) + 1);
                const QByteArray to = "\"$t/" + QByteArray::number(copyIndex.size()) + "\"";
                copies += "mkdir " + to + "\n";
                for (const char* suffix : {"", "-wal", "-shm"}) {
                    const QByteArray from = shellQuote(original + QLatin1String(suffix));
                    copies += "[ ! -e " + from + " ] || cp -- " + from + " " + to + "/\n";
                }
            }
            file = QStringLiteral("@TMP@/") + QString::number(copyIndex.value(folder)) + QLatin1Char('/') +
                   info.fileName();
        }
        if (file != open) {
            open = file;
            sql += ".open --readonly " + shellQuote(file) + "\n";
        }
        sql += t.sql + ";\n";
    }
    return "#!/usr/bin/env bash\n# The readers' work of one load, replayed by the sqlite3 shell.\nset -e\n"
           "t=$(mktemp -d)\ntrap 'rm -rf \"$t\"' EXIT\n" +
           copies + "sed \"s|@TMP@|$t|g\" <<'KORVALO_SQL' | sqlite3 -batch -init /dev/null >/dev/null\n" + sql +
           "KORVALO_SQL\n";
}

int fail(const QString& message)
{
    std::fprintf(stderr, "korvalo-load: %s\n", qPrintable(message));
    return 2;
}

// The command line, read and checked.
struct Options {
    std::optional<QString> importBackup;
    std::optional<QString> passwordFile;
    bool passwordStdin = false;
    std::optional<QString> telegram;
    std::optional<QString> csv;
    std::optional<QString> referenceScript;
    bool compact = false;
    bool sequential = false;
};

std::optional<QString> valueIfSet(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    return parser.isSet(option) ? std::optional<QString>(parser.value(option)) : std::nullopt;
}

// The options, or the exit status of a wrong command line (after saying why).
std::variant<Options, int> readOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs one Korvalo load and prints its result as JSON."));
    parser.addHelpOption();
    const QCommandLineOption importOption(
        QStringLiteral("import"), QStringLiteral("Phone-backup folder name to import."), QStringLiteral("FOLDER"));
    const QCommandLineOption passwordFile(
        QStringLiteral("password-file"), QStringLiteral("Read the backup password from FILE."), QStringLiteral("FILE"));
    const QCommandLineOption passwordStdin(QStringLiteral("password-stdin"),
                                           QStringLiteral("Read the backup password from standard input."));
    const QCommandLineOption csvOption(QStringLiteral("csv"), QStringLiteral("Also write the people as CSV to FILE."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption compact(QStringLiteral("compact"), QStringLiteral("Print the JSON on one line."));
    const QCommandLineOption telegramOption(
        QStringLiteral("telegram"),
        QStringLiteral("First import the Telegram export at PATH (its folder or result.json)."),
        QStringLiteral("PATH"));
    const QCommandLineOption referenceOption(
        QStringLiteral("reference-script"),
        QStringLiteral("Also write a bash script that replays the readers' statements in sqlite3 (benchmarks)."),
        QStringLiteral("FILE"));
    const QCommandLineOption sequential(QStringLiteral("sequential"),
                                        QStringLiteral("Run the load one step after another on one thread."));
    parser.addOptions(
        {importOption, passwordFile, passwordStdin, csvOption, compact, telegramOption, referenceOption, sequential});
    parser.process(app); // exits with status 1 on an unknown option, naming it
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "korvalo-load: unexpected argument: %s (korvalo-load --help lists the options)\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return 1;
    }
    Options o;
    o.importBackup = valueIfSet(parser, importOption);
    o.passwordFile = valueIfSet(parser, passwordFile);
    o.passwordStdin = parser.isSet(passwordStdin);
    o.telegram = valueIfSet(parser, telegramOption);
    o.csv = valueIfSet(parser, csvOption);
    o.referenceScript = valueIfSet(parser, referenceOption);
    o.compact = parser.isSet(compact);
    o.sequential = parser.isSet(sequential);
    if (o.passwordFile && o.passwordStdin) {
        std::fprintf(stderr, "korvalo-load: give --password-file or --password-stdin, not both\n");
        return 1;
    }
    if ((o.passwordFile || o.passwordStdin) && !o.importBackup) {
        std::fprintf(stderr, "korvalo-load: a password needs --import\n");
        return 1;
    }
    if (o.importBackup && o.importBackup->contains(QLatin1Char('/'))) {
        std::fprintf(stderr,
                     "korvalo-load: --import takes a backup's folder name, not a path: the name of one of the "
                     "folders in %s (KORVALO_BACKUPDIR names another place), such as %s\n",
                     qPrintable(Loader::Surroundings::fromEnvironment().backupRoot),
                     qPrintable(QFileInfo(QDir::cleanPath(*o.importBackup)).fileName()));
        return 1;
    }
    return o;
}

// The backup password from the file or standard input the options name: none when they name
// neither, the exit status when it cannot be read.
std::variant<std::optional<QString>, int> readPassword(const Options& o)
{
    if (!o.passwordFile && !o.passwordStdin)
        return std::optional<QString>();
    const QString from =
        o.passwordFile ? QStringLiteral("the password file ") + *o.passwordFile : QStringLiteral("standard input");
    int fd = STDIN_FILENO;
    if (o.passwordFile) {
        fd = ::open(QFile::encodeName(*o.passwordFile).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return fail(QStringLiteral("cannot open ") + from + QStringLiteral(": ") +
                        QString::fromLocal8Bit(std::strerror(errno)));
    }
    int error = 0;
    std::optional<QByteArray> secret = readSecret(fd, error);
    if (fd != STDIN_FILENO)
        ::close(fd);
    if (!secret && error)
        return fail(QStringLiteral("cannot read the password from ") + from + QStringLiteral(": ") +
                    QString::fromLocal8Bit(std::strerror(error)));
    if (!secret)
        return fail(QStringLiteral("cannot read the password from ") + from +
                    QStringLiteral(": it is longer than any password (64 KiB)"));
    std::optional<QString> password = QString::fromUtf8(*secret);
    wipe(*secret);
    return password;
}

// The load itself, its readers' statements written as a replay script when the options ask;
// the exit status when that script cannot be written.
std::variant<LoadResult, int> load(const Options& o, const std::optional<QString>& password)
{
    QList<Traced> statements;
    if (o.referenceScript) {
        traced = &statements;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceConnection));
    }
    Loader::Surroundings surroundings = Loader::Surroundings::fromEnvironment();
    // The result is printed: a lost archive it tells has been told.
    surroundings.shown = true;
    // The trace collects statements from one thread at a time: a replay is of the load run in turn.
    surroundings.sequential = o.sequential || o.referenceScript.has_value();
    LoadResult result = Loader::load(o.importBackup, password, surroundings);
    if (!o.referenceScript)
        return result;
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(traceConnection));
    traced = nullptr;
    QFile script(*o.referenceScript);
    const QByteArray text = referenceScript(statements);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) || script.write(text) != text.size() ||
        !script.flush())
        return fail(QStringLiteral("cannot write the reference script ") + *o.referenceScript + QStringLiteral(": ") +
                    script.errorString());
    return result;
}

int printJson(const LoadResult& result, bool compact)
{
    const QByteArray json =
        QJsonDocument(resultJson(result)).toJson(compact ? QJsonDocument::Compact : QJsonDocument::Indented);
    const QString failure = StandardStreams::print(json);
    return failure.isEmpty() ? 0 : fail(QStringLiteral("cannot write the output: ") + failure);
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything is opened: a closed output would otherwise be the number of the next file.
    if (!StandardStreams::secure())
        return fail(QStringLiteral("cannot write the output: the standard output is closed"));
    QCoreApplication app(argc, argv);
    const auto options = readOptions(app);
    if (const int* status = std::get_if<int>(&options))
        return *status;
    const Options& o = std::get<Options>(options);

    auto secret = readPassword(o);
    if (const int* status = std::get_if<int>(&secret))
        return *status;
    std::optional<QString>& password = std::get<std::optional<QString>>(secret);

    if (o.telegram) {
        try {
            Loader::importTelegram(*o.telegram);
        } catch (const KorvaloError& e) {
            if (password)
                wipe(*password);
            return fail(QStringLiteral("cannot import the Telegram export: ") + e.description());
        }
    }

    auto loaded = load(o, password);
    if (password)
        wipe(*password);
    if (const int* status = std::get_if<int>(&loaded))
        return *status;
    const LoadResult& result = std::get<LoadResult>(loaded);
    // A name no backup has imports nothing: a mistake, not a load to report as done.
    const auto named = std::find_if(result.backups.cbegin(), result.backups.cend(),
                                    [&](const BackupStatus& b) { return o.importBackup == b.folder(); });
    if (o.importBackup && named == result.backups.cend())
        return fail(QStringLiteral("no phone backup is named ") + *o.importBackup + QStringLiteral(" in ") +
                    Loader::Surroundings::fromEnvironment().backupRoot);

    if (o.csv) {
        try {
            PrivateFile::replace(*o.csv, PeopleBuilder::csv(result.people).toUtf8());
        } catch (const KorvaloError& e) {
            return fail(QStringLiteral("cannot write the CSV file: ") + e.description());
        }
    }
    const int printed = printJson(result, o.compact);
    // The load is printed whole; a password that did not open the named backup is still a failure.
    if (o.importBackup && named->state == BackupStatus::State::pending && named->info.encrypted) {
        if (result.wrongPassword)
            return fail(QStringLiteral("wrong password for the backup ") + *o.importBackup +
                        QStringLiteral(": nothing was imported"));
        if (!password || password->isEmpty())
            return fail(QStringLiteral("the backup ") + *o.importBackup +
                        QStringLiteral(" is encrypted: give its password with --password-file or --password-stdin"));
    }
    return printed;
}
