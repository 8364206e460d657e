#pragma once

#include "lock/lockstorage.h"

#include <optional>

// A lock storage in memory with scriptable failures, for tests and tools: set the flags and every
// later call fails until they are cleared.
class MemoryLockStorage : public LockStorage {
  public:
    std::optional<QByteArray> item; // what is stored; absent: no item
    bool failReads = false;         // read() answers unreadable
    bool failWrites = false;        // write() refuses and keeps what was stored
    bool failRemoves = false;       // remove() refuses and keeps what was stored
    bool noStore = false;           // as where no store runs: nothing read, written or removed
    int reads = 0;                  // calls so far, failed ones included
    int writes = 0;

    ReadResult read() override;
    bool write(const QByteArray& bytes) override;
    bool remove() override;
};
