#include "engine/archive/archivestore.h"

#include "core/io/ownfolder.h"
#include "core/lang.h"
#include "core/paths.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

const char* const tables =
    "CREATE TABLE IF NOT EXISTS calls(key TEXT NOT NULL, raw TEXT, date REAL NOT NULL, duration REAL,"
    " outgoing INTEGER, answered INTEGER, facetime INTEGER, source TEXT, added REAL, UNIQUE(key, date));"
    "CREATE TABLE IF NOT EXISTS created_dates(key TEXT PRIMARY KEY, created REAL NOT NULL, source TEXT);"
    "CREATE TABLE IF NOT EXISTS cleanup(person TEXT PRIMARY KEY, added REAL);"
    "CREATE TABLE IF NOT EXISTS protected(key TEXT PRIMARY KEY, added REAL);"
    "CREATE TABLE IF NOT EXISTS ignored_dups(id TEXT PRIMARY KEY, added REAL);"
    "CREATE TABLE IF NOT EXISTS chat_stats(source TEXT, key TEXT, year INTEGER, count INTEGER, last REAL,"
    " last_out INTEGER, PRIMARY KEY(source, key, year));"
    "CREATE TABLE IF NOT EXISTS chat_meta(source TEXT PRIMARY KEY, imported REAL, chats INTEGER,"
    " matched INTEGER, unmatched INTEGER, messages INTEGER);"
    "CREATE TABLE IF NOT EXISTS ignored_backups(folder TEXT PRIMARY KEY, device TEXT, ignored REAL);"
    "CREATE TABLE IF NOT EXISTS imported_backups(id TEXT PRIMARY KEY, device TEXT, backup_date REAL,"
    " imported REAL, calls_added INTEGER, dates_added INTEGER);";
const QSet<QString> tableNames = {
    QStringLiteral("calls"),     QStringLiteral("created_dates"),   QStringLiteral("cleanup"),
    QStringLiteral("protected"), QStringLiteral("ignored_dups"),    QStringLiteral("chat_stats"),
    QStringLiteral("chat_meta"), QStringLiteral("ignored_backups"), QStringLiteral("imported_backups"),
};
const QByteArray schema = QByteArray("PRAGMA journal_mode=WAL;") + tables;
// The record of a lost archive, in the new archive that took its place: one row, written before
// the new file is linked into place. `shown` is 1 once a load the user sees has told it.
const char* const lossTable = "lost_archive";

// Writes the record of a loss; SQLite's result code.
int recordLoss(const SQLiteConnection& db, const QString& reason, const QString& kept)
{
    int rc = db.exec("CREATE TABLE IF NOT EXISTS lost_archive(reason TEXT, kept TEXT, shown INTEGER)");
    if (rc != SQLITE_OK)
        return rc;
    SQLiteStatement record(db.handle(), "INSERT INTO lost_archive VALUES(?, ?, 0)");
    if (!record.valid())
        return sqlite3_errcode(db.handle());
    if ((rc = record.bind(1, reason)) != SQLITE_OK || (rc = record.bind(2, kept)) != SQLITE_OK)
        return rc;
    return record.step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db.handle());
}

QString sqliteText(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// A failed write, named by the archive file as SQLite has it open (the path it was given, made whole).
[[noreturn]] void writeFailed(sqlite3* db, const QString& why)
{
    throw ArchiveError(ArchiveError::Kind::writeFailed,
                       QString::fromUtf8(sqlite3_db_filename(db, "main")) + QStringLiteral(": ") + why);
}

[[noreturn]] void writeFailed(sqlite3* db)
{
    writeFailed(db, sqliteText(db));
}

// Binding fails only on exhausted memory or an oversized value; the row must not then be stored
// with a missing value (an OR IGNORE insert would drop it without a word).
void check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK)
        writeFailed(db);
}

void stepDone(sqlite3* db, SQLiteStatement& stmt)
{
    if (stmt.step() != SQLITE_DONE)
        writeFailed(db);
}

SQLiteStatement prepare(sqlite3* db, const char* sql)
{
    SQLiteStatement stmt(db, sql);
    if (!stmt.valid())
        writeFailed(db);
    return stmt;
}

