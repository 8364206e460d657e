#include "engine/sources/macreaders.h"

#include "core/errors.h"
#include "core/io/folderlist.h"
#include "core/io/foreignfile.h"
#include "core/lang.h"
#include "core/phonekey.h"
#include "core/sqlite/sqlitecopy.h"
#include "core/text.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QVariantList>

#include <cerrno>

namespace {

// Appends the line of the prefix and `reason`; returns it.
QString reportLine(LoadResult& result, const char* tr, const char* en, const QString& reason)
{
    result.errors.append(L(QString::fromUtf8(tr) + reason, QString::fromUtf8(en) + reason));
    return result.errors.constLast();
}

// A source that could not be read: the access flag for a refusal and, unless told otherwise, one
// line of the prefix and the error's description. Returns the line.
QString reportFailure(LoadResult& result, const std::exception& error, const char* tr, const char* en, bool line = true)
{
    if (Loader::isPermissionError(error))
        result.needsAccess = true;
    if (!line)
        return {};
    return reportLine(result, tr, en, describe(error));
}

// The first problem of a source is the one its card tells.
void noteProblem(QString& problem, const QString& line)
{
    if (problem.isEmpty())
        problem = line;
}

// The optional columns of ZCALLRECORD with what stands in for each when the table lacks it.
struct OptionalColumn {
    const char* column;
    const char* fallback;
};
constexpr OptionalColumn kCallColumns[] = {
    {"ZDURATION", "0"}, {"ZORIGINATED", "0"}, {"ZANSWERED", "1"}, {"ZCALLTYPE", "1"}, {"ZNAME", "NULL"},
};

const char kAddressBookFile[] = "/AddressBook-v22.abcddb";

QString unwrapLabel(const QString& label)
{
    if (label.startsWith(QLatin1String("_$!<")) && label.endsWith(QLatin1String(">!$_")))
        return label.mid(4, label.size() - 8);
    return label;
}

// The Contacts reader's state shared by all files: the first row of a name and key wins.
struct ContactsRead {
    LoadResult& result;
    Date now;
    QSet<QString> seen;
    QList<PhoneEntry> entries;
    qsizetype file = 0; // the index of the file being read
    // The cards (file index, Z_PK) with a creation or change date that is none.
    QSet<std::pair<qsizetype, qint64>> leftOut;

    // A card's creation or change date. One that is none (not a number, before 1995, after
    // tomorrow: a damaged or hand-edited file) would decide for good how fresh Contacts look and
    // when the person was added: the card is read without it, and counted.
    std::optional<Date> cardDate(SQLiteStatement& s, int column)
    {
        if (s.isNull(column))
            return std::nullopt;
        const std::optional<Date> date = s.date(column); // none for a text or blob
        if (date && Dates::plausible(*date, now))
            return date;
        leftOut.insert({file, s.int64(8)});
        return std::nullopt;
    }

    void row(SQLiteStatement& s)
    {
        const auto value = s.text(0);
        if (!value)
            return;
        const QString key = PhoneKey::make(*value);
        if (key.isEmpty())
            return;
        // Before the row may be dropped as seen: the card's dates are the card's, whichever row reads them.
        const std::optional<Date> created = cardDate(s, 5);
        const std::optional<Date> modified = cardDate(s, 6);

        QStringList parts;
        for (int column : {2, 3})
            if (const auto part = s.text(column); part && !part->isEmpty())
                parts.append(*part);
        QString name = parts.join(QLatin1Char(' '));
        const auto org = s.text(4);
        if (name.isEmpty()) {
            // An empty organisation is no name either: as a name it would make every such card
            // one person under the identity "ad:".
            name = org && !org->isEmpty() ? *org : PhoneEntry::unnamed();
        }

        const QString uid = s.text(7).value_or(QString());
        if (!uid.isEmpty()) {
            result.cardUIDs[PhoneEntry::personID(name, uid)].insert(uid);
        }

        const QString seenKey = Text::lowerIdentity(name) + QLatin1Char('|') + key;
        if (seen.contains(seenKey))
            return;
        seen.insert(seenKey);

        PhoneEntry entry;
        entry.key = key;
        entry.number = *value;
        entry.label = unwrapLabel(s.text(1).value_or(QString()));
        entry.name = name;
        entry.created = created;
        entry.modified = modified;
        entry.uid = uid;
        entry.org = org.value_or(QString());
        entries.append(std::move(entry));
    }
};

} // namespace

