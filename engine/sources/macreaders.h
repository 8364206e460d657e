#pragma once

#include "core/dates.h"
#include "core/paths.h"
#include "engine/records/records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>

// The readers of the Mac's own records: its call history and its Contacts databases. Each reads
// a private copy, never the live file, and never fails as a whole: problems become lines in
// `result.errors` and the `needsAccess` flag, and what could be read is returned.
namespace Loader {

// The calls of a call-history database (the Mac's by default, or one from a phone backup). A call
// whose date is none at `now` (Dates::plausible; a text or blob is none) is left out and counted in
// `result.callsLeftOut`; one without a date is skipped.
QList<CallRecord> loadCalls(LoadResult& result, const QString& path = Paths::callDB(), Date now = Dates::now());

// The Contacts databases in `folder`: the main file, then one per account under "Sources".
QStringList addressBookFiles(LoadResult& result, const QString& folder = Paths::addressBookDir());

// Every phone number and e-mail address of every card in those databases, one entry per name
// and key, the first read winning; fills `result.cardUIDs` and the per-file counts in
// `result.matchStats`. A card's creation or change date that is none at `now` (Dates::plausible;
// a text or blob is none) is read as no date, and the card counted in `result.cardDatesLeftOut`.
QList<PhoneEntry> loadContacts(LoadResult& result, const QString& folder = Paths::addressBookDir(),
                               Date now = Dates::now());

// A file access the operating system refused (EACCES or EPERM), as opposed to a missing or
// damaged file.
bool isPermissionError(const std::exception& error);

} // namespace Loader