// A write transaction that throws when it cannot begin or commit, and rolls back when a failure
// leaves it uncommitted. Declared before the statements it runs, so they are finalised first.
class WriteTransaction {
  public:
    explicit WriteTransaction(sqlite3* db) : db_(db), tx_(db)
    {
        if (tx_.result() != SQLITE_OK)
            writeFailed(db, tx_.errorMessage());
    }
    void commit()
    {
        if (tx_.commit() != SQLITE_OK)
            writeFailed(db_, tx_.errorMessage());
    }
    sqlite3* db() const { return db_; }

  private:
    sqlite3* db_;
    SQLiteTransaction tx_;
};

// SQLite gives the journal files it creates the main file's permissions, but journal files left
// by an earlier run keep theirs: narrow any that grant more than the main file.
void narrowJournals(const QByteArray& file, mode_t mainMode)
{
    for (const char* suffix : {"-wal", "-shm"}) {
        const QByteArray journal = file + suffix;
        struct stat st {};
        if (::lstat(journal.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777 & ~mainMode))
            ::chmod(journal.constData(), st.st_mode & 0777 & mainMode);
    }
}

// The creation dates a contact can have, as every date the archive keeps: from 1995 to tomorrow.
// Anything else would stay in the archive for good, as it keeps the earliest date of each key.
constexpr Date firstCreation = Dates::firstPlausible;
bool plausibleCreation(Date date, Date now)
{
    return Dates::plausible(date, now);
}

} // namespace

ArchiveError::ArchiveError(Kind errorKind, const QString& detail, int osErrno)
    : SystemError(
          QStringLiteral("arsiv"), int(errorKind),
          errorKind == Kind::cannotOpen ? L(QStringLiteral("Arşiv dosyası açılamadı: ") + detail,
                                            QStringLiteral("Couldn't open the archive file: ") + detail)
          : errorKind == Kind::damaged  ? detail
          : errorKind == Kind::readFailed
              ? L(QStringLiteral("Arşiv okunamadı: ") + detail, QStringLiteral("Couldn't read the archive: ") + detail)
              : L(QStringLiteral("Arşive yazılamadı, değişiklik kaydedilmedi: ") + detail,
                  QStringLiteral("Couldn't write to the archive; the change was not saved: ") + detail),
          osErrno),
      kind(errorKind)
{
}

QString ArchiveStore::defaultPath()
{
    return Paths::archiveFile();
}

ArchiveStore::ArchiveStore(const QString& path) : path_(path)
{
    // SQLite would open an empty name as a private temporary database in which every write
    // vanishes, and ":memory:" or a "file:" name as something other than the file meant; an
    // absolute path is always the named file.
    if (path.isEmpty())
        throw ArchiveError(ArchiveError::Kind::cannotOpen, L("arşiv yolu boş", "the archive path is empty"));
    const QFileInfo info(path);
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());

    if (const int err = OwnFolder::makePath(info.absolutePath()))
        throw ArchiveError(ArchiveError::Kind::cannotOpen,
                           QString::fromLocal8Bit(std::strerror(err)) + QStringLiteral(" (") + info.absolutePath() +
                               QLatin1Char(')'),
                           err);
    // Only a file that does not exist is a first run. A new archive is made whole under another
    // name and linked into place, so that no store ever sees an archive file that is still empty:
    // an empty one at the path was emptied by something else, and its lists are lost.
    struct stat st {};
    if (::stat(file.constData(), &st) != 0) {
        if (errno != ENOENT)
            throw ArchiveError(
                ArchiveError::Kind::cannotOpen,
                QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(" (") + path + QLatin1Char(')'), errno);
        create(file);
    } else if (S_ISREG(st.st_mode) && st.st_size == 0) {
        keepAside(file, L("dosya boş", "the file is empty"));
    }
    if (::stat(file.constData(), &st) == 0)
        narrowJournals(file, st.st_mode & 0777);
    open(file);
}

