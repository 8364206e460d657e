#include "platform/contactstore.h"

#include "core/dates.h"
#include "core/io/folderlist.h"
#include "core/io/foreignfile.h"
#include "core/lang.h"
#include "core/paths.h"
#include "core/sqlite/sqlite.h"
#include "platform/contactformatter.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

const char kFileName[] = "AddressBook-v22.abcddb";
const char kMainIdentifier[] = "local";
const char kRecordTable[] = "ZABCDRECORD";
const char kNoteTable[] = "ZABCDNOTE";
// Year-less dates are stored in this leap year, the one the Mac's own exports use for them.
constexpr int kYearlessYear = 1604;

struct StoreFile {
    QString path;
    QString identifier;
    bool main = false;
};

struct Listing {
    QList<StoreFile> files;
    int refused = 0; // errno of a look the system refused
    QString refusedPath;
};

bool isRefusal(int err)
{
    return err == EACCES || err == EPERM;
}

// Whether anything is at `path` as far as the system tells: only "no such file or folder" is
// absence. A refused look is written to the listing; any other failure (a loop of links, a link
// whose target is gone, a device error) counts as a file there, whose open then fails with the
// system's reason: a part of the store must never pass for the whole.
bool present(const QString& path, Listing& listing)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return true;
    const int err = errno;
    if (isRefusal(err)) {
        listing.refused = err;
        listing.refusedPath = path;
        return false;
    }
    return (err != ENOENT && err != ENOTDIR) || ForeignFile::present(path);
}

Listing listFiles()
{
    Listing out;
    const QString folder = Paths::addressBookDir();
    if (folder.isEmpty())
        return out;
    const QString main = folder + QLatin1Char('/') + QLatin1String(kFileName);
    if (present(main, out))
        out.files.append({main, QLatin1String(kMainIdentifier), true});
    const QString sources = folder + QStringLiteral("/Sources");
    try {
        QStringList names = FolderList::names(sources);
        names.sort();
        for (const QString& name : names) {
            const QString file = sources + QLatin1Char('/') + name + QLatin1Char('/') + QLatin1String(kFileName);
            if (present(file, out))
                out.files.append(
                    {file, name == QLatin1String(kMainIdentifier) ? QStringLiteral("Sources/") + name : name, false});
        }
    } catch (const SystemError& e) {
        if (isRefusal(e.osError)) {
            out.refused = e.osError;
            out.refusedPath = sources;
        }
    }
    return out;
}

// A listing that the system refused in part would pass for the whole store: that is a failure.
void requireWhole(const Listing& listing)
{
    if (listing.refused)
        throw ContactStoreError(ContactStoreError::databaseFailed,
                                SystemError::fromErrno(listing.refused, listing.refusedPath).message, listing.refused);
}

QString fileLabel(const QString& path)
{
    const qsizetype sources = path.lastIndexOf(QStringLiteral("/Sources/"));
    return sources >= 0 ? path.mid(sources + 1) : path.section(QLatin1Char('/'), -1);
}

Date storedDate(const DateParts& d)
{
    return Dates::fromDateTime(QDateTime(QDate(d.year.value_or(kYearlessYear), d.month, d.day), QTime(12, 0), Qt::UTC));
}

// None for a stored date that no calendar holds (a damaged store).
std::optional<DateParts> partsOf(Date stored, bool yearless)
{
    if (!Dates::usable(stored))
        return std::nullopt;
    const QDate day = Dates::toDateTime(stored).date();
    DateParts parts;
    if (!yearless)
        parts.year = day.year();
    parts.month = day.month();
    parts.day = day.day();
    return parts;
}

QString newIdentifier(const char* suffix)
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1String(suffix);
}

// ---- the layout ------------------------------------------------------------------------------

struct ColumnSpec {
    const char* name;
    const char* declaration;
};

// The single-valued text properties and their ZABCDRECORD columns.
struct TextColumn {
    ContactKey key;
    const char* column;
    QString Contact::*member;
};
const TextColumn kTextColumns[] = {
    {ContactKey::namePrefix, "ZTITLE", &Contact::namePrefix},
    {ContactKey::givenName, "ZFIRSTNAME", &Contact::givenName},
    {ContactKey::middleName, "ZMIDDLENAME", &Contact::middleName},
    {ContactKey::familyName, "ZLASTNAME", &Contact::familyName},
    {ContactKey::nameSuffix, "ZSUFFIX", &Contact::nameSuffix},
    {ContactKey::nickname, "ZNICKNAME", &Contact::nickname},
    {ContactKey::organizationName, "ZORGANIZATION", &Contact::organizationName},
    {ContactKey::departmentName, "ZDEPARTMENT", &Contact::departmentName},
    {ContactKey::jobTitle, "ZJOBTITLE", &Contact::jobTitle},
};

// One multi-valued property: its table (one row per entry, owned by the card's Z_PK through
// ZOWNER, ordered by ZORDERINGINDEX) and how an entry's value maps to its value columns.
template <typename T> struct ValueTable {
    ContactKey key;
    const char* table;
    const char* entity;
    int entityDefault;
    const char* idSuffix;
    QList<Labeled<T>> Contact::*member;
    std::vector<ColumnSpec> columns;
    // The value of a row whose value columns start at `first`; none for a row without a value.
    std::optional<T> (*read)(const SQLiteStatement& s, int first);
    // Binds the value to the parameters from `first` on; returns SQLite's result code.
    int (*bind)(SQLiteStatement& s, int first, const T& value);
};

// Whether an entry has a value a backup can keep.
bool holdsValue(const QString& value)
{
    return !value.isEmpty();
}
bool anyText(std::initializer_list<const QString*> texts)
{
    return std::any_of(texts.begin(), texts.end(), [](const QString* t) { return !t->isEmpty(); });
}
bool holdsValue(const PostalAddress& a)
{
    return anyText({&a.street, &a.subLocality, &a.city, &a.subAdministrativeArea, &a.state, &a.postalCode, &a.country,
                    &a.isoCountryCode});
}
bool holdsValue(const SocialProfile& p)
{
    return anyText({&p.urlString, &p.username, &p.userIdentifier, &p.service});
}
bool holdsValue(const InstantMessageAddress& a)
{
    return anyText({&a.username, &a.service});
}
bool holdsValue(const DateParts&)
{
    return true;
}

// A card as errors name it: its name and identifier.
QString cardName(const Contact& card)
{
    const QString name = ContactFormatter::fullName(card).value_or(card.organizationName);
    return name.isEmpty() ? card.identifier : name + QStringLiteral(" (") + card.identifier + QLatin1Char(')');
}

QString textAt(const SQLiteStatement& s, int column)
{
    return s.text(column).value_or(QString());
}

int bindText(SQLiteStatement& s, int index, const QString& value)
{
    return value.isEmpty() ? s.bindNull(index) : s.bind(index, value);
}

// Binds the texts to consecutive parameters from `first` on; the first failing result code.
int bindTexts(SQLiteStatement& s, int first, std::initializer_list<const QString*> texts)
{
    int index = first;
    for (const QString* text : texts)
        if (const int rc = bindText(s, index++, *text); rc != SQLITE_OK)
            return rc;
    return SQLITE_OK;
}

std::optional<QString> readText(const SQLiteStatement& s, int first)
{
    auto v = s.text(first);
    if (!v)
        return std::nullopt;
    return v;
}

int bindOneText(SQLiteStatement& s, int first, const QString& value)
{
    return s.bind(first, value);
}

// A property whose entries are one text each.
ValueTable<QString> textTable(ContactKey key, const char* table, const char* entity, int entityDefault,
                              const char* idSuffix, QList<Labeled<QString>> Contact::*member, const char* column)
{
    return {key, table, entity, entityDefault, idSuffix, member, {{column, "VARCHAR"}}, readText, bindOneText};
}

