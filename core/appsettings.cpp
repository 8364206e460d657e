#include "core/appsettings.h"

namespace AppSettings {

std::unique_ptr<QSettings> open()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Korvalo"), QStringLiteral("Korvalo"));
}

}  // namespace AppSettings
