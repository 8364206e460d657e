#include "engine/sources/chatsplit.h"

#include "core/errors.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <deque>
#include <map>

namespace ChatSources::Split {
namespace {

int rank(int type)
{
    switch (type) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return 1;
    case SQLITE_TEXT: return 2;
    default: return 3;
    }
}

int bytesCompare(QByteArrayView a, QByteArrayView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const int c = common > 0 ? std::memcmp(a.data(), b.data(), size_t(common)) : 0;
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// One statement that gives back whatever value it is given: SQLite's own conversions for the
// rare values that are not already what a reader asks for. One per thread, as a connection runs
// one statement at a time.
class Echo {
  public:
    Echo()
    {
        sqlite3_open(":memory:", &db_);
        stmt_ = SQLiteStatement(db_, "SELECT ?1");
    }
    ~Echo()
    {
        stmt_ = SQLiteStatement();
        sqlite3_close(db_);
    }
    Echo(const Echo&) = delete;
    Echo& operator=(const Echo&) = delete;

    template <typename Bind, typename Read> auto operator()(Bind bind, Read read)
    {
        bind(stmt_.get());
        stmt_.step();
        auto value = read(stmt_.get());
        stmt_.reset();
        return value;
    }

  private:
    sqlite3* db_ = nullptr;
    SQLiteStatement stmt_;
};

Echo& echo()
{
    thread_local Echo statement;
    return statement;
}

// The rows of a statement and why it stopped short, if it did.
struct Part {
    Table rows;
    std::optional<QString> failure;
};

Part collect(const SQLiteRO& db, SQLiteStatement& stmt)
{
    Part part{Table(sqlite3_column_count(stmt.get())), std::nullopt};
    int rc;
    while ((rc = stmt.step()) == SQLITE_ROW)
        part.rows.append(stmt.get());
    part.rows.squeeze();
    part.failure = db.stepFailure(rc);
    return part;
}

// How the whole statement reads the messages: its query plan's lines, outer loop first.
QList<QByteArray> plan(sqlite3* db, const QByteArray& sql)
{
    QList<QByteArray> lines;
    SQLiteStatement stmt(db, QByteArray("EXPLAIN QUERY PLAN " + sql).constData());
    if (!stmt.valid())
        return lines;
    while (stmt.step() == SQLITE_ROW)
        lines.append(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 3))));
    return lines;
}

bool groupsBySorter(const QList<QByteArray>& lines)
{
    return lines.contains(QByteArrayLiteral("USE TEMP B-TREE FOR GROUP BY"));
}

// The order the whole statement reads its messages in.
struct Order {
    bool byDate = false; // else by row id
    QByteArray index;    // byDate: the index on the date column it reads through
};

// The index a plan line reads the messages through: "SEARCH m USING [COVERING ]INDEX name (...)".
QByteArray indexOf(const QByteArray& line, const QByteArray& alias)
{
    for (const QByteArray& form : {QByteArrayLiteral(" USING INDEX "), QByteArrayLiteral(" USING COVERING INDEX ")}) {
        const QByteArray head = "SEARCH " + alias + form;
        if (line.startsWith(head)) {
            const QByteArray rest = line.mid(head.size());
            const qsizetype end = rest.indexOf(" (");
            return end > 0 ? rest.left(end) : QByteArray();
        }
    }
    return {};
}

