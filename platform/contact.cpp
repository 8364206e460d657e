#include "platform/contact.h"

#include <QDate>

bool DateParts::isValid() const
{
    // A year-less date is checked in a leap year, so that 29 February stays possible.
    return QDate::isValid(year.value_or(2000), month, day) && (!year || (*year >= 1 && *year <= 9999));
}

bool Contact::isValidIdentifier(const QString& identifier)
{
    if (identifier.isEmpty() || identifier.size() > 256)
        return false;
    for (const QChar c : identifier)
        if (c == QLatin1Char('|') || c.category() == QChar::Other_Control)
            return false;
    return true;
}