void ArchiveStore::create(const QByteArray& file, const Loss* loss)
{
    const QByteArray fresh =
        file + ".yeni-" + QByteArray::number(qint64(::getpid())) + '-' + QByteArray::number(quintptr(this), 16);
    // Owner-only from its first moment.
    const int fd = ::open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        throw ArchiveError(ArchiveError::Kind::cannotOpen,
                           QString::fromLocal8Bit(std::strerror(err)) + QStringLiteral(" (") + path_ + QLatin1Char(')'),
                           err);
    }
    ::close(fd);
    int rc = SQLITE_OK;
    QString reason;
    {
        sqlite3* handle = nullptr;
        rc = sqlite3_open_v2(fresh.constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
        SQLiteConnection made(handle);
        if (rc == SQLITE_OK) {
            const QByteArray mark = "PRAGMA application_id=" + QByteArray::number(applicationID) + ";";
            rc = made.exec(mark.constData());
            if (rc == SQLITE_OK)
                rc = made.exec(tables);
            if (rc == SQLITE_OK && loss)
                rc = recordLoss(made, loss->reason, loss->kept);
        }
        if (rc != SQLITE_OK)
            reason = handle ? made.errorMessage() : QString::fromUtf8(sqlite3_errstr(rc));
    }
    // A store that linked its own archive first wins; this one then opens that one.
    const int linked = rc == SQLITE_OK && ::link(fresh.constData(), file.constData()) != 0 ? errno : 0;
    ::unlink(fresh.constData());
    if (rc != SQLITE_OK)
        throw ArchiveError(ArchiveError::Kind::cannotOpen, path_ + QStringLiteral(": ") + reason);
    if (linked != 0 && linked != EEXIST)
        throw ArchiveError(
            ArchiveError::Kind::cannotOpen,
            QString::fromLocal8Bit(std::strerror(linked)) + QStringLiteral(" (") + path_ + QLatin1Char(')'), linked);
}

void ArchiveStore::keepAside(const QByteArray& file, const QString& reason)
{
    connection_.close();
    // A free name beside it; link() never replaces a file that is there.
    const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    QByteArray aside;
    for (int n = 0;; ++n) {
        aside = file + ".kayip-" + stamp + (n > 0 ? '-' + QByteArray::number(n) : QByteArray());
        if (::link(file.constData(), aside.constData()) == 0)
            break;
        if (errno != EEXIST || n > 100) {
            const int err = errno;
            throw ArchiveError(ArchiveError::Kind::cannotOpen,
                               path_ + QStringLiteral(": ") + reason + QStringLiteral("; ") +
                                   QString::fromLocal8Bit(std::strerror(err)),
                               err);
        }
    }
    ::unlink(file.constData());
    // Its journals belong to it, not to the new archive.
    for (const char* suffix : {"-wal", "-shm"})
        ::rename(QByteArray(file + suffix).constData(), QByteArray(aside + suffix).constData());
    found_ = Loss{reason, QFile::decodeName(aside)};
    lost_ = lossLine(*found_);
    lossUnseen_ = true;
    create(file, &*found_);
}

QString ArchiveStore::lossLine(const Loss& loss) const
{
    return L(QStringLiteral("Arşiv dosyası kayboldu (") + path_ + QStringLiteral(": ") + loss.reason +
                 QStringLiteral("); o dosya ") + loss.kept +
                 QStringLiteral(" olarak saklandı ve yeni bir arşiv başladı. Arşiv kaybolduğu için koruma listesi "
                                "boş: korunan kişiler artık korunmuyor, arama geçmişi ve temizlik listesi de "
                                "yeniden başlıyor."),
             QStringLiteral("The archive file was lost (") + path_ + QStringLiteral(": ") + loss.reason +
                 QStringLiteral("); it was kept aside as ") + loss.kept +
                 QStringLiteral(" and a new archive was started. The protected list is empty because the archive "
                                "was lost: the people you protected aren't protected any more, and the call history "
                                "and the cleanup list start again."));
}

void ArchiveStore::lossTold()
{
    if (!lost_)
        return;
    SQLiteStatement stmt =
        prepare(db(), lossUnseen_ ? "UPDATE lost_archive SET shown = 1" : "DELETE FROM lost_archive");
    stepDone(db(), stmt);
    lossUnseen_ = false;
}