QByteArray firstIndexColumn(sqlite3* db, const QByteArray& index)
{
    SQLiteStatement stmt(db, QByteArray("SELECT name FROM pragma_index_info(?1) WHERE seqno = 0").constData());
    if (!stmt.valid() ||
        sqlite3_bind_text(stmt.get(), 1, index.constData(), int(index.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
        stmt.step() != SQLITE_ROW)
        return {};
    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
}

// The statement's group terms compare as this code compares them: the database keeps UTF-8 text and
// every column among the terms uses the binary collation.
bool comparesBinary(sqlite3* db, const QByteArray& sql, int groupColumns)
{
    SQLiteStatement encoding(db, "PRAGMA encoding");
    if (!encoding.valid() || encoding.step() != SQLITE_ROW ||
        std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(encoding.get(), 0)), "UTF-8") != 0)
        return false;
    SQLiteStatement stmt(db, sql.constData());
    if (!stmt.valid())
        return false;
    for (int c = 0; c < groupColumns; ++c) {
        const char* table = sqlite3_column_table_name(stmt.get(), c);
        const char* column = sqlite3_column_origin_name(stmt.get(), c);
        if (!table || !column)
            continue; // an expression: no collation of its own
        const char* collation = nullptr;
        if (sqlite3_table_column_metadata(db, sqlite3_column_database_name(stmt.get(), c), table, column, nullptr,
                                          &collation, nullptr, nullptr, nullptr) != SQLITE_OK ||
            !collation || std::strcmp(collation, "BINARY") != 0)
            return false;
    }
    return true;
}

std::optional<Order> orderOf(sqlite3* db, const Statement& s)
{
    const QByteArray whole = s.sql({});
    const QList<QByteArray> lines = plan(db, whole);
    if (lines.isEmpty() || !groupsBySorter(lines) || !comparesBinary(db, whole, s.shape.groupColumns))
        return std::nullopt;
    if (lines.front() == "SCAN " + s.alias)
        return Order{};
    const QByteArray index = indexOf(lines.front(), s.alias);
    if (!index.isEmpty() && firstIndexColumn(db, index) == s.dateColumn)
        return Order{true, index};
    return std::nullopt;
}

// The values at which the parts meet, ascending, one row each: part k reads the messages after
// bound k - 1 (row ids from it on, dates above it) up to bound k (row ids below it, dates up to it).
Table bounds(sqlite3* db, const Statement& s, const Order& order, int parts)
{
    Table out(1);
    if (!order.byDate) {
        SQLiteStatement stmt(db, QByteArray("SELECT min(rowid), max(rowid) FROM " + s.table).constData());
        if (!stmt.valid() || stmt.step() != SQLITE_ROW || stmt.isNull(0))
            return out;
        const qint64 low = stmt.int64(0);
        const qint64 high = stmt.int64(1);
        // In unsigned arithmetic the span fits whatever the signs of the ends.
        const quint64 step = (quint64(high) - quint64(low)) / quint64(parts) + 1;
        for (int k = 1; k < parts; ++k) {
            out.appendNulls();
            out.setInteger(k - 1, 0, qint64(quint64(low) + step * quint64(k)));
        }
        return out;
    }
    // Dates at even steps of the index, read in one pass over it: every date while they are few,
    // then every other one of those and of the rest, and so on, so the sample stays small.
    constexpr qsizetype most = 4096;
    Table sample(1);
    SQLiteStatement stmt(db, QByteArray("SELECT " + s.dateColumn + " FROM " + s.table + " INDEXED BY " + order.index +
                                        " WHERE " + s.dateColumn + " IS NOT NULL ORDER BY " + s.dateColumn)
                                 .constData());
    if (!stmt.valid())
        return out;
    qint64 every = 1;
    for (qint64 n = 0; stmt.step() == SQLITE_ROW; ++n) {
        if (n % every != 0)
            continue;
        if (sample.size() == most) {
            Table half(1);
            for (qsizetype i = 0; i < most; i += 2)
                half.append(sample, i);
            sample = std::move(half);
            every *= 2;
            if (n % every != 0)
                continue;
        }
        sample.append(stmt.get());
    }
    if (sample.size() < parts)
        return out;
    for (int k = 1; k < parts; ++k)
        out.append(sample, sample.size() * k / parts);
    return out;
}

// How many parts a statement starting now is split into.
int partsFor(const Parallel& parallel)
{
    if (!parallel.pool)
        return 1;
    if (parallel.parts > 0)
        return parallel.parts;
    // The threads nobody uses now, and the calling thread, which runs a part itself while it
    // waits: a busy pool or a small machine splits less, where more parts would only queue.
    return std::max(1, parallel.pool->maxThreadCount() - parallel.pool->activeThreadCount() + 1);
}

