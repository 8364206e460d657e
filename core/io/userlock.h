#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <utility>

// A lock that holds between every process of the user, however each was started: a file in a
// folder of the user's own, locked with flock for as long as the object lives. The kernel lets go
// of it however the process ends.
//
// The user's folder is found from the user's id alone, never from the environment, so that two
// processes with different runtime or data folders, or none, still meet: "/tmp/korvalo-<uid>",
// made owner-only; where someone else holds that name, "/run/user/<uid>" (the user's runtime
// folder, made by the system). A folder is used only when it is a real folder (not a link) of the
// user's with no access for anyone else.
//
// Neither a lock file deleted nor one replaced by something else (a link, a folder) turns the
// lock off for later takers: what stands in the way in the user's own folder is removed and the
// file made again, and a lock counts as taken only once the file it is taken on is still the one
// at its name. The file is removed again when the lock is let go.
class UserLock {
  public:
    enum class Outcome {
        held,   // the lock is this object's
        busy,   // another holds it and did not let go in time (or the wait was stopped)
        failed, // no lock file can be used: `error()` says why
    };

    // The user's folder for these locks (made when missing), or an empty text with `error` set
    // when none can be used.
    static QString folder(int* error = nullptr);

    // Takes the lock named `name` (a plain file name) in `folder` (the user's when empty),
    // waiting at most `within` for another holder to let go; `stopped`, asked while waiting, ends
    // the wait early. A zero `within` tries once.
    static UserLock take(const QString& name, std::chrono::milliseconds within, const QString& folder = QString(),
                         const std::function<bool()>& stopped = {});

    UserLock() = default;
    ~UserLock() { release(); }
    UserLock(UserLock&& o) noexcept
        : path_(std::exchange(o.path_, QString())), fd_(std::exchange(o.fd_, -1)), outcome_(o.outcome_),
          error_(o.error_)
    {
    }
    UserLock& operator=(UserLock&& o) noexcept;
    UserLock(const UserLock&) = delete;
    UserLock& operator=(const UserLock&) = delete;

    bool held() const { return fd_ >= 0; }
    Outcome outcome() const { return outcome_; }
    // The errno of a failure, 0 otherwise.
    int error() const { return error_; }
    // The lock file's path (also when it could not be taken).
    const QString& path() const { return path_; }
    // Lets go of the lock (removing its file) if it is held.
    void release();

  private:
    QString path_;
    int fd_ = -1;
    Outcome outcome_ = Outcome::failed;
    int error_ = 0;
};
