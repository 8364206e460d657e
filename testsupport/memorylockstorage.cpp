#include "testsupport/memorylockstorage.h"

#include "core/io/userlock.h"

#include <chrono>

LockStorage::ReadResult MemoryLockStorage::read()
{
    if (held_) {
        std::unique_lock<std::mutex> lock(mutex_);
        waiting_ = true;
        released_.wait_for(lock, std::chrono::seconds(15), [&] { return !held_; });
        waiting_ = false;
    }
    ++reads;
    if (noStore) {
        // As the secret store answers: a record known to be stored cannot be read; without one,
        // there is no lock.
        ReadResult out{item ? ReadResult::State::unreadable : ReadResult::State::missing,
                       {},
                       item ? QStringLiteral("scripted: no store") : QString()};
        out.noStore = true;
        return out;
    }
    if (stalled) {
        // As the secret store answers: a record known to be stored cannot be read; without one,
        // there is no lock.
        ReadResult out{item ? ReadResult::State::unreadable : ReadResult::State::missing,
                       {},
                       item ? QStringLiteral("scripted stall") : QString()};
        out.stalled = true;
        return out;
    }
    if (failReads)
        return {ReadResult::State::unreadable, {}, QStringLiteral("scripted read failure")};
    if (!item)
        return {};
    return {ReadResult::State::found, *item, {}};
}

bool MemoryLockStorage::write(const QByteArray& bytes)
{
    ++writes;
    if (failWrites || noStore || stalled)
        return false;
    item = bytes;
    return true;
}

bool MemoryLockStorage::remove()
{
    if (failRemoves || noStore || stalled)
        return false;
    item.reset();
    return true;
}

void MemoryLockStorage::hold()
{
    held_ = true;
}

void MemoryLockStorage::release()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    released_.notify_all();
}

LockStorage::TurnTaken MemoryLockStorage::turn()
{
    ++turns;
    if (turnFolder.isEmpty())
        return LockStorage::turn();
    return turnOf(UserLock::take(QStringLiteral("record.lock"), turnWithin, turnFolder));
}
