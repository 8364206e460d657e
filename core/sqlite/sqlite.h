#pragma once

#include "core/dates.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <sqlite3.h>

#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// Small RAII layer over the SQLite C API shared by every database reader and the archive.

// Column readers usable with a statement of any connection.
namespace SQLite {
// INTEGER/FLOAT: decimal text of the value as a 64-bit integer; TEXT: the text; BLOB: UTF-8 text,
// absent when empty or not valid UTF-8; NULL: absent.
std::optional<QString> text(sqlite3_stmt* stmt, int column);
// The same for a value of its own (a copy kept after its statement moved on).
std::optional<QString> text(sqlite3_value* value);
// Absent for NULL, text, a blob and a value that is no usable date (Dates::usable), else seconds
// since 2001-01-01 UTC read as a real.
std::optional<Date> date(sqlite3_stmt* stmt, int column);
// A file path in the form sqlite3_open_v2 takes as a plain file name: this SQLite is built to read
// names that begin with "file:" as URIs even without SQLITE_OPEN_URI, so such a relative name is
// given a "./" in front to keep its parameters from changing the open.
QByteArray plainFileName(const QString& path);
// Whether the connection reads its schema: "SELECT count(*) FROM sqlite_master" gives a row.
bool probe(sqlite3* db);
// The text of a result code, in the interface language for the failures a user can act on (a
// full disk above all). For a call that leaves the connection's own message as it was, such as
// sqlite3_db_cacheflush, whose failure would otherwise read as the last statement's outcome.
QString resultText(int code);
// The operating system's error behind a failure of `code` on `db`: the errno SQLite kept, or
// ENOSPC for SQLITE_FULL, for which SQLite keeps none (it gives that code only when a write found
// no room).
int systemError(sqlite3* db, int code);
// Whether the system said the disk has no room (or the user's quota is spent).
bool isDiskFull(int osError);
// Why an address book without its card table cannot be read: SQLite opens an empty file (one
// emptied by a bad copy or a full disk, say) as an empty database whose statements merely fail to
// prepare, so such a file is damaged, never an address book without people.
QString noCardTable();
} // namespace SQLite

// One prepared statement, finalised when it goes away.
class SQLiteStatement {
  public:
    SQLiteStatement() = default;
    // Prepares `sql` on `db`; check valid() (a failed prepare leaves it invalid).
    SQLiteStatement(sqlite3* db, const char* sql);
    SQLiteStatement(sqlite3* db, const QString& sql);
    ~SQLiteStatement();
    SQLiteStatement(SQLiteStatement&& o) noexcept : stmt_(std::exchange(o.stmt_, nullptr)) {}
    SQLiteStatement& operator=(SQLiteStatement&& o) noexcept;
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    bool valid() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(stmt_); }
    void reset()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    // Parameters are numbered from 1, as in SQLite.
    int bind(int index, const QString& value);
    int bind(int index, qint64 value) { return sqlite3_bind_int64(stmt_, index, value); }
    int bind(int index, int value) { return sqlite3_bind_int64(stmt_, index, value); }
    int bind(int index, double value) { return sqlite3_bind_double(stmt_, index, value); }
    int bindNull(int index) { return sqlite3_bind_null(stmt_, index); }
    // An empty value is bound as an empty BLOB, not as NULL.
    int bindBlob(int index, QByteArrayView value);

    int type(int column) const { return sqlite3_column_type(stmt_, column); }
    bool isNull(int column) const { return type(column) == SQLITE_NULL; }
    qint64 int64(int column) const { return sqlite3_column_int64(stmt_, column); }
    double real(int column) const { return sqlite3_column_double(stmt_, column); }
    std::optional<QString> text(int column) const { return SQLite::text(stmt_, column); }
    std::optional<Date> date(int column) const { return SQLite::date(stmt_, column); }
    // The raw text bytes of a column as UTF-16, empty for NULL (fast path for hot loops).
    QString string(int column) const;
    // The column's bytes as a BLOB (text is given as its UTF-8 bytes); empty for NULL.
    QByteArray blob(int column) const;

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Reads a column's texts so that equal texts share one string, as string() reads them: a column
// that repeats a few thousand texts over hundreds of thousands of rows (the calls' numbers) then
// holds each text once, and equal texts compare without reading their characters.
class SharedTexts {
  public:
    QString string(const SQLiteStatement& stmt, int column);

  private:
    std::deque<std::string> bytes_; // the texts' UTF-8 bytes, never moved once added
    std::unordered_map<std::string_view, QString> texts_;
};

