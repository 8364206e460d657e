/*
 * Recognises a nameless card by comparing its name with the placeholder, so entries must carry the
 * text of unnamed() itself; an empty name would take the "ad:" branch.
 */
#include "engine/records/records.h"

#include "core/lang.h"
#include "core/text.h"

const QString& PhoneEntry::unnamed()
{
    static const QString text = L("(adsız)", "(no name)");
    return text;
}

QString PhoneEntry::personID(const QString& name, const QString& uid)
{
    if (name == unnamed())
        return QStringLiteral("uid:") + uid;
    return QStringLiteral("ad:") + Text::lowerIdentity(name);
}

qint64 Row::thisYear() const
{
    return perYear.value(Dates::currentYear());
}

qint64 Row::lastYear() const
{
    return perYear.value(Dates::currentYear() - 1);
}
