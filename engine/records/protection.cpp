/*
 * Turns each person into a set of keys and compares it with the protected set, where a single
 * shared key is enough.
 */
#include "engine/records/protection.h"

#include "core/phonekey.h"

namespace Protection {

QSet<QString> keys(const Person& person)
{
    QSet<QString> out;
    for (const PersonNumber& n : person.numbers)
        out.insert(PhoneKey::make(n.number));
    for (const QString& e : person.emails)
        out.insert(PhoneKey::make(e));
    // An empty key must go before the test below: it would block the id fallback and let unrelated
    // people match each other.
    out.remove(QString());
    if (out.isEmpty())
        out.insert(QStringLiteral("id:") + person.id);
    return out;
}

bool isProtected(const Person& person, const QSet<QString>& protectedKeys)
{
    if (protectedKeys.isEmpty())
        return false;
    return keys(person).intersects(protectedKeys);
}

QSet<QString> ids(const QList<Person>& people, const QSet<QString>& protectedKeys)
{
    QSet<QString> out;
    if (protectedKeys.isEmpty())
        return out;
    for (const Person& p : people)
        if (p.inContacts && isProtected(p, protectedKeys))
            out.insert(p.id);
    return out;
}

} // namespace Protection
