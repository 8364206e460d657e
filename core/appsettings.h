#pragma once

#include <QSettings>

#include <memory>

// The user's stored preferences, under the application's own name whatever the process calls itself.
namespace AppSettings {
std::unique_ptr<QSettings> open();
// Stores one value and writes it out at once, so that another reader sees it.
void store(const QString& key, const QVariant& value);
} // namespace AppSettings
