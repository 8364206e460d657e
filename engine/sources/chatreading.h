#pragma once

#include "core/sqlite/sqlitero.h"
#include "engine/sources/chatsources.h"

#include <functional>
#include <optional>

// What the WhatsApp and Messages readers share beyond their public interface.
namespace ChatSources::Reading {

// Opens a chat database in place, read only. A missing file sets the card to `missing` with
// `missingText`; a file the system refuses to let us read sets it to `denied` with `deniedText`;
// a readable file that still cannot be opened (damaged, not a database) is a `warning` with
// `damagedText(reason)`, so that a broken file never asks the user for a permission they already
// gave. All three return none.
std::optional<SQLiteRO> open(const QString& path, SourceStatus& card, const QString& missingText,
                             const QString& deniedText, const std::function<QString(const QString&)>& damagedText);

// A database that opened but could not be read to its end (damaged): the card is a `warning` with
// `detail`, and nothing of what was read counts, so that part of a database never passes for the
// whole of it.
void damaged(ChatLoad& load, const QString& detail);

// Folds one grouped row (a key's messages in one UTC year) into the key's statistics: the latest
// date with its direction wins only when strictly later, so on a tie the row met first keeps it.
void addYear(ChatLoad& load, const QString& key, int year, int count, Date latest, bool outgoing);

// The sum of the message counts over all keys.
qint64 messageCount(const ChatLoad& load);

// The condition, in a statement's text, under which the value `raw` of a date column, read as
// seconds since 2001 through `seconds` (an expression of it), is a date: a number (SQLite would read
// a text or blob as one, "abc" as 0) within Dates::plausible at `now`. The counting is SQLite's, so
// the rule goes into the statements.
QByteArray plausibleDate(const QByteArray& raw, const QByteArray& seconds, Date now);

// The card's sentence on `count` messages (at least one) left out for a date that is none.
QString leftOutText(qint64 count);

} // namespace ChatSources::Reading
