#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class UserLock;

// Where the lock record's bytes live: the desktop's secret store in the application
// (platform/secretstore.h), memory in tests. "No record" and "could not read" are different
// answers: a lock whose record cannot be read must not read as no lock.
class LockStorage {
  public:
    // The application's one record: the item's service and account attributes, and the label it is
    // created with (what the user looks for in a passwords and keys manager).
    static inline const QString recordService = QStringLiteral("com.vantrell.korvalo.lock");
    static inline const QString recordAccount = QStringLiteral("config");
    static inline const QString recordLabel = QStringLiteral("Korvalo kilidi");

    struct ReadResult {
        enum class State { missing, found, unreadable };
        State state = State::missing;
        QByteArray bytes; // the stored bytes when found
        QString reason;   // when unreadable: the store's own text, for diagnosis
        // When missing or unreadable: no store answered at all, so no record can be stored either
        // (and one stored earlier cannot be read).
        bool noStore = false;
        // When missing or unreadable: a store is there but gave no answer in time (it stalls), which
        // is not the same as no store at all.
        bool stalled = false;
    };

    // Held while one read, change and write of the record runs (see turn()).
    class Turn {
      public:
        virtual ~Turn() = default;
    };
    // What turn() gives: the turn, or why there is none.
    struct TurnTaken {
        enum class State {
            held,    // `turn` is held
            busy,    // another process kept the record beyond the storage's bound (or the process is ending)
            noPlace, // nothing can hold the turn between processes: `reason` says why
        };
        State state = State::held;
        std::unique_ptr<Turn> turn;
        QString reason;
    };

    virtual ~LockStorage() = default;

    // The stored bytes; `missing` only when the store answered that no such item exists.
    virtual ReadResult read() = 0;
    // Stores the bytes in place of what was there; an existing item keeps every attribute but its
    // data. True when stored; on false what was stored before stays as it was.
    virtual bool write(const QByteArray& bytes) = 0;
    // Removes the stored item. True when no item remains (also when there was none).
    virtual bool remove() = 0;
    // Makes one read, change and write of the record a single step between every process that
    // uses the same record: while the turn it returns lives, another process's turn() waits. Busy
    // when another process kept it beyond the storage's own bound on the wait (or the process is
    // ending). Where nothing can keep the turn between processes, the step is refused rather than
    // run unguarded. A storage only this process sees has nothing to guard: the default holds
    // nothing.
    virtual TurnTaken turn() { return {TurnTaken::State::held, std::make_unique<Turn>(), {}}; }
    // The turn a lock file between the user's processes gives (core/io/userlock.h): held while the
    // turn lives, busy, or no place for it when no lock file could be used.
    static TurnTaken turnOf(UserLock lock);
    // The process is ending: a call waiting on the store gives up, and every later one fails at
    // once (a read as unreadable, never as missing). Called from another thread than the calls'.
    virtual void interrupt() {}
};