const ValueTable<QString> kPhones = textTable(ContactKey::phoneNumbers, "ZABCDPHONENUMBER", "ABCDPhoneNumber", 16,
                                              ":ABPhoneNumber", &Contact::phoneNumbers, "ZFULLNUMBER");
const ValueTable<QString> kEmails = textTable(ContactKey::emailAddresses, "ZABCDEMAILADDRESS", "ABCDEmailAddress", 9,
                                              ":ABEmailAddress", &Contact::emailAddresses, "ZADDRESS");
const ValueTable<QString> kURLs = textTable(ContactKey::urlAddresses, "ZABCDURLADDRESS", "ABCDURLAddress", 18,
                                            ":ABURLAddress", &Contact::urlAddresses, "ZURL");
const ValueTable<QString> kRelations = textTable(ContactKey::contactRelations, "ZABCDRELATEDNAME", "ABCDRelatedName",
                                                 20, ":ABRelatedName", &Contact::contactRelations, "ZNAME");

const ValueTable<PostalAddress> kPostal{
    ContactKey::postalAddresses,
    "ZABCDPOSTALADDRESS",
    "ABCDPostalAddress",
    17,
    ":ABAddress",
    &Contact::postalAddresses,
    {{"ZSTREET", "VARCHAR"},
     {"ZSUBLOCALITY", "VARCHAR"},
     {"ZCITY", "VARCHAR"},
     {"ZSUBADMINISTRATIVEAREA", "VARCHAR"},
     {"ZSTATE", "VARCHAR"},
     {"ZZIPCODE", "VARCHAR"},
     {"ZCOUNTRYNAME", "VARCHAR"},
     {"ZCOUNTRYCODE", "VARCHAR"}},
    [](const SQLiteStatement& s, int f) -> std::optional<PostalAddress> {
        return PostalAddress{textAt(s, f),     textAt(s, f + 1), textAt(s, f + 2), textAt(s, f + 3),
                             textAt(s, f + 4), textAt(s, f + 5), textAt(s, f + 6), textAt(s, f + 7)};
    },
    [](SQLiteStatement& s, int f, const PostalAddress& a) {
        return bindTexts(s, f,
                         {&a.street, &a.subLocality, &a.city, &a.subAdministrativeArea, &a.state, &a.postalCode,
                          &a.country, &a.isoCountryCode});
    }};

const ValueTable<SocialProfile> kSocial{
    ContactKey::socialProfiles,
    "ZABCDSOCIALPROFILE",
    "ABCDSocialProfile",
    19,
    ":ABSocialProfile",
    &Contact::socialProfiles,
    {{"ZURLSTRING", "VARCHAR"}, {"ZUSERNAME", "VARCHAR"}, {"ZUSERIDENTIFIER", "VARCHAR"}, {"ZSERVICENAME", "VARCHAR"}},
    [](const SQLiteStatement& s, int f) -> std::optional<SocialProfile> {
        return SocialProfile{textAt(s, f), textAt(s, f + 1), textAt(s, f + 2), textAt(s, f + 3)};
    },
    [](SQLiteStatement& s, int f, const SocialProfile& p) {
        return bindTexts(s, f, {&p.urlString, &p.username, &p.userIdentifier, &p.service});
    }};

const ValueTable<InstantMessageAddress> kMessaging{
    ContactKey::instantMessageAddresses,
    "ZABCDMESSAGINGADDRESS",
    "ABCDMessagingAddress",
    13,
    ":ABMessagingAddress",
    &Contact::instantMessageAddresses,
    {{"ZADDRESS", "VARCHAR"}, {"ZSERVICENAME", "VARCHAR"}},
    [](const SQLiteStatement& s, int f) -> std::optional<InstantMessageAddress> {
        return InstantMessageAddress{textAt(s, f), textAt(s, f + 1)};
    },
    [](SQLiteStatement& s, int f, const InstantMessageAddress& a) {
        return bindTexts(s, f, {&a.username, &a.service});
    }};

const ValueTable<DateParts> kDates{ContactKey::dates,
                                   "ZABCDCONTACTDATE",
                                   "ABCDContactDate",
                                   7,
                                   ":ABDate",
                                   &Contact::dates,
                                   {{"ZDATE", "TIMESTAMP"}, {"ZDATEYEARLESS", "INTEGER"}},
                                   [](const SQLiteStatement& s, int f) -> std::optional<DateParts> {
                                       if (s.isNull(f))
                                           return std::nullopt;
                                       return partsOf(s.real(f), s.int64(f + 1) != 0);
                                   },
                                   [](SQLiteStatement& s, int f, const DateParts& d) {
                                       const int rc = s.bind(f, storedDate(d));
                                       return rc == SQLITE_OK ? s.bind(f + 1, qint64(d.year ? 0 : 1)) : rc;
                                   }};

template <typename F> void forEachValueTable(F&& f)
{
    f(kPhones);
    f(kEmails);
    f(kPostal);
    f(kURLs);
    f(kSocial);
    f(kMessaging);
    f(kDates);
    f(kRelations);
}

// The columns every entry table starts with, before its value columns.
const ColumnSpec kEntryColumns[] = {
    {"Z_PK", "INTEGER PRIMARY KEY"}, {"Z_ENT", "INTEGER"},  {"Z_OPT", "INTEGER"},  {"ZISPRIMARY", "INTEGER"},
    {"ZORDERINGINDEX", "INTEGER"},   {"ZOWNER", "INTEGER"}, {"ZLABEL", "VARCHAR"}, {"ZUNIQUEID", "VARCHAR"}};
// The card's birthday and picture columns, named together where a save writes them.
const ColumnSpec kBirthdayColumns[] = {{"ZBIRTHDAY", "TIMESTAMP"}, {"ZBIRTHDAYYEARLESS", "INTEGER"}};
const ColumnSpec kImageColumn[] = {{"ZIMAGEDATA", "BLOB"}};
const ColumnSpec kNoteColumns[] = {{"Z_PK", "INTEGER PRIMARY KEY"},
                                   {"Z_ENT", "INTEGER"},
                                   {"Z_OPT", "INTEGER"},
                                   {"ZCONTACT", "INTEGER"},
                                   {"ZTEXT", "VARCHAR"}};

// ---- one database file -----------------------------------------------------------------------

[[noreturn]] void databaseFailed(sqlite3* db, const QString& path)
{
    throw ContactStoreError(ContactStoreError::databaseFailed, QString::fromUtf8(sqlite3_errmsg(db)),
                            SQLite::systemError(db, sqlite3_extended_errcode(db)), fileLabel(path));
}

// A table's columns, none when the file has no such table. A read of them that fails (the
// shared-memory file could not be made, say) is the file's failure, never a missing table.
QSet<QString> columnsOf(const SQLiteConnection& db, const QString& table, const QString& path)
{
    QSet<QString> names;
    const QByteArray sql = "PRAGMA table_info(" + table.toUtf8() + ")";
    const SQLiteConnection::Rows rows = db.rows(sql.constData(), [&](SQLiteStatement& s) {
        if (auto name = s.text(1))
            names.insert(*name);
    });
    if (rows.end != SQLiteConnection::Rows::End::done)
        databaseFailed(db.handle(), path);
    return names;
}

