#pragma once

#include "core/lang.h"
#include "lock/applock.h"
#include "state/model.h"
#include "tests/common/fixtures.h"
#include "tests/lock/locktesting.h"
#include "testsupport/lockqueue.h"
#include "testsupport/memorylockstorage.h"
#include "window/application.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <memory>

// A model that never loads, on a lock storage in memory, with no stored preferences.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Lang::set(false);
        Fixtures::clearSettings();
        auto memory = std::make_unique<MemoryLockStorage>();
        store = memory.get();
        AppLock::setStorage(std::move(memory));
        Model::Services s = KorvaloApp::services().model;
        // The model asks as it is made whether a lock is on: the application makes it before it names
        // its main thread (main.cpp), these tests after.
        s.lockIsOn = [] { return LockQueue::waited(&AppLock::isEnabled); };
        s.load = [](const std::optional<QString>&, const std::optional<QString>&) { return LoadResult{}; };
        s.listBackups = [] { return QList<BackupFile>{}; };
        model = std::make_unique<Model>(s);
        // The model asks whether a lock stands on the lock's queue: answered before the test
        // changes the storage.
        finishLockCalls();
    }
    void TearDown() override
    {
        model.reset();
        AppLock::setStorage(nullptr);
        Fixtures::clearSettings();
    }

    template <typename T> QVariant setting(const Prefs::Setting<T>& s) const { return Fixtures::storedSetting(s); }

    MemoryLockStorage* store = nullptr;
    std::unique_ptr<Model> model;
};

// The texts of the visible labels, in the order they were made.
inline QStringList visibleTexts(const QWidget* root)
{
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root) && !l->text().isEmpty())
            out << l->text();
    return out;
}
