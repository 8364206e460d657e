#pragma once

#include "core/workers.h"

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

// The one way the interface runs slow work: `work` runs on a pool, and `then` gets its result on
// the thread of `context` (the main thread for every widget) in a later turn of its event loop,
// never while run() is on the stack; unless `context` has gone by then, and the result with it.
// `work` must not throw: it catches what it can fail with and returns it as its result.
//
// Once the process's owner of background work (core/workers.h) is ending, no work is started and
// `then` is never called.
//
// Pools, by policy:
// - the general pool (Workers::general()): the screens', sheets' and windows' short work (a read of
//   Contacts, a backup, a vCard read, a bus call), the model's duplicate scans and Telegram
//   imports; started without priority and never cancelled, so a sheet that closes leaves its step
//   to finish;
// - the loads' queue: one thread that runs the loads one after another in the order they were
//   asked for;
// - the list writes' queue: one thread, so that the archive sees the user's list changes in the
//   order they were made and never waits behind a load;
// - the lock's queue (AppLock::queue()): one thread for every call of the lock service (the unlock
//   screen, the security tab, the model's lock checks), which derive keys and call the secret store.
namespace OffThread {

template <typename Work, typename Then>
void run(QObject* context, Work&& work, Then&& then, QThreadPool* pool = Workers::current().general())
{
    if (!pool)
        return;
    using Result = std::invoke_result_t<std::decay_t<Work>>;
    // The watcher is the context's child: it goes with it, and the answer with the watcher.
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, then = std::forward<Then>(then)]() mutable {
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<Result>)
                             then();
                         else
                             then(watcher->result());
                     });
    watcher->setFuture(QtConcurrent::run(pool, std::forward<Work>(work)));
}

} // namespace OffThread
