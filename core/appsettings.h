#pragma once

#include <QSettings>

#include <memory>

// The user's stored preferences, under the application's own name whatever the process calls itself.
namespace AppSettings {
std::unique_ptr<QSettings> open();
}
