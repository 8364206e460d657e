#pragma once

#include "engine/records/people.h"

#include <QList>
#include <QSet>
#include <QString>

// Protection keys: the matching keys of a person's numbers and addresses, or "id:" + the person id
// for someone without any. The archive stores these, so protection follows a number across loads.
namespace Protection {
QSet<QString> keys(const Person& person);
bool isProtected(const Person& person, const QSet<QString>& protectedKeys);
// Ids of the people from Contacts that the key set protects.
QSet<QString> ids(const QList<Person>& people, const QSet<QString>& protectedKeys);
} // namespace Protection
