#pragma once

#include "engine/archive/archivestore.h"
#include "engine/records/protection.h"
#include "state/model.h"
#include "state/modelservices.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace ModelTesting {

// Loads that wait on the worker until the test hands each its result, in the order they started.
class HeldLoads {
  public:
    struct Seen {
        std::optional<QString> importBackup;
        std::optional<QString> password;
    };

    LoadResult run(const std::optional<QString>& importBackup, const std::optional<QString>& password)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        seen_.push_back({importBackup, password});
        // A test that failed before releasing it must not hang the model's destructor.
        if (!ready_.wait_for(lock, std::chrono::seconds(60), [this] { return !results_.empty(); })) {
            ADD_FAILURE() << "a held load was never released";
            return {};
        }
        LoadResult r = std::move(results_.front());
        results_.pop_front();
        return r;
    }
    void release(LoadResult result)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back(std::move(result));
        ready_.notify_all();
    }
    std::vector<Seen> seen() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    size_t started() const { return seen().size(); }

  private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Seen> seen_;
    std::deque<LoadResult> results_;
};

// A model whose loads, lock answer and clock the test holds; the archive is the real one under
// KORVALO_ARCHIVE, its writes failing while `archiveRefuses` is set.
struct Harness {
    std::shared_ptr<HeldLoads> loads = std::make_shared<HeldLoads>();
    std::shared_ptr<bool> lockOn = std::make_shared<bool>(false);
    std::shared_ptr<Date> clock = std::make_shared<Date>(Fixtures::date("2025-06-15T12:00:00Z"));
    std::shared_ptr<std::optional<QSet<QString>>> hidden = std::make_shared<std::optional<QSet<QString>>>();
    // While set, every list write fails as an archive that cannot be opened fails it.
    std::shared_ptr<std::atomic<bool>> archiveRefuses = std::make_shared<std::atomic<bool>>(false);

    Model::Services services() const
    {
        Model::Services s = ModelServices::real();
        s.load = [loads = loads](const std::optional<QString>& b, const std::optional<QString>& p) {
            return loads->run(b, p);
        };
        s.dupIgnored = [hidden = hidden] { return *hidden; };
        s.lockIsOn = [lockOn = lockOn] { return *lockOn; };
        s.now = [clock = clock] { return *clock; };
        const auto refuse = [refuses = archiveRefuses] {
            if (*refuses)
                throw ArchiveError(ArchiveError::Kind::cannotOpen, QStringLiteral("refused for the test"));
        };
        s.setCleanup = [write = s.setCleanup, refuse](const QSet<QString>& ids, bool on) {
            refuse();
            write(ids, on);
        };
        s.setProtected = [write = s.setProtected, refuse](const QSet<QString>& keys, bool on) {
            refuse();
            write(keys, on);
        };
        s.setDuplicateIgnored = [write = s.setDuplicateIgnored, refuse](const QString& id, bool on) {
            refuse();
            write(id, on);
        };
        s.setBackupIgnored = [write = s.setBackupIgnored, refuse](const BackupInfo& backup, bool ignored) {
            refuse();
            write(backup, ignored);
        };
        s.resetIgnoredDuplicates = [write = s.resetIgnoredDuplicates, refuse] {
            refuse();
            write();
        };
        s.removeTelegram = [write = s.removeTelegram, refuse] {
            refuse();
            write();
        };
        return s;
    }
};

inline bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 20000);
}

// Reads the model's list of backups again and waits until the list is in.
inline bool backupsReread(Model& model)
{
    auto read = std::make_shared<bool>(false);
    model.rereadBackups([read] { *read = true; });
    return waitFor([&] { return *read; });
}

// Starts a load and finishes it with `result`; releases every held load when the model goes.
inline void loadWith(Model& model, HeldLoads& loads, const LoadResult& result)
{
    const size_t before = loads.started();
    model.reload();
    ASSERT_TRUE(waitFor([&] { return loads.started() == before + 1; }));
    loads.release(result);
    ASSERT_TRUE(waitFor([&] { return !model.loading(); }));
}
inline void releaseAll(Model& model, HeldLoads& loads, const LoadResult& result)
{
    while (model.loading()) {
        loads.release(result);
        waitFor([&] { return !model.loading(); });
    }
}

inline Person contact(const QString& name, const QString& number = {})
{
    Person p;
    p.id = QStringLiteral("ad:") + name;
    p.name = name;
    p.inContacts = true;
    if (!number.isEmpty())
        p.numbers.append(PersonNumber{number, {}, std::nullopt, false});
    return p;
}

// The Sources card of Telegram before any export is imported: it offers to choose one.
inline SourceStatus telegramToImport()
{
    SourceStatus telegram;
    telegram.id = QStringLiteral("telegram");
    telegram.title = QStringLiteral("Telegram");
    telegram.icon = Symbol::paperplaneFill;
    telegram.state = SourceStatus::State::missing;
    telegram.action = SourceStatus::Action::telegram;
    return telegram;
}

// A result of these people with the stored lists as a load makes them.
inline LoadResult resultOf(QList<Person> people, QSet<QString> cleanup = {}, QSet<QString> protectedKeys = {})
{
    LoadResult r;
    r.people = std::move(people);
    r.protectedKeys = std::move(protectedKeys);
    r.protectedIDs = Protection::ids(r.people, r.protectedKeys);
    r.cleanup = cleanup.subtract(r.protectedIDs);
    return r;
}

} // namespace ModelTesting
