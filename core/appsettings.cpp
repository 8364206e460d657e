/*
 * Builds a fresh per-user settings object on each call, and a store syncs its own object before
 * that object is destroyed.
 */
#include "core/appsettings.h"

namespace AppSettings {

std::unique_ptr<QSettings> open()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvalo"),
                                       QStringLiteral("Korvalo"));
}

void store(const QString& key, const QVariant& value)
{
    auto settings = open();
    settings->setValue(key, value);
    settings->sync();
}

} // namespace AppSettings
