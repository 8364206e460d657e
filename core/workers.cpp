#include "core/workers.h"

#include <QDeadlineTimer>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// A plain pointer: it never has a destructor of its own to run at exit.
Workers* made = nullptr;

} // namespace

Workers::Workers() : Workers(Bounds{}) {}

Workers::Workers(Bounds bounds) : bounds_(bounds), previous_(made)
{
    made = this;
}

Workers::~Workers()
{
    end(0);
    // Every pool is idle and takes nothing new: a part may still reach one as it goes.
    std::vector<Part> parts;
    {
        std::lock_guard lock(mutex_);
        parts.swap(parts_);
    }
    while (!parts.empty())
        parts.pop_back();
    queues_.clear();
    made = previous_;
}

Workers& Workers::current()
{
    if (!made)
        qFatal("Workers: no owner of background work: main makes one after the application object");
    return *made;
}

QThreadPool* Workers::general()
{
    std::lock_guard lock(mutex_);
    return ending_ ? nullptr : &general_;
}

QThreadPool* Workers::queue(const QString& name)
{
    std::lock_guard lock(mutex_);
    if (ending_)
        return nullptr;
    for (const auto& [named, pool] : queues_)
        if (named == name)
            return pool.get();
    auto pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(1);
    pool->setObjectName(name);
    queues_.emplace_back(name, std::move(pool));
    return queues_.back().second.get();
}

void* Workers::find(std::type_index type) const
{
    std::lock_guard lock(mutex_);
    for (const Part& p : parts_)
        if (p.type == type)
            return p.object.get();
    return nullptr;
}

void* Workers::keep(std::type_index type, std::shared_ptr<void> made, std::function<void()> interrupt)
{
    std::unique_lock lock(mutex_);
    for (const Part& p : parts_)
        if (p.type == type)
            return p.object.get();
    parts_.push_back({type, std::move(made)});
    void* kept = parts_.back().object.get();
    if (interrupt)
        registerInterrupt(lock, std::move(interrupt));
    return kept;
}

void Workers::onInterrupt(std::function<void()> interrupt)
{
    std::unique_lock lock(mutex_);
    registerInterrupt(lock, std::move(interrupt));
}

void Workers::registerInterrupt(std::unique_lock<std::mutex>& lock, std::function<void()> interrupt)
{
    if (!interrupted_) {
        interrupts_.push_back(std::move(interrupt));
        return;
    }
    // The work is being interrupted already: what registers now (a part first used by work that
    // runs on) gives up at once, as it would have with the others.
    lock.unlock();
    interrupt();
}

bool Workers::ending() const
{
    std::lock_guard lock(mutex_);
    return ending_;
}

bool Workers::waitAll(std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    const auto left = [&] { return int(std::max<qint64>(deadline.remainingTime(), 0)); };
    bool all = general_.waitForDone(left());
    for (const auto& [name, pool] : queues_)
        all = pool->waitForDone(left()) && all;
    return all;
}

int Workers::end(int status)
{
    {
        std::lock_guard lock(mutex_);
        if (ended_)
            return status;
        ending_ = true;
    }
    // No pool is made or handed out any more, so the pools are read without the lock from here on;
    // the interrupts are not, since work that runs on may still register one.
    if (!waitAll(bounds_.finish)) {
        std::vector<std::function<void()>> interrupts;
        {
            std::lock_guard lock(mutex_);
            interrupted_ = true;
            interrupts.swap(interrupts_);
        }
        for (const auto& interrupt : interrupts)
            interrupt();
        if (!waitAll(bounds_.interrupted)) {
            // Something waits on the outside world beyond every bound. Tearing the process down
            // under it would pull the objects it uses away from it: the process ends here.
            std::fputs("background work did not end in time and was abandoned\n", stderr);
            std::fflush(nullptr);
            std::_Exit(status);
        }
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    return status;
}
