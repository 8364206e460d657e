/*
 * Wraps SQLite's C handles in owning types for statements, connections and transactions, and turns
 * column values and result codes into Qt types and readable messages. A writable connection is
 * opened and switched to write-ahead logging in one step, which throws on failure; the checks on
 * foreign databases instead return a message, or nothing when all is well. Error texts are read
 * from the connection right after the failing call, because a later call on it replaces them.
 */
#include "core/sqlite/sqlite.h"

#include "core/errors.h"
#include "core/lang.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>

#include <chrono>
#include <thread>

namespace {

// Made once for the process, before its first connection. SQLite's own count of the memory it
// holds (which nothing here reads) takes one lock for the whole process at every allocation, and
// this SQLite allocates for every page it reads: with several connections reading side by side,
// their threads would wait on each other more than they read.
const int processSettings = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }();

} // namespace

namespace SQLite {

std::optional<QString> text(sqlite3_stmt* stmt, int column)
{
    return text(sqlite3_column_value(stmt, column));
}

std::optional<QString> text(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
    // Integers and reals both come out as whole numbers: a stored 5.9 reads as "5", its fraction
    // cut off.
    case SQLITE_FLOAT: return QString::number(sqlite3_value_int64(value));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
        if (!p)
            return std::nullopt;
        // The length is asked for after sqlite3_value_text, which may convert the value to UTF-8
        // and so change its size. An empty text gives an empty string here, whereas an empty blob
        // gives none.
        return QString::fromUtf8(p, sqlite3_value_bytes(value));
    }
    case SQLITE_BLOB: {
        const void* p = sqlite3_value_blob(value);
        const int n = sqlite3_value_bytes(value);
        if (!p || n <= 0)
            return std::nullopt;
        const QByteArrayView bytes(static_cast<const char*>(p), n);
        // A blob counts as text only when its bytes are valid UTF-8; otherwise decoding would put
        // replacement characters into the result.
        if (!bytes.isValidUtf8())
            return std::nullopt;
        return QString::fromUtf8(bytes);
    }
    default: return std::nullopt;
    }
}

std::optional<Date> date(sqlite3_stmt* stmt, int column)
{
    // A text or blob is no date: SQLite would read "abc" as 0, 2001-01-01.
    const int type = sqlite3_column_type(stmt, column);
    // NULL is turned away here too; sqlite3_column_double would read it as 0.
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
        return std::nullopt;
    return Dates::checked(sqlite3_column_double(stmt, column));
}

QByteArray plainFileName(const QString& path)
{
    QByteArray name = QFile::encodeName(path);
    // SQLite can take a name starting with "file:" as a URI. The prefix keeps it a plain relative
    // path: "file:a.db" becomes "./file:a.db", the same file.
    if (name.startsWith("file:"))
        name.prepend("./");
    return name;
}

bool probe(sqlite3* db)
{
    if (!db)
        return false;
    sqlite3_stmt* stmt = nullptr;
    bool row = false;
    // Opening a database does not yet read it, so a real query is needed to learn whether the file
    // is usable. count(*) gives one row even for an empty schema; no row therefore means failure,
    // not emptiness.
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr) == SQLITE_OK)
        row = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return row;
}

QString resultText(int code)
{
    // The low byte is the primary code, so extended codes share its text: SQLITE_IOERR_READ, 266,
    // becomes 266 & 0xff = 10, SQLITE_IOERR. The default case keeps the full code.
    switch (code & 0xff) {
    case SQLITE_FULL: return L("disk dolu", "the disk is full");
    case SQLITE_IOERR: return L("disk okunamadı ya da diske yazılamadı", "the disk couldn't be read or written");
    case SQLITE_NOMEM: return L("bellek yetmedi", "out of memory");
    case SQLITE_READONLY: return L("dosyaya yazılamıyor", "the file can't be written");
    default: return QString::fromUtf8(sqlite3_errstr(code));
    }
}

int systemError(sqlite3* db, int code)
{
    // SQLite's own "full" result decides the answer whatever errno the connection last saw, so
    // isDiskFull() recognises it.
    if ((code & 0xff) == SQLITE_FULL)
        return ENOSPC;
    return db ? sqlite3_system_errno(db) : 0;
}

