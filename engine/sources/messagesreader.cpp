// The Messages reader: iMessage and SMS conversations from the Mac's chat.db, per phone number or
// e-mail address of the other party.
#include "core/lang.h"
#include "core/phonekey.h"
#include "engine/sources/chatreading.h"
#include "engine/sources/chatsources.h"

namespace ChatSources {
namespace {

using SourceState = SourceStatus::State;

// Messages stores whole seconds since 2001 in older rows and nanoseconds in newer ones; a date above
// 10^12 can only be nanoseconds. The date of a message in seconds:
const QByteArray dateSeconds = "(CASE WHEN m.date > 1000000000000 THEN m.date / 1000000000 ELSE m.date END)";

// One row per address and UTC year; is_from_me is a bare column, which SQLite takes from the row
// that gives MAX(), so it is the direction of that year's latest message. A message whose date is
// none (Reading::plausibleDate) falls into the year NULL, whose rows count what was left out.
// Both statements end their WHERE clause with `condition` when they are split.
Split::Statement yearly(Date now)
{
    Split::Statement s;
    s.sql = [valid = Reading::plausibleDate("m.date", dateSeconds, now)](const QByteArray& condition) -> QByteArray {
        return "SELECT h.id, CASE WHEN " + valid + " THEN CAST(strftime('%Y', " + dateSeconds +
               " + 978307200, 'unixepoch') AS INTEGER) END, COUNT(*), MAX(" + dateSeconds +
               "), m.is_from_me\n"
               "FROM message m JOIN handle h ON m.handle_id = h.ROWID\n"
               "WHERE m.date > 0" +
               (condition.isEmpty() ? QByteArray("\n") : condition) + "GROUP BY 1, 2";
    };
    s.table = "message";
    s.alias = "m";
    s.dateColumn = "date";
    s.shape = Split::Shape{2, 2, 3, true};
    return s;
}

Split::Statement firsts(Date now)
{
    Split::Statement s;
    s.sql = [valid = Reading::plausibleDate("m.date", dateSeconds, now)](const QByteArray& condition) -> QByteArray {
        return "SELECT h.id, MIN(CASE WHEN " + valid + " THEN " + dateSeconds +
               " END) FROM message m JOIN handle h ON m.handle_id = h.ROWID WHERE m.date > 0" +
               (condition.isEmpty() ? QByteArray(" ") : condition) + "GROUP BY 1";
    };
    s.table = "message";
    s.alias = "m";
    s.dateColumn = "date";
    s.shape = Split::Shape{1, -1, 1, false};
    return s;
}

QString damagedText(const QString& reason)
{
    return L(QStringLiteral("Mesajlar verisi okunamadı: ") + reason,
             QStringLiteral("Couldn't read Messages data: ") + reason);
}

std::optional<SQLiteRO> open(const QString& path, ChatLoad& load)
{
    return Reading::open(
        path, load.status,
        L("Bu bilgisayarda Mesajlar verisi yok. Mesajlar veritabanı (chat.db) buraya kopyalanırsa iMessage "
          "yazışmaları görünür.",
          "There's no Messages data on this computer. If the Messages database (chat.db) is copied here, your "
          "iMessage conversations will appear."),
        L("Mesajlar verisi okunamadı: dosya izinleri okumaya izin vermiyor.",
          "Couldn't read Messages data: its file permissions don't allow reading it."),
        damagedText);
}

bool hasRequiredColumns(const SQLiteRO& db, const QString& path, ChatLoad& load)
{
    if (db.columns(QStringLiteral("message")).contains(QStringLiteral("handle_id")) &&
        db.columns(QStringLiteral("handle")).contains(QStringLiteral("id")))
        return true;
    load.status.state = SourceState::warning;
    // Names the file, as every line on a file that could not be read does.
    load.status.detail =
        L(QStringLiteral("Mesajlar verisi beklenen biçimde değil; bu sürümle okunamadı: ") + path,
          QStringLiteral("Messages data isn't in the expected format; this version couldn't read it: ") + path);
    return false;
}

// Runs a grouped statement and calls `row(rows, row, key)` for each row whose address (column 0)
// gives a matching key. Returns the reason when the database could not be read to its end.
template <typename Row>
std::optional<QString> forKeys(const SQLiteRO& db, const Split::Statement& statement, const Parallel& parallel, Row row)
{
    std::optional<QString> failure;
    const Split::Table rows = Split::rows(db, statement, parallel, failure);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const auto address = rows.text(r, 0);
        if (!address)
            continue;
        const QString key = PhoneKey::make(*address);
        if (!key.isEmpty())
            row(rows, r, key);
    }
    return failure;
}

// `leftOut` counts the messages of the conversations read whose date is none.
std::optional<QString> readYears(const SQLiteRO& db, ChatLoad& load, const Parallel& parallel, Date now,
                                 qint64& leftOut)
{
    return forKeys(db, yearly(now), parallel, [&](const Split::Table& rows, qsizetype row, const QString& key) {
        if (rows.type(row, 1) == SQLITE_NULL) {
            leftOut += rows.int64(row, 2);
            return;
        }
        Reading::addYear(load, key, rows.int32(row, 1), rows.int32(row, 2), rows.real(row, 3), rows.int64(row, 4) == 1);
    });
}

std::optional<QString> readFirstDates(const SQLiteRO& db, ChatLoad& load, const Parallel& parallel, Date now)
{
    return forKeys(db, firsts(now), parallel, [&](const Split::Table& rows, qsizetype row, const QString& key) {
        if (rows.type(row, 1) != SQLITE_NULL)
            setFirst(load, key, rows.real(row, 1));
    });
}

// The counters and the card.
void describe(ChatLoad& load, qint64 leftOut)
{
    const qint64 people = load.stats.size();
    const QString years = range(load);
    load.diag = QVariantMap{
        {QStringLiteral("kisi"), people},
        {QStringLiteral("mesaj"), Reading::messageCount(load)},
        {QStringLiteral("yillar"), years},
    };

    if (load.stats.isEmpty() && leftOut > 0) {
        // Conversations there are; no date of theirs could be read.
        load.status.state = SourceState::warning;
        load.status.detail = L("Mesajlar bulundu ama yazışmaların tarihleri okunamadı.",
                               "Messages was found but the dates of its conversations couldn't be read.") +
                             Reading::leftOutText(leftOut);
        return;
    }
    if (load.stats.isEmpty()) {
        load.status.state = SourceState::warning;
        load.status.detail = L("Mesajlar bulundu ama içinde yazışma yok. iPhone'daki mesajlar, Mesajlar veritabanına "
                               "eşitlendiğinde görünür.",
                               "Messages was found but has no conversations in it. The messages on your iPhone appear "
                               "once they're synced to the Messages database.");
        return;
    }
    // Messages left out are a fault of the file the user may want to mend: the card says so.
    load.status.state = leftOut > 0 ? SourceState::warning : SourceState::ok;
    load.status.detail =
        L(QString::number(people) + QStringLiteral(" kişiyle yazışma, ") + years + QLatin1Char('.'),
          QStringLiteral("Conversations with ") + enCount(people, QStringLiteral("person"), QStringLiteral("people")) +
              QStringLiteral(", ") + years + QLatin1Char('.'));
    if (leftOut > 0)
        load.status.detail += Reading::leftOutText(leftOut);
}

} // namespace

ChatLoad loadMessages(const QString& databasePath, Date now, const Parallel& parallel)
{
    ChatLoad load;
    load.status = SourceStatus{QStringLiteral("messages"),
                               L("Mesajlar (iMessage / SMS)", "Messages (iMessage / SMS)"),
                               Symbol::messageFill,
                               SourceState::missing,
                               {}};
    const auto db = open(databasePath, load);
    if (!db || !hasRequiredColumns(*db, databasePath, load))
        return load;
    qint64 leftOut = 0;
    std::optional<QString> failure = readYears(*db, load, parallel, now, leftOut);
    if (!failure)
        failure = readFirstDates(*db, load, parallel, now);
    // A damaged database is no sign of a sync turned off: the card says what went wrong.
    if (failure)
        Reading::damaged(load, damagedText(*failure));
    else
        describe(load, leftOut);
    return load;
}

} // namespace ChatSources