// A read of several statements that sees one state of the file.
class ReadSnapshot {
  public:
    explicit ReadSnapshot(sqlite3* db) : db_(db)
    {
        open_ = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ReadSnapshot()
    {
        if (open_ && !sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  private:
    sqlite3* db_;
    bool open_ = false;
};

// The rows of an entry table, ordered by the row of the card that owns them (first column), read
// alongside the cards in the order of their rows.
class OwnedRows {
  public:
    OwnedRows(sqlite3* db, QString path, const QByteArray& sql) : rows_(db, sql.constData()), path_(std::move(path))
    {
        if (!rows_.valid())
            databaseFailed(db, path_);
        next();
    }

    // Passes the rows of owners before `pk` (entries of no card read) and calls `row` with each of `pk`.
    template <typename F> void take(qint64 pk, F&& row)
    {
        while (rc_ == SQLITE_ROW) {
            const qint64 owner = rows_.int64(0);
            if (owner > pk)
                return;
            if (owner == pk && !rows_.isNull(0))
                row(std::as_const(rows_));
            next();
        }
    }

  private:
    void next()
    {
        rc_ = rows_.step();
        if (rc_ != SQLITE_ROW && rc_ != SQLITE_DONE)
            databaseFailed(sqlite3_db_handle(rows_.get()), path_);
    }

    SQLiteStatement rows_;
    QString path_;
    int rc_ = SQLITE_DONE;
};

struct StoredCard {
    qint64 pk = 0;
    QString linkID;
    Contact contact;
};

class Book {
  public:
    explicit Book(StoreFile storeFile) : file(std::move(storeFile))
    {
        // A file listed although the system could not look at it (a loop of links) fails with its
        // reason; a folder, a named pipe or a device is no database to open.
        struct stat st {};
        if (::stat(QFile::encodeName(file.path).constData(), &st) != 0) {
            const int err = errno;
            throw ContactStoreError(ContactStoreError::databaseFailed, SystemError::fromErrno(err).message, err,
                                    fileLabel(file.path));
        }
        if (!S_ISREG(st.st_mode))
            throw ContactStoreError(ContactStoreError::databaseFailed,
                                    S_ISDIR(st.st_mode) ? SystemError::fromErrno(EISDIR).message
                                                        : L(QStringLiteral("normal bir dosya değil (adlandırılmış boru "
                                                                           "ya da aygıt)"),
                                                            QStringLiteral("not a regular file (a named pipe or a "
                                                                           "device)")),
                                    0, fileLabel(file.path));
        try {
            db_ = SQLiteConnection::openWritable(file.path, ContactStore::busyTimeoutMs);
        } catch (const SystemError& e) {
            throw ContactStoreError(ContactStoreError::databaseFailed, e.message,
                                    e.code == SQLITE_FULL ? ENOSPC : e.osError, fileLabel(file.path));
        }
        if (!hasTable(kRecordTable)) {
            // A file without the card table is no Contacts database (or not readable as one).
            throw ContactStoreError(ContactStoreError::databaseFailed, SQLite::noCardTable(), 0, fileLabel(file.path));
        }
        requireLayout();
        db_.query("SELECT Z_ENT, Z_NAME FROM Z_PRIMARYKEY",
                  [&](SQLiteStatement& s) { entities_.insert(s.string(1), int(s.int64(0))); });
    }

    const StoreFile file;

    sqlite3* db() const { return db_.handle(); }

    bool hasTable(const char* table) { return !columns(table).isEmpty(); }
    bool hasColumn(const char* table, const char* column) { return columns(table).contains(QLatin1String(column)); }

    // The container the file is: the main file "local", else the account named after its folder.
    Container container()
    {
        QString name = containerName();
        if (name.isEmpty() && file.main)
            name = QStringLiteral("On My Mac");
        return {file.identifier, name, file.main ? Container::Type::local : Container::Type::cardDAV, file.path};
    }

    QString containerName()
    {
        QString name;
        const auto container = entities_.constFind(QStringLiteral("ABCDContainer"));
        if (container != entities_.cend() && hasColumn(kRecordTable, "ZNAME")) {
            SQLiteStatement s(db(),
                              "SELECT ZNAME FROM ZABCDRECORD WHERE Z_ENT = ? AND ZNAME IS NOT NULL AND ZNAME <> '' "
                              "ORDER BY Z_PK LIMIT 1");
            s.bind(1, qint64(*container));
            if (s.valid() && s.step() == SQLITE_ROW)
                name = s.string(0);
        }
        return name;
    }

    // Calls `take` with each card of the file, in the order of its rows, with the properties of
    // `keys` (and its link id when asked), only those with identifiers in `only` when it is given.
    // The card rows and the rows of each entry table are read side by side, both ordered by the
    // card's row: nothing is held but the card at hand.
    template <typename F> void each(ContactKeys keys, EntryParts parts, bool links, const QSet<QString>* only, F&& take)
    {
        ReadSnapshot snapshot(db());

        QByteArray sql = "SELECT Z_PK, " + column(kRecordTable, "ZUNIQUEID") + ", " +
                         (links ? column(kRecordTable, "ZLINKID") : QByteArray("NULL"));
        for (const TextColumn& c : kTextColumns)
            sql += ", " + wanted(keys, c.key, kRecordTable, c.column);
        for (const ColumnSpec& c : kBirthdayColumns)
            sql += ", " + wanted(keys, ContactKey::birthday, kRecordTable, c.name);
        sql += ", " + wanted(keys, ContactKey::imageData, kRecordTable, "ZIMAGEDATA");
        sql += " FROM ZABCDRECORD WHERE " + personFilter() + " ORDER BY Z_PK";
        SQLiteStatement records(db(), sql.constData());
        if (!records.valid())
            databaseFailed(db(), file.path);

        std::vector<std::function<void(qint64, Contact&)>> entries;
        forEachValueTable([&](const auto& table) {
            if (!keys.testFlag(table.key) || !hasTable(table.table))
                return;
            QByteArray select = "SELECT ZOWNER, ";
            select += parts == EntryParts::all ? column(table.table, "ZLABEL") + ", " + column(table.table, "ZUNIQUEID")
                                               : QByteArray("NULL, NULL");
            for (const ColumnSpec& c : table.columns)
                select += ", " + column(table.table, c.name);
            select += " FROM " + QByteArray(table.table) + " ORDER BY ZOWNER, " +
                      (hasColumn(table.table, "ZORDERINGINDEX") ? "ZORDERINGINDEX, " : "") + "Z_PK";
            auto rows = std::make_shared<OwnedRows>(db(), file.path, select);
            entries.push_back([rows, &table](qint64 pk, Contact& card) {
                rows->take(pk, [&](const SQLiteStatement& s) {
                    if (std::optional value = table.read(s, 3))
                        (card.*table.member).append({textAt(s, 1), std::move(*value), textAt(s, 2)});
                });
            });
        });
        if (keys.testFlag(ContactKey::note) && hasTable(kNoteTable)) {
            // The first note of a card is its note.
            auto rows = std::make_shared<OwnedRows>(db(), file.path,
                                                    "SELECT ZCONTACT, ZTEXT FROM ZABCDNOTE ORDER BY ZCONTACT, Z_PK");
            entries.push_back([rows](qint64 pk, Contact& card) {
                bool first = true;
                rows->take(pk, [&](const SQLiteStatement& s) {
                    if (std::exchange(first, false))
                        card.note = textAt(s, 1);
                });
            });
        }

        int rc;
        while ((rc = records.step()) == SQLITE_ROW) {
            StoredCard card;
            card.pk = records.int64(0);
            card.contact.identifier = textAt(records, 1);
            if (only && !only->contains(card.contact.identifier))
                continue;
            card.contact.containerIdentifier = file.identifier;
            card.linkID = textAt(records, 2);
            card.contact.keys = keys;
            card.contact.linkedIdentifiers = {card.contact.identifier};
            int col = 3;
            for (const TextColumn& c : kTextColumns) {
                if (keys.testFlag(c.key))
                    card.contact.*c.member = textAt(records, col);
                ++col;
            }
            if (keys.testFlag(ContactKey::birthday) && !records.isNull(col))
                card.contact.birthday = partsOf(records.real(col), records.int64(col + 1) != 0);
            col += 2;
            if (keys.testFlag(ContactKey::imageData))
                card.contact.imageData = records.blob(col);
            for (const auto& fill : entries)
                fill(card.pk, card.contact);
            take(card);
        }
        if (rc != SQLITE_DONE)
            databaseFailed(db(), file.path);
    }

    // The cards of `each`, gathered.
    QList<StoredCard> read(ContactKeys keys, bool links, const QSet<QString>* only)
    {
        QList<StoredCard> cards;
        each(keys, EntryParts::all, links, only, [&](StoredCard& card) { cards.append(std::move(card)); });
        return cards;
    }

    // The rows of the cards with this identifier. The file's identifiers are read once, in one
    // pass, and kept up to date by this object's own inserts and removals: the store has no index
    // on them, and looking each one up would read the whole table once per card.
    QList<qint64> find(const QString& identifier)
    {
        if (identifier.isEmpty())
            return {};
        if (!rowsByID_) {
            rowsByID_.emplace();
            const QByteArray sql = "SELECT Z_PK, " + column(kRecordTable, "ZUNIQUEID") + " FROM ZABCDRECORD WHERE " +
                                   personFilter() + " ORDER BY Z_PK";
            SQLiteStatement s(db(), sql.constData());
            if (!s.valid())
                databaseFailed(db(), file.path);
            int rc;
            while ((rc = s.step()) == SQLITE_ROW)
                if (!s.isNull(1))
                    (*rowsByID_)[s.string(1)].append(s.int64(0));
            if (rc != SQLITE_DONE)
                databaseFailed(db(), file.path);
        }
        return rowsByID_->value(identifier);
    }

    // A new card with this identifier (the contact's own is not read).
    qint64 insert(const QString& identifier, const Contact& contact)
    {
        const Date now = Dates::now();
        ensureColumns(kRecordTable, {{"ZCREATIONDATE", "TIMESTAMP"}, {"ZMODIFICATIONDATE", "TIMESTAMP"}});
        SQLiteStatement& s = prepared("INSERT INTO ZABCDRECORD (Z_ENT, Z_OPT, ZUNIQUEID, ZCREATIONDATE, "
                                      "ZMODIFICATIONDATE) VALUES (?, 1, ?, ?, ?)");
        check(s.bind(1, qint64(entity("ABCDContact", 22))));
        check(s.bind(2, identifier));
        check(s.bind(3, now));
        check(s.bind(4, now));
        if (s.step() != SQLITE_DONE)
            databaseFailed(db(), file.path);
        const qint64 pk = sqlite3_last_insert_rowid(db());
        if (rowsByID_)
            (*rowsByID_)[identifier].append(pk);
        write(pk, contact, true);
        return pk;
    }

    // Writes the contact's available properties to the card's row and entries.
    void update(qint64 pk, const Contact& contact) { write(pk, contact, false); }

    // Before a save takes rows of the card at `pk` from the entry tables of `tables` (and from the
    // notes, with `notes`): each must hold as many rows with a value for the card as `backedUp`,
    // the card as its backup file reads back, has entries with one. Counted in the file itself,
    // inside the save's transaction, so that a card read short by whatever means is never deleted
    // on the strength of a backup made from that reading.
    void requireBackedUp(qint64 pk, const Contact& backedUp, ContactKeys tables, bool notes)
    {
        const auto compare = [&](const char* table, qint64 stored, qint64 backed) {
            if (stored == backed)
                return;
            ContactStoreError error(ContactStoreError::notBackedUp, cardName(backedUp), 0, fileLabel(file.path));
            error.table = QLatin1String(table);
            error.stored = stored;
            error.backedUp = backed;
            error.message = error.description();
            throw error;
        };
        forEachValueTable([&](const auto& table) {
            if (!tables.testFlag(table.key))
                return;
            // A date is its day; the year-less flag alone is no value.
            const size_t valueColumns = table.key == ContactKey::dates ? 1 : table.columns.size();
            QByteArray sql = "SELECT count(*) FROM " + QByteArray(table.table) + " WHERE ZOWNER = ? AND (";
            for (size_t i = 0; i < valueColumns; ++i)
                sql += QByteArray(i ? " OR " : "") + "(" + table.columns[i].name + " IS NOT NULL AND " +
                       table.columns[i].name + " <> '')";
            sql += ")";
            const auto& entries = backedUp.*table.member;
            compare(table.table, count(sql, pk),
                    std::count_if(entries.cbegin(), entries.cend(), [](const auto& e) { return holdsValue(e.value); }));
        });
        if (notes)
            compare(
                kNoteTable,
                count("SELECT count(*) FROM ZABCDNOTE WHERE ZCONTACT = ? AND ZTEXT IS NOT NULL AND ZTEXT <> ''", pk),
                backedUp.note.isEmpty() ? 0 : 1);
    }

    // Deletes the card's row, entries and note; `identifier`: the card's, for the look-ups.
    void remove(qint64 pk, const QString& identifier)
    {
        forEachValueTable([&](const auto& table) {
            if (hasTable(table.table))
                run("DELETE FROM " + QByteArray(table.table) + " WHERE ZOWNER = ?", pk);
        });
        if (hasTable(kNoteTable))
            run("DELETE FROM ZABCDNOTE WHERE ZCONTACT = ?", pk);
        run("DELETE FROM ZABCDRECORD WHERE Z_PK = ?", pk);
        if (rowsByID_)
            (*rowsByID_)[identifier].removeAll(pk);
    }

  private:
    [[noreturn]] void damaged(const char* table, const char* column = nullptr)
    {
        ContactStoreError error(ContactStoreError::damaged, column ? QLatin1String(column) : QString(), 0,
                                fileLabel(file.path));
        error.table = QLatin1String(table);
        error.message = error.description();
        throw error;
    }

    // Every table and column a card is read from must be there: without one a card would read
    // less than the file holds, and a save would delete what no backup has. The layouts written
    // before these came about lack only what holds none of a card's own data: the link between
    // cards of several accounts (ZLINKID), the entries' identifiers, order and primary flag, the
    // sorting names, the dates a card was made and changed, and the list of entities
    // (Z_PRIMARYKEY); the store reads them as empty and adds them where it writes.
    void requireLayout()
    {
        const auto require = [&](const char* table, std::initializer_list<const char*> names) {
            const QSet<QString>& have = columns(table);
            if (have.isEmpty())
                damaged(table);
            for (const char* name : names)
                if (!have.contains(QLatin1String(name)))
                    damaged(table, name);
        };
        require(kRecordTable, {"ZUNIQUEID", "ZBIRTHDAY", "ZBIRTHDAYYEARLESS", "ZIMAGEDATA"});
        for (const TextColumn& c : kTextColumns)
            require(kRecordTable, {c.column});
        forEachValueTable([&](const auto& table) {
            require(table.table, {"ZOWNER", "ZLABEL"});
            for (const ColumnSpec& c : table.columns)
                require(table.table, {c.name});
        });
        require(kNoteTable, {"ZCONTACT", "ZTEXT"});
    }

    qint64 count(const QByteArray& sql, qint64 pk)
    {
        SQLiteStatement& s = prepared(sql);
        check(s.bind(1, pk));
        if (s.step() != SQLITE_ROW)
            databaseFailed(db(), file.path);
        return s.int64(0);
    }

    // `fresh`: the row was just made and has no entries yet.
    void write(qint64 pk, const Contact& contact, bool fresh)
    {
        QList<ColumnSpec> needed;
        for (const TextColumn& c : kTextColumns)
            if (contact.isKeyAvailable(c.key))
                needed.append(ColumnSpec{c.column, "VARCHAR"});
        if (contact.isKeyAvailable(ContactKey::birthday))
            needed.append(QList<ColumnSpec>(std::begin(kBirthdayColumns), std::end(kBirthdayColumns)));
        if (contact.isKeyAvailable(ContactKey::imageData))
            needed.append(kImageColumn[0]);
        ensureColumns(kRecordTable, needed);

        QByteArray sql = "UPDATE ZABCDRECORD SET Z_OPT = COALESCE(Z_OPT, 0) + 1";
        for (const ColumnSpec& c : needed)
            sql += QByteArray(", ") + c.name + " = ?";
        const bool sortingFirst =
            contact.isKeyAvailable(ContactKey::givenName) && hasColumn(kRecordTable, "ZSORTINGFIRSTNAME");
        const bool sortingLast =
            contact.isKeyAvailable(ContactKey::familyName) && hasColumn(kRecordTable, "ZSORTINGLASTNAME");
        if (sortingFirst)
            sql += ", ZSORTINGFIRSTNAME = ?";
        if (sortingLast)
            sql += ", ZSORTINGLASTNAME = ?";
        if (hasColumn(kRecordTable, "ZMODIFICATIONDATE"))
            sql += ", ZMODIFICATIONDATE = ?";
        sql += " WHERE Z_PK = ?";
        SQLiteStatement& s = prepared(sql);
        int i = 1;
        for (const TextColumn& c : kTextColumns)
            if (contact.isKeyAvailable(c.key))
                check(bindText(s, i++, contact.*c.member));
        if (contact.isKeyAvailable(ContactKey::birthday)) {
            if (contact.birthday) {
                check(s.bind(i++, storedDate(*contact.birthday)));
                check(s.bind(i++, qint64(contact.birthday->year ? 0 : 1)));
            } else {
                check(s.bindNull(i++));
                check(s.bindNull(i++));
            }
        }
        if (contact.isKeyAvailable(ContactKey::imageData))
            check(contact.imageData.isEmpty() ? s.bindNull(i++) : s.bindBlob(i++, contact.imageData));
        if (sortingFirst)
            check(bindText(s, i++, contact.givenName));
        if (sortingLast)
            check(bindText(s, i++, contact.familyName));
        if (hasColumn(kRecordTable, "ZMODIFICATIONDATE"))
            check(s.bind(i++, Dates::now()));
        check(s.bind(i, pk));
        if (s.step() != SQLITE_DONE)
            databaseFailed(db(), file.path);

        forEachValueTable([&](const auto& table) {
            if (contact.isKeyAvailable(table.key))
                writeValues(table, pk, contact.*table.member, fresh);
        });
        if (contact.isKeyAvailable(ContactKey::note)) {
            if (!fresh && hasTable(kNoteTable))
                run("DELETE FROM ZABCDNOTE WHERE ZCONTACT = ?", pk);
            if (!contact.note.isEmpty()) {
                ensureColumns(kNoteTable, QList<ColumnSpec>(std::begin(kNoteColumns), std::end(kNoteColumns)));
                SQLiteStatement& n =
                    prepared("INSERT INTO ZABCDNOTE (Z_ENT, Z_OPT, ZCONTACT, ZTEXT) VALUES (?, 1, ?, ?)");
                check(n.bind(1, qint64(entity("ABCDNote", 14))));
                check(n.bind(2, pk));
                check(n.bind(3, contact.note));
                if (n.step() != SQLITE_DONE)
                    databaseFailed(db(), file.path);
            }
        }
    }

    SQLiteConnection db_;
    // Statements prepared once for this connection, by their text: adding thousands of cards
    // runs the same few statements for each.
    std::unordered_map<std::string, std::unique_ptr<SQLiteStatement>> statements_;
    std::optional<QHash<QString, QList<qint64>>> rowsByID_;
    QHash<QString, QSet<QString>> columns_;
    QHash<QString, int> entities_;

    const QSet<QString>& columns(const char* table)
    {
        const QString name = QLatin1String(table);
        auto it = columns_.find(name);
        if (it == columns_.end())
            it = columns_.insert(name, columnsOf(db_, name, file.path));
        return *it;
    }

    QByteArray column(const char* table, const char* name)
    {
        return hasColumn(table, name) ? QByteArray(name) : QByteArray("NULL");
    }

    // The column when the property is asked for (and the file has it), else NULL.
    QByteArray wanted(ContactKeys keys, ContactKey key, const char* table, const char* name)
    {
        return keys.testFlag(key) ? column(table, name) : QByteArray("NULL");
    }

    int entity(const char* name, int fallback) const { return entities_.value(QLatin1String(name), fallback); }

    // The people among the rows of ZABCDRECORD, which also holds the account and its groups.
    QByteArray personFilter() const
    {
        const auto contact = entities_.constFind(QStringLiteral("ABCDContact"));
        return contact == entities_.cend() ? QByteArray("1") : "Z_ENT = " + QByteArray::number(*contact);
    }

    void check(int rc)
    {
        if (rc != SQLITE_OK)
            databaseFailed(db(), file.path);
    }

    void run(const QByteArray& sql, qint64 pk)
    {
        SQLiteStatement& s = prepared(sql);
        if (s.bind(1, pk) != SQLITE_OK || s.step() != SQLITE_DONE)
            databaseFailed(db(), file.path);
    }

    // The statement of `sql`, reset and its parameters cleared.
    SQLiteStatement& prepared(const QByteArray& sql)
    {
        auto& slot = statements_[sql.toStdString()];
        if (!slot) {
            auto s = std::make_unique<SQLiteStatement>(db(), sql.constData());
            if (!s->valid())
                databaseFailed(db(), file.path);
            slot = std::move(s);
        } else {
            slot->reset();
        }
        return *slot;
    }

    // Makes the table, or the columns it lacks, inside the running transaction.
    void ensureColumns(const char* table, const QList<ColumnSpec>& wanted)
    {
        const QSet<QString> have = columns(table);
        QByteArray sql;
        if (have.isEmpty()) {
            sql = "CREATE TABLE " + QByteArray(table) + " (";
            for (qsizetype i = 0; i < wanted.size(); ++i)
                sql += (i ? ", " : "") + QByteArray(wanted[i].name) + " " + wanted[i].declaration;
            sql += ")";
            if (hasColumnSpec(wanted, "ZOWNER"))
                sql += ";CREATE INDEX " + QByteArray(table) + "_ZOWNER_INDEX ON " + table + " (ZOWNER)";
        } else {
            for (const ColumnSpec& c : wanted)
                if (!have.contains(QLatin1String(c.name)))
                    sql += "ALTER TABLE " + QByteArray(table) + " ADD COLUMN " + c.name + " " + c.declaration + ";";
        }
        if (sql.isEmpty())
            return;
        if (sqlite3_exec(db(), sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            databaseFailed(db(), file.path);
        columns_.remove(QLatin1String(table));
    }

    static bool hasColumnSpec(const QList<ColumnSpec>& list, const char* name)
    {
        for (const ColumnSpec& c : list)
            if (qstrcmp(c.name, name) == 0)
                return true;
        return false;
    }

    // Makes the card's entries of one property those of `entries`. A stored entry that the list
    // still holds (by its identifier) keeps its row as it is, with every column this store does not
    // know; it is written only when its label or value changed, and moved only when the list puts it
    // before an entry that was ahead of it. Entries without a stored row are added after it, rows
    // the list no longer holds are deleted. So a merge that adds a number leaves the others' rows,
    // their order and the primary one untouched.
    template <typename T>
    void writeValues(const ValueTable<T>& table, qint64 pk, const QList<Labeled<T>>& entries, bool fresh)
    {
        struct Stored {
            qint64 row;
            qint64 order;
            QString label;
            std::optional<T> value;
            bool kept = false;
        };
        QHash<QString, Stored> stored;
        qint64 last = -1; // the ordering index of the last entry placed
        if (!fresh && hasTable(table.table)) {
            QByteArray select = "SELECT Z_PK, " + column(table.table, "ZUNIQUEID") + ", " +
                                column(table.table, "ZLABEL") + ", " + column(table.table, "ZORDERINGINDEX");
            for (const ColumnSpec& c : table.columns)
                select += ", " + column(table.table, c.name);
            select += " FROM " + QByteArray(table.table) + " WHERE ZOWNER = ?";
            SQLiteStatement& rows = prepared(select);
            check(rows.bind(1, pk));
            int rc;
            while ((rc = rows.step()) == SQLITE_ROW) {
                // A row without an identifier cannot be named by a fetched entry: it goes.
                const QString id = textAt(rows, 1);
                stored.insert(id.isEmpty() ? QStringLiteral("\n%1").arg(rows.int64(0)) : id,
                              {rows.int64(0), rows.int64(3), textAt(rows, 2), table.read(rows, 4)});
            }
            if (rc != SQLITE_DONE)
                databaseFailed(db(), file.path);
        }
        if (!entries.isEmpty()) {
            QList<ColumnSpec> wanted(std::begin(kEntryColumns), std::end(kEntryColumns));
            for (const ColumnSpec& c : table.columns)
                wanted.append(c);
            ensureColumns(table.table, wanted);
        }
        const qint64 ent = entity(table.entity, table.entityDefault);
        // The first entry of a card that keeps none of its rows is its primary one.
        const bool anyKept = std::any_of(entries.cbegin(), entries.cend(),
                                         [&](const Labeled<T>& e) { return stored.contains(e.identifier); });
        for (const Labeled<T>& e : entries) {
            const auto at = e.identifier.isEmpty() ? stored.end() : stored.find(e.identifier);
            if (at != stored.end() && !at->kept) {
                at->kept = true;
                const bool same = at->label == e.label && at->value == e.value;
                const bool inOrder = at->order > last;
                last = inOrder ? at->order : last + 1;
                if (same && inOrder)
                    continue;
                QByteArray sql = "UPDATE " + QByteArray(table.table) + " SET ZLABEL = ?, ZORDERINGINDEX = ?";
                for (const ColumnSpec& c : table.columns)
                    sql += QByteArray(", ") + c.name + " = ?";
                sql += " WHERE Z_PK = ?";
                SQLiteStatement& u = prepared(sql);
                check(bindText(u, 1, e.label));
                check(u.bind(2, last));
                check(table.bind(u, 3, e.value));
                check(u.bind(3 + int(table.columns.size()), at->row));
                if (u.step() != SQLITE_DONE)
                    databaseFailed(db(), file.path);
                continue;
            }
            ++last;
            QByteArray sql = "INSERT INTO " + QByteArray(table.table) +
                             " (Z_ENT, Z_OPT, ZISPRIMARY, ZORDERINGINDEX, ZOWNER, ZLABEL, ZUNIQUEID";
            for (const ColumnSpec& c : table.columns)
                sql += QByteArray(", ") + c.name;
            sql += ") VALUES (?, 1, ?, ?, ?, ?, ?";
            for (size_t i = 0; i < table.columns.size(); ++i)
                sql += ", ?";
            sql += ")";
            SQLiteStatement& s = prepared(sql);
            check(s.bind(1, ent));
            check(s.bind(2, qint64(!anyKept && &e == &entries.first())));
            check(s.bind(3, last));
            check(s.bind(4, pk));
            check(bindText(s, 5, e.label));
            check(s.bind(6, e.identifier.isEmpty() || stored.contains(e.identifier) ? newIdentifier(table.idSuffix)
                                                                                    : e.identifier));
            check(table.bind(s, 7, e.value));
            if (s.step() != SQLITE_DONE)
                databaseFailed(db(), file.path);
        }
        for (const Stored& gone : std::as_const(stored))
            if (!gone.kept)
                run("DELETE FROM " + QByteArray(table.table) + " WHERE Z_PK = ?", gone.row);
    }
};

// ---- unification -----------------------------------------------------------------------------

template <typename T> void appendNew(QList<Labeled<T>>& into, const QList<Labeled<T>>& from)
{
    for (const Labeled<T>& e : from) {
        bool seen = false;
        for (const Labeled<T>& have : into)
            seen = seen || (have.label == e.label && have.value == e.value);
        if (!seen)
            into.append(e);
    }
}

// One contact of linked cards: the first card's identifier, each single value from the first card
// that has one, and every entry of every card (an entry equal to an earlier one in label and value
// only once).
Contact unify(const QList<const Contact*>& cards)
{
    Contact out = *cards.first();
    out.linkedIdentifiers.clear();
    for (const Contact* c : cards) {
        out.linkedIdentifiers.append(c->identifier);
        if (c == cards.first())
            continue;
        for (const TextColumn& t : kTextColumns)
            if ((out.*t.member).isEmpty())
                out.*t.member = c->*t.member;
        forEachValueTable([&](const auto& table) { appendNew(out.*table.member, c->*table.member); });
        if (!out.birthday)
            out.birthday = c->birthday;
        if (out.imageData.isEmpty())
            out.imageData = c->imageData;
        if (out.note.isEmpty())
            out.note = c->note;
    }
    return out;
}

std::vector<std::unique_ptr<Book>> openBooks(const QList<StoreFile>& files)
{
    std::vector<std::unique_ptr<Book>> books;
    for (const StoreFile& f : files)
        books.push_back(std::make_unique<Book>(f));
    return books;
}

} // namespace

// ---- public interface ------------------------------------------------------------------------

ContactStoreError::ContactStoreError(Kind errorKind, QString detailText, int osErrno, QString fileName)
    : SystemError(QStringLiteral("contacts"), int(errorKind), QString(), osErrno), kind(errorKind),
      detail(std::move(detailText)), file(std::move(fileName))
{
    // Whichever step found no room, and whatever SQLite called it ("disk I/O error", "database or
    // disk is full", a file it could not make), the user is told what to mend, in their language.
    if ((kind == databaseFailed || kind == partiallySaved) && SQLite::isDiskFull(osErrno))
        detail = SQLite::resultText(SQLITE_FULL);
    message = description();
}

QString ContactStoreError::description() const
{
    // The system's reason, in its own words, after a sentence of ours.
    const QString where = file.isEmpty() ? QString() : QStringLiteral(" (") + file + QLatin1Char(')');
    switch (kind) {
    case databaseFailed:
        return L(QStringLiteral("Rehber veritabanı kullanılamadı"),
                 QStringLiteral("The Contacts database couldn't be used")) +
               where + QStringLiteral(": ") + detail;
    case ambiguousIdentifier:
        return L(QStringLiteral("Birden çok kartın kimliği aynı, hangisinin kastedildiği belli değil; hiçbir kart "
                                "değişmedi: "),
                 QStringLiteral("More than one card has the same identifier, so it isn't clear which one is meant; "
                                "no card was changed: ")) +
               detail;
    case partiallySaved:
        return L(QStringLiteral("Rehber yalnızca kısmen kaydedildi: bir dosya kaydedilemedi") + where +
                     QStringLiteral(": ") + detail + QStringLiteral(". Değişen kartlar: ") +
                     changed.join(QStringLiteral(", ")) + QStringLiteral(". Olduğu gibi kalan kartlar: ") +
                     unchanged.join(QStringLiteral(", ")) +
                     QStringLiteral(". Aynı işlemi yeniden yapınca kalan kartlar da tamamlanır."),
                 QStringLiteral("Contacts were saved only in part: a file couldn't be saved") + where +
                     QStringLiteral(": ") + detail + QStringLiteral(". Cards changed: ") +
                     changed.join(QStringLiteral(", ")) + QStringLiteral(". Cards left as they were: ") +
                     unchanged.join(QStringLiteral(", ")) +
                     QStringLiteral(". Doing the same again completes the remaining cards."));
    case cancelled:
        return L("Kayıt durduruldu; rehberde hiçbir şey değişmedi.",
                 "The save was stopped; nothing in Contacts was changed.");
    case noStore: return L("Kişiler veritabanı bulunamadı.", "The Contacts database wasn't found.");
    case damaged:
        return L(QStringLiteral("Kişiler dosyası hasarlı") + where + QStringLiteral(": ") +
                     (detail.isEmpty()
                          ? QString(table + QStringLiteral(" tablosu yok"))
                          : QString(table + QStringLiteral(" tablosunda ") + detail + QStringLiteral(" sütunu yok"))) +
                     QStringLiteral(". Kartlar eksiksiz okunamadığından rehberde hiçbir şey değiştirilmez."),
                 QStringLiteral("The Contacts file is damaged") + where + QStringLiteral(": ") +
                     (detail.isEmpty() ? QString(QStringLiteral("there is no table ") + table)
                                       : QString(QStringLiteral("the table ") + table +
                                                 QStringLiteral(" has no column ") + detail)) +
                     QStringLiteral(". Its cards can't be read whole, so nothing in Contacts is changed."));
    case notBackedUp:
        return L(QStringLiteral("Yedek, bir kartın rehberdeki bilgilerinin hepsini tutmuyor; hiçbir kart değişmedi: ") +
                     detail + QStringLiteral(", ") + table + where + QStringLiteral(": rehberde ") +
                     QString::number(stored) + QStringLiteral(", yedekte ") + QString::number(backedUp),
                 QStringLiteral("The backup doesn't hold all that Contacts has of a card, so no card was changed: ") +
                     detail + QStringLiteral(", ") + table + where + QStringLiteral(": ") + QString::number(stored) +
                     QStringLiteral(" in Contacts, ") + QString::number(backedUp) + QStringLiteral(" in the backup"));
    case recordDoesNotExist:
        return L(QStringLiteral("Kart artık rehberde yok: ") + detail,
                 QStringLiteral("The card is no longer in Contacts: ") + detail);
    case identifierExists:
        return L(QStringLiteral("Bu kimlikte bir kart zaten var: ") + detail,
                 QStringLiteral("A card with this identifier already exists: ") + detail);
    case invalidIdentifier:
        return L(QStringLiteral("Geçersiz kart kimliği: ") + detail,
                 QStringLiteral("Invalid card identifier: ") + detail);
    case unifiedContact:
        return L("Bağlı kartlar tek kart olarak kaydedilemez.", "Linked cards can't be saved as one card.");
    case noSuchContainer:
        return L(QStringLiteral("Böyle bir hesap yok: ") + detail, QStringLiteral("No such account: ") + detail);
    }
    return detail;
}

void ContactSaveRequest::addContact(Contact contact, QString containerIdentifier)
{
    operations_.append({Operation::Kind::add, std::move(contact), std::move(containerIdentifier), nullptr});
}

void ContactSaveRequest::updateContact(Contact contact, std::optional<Contact> backedUp)
{
    operations_.append({Operation::Kind::update,
                        std::move(contact),
                        {},
                        backedUp ? std::make_shared<const Contact>(std::move(*backedUp)) : nullptr});
}

void ContactSaveRequest::deleteContact(const Contact& contact, std::optional<Contact> backedUp)
{
    Contact only;
    only.identifier = contact.identifier;
    only.linkedIdentifiers = contact.linkedIdentifiers;
    only.containerIdentifier = contact.containerIdentifier;
    only.keys = {};
    operations_.append({Operation::Kind::remove,
                        std::move(only),
                        {},
                        backedUp ? std::make_shared<const Contact>(std::move(*backedUp)) : nullptr});
}

namespace ContactStore {

StoreAccess access()
{
    const Listing listing = listFiles();
    if (listing.refused)
        return {AuthorizationStatus::denied, listing.refusedPath, listing.refused};
    if (listing.files.isEmpty())
        return {AuthorizationStatus::notDetermined, Paths::addressBookDir(), 0};
    for (const StoreFile& f : listing.files) {
        // The folder too: the write-ahead log and its index are made beside the file.
        // Only a refusal denies: a file that cannot be reached for another reason (a loop of
        // links) is damage, which every call then reports with the system's reason.
        const QString folder = f.path.section(QLatin1Char('/'), 0, -2);
        for (const auto& [path, mode] : {std::pair{f.path, R_OK | W_OK}, std::pair{folder, W_OK | X_OK}})
            if (::access(QFile::encodeName(path).constData(), mode) != 0 && (isRefusal(errno) || errno == EROFS))
                return {AuthorizationStatus::denied, path, errno};
    }
    return {AuthorizationStatus::authorized, {}, 0};
}

AuthorizationStatus authorizationStatus()
{
    return access().status;
}

bool requestAccess()
{
    return authorizationStatus() == AuthorizationStatus::authorized;
}

QList<Container> containers()
{
    QList<Container> out;
    const Listing listing = listFiles();
    requireWhole(listing);
    for (const StoreFile& f : listing.files) {
        Book book(f);
        out.append(book.container());
    }
    return out;
}

void enumerateContacts(ContactKeys keys, EntryParts parts, const std::function<void(const Container&)>& container,
                       const std::function<void(Contact&&)>& card)
{
    const Listing listing = listFiles();
    requireWhole(listing);
    for (const StoreFile& f : listing.files) {
        Book book(f);
        container(book.container());
        book.each(keys, parts, false, nullptr, [&](StoredCard& stored) { card(std::move(stored.contact)); });
    }
}

QString defaultContainerIdentifier()
{
    const Listing listing = listFiles();
    return listing.files.isEmpty() ? QString() : listing.files.first().identifier;
}

QList<Contact> contacts(const ContactFetchRequest& request)
{
    const Listing listing = listFiles();
    if (listing.files.isEmpty()) {
        if (listing.refused)
            throw ContactStoreError(ContactStoreError::databaseFailed,
                                    SystemError::fromErrno(listing.refused, Paths::addressBookDir()).message,
                                    listing.refused);
        throw ContactStoreError(ContactStoreError::noStore, QString());
    }
    requireWhole(listing);
    QList<StoreFile> files = listing.files;
    if (request.containerIdentifier) {
        const auto matches = [&](const StoreFile& f) { return f.identifier == *request.containerIdentifier; };
        if (std::none_of(files.cbegin(), files.cend(), matches))
            throw ContactStoreError(ContactStoreError::noSuchContainer, *request.containerIdentifier);
        // A unified contact belongs to each container that holds one of its cards, so unifying
        // needs every file.
        if (!request.unifyResults)
            files.removeIf([&](const StoreFile& f) { return !matches(f); });
    }
    QSet<QString> only;
    if (request.identifiers)
        only = QSet<QString>(request.identifiers->cbegin(), request.identifiers->cend());

    QList<Contact> out;
    if (!request.unifyResults) {
        for (const StoreFile& f : files) {
            Book book(f);
            for (StoredCard& card : book.read(request.keys, false, request.identifiers ? &only : nullptr))
                out.append(std::move(card.contact));
        }
        return out;
    }

    struct Read {
        Contact contact;
        QString linkID;
        QString container;
    };
    QList<Read> all;
    for (const StoreFile& f : files) {
        Book book(f);
        for (StoredCard& card : book.read(request.keys, true, nullptr))
            all.append({std::move(card.contact), std::move(card.linkID), f.identifier});
    }
    // Cards sharing a link id form one contact, placed where its first card is.
    QHash<QString, QList<qsizetype>> groups;
    for (qsizetype i = 0; i < all.size(); ++i)
        if (!all[i].linkID.isEmpty())
            groups[all[i].linkID].append(i);
    for (qsizetype i = 0; i < all.size(); ++i) {
        QList<qsizetype> members{i};
        if (!all[i].linkID.isEmpty()) {
            members = groups.value(all[i].linkID);
            if (members.first() != i)
                continue;
        }
        bool wanted = true;
        if (request.identifiers)
            wanted = std::any_of(members.cbegin(), members.cend(),
                                 [&](qsizetype m) { return only.contains(all[m].contact.identifier); });
        if (wanted && request.containerIdentifier)
            wanted = std::any_of(members.cbegin(), members.cend(),
                                 [&](qsizetype m) { return all[m].container == *request.containerIdentifier; });
        if (!wanted)
            continue;
        QList<const Contact*> cards;
        for (qsizetype m : members)
            cards.append(&all[m].contact);
        out.append(unify(cards));
    }
    return out;
}

void execute(const ContactSaveRequest& request, const std::atomic<bool>* cancel, const CommitCheck& failCommit,
             const CommitNote& committed)
{
    if (request.operations().isEmpty())
        return;
    // The cards are read where they are (a copy of a large request costs more than its save); a new
    // card without an identifier gets one here.
    const QList<ContactSaveRequest::Operation>& operations = request.operations();
    QStringList ids;
    ids.reserve(operations.size());
    for (const ContactSaveRequest::Operation& op : operations) {
        ids.append(op.contact.identifier);
        if (op.kind == ContactSaveRequest::Operation::Kind::add) {
            if (ids.last().isEmpty())
                ids.last() = newIdentifier(":ABPerson");
            if (!Contact::isValidIdentifier(ids.last()))
                throw ContactStoreError(ContactStoreError::invalidIdentifier, ids.last());
        } else if (op.contact.linkedIdentifiers.size() > 1) {
            throw ContactStoreError(ContactStoreError::unifiedContact, op.contact.identifier);
        }
    }
    const auto stopWhenCancelled = [cancel] {
        if (cancel && cancel->load(std::memory_order_relaxed))
            throw ContactStoreError(ContactStoreError::cancelled, QString());
    };

    const Listing listing = listFiles();
    if (listing.files.isEmpty())
        throw ContactStoreError(ContactStoreError::noStore, QString());
    std::vector<std::unique_ptr<Book>> books = openBooks(listing.files);
    // Every file takes its write lock before anything is changed, and none commits before every
    // operation has succeeded: a failure leaves all of them as they were.
    std::vector<std::unique_ptr<SQLiteTransaction>> transactions;
    for (const auto& book : books) {
        transactions.push_back(std::make_unique<SQLiteTransaction>(book->db()));
        if (const int rc = transactions.back()->result(); rc != SQLITE_OK)
            throw ContactStoreError(ContactStoreError::databaseFailed, transactions.back()->errorMessage(),
                                    SQLite::systemError(book->db(), rc), fileLabel(book->file.path));
    }

    // What each file's transaction holds: whether a card gains anything there, and the cards.
    struct Touched {
        bool gains = false;
        QStringList cards;
    };
    std::vector<Touched> touched(books.size());
    const auto note = [&](size_t book, const QString& id, bool gains) {
        touched[book].gains = touched[book].gains || gains;
        touched[book].cards.append(id + QStringLiteral(" (") + fileLabel(books[book]->file.path) + QLatin1Char(')'));
    };
    for (qsizetype n = 0; n < operations.size(); ++n) {
        const ContactSaveRequest::Operation& op = operations[n];
        stopWhenCancelled();
        const QString& id = ids[n];
        if (op.kind == ContactSaveRequest::Operation::Kind::add) {
            const QString container =
                op.containerIdentifier.isEmpty() ? books.front()->file.identifier : op.containerIdentifier;
            std::optional<size_t> target;
            for (size_t i = 0; i < books.size(); ++i) {
                if (!books[i]->find(id).isEmpty())
                    throw ContactStoreError(ContactStoreError::identifierExists, id);
                if (books[i]->file.identifier == container)
                    target = i;
            }
            if (!target)
                throw ContactStoreError(ContactStoreError::noSuchContainer, container);
            books[*target]->insert(id, op.contact);
            note(*target, id, true);
            continue;
        }
        // A card read from the store is looked for only in its own file; one named by its
        // identifier alone, in every file. Either way the name must fit exactly one card.
        const QString& container = op.contact.containerIdentifier;
        size_t book = 0;
        qint64 row = 0;
        qsizetype matches = 0;
        for (size_t i = 0; i < books.size(); ++i) {
            if (!container.isEmpty() && books[i]->file.identifier != container)
                continue;
            const QList<qint64> rows = books[i]->find(id);
            if (!rows.isEmpty()) {
                book = i;
                row = rows.first();
            }
            matches += rows.size();
        }
        if (matches == 0)
            throw ContactStoreError(ContactStoreError::recordDoesNotExist, id);
        if (matches > 1)
            throw ContactStoreError(ContactStoreError::ambiguousIdentifier, id);
        const bool update = op.kind == ContactSaveRequest::Operation::Kind::update;
        if (op.backedUp)
            books[book]->requireBackedUp(row, *op.backedUp, update ? op.contact.keys : ContactKeySets::all,
                                         !update || op.contact.isKeyAvailable(ContactKey::note));
        if (update)
            books[book]->update(row, op.contact);
        else
            books[book]->remove(row, id);
        note(book, id, update);
    }
    stopWhenCancelled();

    // The first step of the commit: every changed page goes to its file's write-ahead log now, so
    // that a full disk or a size limit fails here, while every file can still be rolled back.
    std::vector<size_t> order;
    for (size_t i = 0; i < books.size(); ++i) {
        if (touched[i].cards.isEmpty())
            continue;
        if (const int rc = sqlite3_db_cacheflush(books[i]->db()); rc != SQLITE_OK)
            throw ContactStoreError(ContactStoreError::databaseFailed, SQLite::resultText(rc),
                                    SQLite::systemError(books[i]->db(), rc), fileLabel(books[i]->file.path));
        order.push_back(i);
    }
    // The files where cards gain data commit before the files where cards only go: whatever
    // commit fails, no card is gone whose data its kept card does not hold yet.
    std::stable_partition(order.begin(), order.end(), [&](size_t i) { return touched[i].gains; });

    for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = order[k];
        Book& book = *books[i];
        // A commit hook that answers non-zero turns the commit into a rollback, as a failing disk would.
        if (failCommit && failCommit(book.file.identifier))
            sqlite3_commit_hook(
                book.db(), [](void*) { return 1; }, nullptr);
        const int rc = transactions[i]->commit();
        if (rc == SQLITE_OK) {
            if (committed)
                committed(book.file.identifier);
            continue;
        }
        ContactStoreError error(ContactStoreError::databaseFailed, transactions[i]->errorMessage(),
                                SQLite::systemError(book.db(), rc), fileLabel(book.file.path));
        if (k > 0) {
            error.kind = ContactStoreError::partiallySaved;
            for (size_t j = 0; j < order.size(); ++j)
                (j < k ? error.changed : error.unchanged) += touched[order[j]].cards;
            error.message = error.description();
        }
        throw error;
    }
}

} // namespace ContactStore
