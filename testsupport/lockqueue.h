#pragma once

#include "lock/applock.h"

#include <QThreadPool>

#include <future>
#include <utility>

namespace LockQueue {

// Runs `call` on the lock's queue, as the application runs every lock call, and waits for its
// answer: how tests and the pictures' tool set up or read the record from the main thread, which
// may not call the lock service itself (AppLock::keepOffThread). Any other thread, the queue's own
// among them, makes the call itself.
template <class Call> auto waited(Call call) -> decltype(call())
{
    if (AppLock::slowCallsAllowedHere())
        return call();
    std::packaged_task<decltype(call())()> task(std::move(call));
    auto answer = task.get_future();
    AppLock::queue()->start([&task] { task(); });
    return answer.get();
}

} // namespace LockQueue
