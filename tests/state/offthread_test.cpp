// The one way slow work leaves the main thread: the result comes back on the context's thread,
// and never to a context that is gone.
#include "state/offthread.h"
#include "tests/state/modeltesting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <future>
#include <memory>

using ModelTesting::waitFor;

TEST(OffThread, RunsOffTheMainThreadAndAnswersOnIt)
{
    QObject context;
    QThread* worker = nullptr;
    QThread* answeredOn = nullptr;
    int answer = 0;
    OffThread::run(
        &context,
        [&worker] {
            worker = QThread::currentThread();
            return 42;
        },
        [&](int result) {
            answeredOn = QThread::currentThread();
            answer = result;
        });
    ASSERT_TRUE(waitFor([&] { return answer != 0; }));
    EXPECT_EQ(answer, 42);
    EXPECT_NE(worker, QCoreApplication::instance()->thread());
    EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
}

// Work that is done before run() returns still answers in a later turn, never inside run().
TEST(OffThread, AnswersInALaterTurnOnly)
{
    QObject context;
    std::atomic<bool> worked = false;
    bool answered = false;
    OffThread::run(
        &context, [&worked] { worked = true; }, [&answered] { answered = true; });
    while (!worked)
        QThread::msleep(1);
    QThread::msleep(20);
    EXPECT_FALSE(answered);
    ASSERT_TRUE(waitFor([&] { return answered; }));
}

TEST(OffThread, DropsTheAnswerWhenTheContextIsGone)
{
    auto context = std::make_unique<QObject>();
    std::promise<void> gate;
    std::shared_future<void> released = gate.get_future().share();
    std::atomic<bool> worked = false;
    bool answered = false;
    OffThread::run(
        context.get(),
        [released, &worked] {
            released.wait();
            worked = true;
            return 1;
        },
        [&answered](int) { answered = true; });
    context.reset();
    gate.set_value();
    ASSERT_TRUE(waitFor([&] { return worked.load(); }));
    // Every event the work could have posted has been handled.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}