void ArchiveStore::open(const QByteArray& file)
{
    // No SQLITE_OPEN_CREATE: the file exists now, and one that vanished meanwhile must not come
    // back with the default, wider permissions.
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(file.constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    connection_ = SQLiteConnection(handle);
    if (rc != SQLITE_OK) {
        const QString text = handle ? sqliteText(handle) : QString::fromUtf8(sqlite3_errstr(rc));
        const int err = handle ? sqlite3_system_errno(handle) : 0;
        throw ArchiveError(ArchiveError::Kind::cannotOpen, path_ + QStringLiteral(": ") + text, err);
    }
    sqlite3_busy_timeout(handle, busyTimeoutMs);
    // The first statement to read the file: a file that is not a database fails here and is left
    // as it was. Another program's database is moved aside unchanged, never given these tables or
    // switched to WAL; an archive of an earlier version, without the mark, has every table.
    const auto fail = [&] {
        throw ArchiveError(ArchiveError::Kind::cannotOpen, path_ + QStringLiteral(": ") + sqliteText(handle),
                           sqlite3_system_errno(handle));
    };
    qint64 mark = 0;
    int tablesOfOurs = 0;
    int otherTables = 0;
    QSet<QString> present;
    if (!connection_.query("PRAGMA application_id", [&](SQLiteStatement& s) { mark = s.int64(0); }) ||
        !connection_.query("SELECT name, type = 'table' FROM sqlite_master WHERE type IN ('table', 'view')",
                           [&](SQLiteStatement& s) {
                               // A view in a table's place is read as the table is.
                               const QString name = s.string(0);
                               present.insert(name);
                               if (s.int64(1) == 1 && name != QLatin1String(lossTable))
                                   (tableNames.contains(name) ? tablesOfOurs : otherTables) += 1;
                           }))
        fail();
    if (mark != applicationID) {
        if (mark != 0 || otherTables > 0 || tablesOfOurs == 0) {
            if (!found_) {
                keepAside(file, tablesOfOurs + otherTables == 0 ? L("dosyada hiç tablo yok", "the file has no tables")
                                                                : L("dosya başka bir programın veritabanı",
                                                                    "the file is another program's database"));
                return open(file);
            }
            throw ArchiveError(ArchiveError::Kind::cannotOpen,
                               path_ + QStringLiteral(": ") + L("arşiv değil", "not an archive"));
        }
    }
    // A marked archive is made whole under another name before it is linked into place, so every
    // table is there from its first moment: one that is missing was taken by something else, and
    // is not made anew.
    if (mark == applicationID) {
        missing_ = tableNames - present;
        if (!missing_.isEmpty()) {
            QStringList names(missing_.cbegin(), missing_.cend());
            names.sort();
            const QString listed = QLatin1Char('"') + names.join(QStringLiteral("\", \"")) + QLatin1Char('"');
            const bool one = names.size() == 1;
            // Without the lists, nobody can say who is protected or chosen: deletions wait. Any
            // other table missing only reads as nothing.
            const bool lists = listsMissing();
            damage_ = L(QStringLiteral("Arşiv dosyası hasarlı (") + path_ + QStringLiteral("): ") + listed +
                            (one ? QStringLiteral(" tablosu yok.") : QStringLiteral(" tabloları yok.")) +
                            (lists ? QStringLiteral(" Eksik tablo yeniden oluşturulmaz, çünkü o zaman kimin korunduğu "
                                                    "bilinemezdi: arşiv yeniden tamamlanana kadar hiçbir kişi silinmez "
                                                    "ve birleştirilmez.")
                                   : QStringLiteral(" Eksik tablo yeniden oluşturulmaz; arşiv yeniden tamamlanana "
                                                    "kadar tuttukları boş okunur.")),
                        QStringLiteral("The archive file is damaged (") + path_ + QStringLiteral("): ") +
                            (one ? QStringLiteral("its table ") : QStringLiteral("its tables ")) + listed +
                            (one ? QStringLiteral(" is missing.") : QStringLiteral(" are missing.")) +
                            (lists ? QStringLiteral(" A missing table isn't made anew, since no one could then say "
                                                    "who is protected: no contact is deleted or merged until the "
                                                    "archive is whole again.")
                                   : QStringLiteral(" A missing table isn't made anew; what it held reads as nothing "
                                                    "until the archive is whole again.")));
        }
    }
    std::optional<Loss> recorded;
    bool shown = false;
    if (present.contains(QLatin1String(lossTable)) &&
        !connection_.query("SELECT reason, kept, shown FROM lost_archive LIMIT 1", [&](SQLiteStatement& s) {
            recorded = Loss{s.string(0), s.string(1)};
            shown = s.int64(2) == 1;
        }))
        fail();
    if (recorded) {
        lost_ = lossLine(*recorded);
        lossUnseen_ = !shown;
    } else if (found_ && recordLoss(connection_, found_->reason, found_->kept) != SQLITE_OK) {
        // Another store made the new archive first: the loss this one found is recorded there.
        fail();
    }
    // Switching a new file to WAL needs it to itself, and SQLite reports another store opening it
    // at that moment as busy without waiting; the batch changes nothing when repeated, so it is
    // retried for as long as the busy timeout allows.
    const QByteArray batch = damage_ ? QByteArray("PRAGMA journal_mode=WAL;")
                                     : "PRAGMA application_id=" + QByteArray::number(applicationID) + ";" + schema;
    QElapsedTimer waited;
    waited.start();
    int schemaResult = SQLITE_OK;
    while ((schemaResult = connection_.exec(batch.constData())) == SQLITE_BUSY && waited.elapsed() < busyTimeoutMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (schemaResult != SQLITE_OK)
        fail();
}

qint64 ArchiveStore::add(const QList<CallRecord>& calls, const QString& source)
{
    WriteTransaction tx(db());
    SQLiteStatement stmt = prepare(db(), "INSERT OR IGNORE INTO calls VALUES(?,?,?,?,?,?,?,?,?)");
    const Date now = Dates::now();
    const QByteArray label = source.toUtf8();
    qint64 added = 0;
    for (const CallRecord& call : calls) {
        if (!Dates::plausible(call.date, now))
            continue;
        stmt.reset();
        const QByteArray key = call.key.toUtf8();
        const QByteArray raw = call.raw.toUtf8();
        sqlite3_stmt* s = stmt.get();
        // The byte arrays outlive the step, so SQLite may read them in place.
        check(db(), sqlite3_bind_text(s, 1, key.constData(), int(key.size()), SQLITE_STATIC));
        check(db(), sqlite3_bind_text(s, 2, raw.constData(), int(raw.size()), SQLITE_STATIC));
        check(db(), stmt.bind(3, std::round(call.date))); // whole seconds, halves away from zero
        check(db(), stmt.bind(4, call.duration));
        check(db(), stmt.bind(5, qint64(call.outgoing)));
        check(db(), stmt.bind(6, qint64(call.answered)));
        check(db(), stmt.bind(7, qint64(call.facetime)));
        check(db(), sqlite3_bind_text(s, 8, label.constData(), int(label.size()), SQLITE_STATIC));
        check(db(), stmt.bind(9, now));
        stepDone(db(), stmt);
        if (sqlite3_changes(db()) > 0)
            ++added;
    }
    stmt = SQLiteStatement();
    tx.commit();
    return added;
}

QList<CallRecord> ArchiveStore::allCalls() const
{
    QList<CallRecord> calls;
    // A full load holds hundreds of thousands of calls: growing the list step by step would move
    // them over and over. The count is only a size hint.
    calls.reserve(count("calls", "SELECT COUNT(*) FROM calls"));
    forEachCall([&](CallRecord& call) { calls.append(std::move(call)); });
    return calls;
}

void ArchiveStore::add(const QHash<QString, Date>& createdDates, const QString& source)
{
    WriteTransaction tx(db());
    // A stored date no contact can have (from before this check) gives way to any real one.
    SQLiteStatement stmt = prepare(
        db(), "INSERT INTO created_dates VALUES(?1,?2,?3)\n"
              "ON CONFLICT(key) DO UPDATE SET created = excluded.created, source = excluded.source\n"
              "WHERE excluded.created < created_dates.created OR NOT (created_dates.created BETWEEN ?4 AND ?5)");
    const Date now = Dates::now();
    for (auto it = createdDates.cbegin(); it != createdDates.cend(); ++it) {
        if (!plausibleCreation(it.value(), now))
            continue;
        stmt.reset();
        check(db(), stmt.bind(1, it.key()));
        check(db(), stmt.bind(2, it.value()));
        check(db(), stmt.bind(3, source));
        check(db(), stmt.bind(4, firstCreation));
        check(db(), stmt.bind(5, Dates::lastPlausible(now)));
        stepDone(db(), stmt);
    }
    stmt = SQLiteStatement();
    tx.commit();
}

QHash<QString, Date> ArchiveStore::createdDates() const
{
    QHash<QString, Date> dates;
    const Date now = Dates::now();
    read("created_dates", "SELECT key, created FROM created_dates", [&](SQLiteStatement& s) {
        const int type = s.type(1);
        if (!s.isNull(0) && (type == SQLITE_FLOAT || type == SQLITE_INTEGER) && plausibleCreation(s.real(1), now))
            dates.insert(s.string(0), s.real(1));
    });
    return dates;
}

bool ArchiveStore::hasRow(const char* table, const char* sql, const QString& value) const
{
    if (lacks(table))
        return false;
    SQLiteStatement stmt(db(), sql);
    if (!stmt.valid() || stmt.bind(1, value) != SQLITE_OK) {
        noteReadFailure(table);
        return false;
    }
    const int rc = stmt.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        noteReadFailure(table);
    return rc == SQLITE_ROW;
}

qint64 ArchiveStore::count(const char* table, const char* sql) const
{
    qint64 n = 0;
    bool first = true;
    read(table, sql, [&](SQLiteStatement& s) {
        if (std::exchange(first, false))
            n = s.int64(0);
    });
    return n;
}

void ArchiveStore::noteReadFailure(const char* table, const QString& reason) const
{
    if (!readFailure_)
        readFailure_ = path_ + QStringLiteral(": ") + reason;
    const QString name = QLatin1String(table);
    if (!tableFailures_.contains(name))
        tableFailures_.insert(name, reason);
}

void ArchiveStore::noteReadFailure(const char* table) const
{
    noteReadFailure(table, sqliteText(db()));
}

std::optional<QString> ArchiveStore::tableDamage(const char* table) const
{
    const QString name = QLatin1Char('"') + QLatin1String(table) + QLatin1Char('"');
    if (lacks(table))
        return L(QStringLiteral("Arşiv dosyası hasarlı (") + path_ + QStringLiteral("): ") + name +
                     QStringLiteral(" tablosu yok."),
                 QStringLiteral("The archive file is damaged (") + path_ + QStringLiteral("): its table ") + name +
                     QStringLiteral(" is missing."));
    const auto failure = tableFailures_.constFind(QLatin1String(table));
    if (failure == tableFailures_.cend())
        return std::nullopt;
    return L(QStringLiteral("Arşivin ") + name + QStringLiteral(" tablosu okunamadı (") + path_ +
                 QStringLiteral("): ") + *failure,
             QStringLiteral("Couldn't read the archive's table ") + name + QStringLiteral(" (") + path_ +
                 QStringLiteral("): ") + *failure);
}

void ArchiveStore::need(const char* table) const
{
    if (lacks(table))
        throw ArchiveError(ArchiveError::Kind::damaged, *damage_);
}

QSet<QString> ArchiveStore::textSet(const char* table, const char* sql) const
{
    need(table);
    QSet<QString> values;
    if (!connection_.query(sql, [&](SQLiteStatement& s) {
            if (!s.isNull(0))
                values.insert(s.string(0));
        }))
        throw ArchiveError(ArchiveError::Kind::readFailed, path_ + QStringLiteral(": ") + sqliteText(db()));
    return values;
}

bool ArchiveStore::isImported(const QString& id) const
{
    return hasRow("imported_backups", "SELECT 1 FROM imported_backups WHERE id = ?", id);
}

void ArchiveStore::markImported(const QString& id, const QString& device, std::optional<Date> date, qint64 calls,
                                qint64 dates)
{
    SQLiteStatement stmt = prepare(db(), "INSERT OR REPLACE INTO imported_backups VALUES(?,?,?,?,?,?)");
    check(db(), stmt.bind(1, id));
    check(db(), stmt.bind(2, device));
    check(db(), stmt.bind(3, date.value_or(0.0)));
    check(db(), stmt.bind(4, Dates::now()));
    check(db(), stmt.bind(5, calls));
    check(db(), stmt.bind(6, dates));
    stepDone(db(), stmt);
}

void ArchiveStore::ignore(const QString& folder, const QString& device)
{
    SQLiteStatement stmt = prepare(db(), "INSERT OR REPLACE INTO ignored_backups VALUES(?,?,?)");
    check(db(), stmt.bind(1, folder));
    check(db(), stmt.bind(2, device));
    check(db(), stmt.bind(3, Dates::now()));
    stepDone(db(), stmt);
}

void ArchiveStore::unignore(const QString& folder)
{
    SQLiteStatement stmt = prepare(db(), "DELETE FROM ignored_backups WHERE folder = ?");
    check(db(), stmt.bind(1, folder));
    stepDone(db(), stmt);
}

bool ArchiveStore::isIgnored(const QString& folder) const
{
    return hasRow("ignored_backups", "SELECT 1 FROM ignored_backups WHERE folder = ?", folder);
}

qint64 ArchiveStore::ignoredCount() const
{
    return count("ignored_backups", "SELECT COUNT(*) FROM ignored_backups");
}

qint64 ArchiveStore::importedCount() const
{
    return count("imported_backups", "SELECT COUNT(*) FROM imported_backups");
}

void ArchiveStore::setMembers(const char* table, const char* addSql, const char* removeSql, const QSet<QString>& values,
                              bool on)
{
    need(table);
    WriteTransaction tx(db());
    SQLiteStatement stmt = prepare(db(), on ? addSql : removeSql);
    const Date now = Dates::now();
    for (const QString& value : values) {
        stmt.reset();
        check(db(), stmt.bind(1, value));
        if (on)
            check(db(), stmt.bind(2, now));
        stepDone(db(), stmt);
    }
    stmt = SQLiteStatement();
    tx.commit();
}

void ArchiveStore::setCleanup(const QSet<QString>& ids, bool on)
{
    setMembers("cleanup", "INSERT OR IGNORE INTO cleanup VALUES(?, ?)", "DELETE FROM cleanup WHERE person = ?", ids,
               on);
}

QSet<QString> ArchiveStore::cleanupKeys() const
{
    return textSet("cleanup", "SELECT person FROM cleanup");
}

void ArchiveStore::setProtected(const QSet<QString>& keys, bool on)
{
    setMembers("protected", "INSERT OR IGNORE INTO protected VALUES(?, ?)", "DELETE FROM protected WHERE key = ?", keys,
               on);
}

QSet<QString> ArchiveStore::protectedKeys() const
{
    return textSet("protected", "SELECT key FROM protected");
}

void ArchiveStore::setDuplicateIgnored(const QString& id, bool on)
{
    // One statement, so it is its own transaction.
    setMembers("ignored_dups", "INSERT OR IGNORE INTO ignored_dups VALUES(?, ?)",
               "DELETE FROM ignored_dups WHERE id = ?", {id}, on);
}

void ArchiveStore::resetIgnoredDuplicates()
{
    need("ignored_dups");
    SQLiteStatement stmt = prepare(db(), "DELETE FROM ignored_dups");
    stepDone(db(), stmt);
}

QSet<QString> ArchiveStore::dupIgnored() const
{
    return textSet("ignored_dups", "SELECT id FROM ignored_dups");
}

void ArchiveStore::replaceChatStats(const QString& source, const QList<ChatYearRow>& rows,
                                    const ChatImportSummary& summary)
{
    WriteTransaction tx(db());
    {
        SQLiteStatement clear = prepare(db(), "DELETE FROM chat_stats WHERE source = ?");
        check(db(), clear.bind(1, source));
        stepDone(db(), clear);
    }
    {
        SQLiteStatement insert = prepare(db(), "INSERT OR REPLACE INTO chat_stats VALUES(?, ?, ?, ?, ?, ?)");
        for (const ChatYearRow& row : rows) {
            insert.reset();
            check(db(), insert.bind(1, source));
            check(db(), insert.bind(2, row.key));
            check(db(), insert.bind(3, qint64(row.year)));
            check(db(), insert.bind(4, row.count));
            check(db(), insert.bind(5, row.last));
            check(db(), insert.bind(6, qint64(row.lastOut)));
            stepDone(db(), insert);
        }
    }
    {
        SQLiteStatement meta = prepare(db(), "INSERT OR REPLACE INTO chat_meta VALUES(?, ?, ?, ?, ?, ?)");
        check(db(), meta.bind(1, source));
        check(db(), meta.bind(2, summary.imported));
        check(db(), meta.bind(3, summary.chats));
        check(db(), meta.bind(4, summary.matched));
        check(db(), meta.bind(5, summary.unmatched));
        check(db(), meta.bind(6, summary.messages));
        stepDone(db(), meta);
    }
    tx.commit();
}

void ArchiveStore::removeChatStats(const QString& source)
{
    // Both tables or neither: statistics without their summary (or the reverse) would show a
    // source as imported with nothing in it.
    WriteTransaction tx(db());
    for (const char* sql : {"DELETE FROM chat_stats WHERE source = ?", "DELETE FROM chat_meta WHERE source = ?"}) {
        SQLiteStatement stmt = prepare(db(), sql);
        check(db(), stmt.bind(1, source));
        stepDone(db(), stmt);
    }
    tx.commit();
}

QHash<QString, ChannelStat> ArchiveStore::chatStats(const QString& source) const
{
    QHash<QString, ChannelStat> stats;
    if (lacks("chat_stats"))
        return stats;
    SQLiteStatement stmt(db(), "SELECT key, year, count, last, last_out FROM chat_stats WHERE source = ?");
    if (!stmt.valid() || stmt.bind(1, source) != SQLITE_OK) {
        noteReadFailure("chat_stats");
        return stats;
    }
    const Date now = Dates::now();
    while (!readEnded(stmt.step(), "chat_stats")) {
        // A year whose latest message has a date that is none (stored before the import checked
        // it, or by hand) is no year of messages.
        const std::optional<Date> last = stmt.date(3);
        if (stmt.isNull(0) || !last || !Dates::plausible(*last, now))
            continue;
        ChannelStat year;
        year.count = stmt.int64(2);
        year.perYear.insert(int(stmt.int64(1)), year.count);
        year.last = last;
        year.lastOutgoing = stmt.int64(4) == 1;
        stats[stmt.string(0)].merge(year);
    }
    return stats;
}

std::optional<ChatImportSummary> ArchiveStore::chatSummary(const QString& source) const
{
    if (lacks("chat_meta"))
        return std::nullopt;
    SQLiteStatement stmt(db(), "SELECT imported, chats, matched, unmatched, messages FROM chat_meta WHERE source = ?");
    if (!stmt.valid() || stmt.bind(1, source) != SQLITE_OK) {
        noteReadFailure("chat_meta");
        return std::nullopt;
    }
    if (readEnded(stmt.step(), "chat_meta"))
        return std::nullopt;
    ChatImportSummary summary;
    summary.imported = stmt.real(0);
    summary.chats = stmt.int64(1);
    summary.matched = stmt.int64(2);
    summary.unmatched = stmt.int64(3);
    summary.messages = stmt.int64(4);
    return summary;
}

QMap<QString, qint64> ArchiveStore::sourceCounts() const
{
    QMap<QString, qint64> counts;
    read("calls", "SELECT source, COUNT(*) FROM calls GROUP BY source",
         [&](SQLiteStatement& s) { counts[s.isNull(0) ? QStringLiteral("?") : s.string(0)] += s.int64(1); });
    return counts;
}
