#pragma once

#include <QString>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <vector>

// The owner of the process's background work: every pool the program hands work to, and what that
// work uses for as long as the process runs (a service's memory, the desktop's notification
// centre). `main` makes one right after the application object and ends it when the window has
// closed, so that no task runs while the application object or a static it uses is torn down.
// Nothing else makes a pool or thread that outlives the call that made it.
//
// Ending (end()): no work is taken any more; the work handed over runs on for `finish`; whatever
// still runs then is interrupted (a call that waits on a stalled keyring gives up) and given
// `interrupted` more. Work that runs on after that is abandoned: the process ends there, with its
// output flushed, without tearing down anything that work may still use. Files are written
// through a temporary file and a rename (or an SQLite transaction), so an abandoned write leaves
// the file as it was.
class Workers {
  public:
    struct Bounds {
        std::chrono::milliseconds finish{1000};
        std::chrono::milliseconds interrupted{500};
    };

    Workers();
    explicit Workers(Bounds bounds);
    // Ends the work (as end(0)) unless that was done, then lets go of the parts, then of the pools.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // The owner `main` made (or the latest one made since, which a test may make for itself); the
    // program stops with a message when there is none.
    static Workers& current();

    // The pool of short work: the screens' and the model's (OffThread's default). Null once the
    // owner is ending: nothing more is started.
    QThreadPool* general();
    // A queue by name, made on first use: one thread, so its work runs one piece at a time in the
    // order it was handed over. Null once the owner is ending.
    QThreadPool* queue(const QString& name);

    // The one object of type T for the process's work, made on first use (T's default
    // constructor) and let go after every pool has ended, the latest made first. A part whose work
    // may wait on the outside world has a member `void interrupt()`, called as onInterrupt's are.
    template <typename T> T& part()
    {
        if (T* found = static_cast<T*>(find(typeid(T))))
            return *found;
        // Made outside the lock, so that its constructor may reach the owner. Two first uses at
        // once make two, and the first one kept wins: the other is let go at once, so only the kept
        // one's interrupt is ever registered.
        auto made = std::make_shared<T>();
        std::function<void()> interrupt;
        if constexpr (requires(T & t) { t.interrupt(); })
            interrupt = [part = made.get()] { part->interrupt(); };
        return *static_cast<T*>(keep(typeid(T), std::move(made), std::move(interrupt)));
    }

    // Called from end() when work still runs after `finish`: makes the calls that wait on the
    // outside world give up. Runs on the ending thread while that work runs: it must be safe there.
    // Registered once the work has been interrupted (by work that runs on), it is called at once,
    // on the registering thread.
    void onInterrupt(std::function<void()> interrupt);

    // Stops taking work and waits for the work handed over, within the bounds. Returns `status`;
    // when work had to be abandoned it ends the process with `status` instead of returning.
    int end(int status);
    bool ending() const;

  private:
    struct Part {
        std::type_index type;
        std::shared_ptr<void> object;
    };
    bool waitAll(std::chrono::milliseconds bound);
    void* find(std::type_index type) const;
    // The part of `type` already kept, else `made`, kept with its `interrupt` (when there is one).
    void* keep(std::type_index type, std::shared_ptr<void> made, std::function<void()> interrupt);
    // Keeps `interrupt` for end(), or calls it at once (unlocking `lock`) when that is past.
    void registerInterrupt(std::unique_lock<std::mutex>& lock, std::function<void()> interrupt);

    Bounds bounds_;
    Workers* previous_ = nullptr;
    mutable std::mutex mutex_;
    bool ending_ = false;
    bool ended_ = false;
    bool interrupted_ = false; // the interrupts have been called: later ones are called at once
    QThreadPool general_;
    std::vector<std::pair<QString, std::unique_ptr<QThreadPool>>> queues_;
    std::vector<std::function<void()>> interrupts_;
    std::vector<Part> parts_;
};
