#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <utility>

// A lock that holds between every process of the user, however each was started: a file locked
// with flock for as long as the object lives. The kernel lets go of it however the process ends.
//
// Most such files live in a folder of the user's own (folder()), found from the user's id and the
// account database alone, never from the environment, so that two processes with different
// runtime or data folders, or none, still meet. It is the first of these that can be used:
// "/tmp/korvalo-<uid>", made owner-only; "/run/user/<uid>" (the user's runtime folder, made by
// the system), where someone else holds that name or /tmp is full; "<home>/.cache/korvalo-locks"
// under the home folder the account database names, made owner-only, where there is neither (su,
// ssh without a login session, containers). A folder is used only when it is a real folder (not a
// link) of the user's with no access for anyone else. A lock can also live beside the file it
// guards (beside()), in that file's folder as it is.
//
// Neither a lock file deleted nor one replaced by something else (a link, a folder) turns the
// lock off for later takers: what stands in the way is removed and the file made again, and a lock
// counts as taken only once the file it is taken on is still the one at its name. The file is
// removed again when the lock is let go.
class UserLock {
  public:
    enum class Outcome {
        held,   // the lock is this object's
        busy,   // another holds it and did not let go in time (or the wait was stopped)
        failed, // no lock file can be used: `failure()` says why
    };

    // Where the user's folder is looked for, in this order.
    struct Places {
        QString tmp;     // made when missing
        QString runtime; // never made
        QString home;    // the account's home folder, never made: the folder is made inside it
        // "/tmp/korvalo-<uid>", "/run/user/<uid>" and the home folder of the account database.
        static Places standard();
        // The folder used inside `home`.
        static QString inHome(const QString& home);
    };
    struct Folder {
        QString path;    // empty when no place can be used
        QString failure; // then: each place and why it cannot be used, in the interface language
    };
    // The user's folder for these locks (made when missing).
    static Folder folder(const Places& places = Places::standard());

    // Takes the lock named `name` (a plain file name) in `folder` (the user's when empty),
    // waiting at most `within` for another holder to let go; `stopped`, asked while waiting, ends
    // the wait early. A zero `within` tries once.
    static UserLock take(const QString& name, std::chrono::milliseconds within, const QString& folder = QString(),
                         const std::function<bool()>& stopped = {});
    // Takes the lock file at `path`, in a folder that is used as it is: made when missing (owner-
    // only), but never required to be the user's alone, and its mode left as it was. Tries once.
    static UserLock beside(const QString& path);

    UserLock() = default;
    ~UserLock() { release(); }
    UserLock(UserLock&& o) noexcept
        : path_(std::exchange(o.path_, QString())), fd_(std::exchange(o.fd_, -1)), outcome_(o.outcome_),
          error_(o.error_), failure_(std::exchange(o.failure_, QString()))
    {
    }
    UserLock& operator=(UserLock&& o) noexcept;
    UserLock(const UserLock&) = delete;
    UserLock& operator=(const UserLock&) = delete;

    bool held() const { return fd_ >= 0; }
    Outcome outcome() const { return outcome_; }
    // The errno of a failure, 0 otherwise.
    int error() const { return error_; }
    // When failed: the path that could not be used (each place, when no folder of the user's could
    // be had) and why, in the interface language.
    const QString& failure() const { return failure_; }
    // The lock file's path (also when it could not be taken; empty when no folder could be had).
    const QString& path() const { return path_; }
    // Lets go of the lock (removing its file) if it is held.
    void release();

  private:
    static UserLock takeIn(const QString& folder, const QString& name, std::chrono::milliseconds within, bool own,
                           const std::function<bool()>& stopped);

    QString path_;
    int fd_ = -1;
    Outcome outcome_ = Outcome::failed;
    int error_ = 0;
    QString failure_;
};
