// korvalo-load: runs one load exactly as the application does, with this process's environment
// (so every KORVALO_* override applies), and prints the result as JSON on standard output.
//
//   korvalo-load [--import FOLDER [--password-file FILE | --password-stdin]] [--telegram PATH] [--csv FILE]
//                [--compact]
//
// --import names the phone-backup folder to add to the archive; the password of an encrypted one
// comes from a file or from standard input (one trailing line break is dropped) and is never
// printed. --telegram imports a Telegram export into the archive before the load, as the Sources
// screen does. --csv also writes the people list as CSV (owner-only). Exit status: 0 after a load
// (whatever it reported), 1 for a wrong command line, 2 when the password, the Telegram
// import or the CSV file fails.

#include "engine/errors.h"
#include "engine/loader.h"
#include "engine/peoplebuilder.h"
#include "engine/privatefile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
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

QJsonObject yearCounts(const QMap<int, qint64>& perYear)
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
    case SourceStatus::State::ok:
        return QStringLiteral("ok");
    case SourceStatus::State::warning:
        return QStringLiteral("warning");
    case SourceStatus::State::missing:
        return QStringLiteral("missing");
    case SourceStatus::State::denied:
        return QStringLiteral("denied");
    }
    return {};
}

QString actionName(SourceStatus::Action a)
{
    switch (a) {
    case SourceStatus::Action::fullDiskAccess:
        return QStringLiteral("fullDiskAccess");
    case SourceStatus::Action::iCloud:
        return QStringLiteral("iCloud");
    case SourceStatus::Action::telegram:
        return QStringLiteral("telegram");
    case SourceStatus::Action::none:
        return QStringLiteral("none");
    }
    return {};
}

QString backupStateName(BackupStatus::State s)
{
    switch (s) {
    case BackupStatus::State::imported:
        return QStringLiteral("imported");
    case BackupStatus::State::ignored:
        return QStringLiteral("ignored");
    case BackupStatus::State::pending:
        return QStringLiteral("pending");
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
                                   {QStringLiteral("icon"), s.icon},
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
// copy behind; drops one trailing line break. Absent when reading fails or the input is
// longer than any password.
std::optional<QByteArray> readSecret(int fd)
{
    QByteArray bytes(maxPassword + 1, '\0');
    char* data = bytes.data();
    qsizetype size = 0;
    while (size <= maxPassword) {
        const ssize_t n = ::read(fd, data + size, size_t(maxPassword + 1 - size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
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

int fail(const QString& message)
{
    std::fprintf(stderr, "korvalo-load: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
        QStringLiteral("telegram"), QStringLiteral("First import the Telegram export at PATH (its folder or result.json)."),
        QStringLiteral("PATH"));
    parser.addOptions({importOption, passwordFile, passwordStdin, csvOption, compact, telegramOption});
    parser.process(app); // exits with status 1 on an unknown option
    if (!parser.positionalArguments().isEmpty())
        parser.showHelp(1);
    if (parser.isSet(passwordFile) && parser.isSet(passwordStdin)) {
        std::fprintf(stderr, "korvalo-load: give --password-file or --password-stdin, not both\n");
        return 1;
    }
    if ((parser.isSet(passwordFile) || parser.isSet(passwordStdin)) && !parser.isSet(importOption)) {
        std::fprintf(stderr, "korvalo-load: a password needs --import\n");
        return 1;
    }

    std::optional<QString> importBackup;
    if (parser.isSet(importOption))
        importBackup = parser.value(importOption);

    std::optional<QString> password;
    if (parser.isSet(passwordFile) || parser.isSet(passwordStdin)) {
        int fd = STDIN_FILENO;
        if (parser.isSet(passwordFile)) {
            fd = ::open(QFile::encodeName(parser.value(passwordFile)).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return fail(QStringLiteral("cannot open the password file: ") +
                            QString::fromLocal8Bit(std::strerror(errno)));
        }
        std::optional<QByteArray> secret = readSecret(fd);
        if (fd != STDIN_FILENO)
            ::close(fd);
        if (!secret)
            return fail(QStringLiteral("cannot read the password"));
        password = QString::fromUtf8(*secret);
        wipe(*secret);
    }

    if (parser.isSet(telegramOption)) {
        try {
            Loader::importTelegram(parser.value(telegramOption));
        } catch (const KorvaloError& e) {
            if (password)
                wipe(*password);
            return fail(QStringLiteral("cannot import the Telegram export: ") + e.description());
        }
    }

    LoadResult result = Loader::load(importBackup, password);
    if (password)
        wipe(*password);

    if (parser.isSet(csvOption)) {
        try {
            PrivateFile::replace(parser.value(csvOption), PeopleBuilder::csv(result.people).toUtf8());
        } catch (const KorvaloError& e) {
            return fail(QStringLiteral("cannot write the CSV file: ") + e.description());
        }
    }

    const QJsonDocument::JsonFormat format = parser.isSet(compact) ? QJsonDocument::Compact : QJsonDocument::Indented;
    const QByteArray json = QJsonDocument(resultJson(result)).toJson(format);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
}
