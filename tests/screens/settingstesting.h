#pragma once

#include "state/model.h"
#include "core/appsettings.h"
#include "core/lang.h"
#include "lock/applock.h"
#include "lock/memorylockstorage.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <memory>

// A model that never loads, on a lock storage in memory, with no stored preferences.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Lang::forceForTesting(false);
        AppSettings::open()->clear();
        auto memory = std::make_unique<MemoryLockStorage>();
        store = memory.get();
        AppLock::setStorage(std::move(memory));
        ModelServices s = ModelServices::real();
        s.load = [](const std::optional<QString>&, const std::optional<QString>&) { return LoadResult{}; };
        s.listBackups = [] { return QList<BackupFile>{}; };
        model = std::make_unique<Model>(s);
    }
    void TearDown() override
    {
        model.reset();
        AppLock::setStorage(nullptr);
        AppSettings::open()->clear();
    }

    QVariant setting(const QString& key) const { return AppSettings::open()->value(key); }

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