bool isDiskFull(int osError)
{
    // EDQUOT means the user's quota is used up, even if the disk itself still has room.
    return osError == ENOSPC || osError == EDQUOT;
}

QString noCardTable()
{
    return L("kişi tablosu yok", "no card table");
}

} // namespace SQLite

SQLiteStatement::SQLiteStatement(sqlite3* db, const char* sql)
{
    if (db && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

// The temporary UTF-8 bytes live until the delegated constructor returns, which is long enough:
// SQLite keeps its own copy of the SQL when preparing.
SQLiteStatement::SQLiteStatement(sqlite3* db, const QString& sql) : SQLiteStatement(db, sql.toUtf8().constData()) {}

SQLiteStatement::~SQLiteStatement()
{
    sqlite3_finalize(stmt_);
}

SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& o) noexcept
{
    // Without this test, assigning a statement to itself would finalize it and then keep the dead
    // pointer.
    if (this != &o) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(o.stmt_, nullptr);
    }
    return *this;
}

int SQLiteStatement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; `utf8` is gone when this returns,
    // before the statement is stepped.
    return sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

int SQLiteStatement::bindBlob(int index, QByteArrayView value)
{
    // A null pointer would bind NULL, so an empty value passes "" with length 0 and is stored as
    // an empty blob.
    return sqlite3_bind_blob64(stmt_, index, value.isEmpty() ? "" : value.data(), sqlite3_uint64(value.size()),
                               SQLITE_TRANSIENT);
}

QByteArray SQLiteStatement::blob(int column) const
{
    const void* p = sqlite3_column_blob(stmt_, column);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both give an
    // empty array here.
    return p ? QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt_, column)) : QByteArray();
}

QString SQLiteStatement::string(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column)) : QString();
}

QString SharedTexts::string(const SQLiteStatement& stmt, int column)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), column));
    if (!p)
        return QString();
    const std::string_view bytes(p, size_t(sqlite3_column_bytes(stmt.get(), column)));
    // `bytes` views SQLite's own buffer, which does not outlast the next step. A hit returns the
    // QString made earlier, sharing its data; a new text is first copied into bytes_, and its map
    // entry is made from that copy. A value repeated in 1000 rows is thus decoded once.
    if (const auto it = texts_.find(bytes); it != texts_.end())
        return it->second;
    const std::string& kept = bytes_.emplace_back(bytes);
    return texts_.emplace(kept, QString::fromUtf8(kept.data(), qsizetype(kept.size()))).first->second;
}

SQLiteConnection& SQLiteConnection::operator=(SQLiteConnection&& o) noexcept
{
    if (this != &o) {
        close();
        db_ = std::exchange(o.db_, nullptr);
    }
    return *this;
}

