#pragma once

// Inside the lock service: the counting shared by password and code attempts, and what the process
// remembers of its own attempts. Not for callers outside lock/.

#include "lock/applock.h"

#include <optional>

namespace AppLock::Attempts {

// One read, change and write of the record, made a single step between processes for as long as
// the object lives (LockStorage::turn). Steps nested on one thread (a change that checks the
// current password) share the outermost one. `refusal()` when there is no turn: another process
// kept the record (busy), or no lock file can keep the turn (unguarded).
class Step {
  public:
    Step();
    ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    const std::optional<Attempt>& refusal() const { return refusal_; }

  private:
    std::optional<Attempt> refusal_;
};

// The record an attempt works on, or the answer that needs no checking: `ok` without a lock (or,
// for codes, without two-step), `unreadable`, or the running wait.
struct Start {
    std::optional<Attempt> answer;
    LockConfig config;
};
Start start(double now, bool codes = false);

// Counts one wrong attempt, stores the record and returns the attempt's result.
Attempt fail(LockConfig& config, double now);
// Resets the counters after a success and stores the record.
void succeed(LockConfig& config);
// Remembers an accepted two-step step, or a used recovery code, for as long as the process runs.
void rememberStep(qint64 step);
void rememberRecovery(const QByteArray& digest);

} // namespace AppLock::Attempts
