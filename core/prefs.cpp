#include "core/prefs.h"

#include "core/appsettings.h"

namespace Prefs {

int candidateYearsValue()
{
    const int stored = integer(candidateYears);
    return stored == 1 || stored == 2 || stored == 3 || stored == 5 ? stored : 2;
}

int integer(const QString& key)
{
    bool ok = false;
    const int value = AppSettings::open()->value(key).toInt(&ok);
    return ok ? value : 0;
}

double real(const QString& key)
{
    bool ok = false;
    const double value = AppSettings::open()->value(key).toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace Prefs
