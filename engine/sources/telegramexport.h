#pragma once

#include "core/errors.h"
#include "core/json/jsonscanner.h"
#include "engine/records/records.h"

#include <QList>
#include <QString>
#include <QTimeZone>

// The failures of a Telegram import.
class TelegramError : public KorvaloError {
  public:
    // noDates: one-to-one chats there are, but not one message of theirs has a date that is one.
    enum class Kind { unreadable, notFound, notJSON, noChats, noDates };

    explicit TelegramError(Kind k, QString why = {}) : kind(k), reason(std::move(why)) {}
    static TelegramError noDates(qint64 chats)
    {
        TelegramError e(Kind::noDates);
        e.chats = chats;
        return e;
    }
    QString description() const override;

    Kind kind;
    QString reason;   // unreadable only: why the file could not be read
    qint64 chats = 0; // noDates only: the one-to-one chats whose dates could not be read
};

// Reading the machine-readable JSON export of Telegram Desktop ("result.json"): its one-to-one
// chats become message counts per matching key and calendar year.
namespace TelegramExport {

struct Parsed {
    QList<ChatYearRow> rows; // one per key and year, in no defined order
    ChatImportSummary summary;
};

// The longest value the import keeps (a type, a date, a name, an id, and every key), far above
// anything a real export holds: a longer one makes the file malformed rather than letting it grow
// the memory without bound.
inline constexpr std::size_t maxKeptValue = 64 * 1024;

// The file to read for a path the user chose: a file as it is, a folder's "result.json".
// Throws TelegramError (notFound).
QString resolveFile(const QString& path);

// Reads the export at `path` (file or folder) and matches its chats to keys through the export's
// own contact list and the Contacts entries. Years are calendar years in `zone`. A message whose
// date is none (not a number, before 1995 or after the day after now) is left out and counted in
// the summary. Throws TelegramError; an unreadable file's reason names the file.
Parsed parse(const QString& path, const QList<PhoneEntry>& contacts,
             const QTimeZone& zone = QTimeZone::systemTimeZone());

// The same for the export text of a scanner that has read nothing yet (the file streamed by the
// function above, or text in memory); it limits the scanner's kept values to maxKeptValue.
Parsed parse(JSONScanner& text, const QList<PhoneEntry>& contacts, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace TelegramExport
