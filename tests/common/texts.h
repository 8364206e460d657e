#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

// Texts written in the tests (UTF-8, Turkish letters and all) as Qt strings.
namespace Texts {

inline QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

inline QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out.append(S(item));
    return out;
}

} // namespace Texts