QByteArray condition(const Statement& s, const Order& order, bool after, bool upTo)
{
    const QByteArray column = s.alias + '.' + (order.byDate ? s.dateColumn : QByteArrayLiteral("rowid"));
    QByteArray text;
    if (after)
        text += " AND " + column + (order.byDate ? " > ?1" : " >= ?1");
    if (upTo)
        text += " AND " + column + (order.byDate ? " <= ?2" : " < ?2");
    return text + '\n';
}

// Whether a part reads its messages as the whole statement does.
bool readsAlike(sqlite3* db, const QByteArray& sql, const Statement& s, const Order& order)
{
    const QList<QByteArray> lines = plan(db, sql);
    if (lines.isEmpty() || !groupsBySorter(lines))
        return false;
    if (!order.byDate)
        return lines.front().startsWith(QByteArray("SEARCH " + s.alias + " USING INTEGER PRIMARY KEY (rowid"));
    return indexOf(lines.front(), s.alias) == order.index;
}

} // namespace

void giveBack()
{
    // Under AddressSanitizer the C library's allocator holds nothing (the sanitizer's does), and
    // trimming its never-used arenas crashes.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);
#endif
}

Table::Value Table::stored(sqlite3_value* value)
{
    Value v{};
    v.type = quint32(sqlite3_value_type(value));
    if (v.type == SQLITE_INTEGER) {
        v.i = sqlite3_value_int64(value);
    } else if (v.type == SQLITE_FLOAT) {
        v.d = sqlite3_value_double(value);
    } else if (v.type != SQLITE_NULL) {
        const char* data = v.type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_value_text(value))
                                                 : static_cast<const char*>(sqlite3_value_blob(value));
        // A value too long for its size field is cut short; no address or name comes near it.
        const int size = std::min(sqlite3_value_bytes(value), (1 << 24) - 1);
        v.offset = quint32(bytes_.size());
        v.size = quint32(size);
        bytes_.append(data, size);
    }
    return v;
}

Table::Value Table::stored(const Table& from, const Value& value)
{
    Value v = value;
    if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
        v.offset = quint32(bytes_.size());
        bytes_.append(from.bytes(value));
    }
    return v;
}

void Table::append(sqlite3_stmt* stmt)
{
    for (int c = 0; c < columns_; ++c)
        values_.push_back(stored(sqlite3_column_value(stmt, c)));
}

void Table::squeeze()
{
    values_.shrink_to_fit();
    bytes_.squeeze();
}

void Table::appendNulls()
{
    for (int c = 0; c < columns_; ++c) {
        Value v{};
        v.type = SQLITE_NULL;
        values_.push_back(v);
    }
}

void Table::append(const Table& from, qsizetype row)
{
    for (int c = 0; c < columns_; ++c)
        values_.push_back(stored(from, from.at(row, c)));
}

void Table::bind(sqlite3_stmt* stmt, int parameter, qsizetype row, int column) const
{
    const Value& v = at(row, column);
    switch (v.type) {
    case SQLITE_INTEGER: sqlite3_bind_int64(stmt, parameter, v.i); break;
    case SQLITE_FLOAT: sqlite3_bind_double(stmt, parameter, v.d); break;
    case SQLITE_TEXT:
        sqlite3_bind_text(stmt, parameter, bytes_.constData() + v.offset, int(v.size), SQLITE_TRANSIENT);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(stmt, parameter, bytes_.constData() + v.offset, int(v.size), SQLITE_TRANSIENT);
        break;
    default: sqlite3_bind_null(stmt, parameter);
    }
}

template <typename Read> auto Table::converted(const Value& v, Read read) const
{
    const qsizetype row = (&v - values_.data()) / columns_;
    const int column = int((&v - values_.data()) % columns_);
    return echo()([&](sqlite3_stmt* stmt) { bind(stmt, 1, row, column); },
                  [&](sqlite3_stmt* stmt) { return read(stmt); });
}