namespace Loader {

bool isPermissionError(const std::exception& error)
{
    const auto* system = dynamic_cast<const SystemError*>(&error);
    return system && system->isPermissionProblem();
}

QList<CallRecord> loadCalls(LoadResult& result, const QString& path, Date now)
{
    QList<CallRecord> calls;
    result.callHistoryFile = path;
    // A file is taken as present unless the system says it is not there: a refused look (EACCES
    // on a protected folder) goes on to the copy, which then reports the refusal as such, and so
    // does a link, which the copy refuses.
    if (!ForeignFile::present(path)) {
        reportLine(result, "Arama geçmişi dosyası bu bilgisayarda yok: ",
                   "The call history file isn't on this computer: ", path);
        return calls;
    }
    const char* const cannotRead[] = {"Arama geçmişi okunamadı: ", "Couldn't read call history: "};
    std::optional<SQLiteCopy> copy;
    try {
        copy.emplace(path);
    } catch (const std::exception& e) {
        noteProblem(result.callHistoryProblem, reportFailure(result, e, cannotRead[0], cannotRead[1]));
        return calls;
    }
    const QSet<QString> columns = copy->columns(QStringLiteral("ZCALLRECORD"));
    if (!columns.contains(QStringLiteral("ZADDRESS")) || !columns.contains(QStringLiteral("ZDATE"))) {
        // An emptied file has no tables at all: it is named, as every unreadable file is.
        result.errors.append(L(QStringLiteral("Arama geçmişi beklenen biçimde değil (ZCALLRECORD): ") + path,
                               QStringLiteral("Call history isn't in the expected format (ZCALLRECORD): ") + path));
        noteProblem(result.callHistoryProblem, result.errors.constLast());
        return calls;
    }
    // Only fixed column names and constants go into the statement.
    QByteArray sql = "SELECT ZADDRESS, ZDATE";
    for (const OptionalColumn& c : kCallColumns) {
        sql += ", ";
        sql += columns.contains(QLatin1String(c.column)) ? c.column : c.fallback;
    }
    sql += " FROM ZCALLRECORD";

    // A large history would otherwise be moved record by record each time the list grows. Only a
    // hint: the read below reports a damaged table.
    (void)copy->query("SELECT count(*) FROM ZCALLRECORD", [&](SQLiteStatement& s) { calls.reserve(s.int64(0)); });
    // Calls repeat the same few numbers many times over.
    QHash<QString, QString> keys;
    const auto failure = copy->query(sql.constData(), [&](SQLiteStatement& s) {
        const auto raw = s.text(0);
        if (!raw || s.isNull(1))
            return; // no address or no date recorded
        auto cached = keys.constFind(*raw);
        if (cached == keys.cend())
            cached = keys.insert(*raw, PhoneKey::make(*raw));
        if (cached->isEmpty())
            return;
        const std::optional<Date> date = s.date(1); // none for a text or blob
        if (!date || !Dates::plausible(*date, now)) {
            ++result.callsLeftOut;
            return;
        }
        const qint64 type = s.int64(5);
        CallRecord call;
        call.key = *cached;
        call.raw = cached.key(); // one string for the calls of one number
        call.date = *date;
        call.duration = s.real(2);
        call.outgoing = s.int64(3) == 1;
        call.answered = s.int64(4) == 1;
        call.facetime = type == 8 || type == 16;
        if (auto name = s.text(6); name && !name->isEmpty())
            call.callName = std::move(*name);
        calls.append(std::move(call));
    });
    // The calls read before a failure are real calls: they are kept, and the line says the rest
    // is missing.
    if (failure)
        noteProblem(result.callHistoryProblem, reportLine(result, cannotRead[0], cannotRead[1], *failure));
    return calls;
}

QStringList addressBookFiles(LoadResult& result, const QString& folder)
{
    QStringList files;
    // Only "not there" is absence: a file that cannot be looked at (a loop of links) is read, and
    // its failure reported, rather than left out as an account that does not exist.
    if (ForeignFile::present(folder + QLatin1String(kAddressBookFile)))
        files.append(folder + QLatin1String(kAddressBookFile));
    const QString sources = folder + QStringLiteral("/Sources");
    try {
        for (const QString& name : FolderList::names(sources)) {
            const QString file = sources + QLatin1Char('/') + name + QLatin1String(kAddressBookFile);
            if (ForeignFile::present(file))
                files.append(file);
        }
    } catch (const SystemError& e) {
        // With the main file found, the accounts that could not be listed leave no line.
        reportFailure(result, e, "Kişiler okunamadı: ", "Couldn't read Contacts: ", files.isEmpty());
    }
    return files;
}

QList<PhoneEntry> loadContacts(LoadResult& result, const QString& folder, Date now)
{
    const QString phoneSQL =
        QStringLiteral("SELECT p.ZFULLNUMBER, p.ZLABEL, r.ZFIRSTNAME, r.ZLASTNAME, r.ZORGANIZATION, r.ZCREATIONDATE, "
                       "r.ZMODIFICATIONDATE, r.ZUNIQUEID, r.Z_PK\n"
                       "FROM ZABCDPHONENUMBER p JOIN ZABCDRECORD r ON p.ZOWNER = r.Z_PK");
    // The e-mail label is a fixed text of the interface language, never outside input.
    const QString mailSQL = QStringLiteral("SELECT e.ZADDRESS, '") + L("e-posta", "email") +
                            QStringLiteral("', r.ZFIRSTNAME, r.ZLASTNAME, r.ZORGANIZATION, r.ZCREATIONDATE, "
                                           "r.ZMODIFICATIONDATE, r.ZUNIQUEID, r.Z_PK\n"
                                           "FROM ZABCDEMAILADDRESS e JOIN ZABCDRECORD r ON e.ZOWNER = r.Z_PK");
    const QByteArray statements[] = {phoneSQL.toUtf8(), mailSQL.toUtf8()};

    result.contactsFolder = folder;
    ContactsRead read{result, now, {}, {}, 0, {}};
    QVariantList perFile;
    for (const QString& file : addressBookFiles(result, folder)) {
        ++read.file;
        const char* const cannotRead[] = {"Kişiler dosyası okunamadı: ", "Couldn't read the Contacts file: "};
        std::optional<SQLiteCopy> copy;
        try {
            copy.emplace(file);
        } catch (const std::exception& e) {
            noteProblem(result.contactsProblem, reportFailure(result, e, cannotRead[0], cannotRead[1]));
            continue;
        }
        // A file without the card table is damaged, not an account without cards.
        if (const auto missing = copy->missingCardTable(QStringLiteral("ZABCDRECORD"))) {
            noteProblem(result.contactsProblem, reportLine(result, cannotRead[0], cannotRead[1], *missing));
            continue;
        }
        const qsizetype before = read.entries.size();
        std::optional<QString> failure;
        for (const QByteArray& sql : statements)
            if (const auto failed = copy->query(sql.constData(), [&](SQLiteStatement& s) { read.row(s); }); !failure)
                failure = failed;
        // The entries read before a failure stay; one line says the file was not read whole.
        if (failure)
            noteProblem(result.contactsProblem, reportLine(result, cannotRead[0], cannotRead[1], *failure));
        perFile.append(qlonglong(read.entries.size() - before));
    }
    result.matchStats.insert(QStringLiteral("kaynak_dosya_basina_yeni_kayit"), perFile);
    result.cardDatesLeftOut = read.leftOut.size();
    return std::move(read.entries);
}

} // namespace Loader
