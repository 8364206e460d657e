#pragma once

#include "core/dates.h"
#include "engine/records/people.h"
#include "engine/records/records.h"
#include "engine/sources/chatsources.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ArchiveStore;

namespace PeopleBuilder {

// True when a creation date lies in an hour of a bulk synchronisation; false for no date.
using BulkTest = std::function<bool(const std::optional<Date>&)>;

// The chat statistics an import stored in the archive, as read from it: its summary (none when
// nothing was imported) and the statistics per key as they were filed.
struct StoredChats {
    std::optional<ChatImportSummary> summary;
    QHash<QString, ChannelStat> stats;
    // Why the archive's statistics were read only in part, if they were.
    std::optional<QString> failure;
    // What the Telegram card tells instead of the figures when a table they come from is missing or
    // was not read whole (ArchiveStore::tableDamage).
    std::optional<QString> damage;
};

// The stored Telegram statistics of `archive`; nothing for no archive.
StoredChats storedTelegram(const ArchiveStore* archive);

// What a build reads besides its arguments: the two chat readers, the stored Telegram statistics
// and the present moment. The defaults are the real readers (with their KORVALO_* overrides), the
// build's own archive and the time of construction.
struct Surroundings {
    std::function<ChatLoad()> whatsApp = [] { return ChatSources::loadWhatsApp(); };
    std::function<ChatLoad()> messages = [] { return ChatSources::loadMessages(); };
    Date now = Dates::now();
    // Empty: read from the build's archive when they are needed.
    std::function<StoredChats()> telegram = {};
};

// The last stage of a load: turns the contact entries, the calls (their keys mapped to contact
// keys by `resolved`, a key without an entry standing for itself) and, unless
// `result.needsAccess`, the WhatsApp, Messages and stored Telegram statistics into
// `result.people`, the source cards (`result.sources`, replaced whole), the protected and cleanup
// sets and the builder's entries of `result.matchStats`. Reads `needsAccess`, `callCount`,
// `oldestCall`, `newestCall`, `callsLeftOut`, `cardDatesLeftOut`, `callHistoryFile`, `callHistoryProblem`,
// `contactsProblem`, `contactsFolder`, `contactNumbers` and `cardUIDs`; touches no other field. `archive` is the
// load's open archive, or null. Never throws; a source that cannot be read shows in its card.
void build(LoadResult& result, const QList<PhoneEntry>& contacts, const QList<CallRecord>& calls,
           const QHash<QString, QString>& resolved, const BulkTest& isBulk, const ArchiveStore* archive);
void build(LoadResult& result, const QList<PhoneEntry>& contacts, const QList<CallRecord>& calls,
           const QHash<QString, QString>& resolved, const BulkTest& isBulk, const ArchiveStore* archive,
           const Surroundings& surroundings);
// The same, letting go of the calls as soon as they are counted, before the chat sources are
// taken: a load's calls are its largest list.
void build(LoadResult& result, const QList<PhoneEntry>& contacts, QList<CallRecord>&& calls,
           const QHash<QString, QString>& resolved, const BulkTest& isBulk, const ArchiveStore* archive,
           const Surroundings& surroundings);

// The CSV text of a people list: a header line and one line per person, ";"-separated, every cell
// quoted, in the interface language; no byte-order mark and no final line feed.
QString csv(const QList<Person>& people);
// The export file at `path`: the byte-order mark and the CSV text, owner-only, replacing any file.
// Throws SystemError.
void writeCsv(const QString& path, const QList<Person>& people);

} // namespace PeopleBuilder
