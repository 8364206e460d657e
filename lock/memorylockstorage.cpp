/*
 * Keeps the record in memory and can be told to fail; reads and writes are counted even when they
 * fail, and a failure leaves the item untouched.
 */
#include "lock/memorylockstorage.h"

LockStorage::ReadResult MemoryLockStorage::read()
{
    ++reads;
    if (failReads)
        return {ReadResult::State::unreadable, {}, QStringLiteral("scripted read failure")};
    if (!item)
        return {};
    return {ReadResult::State::found, *item, {}};
}

bool MemoryLockStorage::write(const QByteArray& bytes)
{
    ++writes;
    if (failWrites)
        return false;
    item = bytes;
    return true;
}

bool MemoryLockStorage::remove()
{
    if (failRemoves)
        return false;
    item.reset();
    return true;
}
