#pragma once

#include "lock/lockstorage.h"

#include <chrono>
#include <memory>

struct _GCancellable;

// The lock record in the desktop's secret store (the freedesktop Secret Service: GNOME Keyring,
// KWallet and others), through libsecret's synchronous calls. One item, found by its service and
// account attributes, carries the record's bytes; it is created in the default collection with
// the label "Korvalo kilidi", and later writes change only its data, so the item keeps the label
// it was created with (or that the user gave it).
//
// Where no Secret Service can be reached at all (no session bus, nothing providing the service),
// the record reads as missing unless one was stored through this storage and not removed since
// (a mark kept in the settings, Prefs::lockRecordStored): then it is unreadable, and the application
// stays locked. A service that answers always decides, and brings the mark up to date; a record is
// not written while the mark cannot be kept.
//
// Every call waits on the session bus: never on the window's thread (AppLock::queue()). A store
// that gives no answer within `answerWithin` (a stalled keyring) is not waited for any longer: the
// call answers that it stalls, told apart from a desktop where no store runs at all.
//
// One read, change and write of the record is one step between the user's processes (turn()): a
// lock file of the record's, "record-<digest of service and account>.lock", in the user's own
// folder for such locks (core/io/userlock.h), found from the user's id and never from the
// environment, so that two windows with different runtime or data folders still take turns. A
// turn waits for another process at most twice `answerWithin`, the longest a holder that meets a
// stalled keyring keeps it; where no such folder can be used, the step is refused, saying why.
//
// When the process ends, interrupt() makes a call that waits on a stalled keyring, or on another
// process's turn, give up.
//
// Nothing here asks the user anything: a locked collection is not unlocked (that would open a
// prompt from inside a synchronous call), it answers "could not read" and refuses writes. Every
// call goes to the service; nothing is cached.
class SecretServiceLockStorage : public LockStorage {
  public:
    static inline const QString defaultService = recordService;
    static inline const QString defaultAccount = recordAccount;
    static inline const QString label = recordLabel;

    static constexpr std::chrono::milliseconds defaultAnswerWithin = std::chrono::seconds(5);

    SecretServiceLockStorage() : SecretServiceLockStorage(defaultService, defaultAccount) {}
    // `guardFolder` holds the lock file of hold() (the user's folder for such locks when empty).
    SecretServiceLockStorage(QString service, QString account,
                             std::chrono::milliseconds answerWithin = defaultAnswerWithin,
                             QString guardFolder = QString());

    ReadResult read() override;
    bool write(const QByteArray& bytes) override;
    bool remove() override;
    TurnTaken turn() override;
    void interrupt() override;

  private:
    QString service_;
    QString account_;
    std::chrono::milliseconds answerWithin_;
    QString guardFolder_;
    // Every call's: once cancelled, each waiting and later call fails at once.
    std::shared_ptr<_GCancellable> cancel_;
};
