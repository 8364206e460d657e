/*
 * Translates the outcome of a user lock into the storage's answer; a held lock moves into the
 * returned turn, so it lives exactly as long as that turn.
 */
#include "lock/lockstorage.h"

#include "core/io/userlock.h"

namespace {

class FileTurn : public LockStorage::Turn {
  public:
    explicit FileTurn(UserLock lock) : lock_(std::move(lock)) {}

  private:
    UserLock lock_;
};

} // namespace

LockStorage::TurnTaken LockStorage::turnOf(UserLock lock)
{
    using State = TurnTaken::State;
    switch (lock.outcome()) {
    case UserLock::Outcome::held: return {State::held, std::make_unique<FileTurn>(std::move(lock)), {}};
    case UserLock::Outcome::busy: return {State::busy, nullptr, {}};
    case UserLock::Outcome::failed: break;
    }
    return {State::noPlace, nullptr, lock.failure()};
}
