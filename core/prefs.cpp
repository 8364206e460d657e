#include "core/prefs.h"

#include "core/appsettings.h"

namespace Prefs {

namespace {

// One store per thread, kept: opening one costs far more than reading from it, and the stores of a
// process share what was read and written, so a value set through another store is seen at once.
QSettings& store()
{
    thread_local const std::unique_ptr<QSettings> settings = AppSettings::open();
    return *settings;
}

} // namespace

int candidateYearsValue()
{
    const int stored = integer(candidateYears);
    return stored == 1 || stored == 2 || stored == 3 || stored == 5 ? stored : 2;
}

int reminderDaysValue()
{
    bool ok = false;
    const int days = store().value(reminderDays).toInt(&ok);
    return ok ? days : 30;
}

int integer(const QString& key)
{
    bool ok = false;
    const int value = store().value(key).toInt(&ok);
    return ok ? value : 0;
}

double real(const QString& key)
{
    bool ok = false;
    const double value = store().value(key).toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace Prefs
