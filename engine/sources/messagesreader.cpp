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
// 10^12 can only be nanoseconds. One row per address and UTC year; is_from_me is a bare column,
// which SQLite takes from the row that gives MAX(), so it is the direction of that year's latest
// message.
// Both statements end their WHERE clause with `condition` when they are split.
Split::Statement yearly()
{
    Split::Statement s;
    s.sql = [](const QByteArray& condition) -> QByteArray {
        return "SELECT h.id, CAST(strftime('%Y', (CASE WHEN m.date > 1000000000000 THEN m.date / 1000000000 ELSE "
               "m.date END) + 978307200, 'unixepoch') AS INTEGER), COUNT(*), "
               "MAX((CASE WHEN m.date > 1000000000000 THEN m.date / 1000000000 ELSE m.date END)), m.is_from_me\n"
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

Split::Statement firsts()
{
    Split::Statement s;
    s.sql = [](const QByteArray& condition) -> QByteArray {
        return "SELECT h.id, MIN((CASE WHEN m.date > 1000000000000 THEN m.date / 1000000000 ELSE m.date END)) "
               "FROM message m JOIN handle h ON m.handle_id = h.ROWID WHERE m.date > 0" +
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

bool hasRequiredColumns(const SQLiteRO& db, ChatLoad& load)
{
    if (db.columns(QStringLiteral("message")).contains(QStringLiteral("handle_id")) &&
        db.columns(QStringLiteral("handle")).contains(QStringLiteral("id")))
        return true;
    load.status.state = SourceState::warning;
    load.status.detail = L("Mesajlar verisi beklenen biçimde değil; bu sürümle okunamadı.",
                           "Messages data isn't in the expected format; this version couldn't read it.");
    return false;
}

// Runs a grouped statement and calls `row(rows, row, key)` for each row whose address (column 0)
// gives a matching key and whose date (column `dateColumn`) is one. Returns the reason when the
// database could not be read to its end.
template <typename Row>
std::optional<QString> forKeys(const SQLiteRO& db, const Split::Statement& statement, const Parallel& parallel,
                               int dateColumn, Row row)
{
    std::optional<QString> failure;
    const Split::Table rows = Split::rows(db, statement, parallel, failure);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const auto address = rows.text(r, 0);
        // Dates no calendar holds fall into no year (SQLite gives none): they are no dates.
        if (!address || !Dates::usable(rows.real(r, dateColumn)))
            continue;
        const QString key = PhoneKey::make(*address);
        if (!key.isEmpty())
            row(rows, r, key);
    }
    return failure;
}

std::optional<QString> readYears(const SQLiteRO& db, ChatLoad& load, const Parallel& parallel)
{
    return forKeys(db, yearly(), parallel, 3, [&](const Split::Table& rows, qsizetype row, const QString& key) {
        Reading::addYear(load, key, rows.int32(row, 1), rows.int32(row, 2), rows.real(row, 3), rows.int64(row, 4) == 1);
    });
}

std::optional<QString> readFirstDates(const SQLiteRO& db, ChatLoad& load, const Parallel& parallel)
{
    return forKeys(db, firsts(), parallel, 1, [&](const Split::Table& rows, qsizetype row, const QString& key) {
        setFirst(load, key, rows.real(row, 1));
    });
}

// The counters and the card.
void describe(ChatLoad& load)
{
    const qint64 people = load.stats.size();
    const QString years = range(load);
    load.diag = QVariantMap{
        {QStringLiteral("kisi"), people},
        {QStringLiteral("mesaj"), Reading::messageCount(load)},
        {QStringLiteral("yillar"), years},
    };

    if (load.stats.isEmpty()) {
        load.status.state = SourceState::warning;
        load.status.detail = L("Mesajlar bulundu ama içinde yazışma yok. iPhone'daki mesajlar, Mesajlar veritabanına "
                               "eşitlendiğinde görünür.",
                               "Messages was found but has no conversations in it. The messages on your iPhone appear "
                               "once they're synced to the Messages database.");
        return;
    }
    load.status.state = SourceState::ok;
    load.status.detail =
        L(QString::number(people) + QStringLiteral(" kişiyle yazışma, ") + years + QLatin1Char('.'),
          QStringLiteral("Conversations with ") + enCount(people, QStringLiteral("person"), QStringLiteral("people")) +
              QStringLiteral(", ") + years + QLatin1Char('.'));
}

} // namespace

ChatLoad loadMessages(const QString& databasePath, const Parallel& parallel)
{
    ChatLoad load;
    load.status = SourceStatus{QStringLiteral("messages"),
                               L("Mesajlar (iMessage / SMS)", "Messages (iMessage / SMS)"),
                               Symbol::messageFill,
                               SourceState::missing,
                               {}};
    const auto db = open(databasePath, load);
    if (!db || !hasRequiredColumns(*db, load))
        return load;
    std::optional<QString> failure = readYears(*db, load, parallel);
    if (!failure)
        failure = readFirstDates(*db, load, parallel);
    // A damaged database is no sign of a sync turned off: the card says what went wrong.
    if (failure)
        Reading::damaged(load, damagedText(*failure));
    else
        describe(load);
    return load;
}

} // namespace ChatSources