std::optional<QString> Table::text(qsizetype row, int column) const
{
    const Value& v = at(row, column);
    if (v.type == SQLITE_TEXT)
        return QString::fromUtf8(bytes(v));
    return converted(v, [](sqlite3_stmt* stmt) { return SQLite::text(stmt, 0); });
}

qint64 Table::int64(qsizetype row, int column) const
{
    const Value& v = at(row, column);
    if (v.type == SQLITE_INTEGER)
        return v.i;
    if (v.type == SQLITE_NULL)
        return 0;
    return converted(v, [](sqlite3_stmt* stmt) { return sqlite3_column_int64(stmt, 0); });
}

double Table::real(qsizetype row, int column) const
{
    const Value& v = at(row, column);
    if (v.type == SQLITE_FLOAT)
        return v.d;
    if (v.type == SQLITE_INTEGER)
        return double(v.i);
    if (v.type == SQLITE_NULL)
        return 0;
    return converted(v, [](sqlite3_stmt* stmt) { return sqlite3_column_double(stmt, 0); });
}

void Table::setInteger(qsizetype row, int column, qint64 value)
{
    Value& v = at(row, column);
    v = Value{};
    v.type = SQLITE_INTEGER;
    v.i = value;
}

void Table::set(qsizetype row, int column, const Table& from, qsizetype fromRow, int fromColumn)
{
    at(row, column) = stored(from, from.at(fromRow, fromColumn));
}

int Table::compare(const Table& a, qsizetype rowA, int columnA, const Table& b, qsizetype rowB, int columnB)
{
    const Value& x = a.at(rowA, columnA);
    const Value& y = b.at(rowB, columnB);
    if (rank(x.type) != rank(y.type))
        return rank(x.type) - rank(y.type);
    switch (rank(x.type)) {
    case 0: return 0;
    case 1: {
        if (x.type == SQLITE_INTEGER && y.type == SQLITE_INTEGER)
            return x.i < y.i ? -1 : x.i > y.i ? 1 : 0;
        // A long double holds every 64-bit integer exactly, so an integer and a real compare by value.
        const long double p = x.type == SQLITE_INTEGER ? (long double)x.i : (long double)x.d;
        const long double q = y.type == SQLITE_INTEGER ? (long double)y.i : (long double)y.d;
        return p < q ? -1 : p > q ? 1 : 0;
    }
    default: return bytesCompare(a.bytes(x), b.bytes(y));
    }
}

// Rows are named by their table and number; the merged rows live in `merged_`.
bool Merger::Less::operator()(const Ref& a, const Ref& b) const
{
    for (int c = 0; c < groupColumns; ++c)
        if (const int order = Table::compare(*a.first, a.second, c, *b.first, b.second, c))
            return order < 0;
    return false;
}

Merger::Merger(const Shape& shape) : shape_(shape), index_(Less{shape.groupColumns}) {}

void Merger::add(Table&& part)
{
    if (!started_) {
        merged_ = Table(part.columns());
        started_ = true;
    }
    for (qsizetype row = 0; row < part.size(); ++row) {
        const auto it = index_.find(Ref{&part, row});
        if (it == index_.end()) {
            merged_.append(part, row);
            index_.emplace(Ref{&merged_, merged_.size() - 1}, merged_.size() - 1);
            continue;
        }
        const qsizetype at = it->second;
        if (shape_.countColumn >= 0)
            merged_.setInteger(at, shape_.countColumn,
                               merged_.int64(at, shape_.countColumn) + part.int64(row, shape_.countColumn));
        // NULLs take no part in MIN() and MAX(); an equal value keeps the earlier part's row.
        const int e = shape_.extremeColumn;
        if (part.type(row, e) == SQLITE_NULL)
            continue;
        const int order = Table::compare(part, row, e, merged_, at, e);
        if (merged_.type(at, e) != SQLITE_NULL && !(shape_.maximum ? order > 0 : order < 0))
            continue;
        for (int c = shape_.groupColumns; c < merged_.columns(); ++c)
            if (c != shape_.countColumn)
                merged_.set(at, c, part, row, c);
    }
    part = Table(); // its rows are merged: let them go before the next part's
}

