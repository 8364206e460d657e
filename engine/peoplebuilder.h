#pragma once

#include "engine/people.h"

#include <QList>
#include <QString>

namespace PeopleBuilder {

// The CSV text of a people list: a header line and one line per person, ";"-separated, every cell
// quoted, in the interface language; no byte-order mark and no final line feed.
QString csv(const QList<Person>& people);

}  // namespace PeopleBuilder
