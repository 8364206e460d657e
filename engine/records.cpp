/*
 * Derives a row's sort name and yearly counts anew on each call, while the placeholder name keeps
 * its first-use language.
 */
#include "engine/records.h"

#include "engine/lang.h"
#include "engine/text.h"

const QString& PhoneEntry::unnamed()
{
    static const QString text = L("(adsız)", "(no name)");
    return text;
}

QString Row::nameSort() const
{
    return Text::lowerIdentity(name);
}

qint64 Row::thisYear() const
{
    return perYear.value(Dates::currentYear());
}

qint64 Row::lastYear() const
{
    return perYear.value(Dates::currentYear() - 1);
}
