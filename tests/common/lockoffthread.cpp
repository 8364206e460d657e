// The screens' and the window's tests keep the application's rule on the lock: every lock call that
// derives a key or reaches the storage on the main thread fails the test that made it, in every
// build (the application itself stops only a debug build). Test code that sets up or reads the
// record goes through LockQueue::waited, as the application goes through the lock's queue.
#include "lock/applock.h"

#include <gtest/gtest.h>

#include <QThread>

namespace {

// Named afresh for every test, before its fixture is set up: a test may name another thread, or
// none, for what it checks.
class LockOffMainThread : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        AppLock::keepOffThread(QThread::currentThread(), [](const char* what) {
            ADD_FAILURE() << what << ": a slow lock call on the main thread; run it through AppLock::queue()";
        });
    }
    void OnTestEnd(const ::testing::TestInfo&) override { AppLock::keepOffThread(nullptr); }
};

// Registered before main runs the tests; gtest owns it. OpenSSL is set up here, before the lock's
// queue exists (its record calls now run there): its clean-up at exit then comes after the queue's
// static thread pool has ended, not before, which would leave the queue thread's state unfreed.
[[maybe_unused]] const bool registered = [] {
    AppLock::random(1);
    ::testing::UnitTest::GetInstance()->listeners().Append(new LockOffMainThread);
    return true;
}();

} // namespace
