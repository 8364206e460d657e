// The Messages reader: iMessage and SMS conversations from the Mac's chat.db, per phone number or
// e-mail address of the other party.
#include "engine/sources/chatreading.h"
#include "engine/sources/chatsources.h"
#include "core/lang.h"
#include "core/phonekey.h"

namespace ChatSources {
namespace {

using SourceState = SourceStatus::State;

// Messages stores whole seconds since 2001 in older rows and nanoseconds in newer ones; a date above
// 10^12 can only be nanoseconds. One row per address and UTC year; is_from_me is a bare column,
// which SQLite takes from the row that gives MAX(), so it is the direction of that year's latest
// message.
const char* const yearlySql =
    "SELECT h.id, CAST(strftime('%Y', (CASE WHEN m.date > 1000000000000 THEN m.date / 1000000000 ELSE m.date END)"
    " + 978307200, 'unixepoch') AS INTEGER), COUNT(*), "
    "MAX((CASE WHEN m.date > 1000000000000 THEN m.date / 1000000000 ELSE m.date END)), m.is_from_me\n"
    "FROM message m JOIN handle h ON m.handle_id = h.ROWID\n"
    "WHERE m.date > 0\n"
    "GROUP BY 1, 2";
const char* const firstsSql =
    "SELECT h.id, MIN((CASE WHEN m.date > 1000000000000 THEN m.date / 1000000000 ELSE m.date END)) "
    "FROM message m JOIN handle h ON m.handle_id = h.ROWID WHERE m.date > 0 GROUP BY 1";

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

// Each read returns the reason when the database could not be read to its end.
std::optional<QString> readYears(const SQLiteRO& db, ChatLoad& load)
{
    return db.query(yearlySql, [&](SqliteStatement& row) {
        const auto address = row.text(0);
        // Dates no calendar holds fall into no year (SQLite gives none): they are no dates.
        if (!address || !Dates::usable(row.real(3)))
            return;
        const QString key = PhoneKey::make(*address);
        if (key.isEmpty())
            return;
        Reading::addYear(load, key, sqlite3_column_int(row.get(), 1), sqlite3_column_int(row.get(), 2), row.real(3),
                         row.int64(4) == 1);
    });
}

std::optional<QString> readFirstDates(const SQLiteRO& db, ChatLoad& load)
{
    return db.query(firstsSql, [&](SqliteStatement& row) {
        const auto address = row.text(0);
        if (!address)
            return;
        const QString key = PhoneKey::make(*address);
        if (!key.isEmpty() && Dates::usable(row.real(1)))
            setFirst(load, key, row.real(1));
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
    load.status.detail = L(QString::number(people) + QStringLiteral(" kişiyle yazışma, ") + years + QLatin1Char('.'),
                           QStringLiteral("Conversations with ") +
                               enCount(people, QStringLiteral("person"), QStringLiteral("people")) +
                               QStringLiteral(", ") + years + QLatin1Char('.'));
}

} // namespace

ChatLoad loadMessages(const QString& databasePath)
{
    ChatLoad load;
    load.status = SourceStatus{QStringLiteral("messages"),
                               L("Mesajlar (iMessage / SMS)", "Messages (iMessage / SMS)"),
                               QStringLiteral("message.fill"),
                               SourceState::missing,
                               {}};
    const auto db = open(databasePath, load);
    if (!db || !hasRequiredColumns(*db, load))
        return load;
    std::optional<QString> failure = readYears(*db, load);
    if (!failure)
        failure = readFirstDates(*db, load);
    // A damaged database is no sign of a sync turned off: the card says what went wrong.
    if (failure)
        Reading::damaged(load, damagedText(*failure));
    else
        describe(load);
    return load;
}

}  // namespace ChatSources
