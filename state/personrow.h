#pragma once

#include "core/dates.h"
#include "engine/records/people.h"

#include <QString>

// The texts of one row of the people list, worked out from the person alone.
namespace PersonRow {

// The line under the name: for a contact its organisation and first number (" +2" for two more),
// joined by " · "; for someone not in Contacts "Not in Contacts", or the first number when the
// records gave a name.
QString subtitle(const Person& person);
// The date-added column: "4 Mar 2025", "Mar 2025 öncesi" / "before Mar 2025", or "—".
QString addedText(const Person& person);
QString addedHelp(const Person& person);
// The tooltip of a channel chip: "Calls: last March 4, 2025, 37 in total".
QString chipHelp(Channel channel, const ChannelStat& stat);

} // namespace PersonRow