Table Merger::finish()
{
    Table out(merged_.columns());
    for (const auto& entry : index_)
        out.append(merged_, entry.second);
    index_.clear();
    merged_ = Table();
    return out;
}

Table merge(std::vector<Table>&& parts, const Shape& shape)
{
    if (parts.empty())
        return Table();
    Merger merger(shape);
    for (Table& part : parts)
        merger.add(std::move(part));
    return merger.finish();
}

Table rows(const SQLiteRO& db, const Statement& statement, const Parallel& parallel, std::optional<QString>& failure)
{
    const auto whole = [&] {
        const QByteArray sql = statement.sql({});
        SQLiteStatement stmt;
        // A statement that cannot be prepared (a column the file lacks) reads nothing: a failure.
        if (auto cannot = db.prepare(stmt, sql.constData())) {
            if (!failure)
                failure = std::move(cannot);
            return Table();
        }
        Part part = collect(db, stmt);
        if (part.failure && !failure)
            failure = std::move(part.failure);
        return std::move(part.rows);
    };
    const int wanted = partsFor(parallel);
    if (wanted < 2)
        return whole();
    const std::optional<Order> order = orderOf(db.db(), statement);
    if (!order)
        return whole();
    const Table meets = bounds(db.db(), statement, *order, wanted);
    if (meets.size() == 0)
        return whole();

    const qsizetype parts = meets.size() + 1;
    std::vector<QByteArray> sql;
    for (qsizetype k = 0; k < parts; ++k) {
        sql.push_back(statement.sql(condition(statement, *order, k > 0, k + 1 < parts)));
        if (!readsAlike(db.db(), sql.back(), statement, *order))
            return whole();
    }
    // Each part on a connection of its own: one connection runs one statement at a time.
    std::vector<std::optional<SQLiteRO>> connections;
    connections.resize(size_t(parts));
    try {
        for (qsizetype k = 1; k < parts; ++k) {
            connections[size_t(k)].emplace(db.another());
            // A part's sorter works within the page cache's size: a small one spills sooner to
            // its temporary file instead of holding megabytes in every thread at once.
            connections[size_t(k)]->connection().exec("PRAGMA cache_size = -256");
        }
    } catch (const KorvaloError&) {
        return whole();
    }
    const auto runPart = [&](qsizetype k) {
        const SQLiteRO& on = k == 0 ? db : *connections[size_t(k)];
        Part part{Table(), std::nullopt};
        {
            SQLiteStatement stmt;
            if ((part.failure = on.prepare(stmt, sql[size_t(k)].constData())))
                return part;
            if (k > 0)
                meets.bind(stmt.get(), 1, k - 1, 0);
            if (k + 1 < parts)
                meets.bind(stmt.get(), 2, k, 0);
            part = collect(on, stmt);
        }
        if (k > 0)
            connections[size_t(k)].reset();
        giveBack();
        return part;
    };
    std::vector<QFuture<Part>> running;
    for (qsizetype k = 0; k < parts; ++k)
        running.push_back(QtConcurrent::run(parallel.pool, runPart, k));
    // Each part is merged as soon as it and the parts before it are done, so that the finished
    // parts' rows are not all held at once.
    Merger merger(statement.shape);
    for (QFuture<Part>& part : running) {
        part.waitForFinished(); // runs the part here when no thread of the pool has taken it yet
        Part done = part.takeResult();
        part = QFuture<Part>();
        if (done.failure && !failure)
            failure = std::move(done.failure);
        merger.add(std::move(done.rows));
    }
    Table merged = merger.finish();
    giveBack();
    return merged;
}

} // namespace ChatSources::Split
