// The owner of the background work: ending it waits for the work handed over, interrupts what
// outlives the first bound, takes nothing more, and lets go of the parts that work used only after
// it.
#include "core/workers.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

namespace {

// What happened, in order, from any thread.
struct Events {
    std::mutex mutex;
    QStringList list;
    void add(const QString& what)
    {
        std::lock_guard lock(mutex);
        list.append(what);
    }
};

// A part whose end is recorded, as a service's memory that work reads.
struct Recorded {
    Events* events = nullptr;
    ~Recorded()
    {
        if (events)
            events->add(QStringLiteral("part gone"));
    }
};

} // namespace

TEST(Workers, EndWaitsForTheWorkThenLetsItsPartsGo)
{
    Events events;
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::thread opener;
    {
        Workers workers;
        EXPECT_EQ(&Workers::current(), &workers);
        workers.part<Recorded>().events = &events;
        EXPECT_EQ(&workers.part<Recorded>(), &workers.part<Recorded>());
        std::atomic<bool> started = false;
        workers.queue(QStringLiteral("one"))->start([&, open] {
            started = true;
            open.wait();
            events.add(QStringLiteral("work done"));
        });
        workers.general()->start([&, open] {
            open.wait();
            events.add(QStringLiteral("general done"));
        });
        // The work ends only once the owner is ending, which must then wait for it.
        opener = std::thread([&] {
            while (!workers.ending())
                std::this_thread::yield();
            gate.set_value();
        });
        EXPECT_EQ(workers.end(7), 7);
        events.add(QStringLiteral("ended"));
        EXPECT_TRUE(started);
        // Nothing more is taken.
        EXPECT_EQ(workers.general(), nullptr);
        EXPECT_EQ(workers.queue(QStringLiteral("one")), nullptr);
        EXPECT_EQ(workers.queue(QStringLiteral("new")), nullptr);
    }
    opener.join();
    const QStringList order = events.list;
    ASSERT_EQ(order.size(), 4) << order.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(order.mid(2), (QStringList{QStringLiteral("ended"), QStringLiteral("part gone")}));
}

// Work that waits on the outside world beyond the first bound is interrupted, and the owner ends
// once it has given up.
TEST(Workers, WorkOutlivingTheFirstBoundIsInterrupted)
{
    std::promise<void> interrupted;
    std::shared_future<void> given = interrupted.get_future().share();
    std::atomic<bool> gaveUp = false;
    Workers workers(Workers::Bounds{std::chrono::milliseconds(50), std::chrono::minutes(5)});
    workers.onInterrupt([&] { interrupted.set_value(); });
    workers.queue(QStringLiteral("stalled"))->start([&, given] {
        given.wait();
        gaveUp = true;
    });
    EXPECT_EQ(workers.end(0), 0);
    EXPECT_TRUE(gaveUp);
}

namespace {

// A part whose first use may come from two threads at once: each makes its own copy before one is
// kept. It records which copies its interrupt was called on.
struct Contested {
    static inline std::latch* bothMaking = nullptr;
    static inline std::atomic<int> made = 0;
    static inline std::mutex mutex;
    static inline std::vector<const Contested*> interrupted;

    Contested()
    {
        ++made;
        // Both threads make their copy before either is kept.
        bothMaking->arrive_and_wait();
    }
    void interrupt()
    {
        std::lock_guard lock(mutex);
        interrupted.push_back(this);
    }
};

} // namespace

// Two first uses at once make two copies; only the one kept is interrupted when the owner ends
// (the other is gone by then).
TEST(Workers, OnlyTheKeptCopyOfAContestedPartIsInterrupted)
{
    std::latch bothMaking(2);
    Contested::bothMaking = &bothMaking;
    Contested::made = 0;
    Contested::interrupted.clear();
    std::promise<void> interrupted;
    std::shared_future<void> given = interrupted.get_future().share();
    Workers workers(Workers::Bounds{std::chrono::milliseconds(50), std::chrono::minutes(5)});
    Contested* first = nullptr;
    Contested* second = nullptr;
    std::thread a([&] { first = &workers.part<Contested>(); });
    std::thread b([&] { second = &workers.part<Contested>(); });
    a.join();
    b.join();
    EXPECT_EQ(Contested::made, 2);
    EXPECT_EQ(first, second);
    workers.onInterrupt([&] { interrupted.set_value(); });
    workers.queue(QStringLiteral("stalled"))->start([given] { given.wait(); });
    EXPECT_EQ(workers.end(0), 0);
    EXPECT_EQ(Contested::interrupted, std::vector<const Contested*>{first});
}

namespace {

// A part first used by work only after that work was interrupted.
struct Late {
    static inline std::promise<void>* interrupted = nullptr;
    void interrupt() { interrupted->set_value(); }
};

} // namespace

// Work that runs on after the interrupt may still make a part or register an interrupt: the list
// end() was walking grew under it, and what came late was never interrupted, so the work waited on
// the outside world until it was abandoned. It now gives up at once.
TEST(Workers, WhatRegistersAfterTheInterruptIsInterruptedAtOnce)
{
    constexpr auto bound = std::chrono::minutes(2);
    std::promise<void> first;
    std::shared_future<void> firstGiven = first.get_future().share();
    std::promise<void> late;
    Late::interrupted = &late;
    std::future<void> lateGiven = late.get_future();
    std::promise<void> registered;
    std::future<void> registeredGiven = registered.get_future();
    std::atomic<bool> partGaveUp = false;
    std::atomic<bool> registeredGaveUp = false;
    Workers workers(Workers::Bounds{std::chrono::milliseconds(50), std::chrono::minutes(5)});
    workers.onInterrupt([&] { first.set_value(); });
    workers.queue(QStringLiteral("stalled"))->start([&, firstGiven] {
        firstGiven.wait();
        workers.part<Late>();
        partGaveUp = lateGiven.wait_for(bound) == std::future_status::ready;
        workers.onInterrupt([&] { registered.set_value(); });
        registeredGaveUp = registeredGiven.wait_for(bound) == std::future_status::ready;
    });
    EXPECT_EQ(workers.end(3), 3);
    EXPECT_TRUE(partGaveUp);
    EXPECT_TRUE(registeredGaveUp);
}
