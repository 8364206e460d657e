#include "testsupport/memorylockstorage.h"

LockStorage::ReadResult MemoryLockStorage::read()
{
    ++reads;
    if (noStore)
        return {ReadResult::State::missing, {}, {}, true};
    if (failReads)
        return {ReadResult::State::unreadable, {}, QStringLiteral("scripted read failure")};
    if (!item)
        return {};
    return {ReadResult::State::found, *item, {}};
}

bool MemoryLockStorage::write(const QByteArray& bytes)
{
    ++writes;
    if (failWrites || noStore)
        return false;
    item = bytes;
    return true;
}

bool MemoryLockStorage::remove()
{
    if (failRemoves || noStore)
        return false;
    item.reset();
    return true;
}
