#pragma once

#include "lock/lockstorage.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

// A lock storage in memory with scriptable failures, for tests and tools: set the flags and every
// later call fails until they are cleared.
//
// Its reads can also be held back, as a keyring that stalls on the bus holds them: after hold(),
// every read waits until release() (or, so that nothing waiting on it can hang a test for good, 15
// seconds), and waiting() says whether one is waiting now.
class MemoryLockStorage : public LockStorage {
  public:
    std::optional<QByteArray> item; // what is stored; absent: no item
    bool failReads = false;         // read() answers unreadable
    bool failWrites = false;        // write() refuses and keeps what was stored
    bool failRemoves = false;       // remove() refuses and keeps what was stored
    bool noStore = false;           // as where no store runs: nothing read, written or removed
    bool stalled = false;           // as a store that does not answer in time: nothing read or written
    int reads = 0;                  // calls so far, failed ones included
    int writes = 0;
    // When set, turn() takes the lock file "record.lock" in this folder, as the secret store's
    // storage takes its own in the user's folder, waiting at most `turnWithin` for another holder.
    QString turnFolder;
    std::chrono::milliseconds turnWithin{0};
    int turns = 0; // turns taken or refused so far

    ReadResult read() override;
    bool write(const QByteArray& bytes) override;
    bool remove() override;
    TurnTaken turn() override;

    void hold();
    void release();
    bool waiting() const { return waiting_; }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::atomic<bool> held_{false};
    std::atomic<bool> waiting_{false};
};
