#pragma once

#include "core/dates.h"
#include "core/errors.h"
#include "core/sqlite/sqlite.h"
#include "engine/records/people.h"
#include "engine/records/records.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// A failure of the archive: it could not be opened (domain "arsiv", code 1), a write did not reach
// it (code 2; everything the write had done is rolled back), a list could not be read whole
// (code 3) or a table that the archive must hold is missing (code 4; the detail is the whole line
// the store gives as damage()). `osError` holds errno when the operating system refused the file
// or its folder.
class ArchiveError : public SystemError {
  public:
    enum class Kind { cannotOpen = 1, writeFailed = 2, readFailed = 3, damaged = 4 };
    ArchiveError(Kind errorKind, const QString& detail, int osErrno = 0);

    Kind kind;
};

// The application's own database "arsiv.sqlite": every call ever read, the earliest known creation
// date per matching key, the user's lists, imported chat statistics and the phone-backup records.
// It is the only copy of call history that the Mac and the phone have pruned, so every write
// either reaches the file whole or throws.
//
// One store is one connection used by one thread. Several stores (one per load, per list action,
// per import) may write the same file at once: each waits up to busyTimeoutMs for the others.
class ArchiveStore {
  public:
    static constexpr int busyTimeoutMs = 30000;

    // KORVALO_ARCHIVE when set (even empty, which no store can open), else the application's data
    // folder + "/Korvalo/arsiv.sqlite". Worked out on each call.
    static QString defaultPath();

    // Opens the archive, creating its folder and, owner-only (0600), the file. Throws ArchiveError
    // for an empty path, a folder or file that cannot be made or opened, or a file that is not an
    // archive database (which is left untouched).
    explicit ArchiveStore(const QString& path = defaultPath());
    ArchiveStore(ArchiveStore&&) noexcept = default;
    ArchiveStore& operator=(ArchiveStore&&) noexcept = default;
    ArchiveStore(const ArchiveStore&) = delete;
    ArchiveStore& operator=(const ArchiveStore&) = delete;

    const QString& path() const { return path_; }

    // The file was no archive (emptied, or another program's database) and was moved aside, to
    // `kept`, for a new archive in its place: the line telling the user what was lost. The store
    // that moves it aside writes a record of the loss into the new archive before anyone can open
    // it, so every later store tells the same line until the loads have told it (lossTold). None
    // when the archive holds no such record.
    const std::optional<QString>& lost() const { return lost_; }
    // The archive was lost and no load shown to the user has told it yet: who was protected cannot
    // be known, and a deletion or merge must not go on with the new, empty list.
    bool lossUnseen() const { return lossUnseen_; }
    // A load that the user sees has told lost(): the first time a load tells it (whichever program
    // found the loss), the record stays for the next load to tell again; the second time, it goes.
    // Either way deletions may go on. Nothing without a loss. Throws ArchiveError (writeFailed).
    void lossTold();
    // A table of the archive is missing from a file that carries the archive's mark: something
    // other than this program changed it, so its lists cannot be trusted whole. Such a table is
    // never made anew (an empty protected list would protect nobody): the line naming the file and
    // the tables, for the load to show and for deletions and merges to refuse with. The readers of
    // a missing table read nothing without noting a failure (this line says it), the lists' readers
    // and writers throw ArchiveError (damaged), the other writers fail as SQLite fails them.
    const std::optional<QString>& damage() const { return damage_; }
    // Whether damage() names the protected or the cleanup list: then no deletion or merge may go
    // on, since nobody can say who is protected or chosen.
    bool listsMissing() const { return lacks("protected") || lacks("cleanup"); }

    // Writers: one transaction each; any failure rolls the whole call back and throws ArchiveError.
    // Readers never throw: a query that cannot be prepared or a step that fails ends the read with
    // what it read so far, and the first such failure is kept in readFailure() (the file's path and
    // SQLite's reason) for the caller to report: a part read never passes for the whole.
    // The user's three lists are the exception: reading nobody as protected when the read failed
    // would let a deletion take a protected card, so their readers throw ArchiveError (readFailed).
    const std::optional<QString>& readFailure() const { return readFailure_; }
    // What a source card whose figures come from `table` tells instead of them: the table is missing
    // (damage() names it) or a read of it by this store failed. The line names the file, the table
    // and SQLite's reason (a renamed column says which). None while the table was read whole.
    std::optional<QString> tableDamage(const char* table) const;
    // The archive's own mark in the file header ("PRAGMA application_id"), which tells it from any
    // other SQLite database.
    static constexpr int applicationID = 0x4B52564C;

    // Stores calls not yet stored (same key and start rounded to the whole second); returns how
    // many were new. The call's name is never stored, nor a call whose date is none
    // (Dates::plausible).
    qint64 add(const QList<CallRecord>& calls, const QString& source);
    // The stored calls whose date is one now. A call stored with a date that is none (by an earlier
    // version, or a hand-edited file) stays in the file, untouched, but is read as no call: it
    // cannot hold the call history's card for good, and nothing that may yet be a real call, one
    // dated a little ahead by a phone's clock, is deleted.
    QList<CallRecord> allCalls() const;
    // Calls `visit(CallRecord&)` for every stored call in turn without building a list (allCalls
    // in streaming form); the visitor may take the record's contents.
    template <typename F> void forEachCall(F&& visit) const;