SQLiteConnection SQLiteConnection::openWritable(const QString& path, int busyTimeoutMs)
{
    sqlite3* handle = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
    const int rc = sqlite3_open_v2(SQLite::plainFileName(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    // A failed open usually still yields a handle, which carries the error message and has to be
    // closed, so it is handed over before `rc` is looked at.
    SQLiteConnection connection(handle);
    const auto fail = [&](int code) {
        const QString text = handle ? connection.errorMessage() : QString::fromUtf8(sqlite3_errstr(code));
        throw SystemError(QStringLiteral("sqlite"), code, text, handle ? sqlite3_system_errno(handle) : 0);
    };
    if (rc != SQLITE_OK)
        fail(rc);
    // SQLite falls back to reading only when the system refuses writing; that is a refusal here.
    if (sqlite3_db_readonly(handle, "main") == 1)
        throw SystemError(QStringLiteral("sqlite"), SQLITE_READONLY,
                          L("Dosyaya yazma izni yok", "No permission to write the file"), EACCES);
    sqlite3_busy_timeout(handle, busyTimeoutMs);
    // Switching the journal needs the file to itself, and SQLite reports another connection at
    // that moment as busy without waiting; the switch changes nothing when repeated, so it is
    // retried for as long as the busy timeout allows. It is also the first statement to read the
    // file, so a file that is no database fails here.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Declared inside the loop, so each attempt's statement is finalized before the next one.
        SQLiteStatement mode(handle, "PRAGMA journal_mode=WAL");
        const int step = mode.valid() ? mode.step() : sqlite3_errcode(handle);
        if (step == SQLITE_ROW) {
            if (mode.string(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
                return connection;
            throw SystemError(QStringLiteral("sqlite"), SQLITE_CANTOPEN,
                              QStringLiteral("journal_mode=") + mode.string(0));
        }
        if (step != SQLITE_BUSY && step != SQLITE_LOCKED)
            fail(step);
        // Checked after an attempt, so a timeout of 0 still tries once and then fails.
        if (waited.elapsed() >= busyTimeoutMs)
            fail(step);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void SQLiteConnection::close()
{
    if (db_) {
        // With statements still unfinalized, sqlite3_close_v2 puts off the real closing until the
        // last of them is finalized.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

QSet<QString> SQLiteConnection::columns(const QString& table) const
{
    QSet<QString> names;
    const QByteArray sql = "PRAGMA table_info(" + table.toUtf8() + ")";
    // Column 1 of table_info is the column's name. A table that does not exist gives no rows
    // rather than an error, which is how missingCardTable() and missingColumns() recognise it.
    query(sql.constData(), [&](SQLiteStatement& s) {
        if (auto name = s.text(1))
            names.insert(*name);
    });
    return names;
}

std::optional<QString> ForeignDatabase::missingCardTable(const QString& table) const
{
    if (!columns(table).isEmpty())
        return std::nullopt;
    return source_ + QStringLiteral(": ") + SQLite::noCardTable();
}

std::optional<QString> ForeignDatabase::prepare(SQLiteStatement& stmt, const char* sql) const
{
    stmt = SQLiteStatement(db(), sql);
    if (stmt.valid())
        return std::nullopt;
    return failure(db_.errorMessage());
}

std::optional<QString> ForeignDatabase::stepFailure(int rc) const
{
    // Both a row and the end of the rows are success. Call this straight after the step, while the
    // connection's message still belongs to it.
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return std::nullopt;
    return failure(db_.errorMessage());
}

std::optional<QString> ForeignDatabase::missingColumns(const QString& table,
                                                       std::initializer_list<const char*> needed) const
{
    const QSet<QString> have = columns(table);
    if (have.isEmpty())
        return failure(L(QStringLiteral("tablo yok: "), QStringLiteral("no such table: ")) + table);
    // Stops at the first gap, in the order given: with columns a and b present and a, c, d needed,
    // the message names only c.
    for (const char* column : needed)
        if (!have.contains(QLatin1String(column)))
            return failure(L(QStringLiteral("sütun yok: "), QStringLiteral("no such column: ")) + table +
                           QLatin1Char('.') + QLatin1String(column));
    return std::nullopt;
}

int SQLiteConnection::exec(const char* sql) const
{
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

QString SQLiteConnection::errorMessage() const
{
    return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
}

SQLiteTransaction::SQLiteTransaction(sqlite3* db) : db_(db)
{
    // IMMEDIATE takes the write lock now, so a competing writer shows up here and not at the first
    // change halfway through.
    begun_ = db ? sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) : SQLITE_MISUSE;
    open_ = begun_ == SQLITE_OK;
    if (!open_ && db)
        error_ = QString::fromUtf8(sqlite3_errmsg(db));
}

int SQLiteTransaction::commit()
{
    if (!open_)
        return SQLITE_MISUSE;
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        open_ = false;
    } else {
        // The message is copied before rollback(), whose own statement would replace it. A COMMIT
        // refused as busy leaves the transaction open, so it has to be rolled back.
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        rollback();
    }
    return rc;
}

void SQLiteTransaction::rollback()
{
    if (!open_)
        return;
    // Cleared first, so a second rollback() or a later commit() does nothing to the database.
    open_ = false;
    // A failed statement or COMMIT may already have ended the transaction.
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}
