#pragma once

#include "core/sqlite/sqlitero.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QThreadPool;

namespace ChatSources {

// How a chat reader may spread its counting: the pool its parts run on and how many parts one
// grouped statement is split into; 0: one per thread of the pool free when the statement begins,
// and one for the thread that asks. One part, or no pool, runs every statement whole.
struct Parallel {
    QThreadPool* pool = nullptr;
    int parts = 1;
};

// A grouped statement over millions of messages, run as several statements over parts of the
// messages on connections of their own, side by side, and their results merged into exactly the
// rows the whole statement gives, in its order, ties included.
namespace Split {

// The rows of a grouped statement, kept after the statement has moved on: one small value per cell
// and the texts side by side in one buffer, since a split statement's parts may give hundreds of
// thousands of rows between them. The readers convert a value as SQLite's column readers do.
class Table {
  public:
    Table() = default;
    explicit Table(int columns) : columns_(columns) {}

    int columns() const { return columns_; }
    qsizetype size() const { return columns_ > 0 ? qsizetype(values_.size()) / columns_ : 0; }

    // Appends the statement's current row.
    void append(sqlite3_stmt* stmt);
    // Gives back the room kept for more rows.
    void squeeze();
    // Appends a row of NULLs.
    void appendNulls();
    // Appends a copy of another table's row.
    void append(const Table& from, qsizetype row);

    int type(qsizetype row, int column) const { return at(row, column).type; }
    std::optional<QString> text(qsizetype row, int column) const;
    qint64 int64(qsizetype row, int column) const;
    int int32(qsizetype row, int column) const { return int(int64(row, column)); }
    double real(qsizetype row, int column) const;
    // The value bound to a parameter of a statement.
    void bind(sqlite3_stmt* stmt, int parameter, qsizetype row, int column) const;

    // SQLite's order of two values under the binary collation: NULL, then numbers (integers and
    // reals compared by value), then text, then blobs (both byte by byte). Negative, zero or positive.
    static int compare(const Table& a, qsizetype rowA, int columnA, const Table& b, qsizetype rowB, int columnB);

    // Changes a cell: to an integer, or to another table's value.
    void setInteger(qsizetype row, int column, qint64 value);
    void set(qsizetype row, int column, const Table& from, qsizetype fromRow, int fromColumn);

  private:
    struct Value {
        union {
            qint64 i;
            double d;
        };
        quint32 offset;    // text and blob: where their bytes begin in bytes_
        quint32 size : 24; // (SQLite's texts in a grouped row are far shorter)
        quint32 type : 8;
    };
    const Value& at(qsizetype row, int column) const { return values_[size_t(row * columns_ + column)]; }
    Value& at(qsizetype row, int column) { return values_[size_t(row * columns_ + column)]; }
    QByteArrayView bytes(const Value& v) const { return QByteArrayView(bytes_.constData() + v.offset, v.size); }
    Value stored(sqlite3_value* value);
    Value stored(const Table& from, const Value& value);
    // A text or blob value read as a number, the way SQLite reads it.
    template <typename Read> auto converted(const Value& v, Read read) const;

    int columns_ = 0;
    std::vector<Value> values_;
    QByteArray bytes_;
};

// Gives the memory this thread freed back to the system. The C library keeps freed memory for the
// thread that freed it, where no other thread can use it: after work on a pool, the process's peak
// would otherwise hold every thread's busiest moment at once.
void giveBack();

// The shape of a grouped statement: its leading result columns are the GROUP BY terms, one column
// is COUNT(*), one is the statement's single MIN() or MAX(); every other column is a bare column,
// which SQLite takes from the row that gave the minimum or maximum (the first such row it met).
struct Shape {
    int groupColumns = 0;
    int countColumn = -1; // none when negative
    int extremeColumn = 0;
    bool maximum = true;
};

// Merges the rows of the parts, given in the order the whole statement meets their messages:
// per group the counts add, the extreme is the extreme of the parts' extremes, and its bare
// columns come from the first part that has it, as they come from the first row in the whole
// statement. The groups come out ordered by their GROUP BY terms, as a grouping by a sorter gives
// them.
Table merge(std::vector<Table>&& parts, const Shape& shape);

// The same merge a part at a time, the parts given in that order; each part's rows are let go
// once merged.
class Merger {
  public:
    explicit Merger(const Shape& shape);
    Merger(const Merger&) = delete; // its index points into its own rows
    Merger& operator=(const Merger&) = delete;
    void add(Table&& part);
    // The merged rows; the merger is empty afterwards.
    Table finish();

  private:
    using Ref = std::pair<const Table*, qsizetype>;
    struct Less {
        int groupColumns = 0;
        bool operator()(const Ref& a, const Ref& b) const;
    };
    Shape shape_;
    bool started_ = false;
    Table merged_;
    std::map<Ref, qsizetype, Less> index_;
};

// A grouped statement over the table of messages `table`, named `alias` in the statement, whose
// column `dateColumn` may be read through an index.
struct Statement {
    // The statement's text with `condition` ("AND ..." on the messages, or empty for the whole)
    // placed where its WHERE clause ends.
    std::function<QByteArray(const QByteArray& condition)> sql;
    QByteArray table;
    QByteArray alias;
    QByteArray dateColumn;
    Shape shape;
};

// The rows of the whole statement on `db`, in its order. With several parts the messages are
// split in the order the whole statement reads them (by row id when it scans the table, by date
// when it reads them through a date index), so that each part meets its messages in the same
// order as the whole and a tie between parts goes to the earlier one, as it does in the whole; a
// statement read in any other order, or whose parts would be read differently, runs whole.
// `failure` receives the reason when a statement could not be read to its end (the first part's
// that failed); a statement that cannot be prepared gives no rows.
Table rows(const SQLiteRO& db, const Statement& statement, const Parallel& parallel, std::optional<QString>& failure);

} // namespace Split
} // namespace ChatSources