    // Keeps the earliest date per key: a stored date and its source change only for a strictly
    // earlier one.
    void add(const QHash<QString, Date>& createdDates, const QString& source);
    QHash<QString, Date> createdDates() const;

    bool isImported(const QString& id) const;
    // `date` absent is stored as 0.
    void markImported(const QString& id, const QString& device, std::optional<Date> date, qint64 calls, qint64 dates);
    void ignore(const QString& folder, const QString& device);
    void unignore(const QString& folder);
    bool isIgnored(const QString& folder) const;
    qint64 ignoredCount() const;
    qint64 importedCount() const;

    void setCleanup(const QSet<QString>& ids, bool on);
    QSet<QString> cleanupKeys() const;
    void setProtected(const QSet<QString>& keys, bool on);
    QSet<QString> protectedKeys() const;
    void setDuplicateIgnored(const QString& id, bool on);
    void resetIgnoredDuplicates();
    QSet<QString> dupIgnored() const;

    // Replaces every row and the summary of one chat source; on failure the old ones stay.
    void replaceChatStats(const QString& source, const QList<ChatYearRow>& rows, const ChatImportSummary& summary);
    void removeChatStats(const QString& source);
    // Per key: messages summed over the years, the years, and the latest message with its direction.
    QHash<QString, ChannelStat> chatStats(const QString& source) const;
    // The stored counts and import time; the first and last year are not stored.
    std::optional<ChatImportSummary> chatSummary(const QString& source) const;

    // Stored calls per source label; calls without one under "?".
    QMap<QString, qint64> sourceCounts() const;

  private:
    sqlite3* db() const { return connection_.handle(); }
    // Whether `table` is one of the tables damage() names.
    bool lacks(const char* table) const { return !missing_.isEmpty() && missing_.contains(QLatin1String(table)); }
    // Throws ArchiveError (damaged) when `table` is missing.
    void need(const char* table) const;
    QSet<QString> textSet(const char* table, const char* sql) const;
    bool hasRow(const char* table, const char* sql, const QString& value) const;
    qint64 count(const char* table, const char* sql) const;
    // Keeps the first failure of a read, of the whole store and of `table`: `reason`, or the
    // connection's message for a prepare or step that just failed.
    void noteReadFailure(const char* table, const QString& reason) const;
    void noteReadFailure(const char* table) const;
    // Runs a query of the archive's own on `table`, noting a failure; nothing when it is missing.
    template <typename F> void read(const char* table, const char* sql, F&& row) const
    {
        if (lacks(table))
            return;
        const SQLiteConnection::Rows rows = connection_.rows(sql, std::forward<F>(row));
        if (rows.end != SQLiteConnection::Rows::End::done)
            noteReadFailure(table, rows.failure);
    }
    bool readEnded(int rc, const char* table) const
    {
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            noteReadFailure(table);
        return rc != SQLITE_ROW;
    }
    // A loss as the new archive records it: the reason and where the lost file was kept.
    struct Loss {
        QString reason;
        QString kept;
    };
    void create(const QByteArray& file, const Loss* loss = nullptr);
    void open(const QByteArray& file);
    void keepAside(const QByteArray& file, const QString& reason);
    QString lossLine(const Loss& loss) const;
    void setMembers(const char* table, const char* addSql, const char* removeSql, const QSet<QString>& values, bool on);

    QString path_;
    SQLiteConnection connection_;
    std::optional<QString> lost_;
    std::optional<Loss> found_; // the loss when this store moved the lost file aside
    bool lossUnseen_ = false;
    QSet<QString> missing_;
    std::optional<QString> damage_;
    mutable std::optional<QString> readFailure_;
    mutable QHash<QString, QString> tableFailures_; // the first reason per table
};

template <typename F> void ArchiveStore::forEachCall(F&& visit) const
{
    if (lacks("calls"))
        return;
    SQLiteStatement stmt(db(), "SELECT key, raw, date, duration, outgoing, answered, facetime FROM calls");
    if (!stmt.valid())
        return noteReadFailure("calls");
    CallRecord call;
    SharedTexts keys;
    SharedTexts raws;
    const Date now = Dates::now();
    while (!readEnded(stmt.step(), "calls")) {
        // A date that is none (written by anything but this program, or before it checked) is no call.
        const std::optional<Date> date = stmt.date(2);
        if (stmt.isNull(0) || !date || !Dates::plausible(*date, now))
            continue;
        call.key = keys.string(stmt, 0);
        call.raw = raws.string(stmt, 1);
        call.date = *date;
        call.duration = stmt.real(3);
        call.outgoing = stmt.int64(4) == 1;
        call.answered = stmt.int64(5) == 1;
        call.facetime = stmt.int64(6) == 1;
        visit(call);
    }
}