// One connection, closed when it goes away.
class SQLiteConnection {
  public:
    SQLiteConnection() = default;
    explicit SQLiteConnection(sqlite3* db) : db_(db) {}
    ~SQLiteConnection() { close(); }
    SQLiteConnection(SQLiteConnection&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
    SQLiteConnection& operator=(SQLiteConnection&& o) noexcept;
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    // Opens an existing database in place for reading and writing (never creates one), waiting up
    // to `busyTimeoutMs` for other connections, with a write-ahead log so that readers never block
    // a writer. Throws SystemError (domain "sqlite"; osError holds errno when the operating
    // system refused the file).
    static SQLiteConnection openWritable(const QString& path, int busyTimeoutMs);

    sqlite3* handle() const { return db_; }
    bool isOpen() const { return db_ != nullptr; }
    void close();

    // The names of a table's columns; empty when the table does not exist. `table` is a fixed
    // name chosen by the caller, never outside input.
    QSet<QString> columns(const QString& table) const;

    // How the rows of a statement ended.
    struct Rows {
        enum class End { notPrepared, done, failed };
        End end = End::notPrepared;
        // notPrepared and failed: the database's own text for the prepare or the step that failed
        // ("no such table: …", "database disk image is malformed").
        QString failure;
    };
    // Runs `sql` and calls `row(stmt)` once per result row, until the rows end or a step fails.
    template <typename F> Rows rows(const char* sql, F&& row) const
    {
        SQLiteStatement stmt(db_, sql);
        if (!stmt.valid())
            return {Rows::End::notPrepared, db_ ? errorMessage() : QString()};
        int rc;
        while ((rc = stmt.step()) == SQLITE_ROW)
            row(stmt);
        if (rc == SQLITE_DONE)
            return {Rows::End::done, {}};
        return {Rows::End::failed, errorMessage()}; // taken before the statement is finalised
    }
    // The same; true when every row was read (a statement that cannot be prepared reads none).
    template <typename F> bool query(const char* sql, F&& row) const
    {
        return rows(sql, std::forward<F>(row)).end == Rows::End::done;
    }

    // Runs statements without results; returns the SQLite result code.
    int exec(const char* sql) const;
    QString errorMessage() const;

  private:
    sqlite3* db_ = nullptr;
};

// A connection to another application's database, for reading only: the base of SQLiteCopy and
// SQLiteRO. Callers may run their own prepared statements on db(); they never write.
class ForeignDatabase {
  public:
    sqlite3* db() const { return db_.handle(); }
    const SQLiteConnection& connection() const { return db_; }
    // The path of the database as its owner keeps it.
    const QString& source() const { return source_; }

    // Never throws: a table that cannot be read has no columns.
    QSet<QString> columns(const QString& table) const { return db_.columns(table); }
    // Runs `sql` and calls `row(stmt)` once per result row. Every statement either reads all of
    // its rows or fails: one that cannot be prepared (a table or column the file lacks) and a step
    // that fails (a damaged page) are failures of the read, whose text, the database's path and
    // SQLite's own reason, is returned, so that a reader never shows part of a database, or none
    // of it, as the whole of it.
    template <typename F> [[nodiscard]] std::optional<QString> query(const char* sql, F&& row) const
    {
        const SQLiteConnection::Rows rows = db_.rows(sql, std::forward<F>(row));
        if (rows.end == SQLiteConnection::Rows::End::done)
            return std::nullopt;
        return failure(rows.failure);
    }
    // For the readers' own statements: prepares `sql`, or leaves the statement invalid and gives
    // the failure, as query() does.
    [[nodiscard]] std::optional<QString> prepare(SQLiteStatement& stmt, const char* sql) const;
    // The failure of a step that gave `rc`: none for a row or the end of the rows.
    [[nodiscard]] std::optional<QString> stepFailure(int rc) const;
    // A failure of this database's read: its path and `reason`.
    QString failure(const QString& reason) const { return source_ + QStringLiteral(": ") + reason; }
    // None when the database has `table`, its card table; else the failure of its read, as
    // query() gives one: the path and SQLite::noCardTable().
    [[nodiscard]] std::optional<QString> missingCardTable(const QString& table) const;
    // None when `table` has every one of `needed` columns; else the failure naming the table, or
    // the first column it lacks. A file emptied to no tables at all fails here.
    [[nodiscard]] std::optional<QString> missingColumns(const QString& table,
                                                        std::initializer_list<const char*> needed) const;

    // Column readers for statements of any connection.
    static std::optional<QString> text(sqlite3_stmt* stmt, int column) { return SQLite::text(stmt, column); }
    static std::optional<Date> date(sqlite3_stmt* stmt, int column) { return SQLite::date(stmt, column); }

  protected:
    explicit ForeignDatabase(const QString& source) : source_(source) {}
    SQLiteConnection db_;
    QString source_;
};

// One write transaction, rolled back when it goes away uncommitted. It starts with BEGIN IMMEDIATE,
// which takes the write lock at once: the connection's busy timeout then waits for another writer,
// where a deferred transaction that upgrades later could fail with SQLITE_BUSY without waiting.
class SQLiteTransaction {
  public:
    // Check result(): SQLITE_OK when the transaction began.
    explicit SQLiteTransaction(sqlite3* db);
    ~SQLiteTransaction() { rollback(); }
    SQLiteTransaction(const SQLiteTransaction&) = delete;
    SQLiteTransaction& operator=(const SQLiteTransaction&) = delete;

    int result() const { return begun_; }
    // Commits; on failure the transaction is rolled back. Returns the result code of COMMIT.
    int commit();
    void rollback();
    // SQLite's text for a failed BEGIN or COMMIT, taken before any rollback replaced it.
    const QString& errorMessage() const { return error_; }

  private:
    sqlite3* db_;
    int begun_;
    bool open_ = false;
    QString error_;
};
