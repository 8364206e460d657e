#pragma once

#include "core/lang.h"
#include "lock/applock.h"
#include "testsupport/lockqueue.h"
#include "testsupport/memorylockstorage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <memory>
#include <ostream>

// Waits until the calls handed to the lock's queue have run and their answers have arrived.
inline void finishLockCalls()
{
    AppLock::queue()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The lock service on a storage in memory, with records made at one PBKDF2 round so that tests stay
// fast; the service itself only ever makes records at AppLock::rounds.
class LockTest : public ::testing::Test {
  protected:
    static constexpr double t0 = 1'700'000'000; // a fixed "now"
    static inline const QString password = QStringLiteral("doğru şifre");

    void SetUp() override
    {
        Lang::set(false);
        auto memory = std::make_unique<MemoryLockStorage>();
        store = memory.get();
        AppLock::setStorage(std::move(memory));
    }
    void TearDown() override
    {
        AppLock::keepOffThread(nullptr);
        AppLock::setStorage(nullptr);
    }

    // Stores a fresh record for `password`, with a two-step secret when asked.
    LockConfig lock(const QByteArray& totpSecret = {})
    {
        LockConfig c = LockQueue::waited([] { return AppLock::makeConfig(password, 1); });
        if (!totpSecret.isEmpty())
            c.totpSecret = totpSecret;
        put(c);
        return c;
    }
    void put(const LockConfig& c) { store->item = c.toJson(); }
    LockConfig stored() const
    {
        const auto c = LockConfig::fromJson(store->item.value_or(QByteArray()));
        EXPECT_TRUE(c.has_value());
        return c.value_or(LockConfig{});
    }

    MemoryLockStorage* store = nullptr;
};

namespace AppLock {
// gtest prints attempts by this.
inline std::ostream& operator<<(std::ostream& os, const Attempt& a)
{
    static const char* names[] = {"wrong",   "wait",    "ok",      "codeNeeded", "unreadable",
                                  "stalled", "damaged", "noStore", "busy",       "unguarded"};
    return os << names[int(a.kind)] << "(" << a.value << ")";
}
} // namespace AppLock
