#pragma once

#include <QByteArray>
#include <QString>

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
        // When missing: no store answered at all, so no record can be stored either.
        bool noStore = false;
        // When missing or unreadable: a store is there but gave no answer in time (it stalls), which
        // is not the same as no store at all.
        bool stalled = false;
    };

    virtual ~LockStorage() = default;

    // The stored bytes; `missing` only when the store answered that no such item exists.
    virtual ReadResult read() = 0;
    // Stores the bytes in place of what was there; an existing item keeps every attribute but its
    // data. True when stored; on false what was stored before stays as it was.
    virtual bool write(const QByteArray& bytes) = 0;
    // Removes the stored item. True when no item remains (also when there was none).
    virtual bool remove() = 0;
    // The process is ending: a call waiting on the store gives up, and every later one fails at
    // once (a read as unreadable, never as missing). Called from another thread than the calls'.
    virtual void interrupt() {}
};
