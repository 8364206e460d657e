#pragma once

#include "core/dates.h"
#include "engine/records/people.h"
#include "state/agefilter.h"
#include "state/pane.h"
#include "state/peopleindex.h"
#include "state/personsort.h"

#include <QList>
#include <QString>

#include <optional>

// What the people list is narrowed and ordered by: the pane, the window's search text and the
// header's pickers and sort menu.
struct PeopleFilter {
    Pane pane = Pane::all;
    QString search;
    std::optional<Channel> channel;
    AgeFilter age = AgeFilter::any;
    AddedFilter added;
    PersonSort sort = PersonSort::last;
};

// The people list's pipeline: the pane's members, kept by the channel, last-contact, date-added
// and search tests in that order, then stably sorted. It runs over the people index when one of
// its inputs changes, never while rows are painted.
namespace PeopleList {

// The search text as compared: blanks and tabs trimmed at both ends (line breaks kept),
// lower-cased without the locale, composed; and its numeric characters.
struct Query {
    QString text;
    QString digits;
};
Query query(const QString& search);

// Whether the pane offers the date-added picker: every pane but the not-in-Contacts one. A pane
// without it ignores the date-added choice, which stays for the panes that show it.
bool offersAddedFilter(Pane pane);
// The date-added choice that applies on the filter's pane.
AddedFilter appliedAdded(const PeopleFilter& filter);

// The order used: on the recently-added pane the default order sorts by date added.
PersonSort effectiveSort(Pane pane, PersonSort sort);

// The positions (in the people list) of `members` that pass the filter, in the filter's order;
// people with equal keys keep the order of `members`.
QList<qsizetype> compute(const PeopleIndex& index, const QList<Person>& people, const QList<qsizetype>& members,
                         const PeopleFilter& filter, Date now);

} // namespace PeopleList
