/*
 * Turns a Telegram Desktop JSON export into message counts per matching key and calendar year. The
 * text is walked once as a stream: contacts and one-to-one chats are gathered, and messages are
 * folded into yearly totals as they pass, so no message list is held in memory. Only after the
 * walk are chats matched to keys, because the contact list may come after the chats in the file.
 * Chats that lead to the same key are then merged year by year. Failures leave as TelegramError,
 * whose kind picks the text shown to the user.
 */
#include "engine/sources/telegramexport.h"

#include "core/io/filestream.h"
#include "core/lang.h"
#include "core/phonekey.h"
#include "core/text.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

QString TelegramError::description() const
{
    switch (kind) {
    case Kind::notFound:
        return L("Seçilen yerde result.json bulunamadı. Telegram'ın dışa aktarma klasörünü ya da içindeki "
                 "result.json dosyasını seç.",
                 "result.json wasn't found in the selected location. Choose Telegram's export folder or the "
                 "result.json file inside it.");
    case Kind::notJSON:
        return L("Bu dosya Telegram'ın JSON dışa aktarımı değil. Dışa aktarırken biçim olarak \"Makine tarafından "
                 "okunabilir JSON\" seçilmeli (HTML değil).",
                 "This file isn't a Telegram JSON export. When exporting, choose \"Machine-readable JSON\" as the "
                 "format (not HTML).");
    case Kind::noChats:
        return L("Dosyada birebir sohbet yok. Dışa aktarırken \"Kişisel sohbetler\" işaretli olmalı.",
                 "The file has no one-to-one chats. \"Personal chats\" must be checked when exporting.");
    case Kind::noDates:
        return L(QStringLiteral("Dosyadaki ") + QString::number(chats) +
                     QStringLiteral(" birebir sohbetin mesaj tarihleri okunamadı: tarihler sayı değil, 1995'ten önce "
                                    "ya da yarından sonra. Telegram Desktop ile yeniden dışa aktar."),
                 QStringLiteral("The file has ") +
                     enCount(chats, QStringLiteral("one-to-one chat"), QStringLiteral("one-to-one chats")) +
                     QStringLiteral(", but the dates of their messages couldn't be read: they aren't numbers, or are "
                                    "before 1995 or after tomorrow. Export again with Telegram Desktop."));
    // Leaves the switch for the shared text at the end, the only one that uses `reason`.
    case Kind::unreadable: break;
    }
    return L("Dosya okunamadı: ", "Couldn't read the file: ") + reason;
}

namespace TelegramExport {
namespace {

struct ExportContact {
    QString userID;
    QString name;
    QString phone;
};

// The running total of one chat in one year; `last` and `lastFrom` change together, so they
// describe the same message.
struct YearAgg {
    qint64 count = 0;
    double last = 0;      // seconds since 1970
    std::string lastFrom; // from_id of the latest message, as the file holds it
};

struct Chat {
    QString name;
    QString type;
    QString id;
    std::map<int, YearAgg> years;
    qint64 leftOut = 0; // messages whose date is none
};

const QString personalChat = QStringLiteral("personal_chat");

QString text(const std::optional<std::string_view>& v)
{
    // A missing value and an empty one both give an empty string, so callers need only isEmpty().
    return v ? QString::fromUtf8(v->data(), qsizetype(v->size())) : QString();
}

// Compares with a name of fixed length, which the compiler turns into a few loads.
template <std::size_t N> bool is(std::string_view text, const char (&name)[N])
{
    // N counts the closing zero of the literal: "list" has N = 5 and four bytes are compared. The
    // size test comes first, so memcmp never reads past the end of `text`.
    return text.size() == N - 1 && std::memcmp(text.data(), name, N - 1) == 0;
}

bool isTrimmed(QChar c)
{
    // A tab belongs to the control characters, not to the space separators, and so is named apart.
    // The separators include the no-break space.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Spaces and tabs at either end removed; line breaks stay.
QString trimSpaces(const QString& s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && isTrimmed(s[from]))
        ++from;
    // The bound `to > from` matters for a text of blanks alone: the first loop has already moved
    // `from` to the end, and the result is empty.
    while (to > from && isTrimmed(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

// The state of one walk over the export.
class Walk {
  public:
    Walk(const QTimeZone& zone, Date now) : zone_(zone), now_(now) {}

    // Set as soon as a known top-level key is met, before its value is read. If the scan fails
    // later, parse() can tell a damaged export from a file that never was one.
    bool isExport = false;
    QList<ExportContact> contacts;
    std::vector<Chat> chats;
    qint64 leftOut = 0;       // messages of one-to-one chats whose date is none
    qint64 datelessChats = 0; // one-to-one chats with messages, none of them with a date

    void top(JSONScanner& s)
    {
        s.object([&](JSONScanner& in, std::string_view key) {
            if (is(key, "contacts")) {
                isExport = true;
                list(in, [&](JSONScanner& item) { contact(item); });
            } else if (is(key, "chats")) {
                isExport = true;
                list(in, [&](JSONScanner& item) { chat(item); });
            } else if (is(key, "personal_information") || is(key, "left_chats") || is(key, "frequent_contacts")) {
                isExport = true;
            }
        });
    }

  private:
    // The array under the key "list" of an object.
    template <typename Item> void list(JSONScanner& s, Item&& item)
    {
        s.object([&](JSONScanner& in, std::string_view key) {
            if (is(key, "list"))
                in.array(item);
        });
    }

    void contact(JSONScanner& s)
    {
        QString userID, first, last, phone;
        s.object([&](JSONScanner& in, std::string_view key) {
            if (is(key, "user_id"))
                userID = text(in.scalarView(scratch_));
            else if (is(key, "first_name"))
                first = text(in.scalarView(scratch_));
            else if (is(key, "last_name"))
                last = text(in.scalarView(scratch_));
            else if (is(key, "phone_number"))
                phone = text(in.scalarView(scratch_));
        });
        // Matching goes by phone number, so a contact without one could not lead to a key.
        if (phone.isEmpty())
            return;
        QStringList parts;
        for (const QString& p : {first, last})
            if (!p.isEmpty())
                parts << p;
        contacts.append(ExportContact{userID, parts.join(QLatin1Char(' ')), phone});
    }

    void chat(JSONScanner& s)
    {
        // Keys may come in any order. When "messages" precedes "type", the messages are read in
        // full and the type check after the object decides whether they count.
        Chat c;
        s.object([&](JSONScanner& in, std::string_view key) {
            if (is(key, "name")) {
                c.name = text(in.scalarView(scratch_));
            } else if (is(key, "type")) {
                c.type = text(in.scalarView(scratch_));
            } else if (is(key, "id")) {
                c.id = text(in.scalarView(scratch_));
            } else if (is(key, "messages")) {
                // The messages of a chat already known not to be personal are skipped undecoded.
                if (!c.type.isEmpty() && c.type != personalChat)
                    return;
                in.array([&](JSONScanner& item) { message(item, c); });
            }
        });
        if (c.type != personalChat)
            return;
        // Added only after the type check, so undated messages of groups and channels stay out of
        // the total.
        leftOut += c.leftOut;
        // A chat without a counted or left-out message goes into neither number, so a file of
        // empty chats ends as noChats, not noDates.
        if (!c.years.empty())
            chats.push_back(std::move(c));
        else if (c.leftOut > 0)
            ++datelessChats;
    }

    void message(JSONScanner& s, Chat& c)
    {
        // The values are copied as they come: a stream may move its window before the object ends.
        bool hasType = false, hasDate = false, hasFrom = false;
        // Clears the string when there is no value. A key that is absent altogether never gets
        // here, and its string still holds the previous message's text; the `has` flags tell the
        // two apart.
        auto take = [&](JSONScanner& in, std::string& into, bool& has) {
            const std::optional<std::string_view> v = in.scalarView(scratch_);
            has = v.has_value();
            into.assign(v.value_or(std::string_view()));
        };
        s.object([&](JSONScanner& in, std::string_view key) {
            if (is(key, "type"))
                take(in, type_, hasType);
            else if (is(key, "date_unixtime"))
                take(in, date_, hasDate);
            else if (is(key, "from_id"))
                take(in, from_, hasFrom);
        });
        // Entries of another type are passed over before the date is looked at, so they do not
        // count as left out.
        if (!hasType || !is(type_, "message"))
            return;
        // A message without a date, or whose date is none, is left out and counted.
        double when = 0;
        const char* end = date_.data() + date_.size();
        const auto [stop, ec] = std::from_chars(date_.data(), end, when);
        // `hasDate` guards against the date left in the buffer by an earlier message. The whole
        // text must be a number: "1700000000x" stops before its end and is refused. Written as
        // !(when > 0), the test also refuses NaN.
        if (!hasDate || ec != std::errc() || stop != end || !(when > 0) ||
            !Dates::plausible(Dates::fromUnix(when), now_)) {
            ++c.leftOut;
            return;
        }

        YearAgg& agg = c.years[yearOf(when)];
        agg.count += 1;
        // `last` starts at 0 and `when` is above 0, so the first message of a year is always
        // taken. Between equal times the one later in the file wins.
        if (when >= agg.last) {
            agg.last = when;
            agg.lastFrom.assign(hasFrom ? from_ : std::string());
        }
    }

    // Every message of one UTC day gets the year of the first message of that day met in the file,
    // so the calendar is asked once per day rather than once per message.
    int yearOf(double when)
    {
        // The date is positive here, so the cast rounds down: 1700000000 / 86400 is about 19675.9,
        // giving day 19675. It also means that the initial `lastDay_` of -1 matches no real day.
        const auto day = qint64(when / 86400.0);
        if (day == lastDay_)
            return lastYear_;
        // `lastDay_` serves runs of messages from one day; the hash serves days met again later,
        // as when another chat covers the same period.
        auto found = dayYears_.constFind(day);
        int year;
        if (found != dayYears_.constEnd()) {
            year = *found;
        } else {
            year = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(when * 1000.0)), zone_).date().year();
            dayYears_.insert(day, year);
        }
        lastDay_ = day;
        lastYear_ = year;
        return year;
    }

    QTimeZone zone_;
    Date now_;
    QHash<qint64, int> dayYears_;
    qint64 lastDay_ = -1;
    int lastYear_ = 0;
    // Kept as members so their memory is reused from message to message. `scratch_` is lent to the
    // scanner for each value, so a view must be converted or copied before the next read.
    std::string scratch_, type_, date_, from_;
};

} // namespace

QString resolveFile(const QString& path)
{
    // An existing file is accepted whatever its name; an empty path, a missing one or a folder
    // without result.json ends in notFound.
    const QFileInfo info(path);
    if (!path.isEmpty() && info.exists() && !info.isDir())
        return path;
    if (!path.isEmpty() && info.isDir()) {
        const QString inside = path + QStringLiteral("/result.json");
        if (QFileInfo::exists(inside))
            return inside;
    }
    throw TelegramError(TelegramError::Kind::notFound);
}

Parsed parse(const QString& path, const QList<PhoneEntry>& contacts, const QTimeZone& zone)
{
    const QString file = resolveFile(path);
    // Declared outside the try block because the scanner's callback reads from it until parsing
    // ends; optional, so that only the opening is covered by this catch.
    std::optional<FileStream> stream;
    try {
        stream.emplace(file);
    } catch (const SystemError& e) {
        throw TelegramError(TelegramError::Kind::unreadable, e.description());
    }
    JSONScanner scanner([&](char* to, std::size_t max) { return stream->read(to, max); });
    try {
        return parse(scanner, contacts, zone);
    } catch (const TelegramError& e) {
        // The user is told which file could not be read, as every line on a file does.
        if (e.kind != TelegramError::Kind::unreadable || e.reason.contains(file))
            throw;
        throw TelegramError(TelegramError::Kind::unreadable, file + QStringLiteral(": ") + e.reason);
    }
}

Parsed parse(JSONScanner& scanner, const QList<PhoneEntry>& contacts, const QTimeZone& zone)
{
    // The present moment is taken once, so all messages are judged against the same limit.
    Walk walk(zone, Dates::now());
    scanner.limitKept(maxKeptValue);
    try {
        // Some editors save the file with a byte-order mark in front.
        scanner.skipByteOrderMark();
        if (scanner.peek() != '{')
            throw TelegramError(TelegramError::Kind::notJSON);
        walk.top(scanner);
    } catch (const SystemError& e) {
        throw TelegramError(TelegramError::Kind::unreadable, e.description());
    } catch (const JSONScanner::Failure&) {
        // Broken text before the first known key is taken for some other file; after it, for an
        // export cut short or damaged.
        if (!walk.isExport)
            throw TelegramError(TelegramError::Kind::notJSON);
        throw TelegramError(TelegramError::Kind::unreadable,
                            L("dosya yarım kalmış ya da bozuk görünüyor", "the file looks incomplete or corrupted"));
    }
    // Reached by well-formed JSON that has none of the known sections.
    if (!walk.isExport)
        throw TelegramError(TelegramError::Kind::notJSON);
    // Must precede the noChats test, which would otherwise claim there are no one-to-one chats. A
    // single chat with a usable date is enough for the import to go on.
    if (walk.chats.empty() && walk.datelessChats > 0)
        throw TelegramError::noDates(walk.datelessChats);
    if (walk.chats.empty())
        throw TelegramError(TelegramError::Kind::noChats);

    // The export's own contacts: by Telegram user id, and by name when the name is unambiguous.
    QHash<QString, QString> byID;
    // Sets of keys, so a contact listed twice with one number stays unambiguous, while two numbers
    // under one name make two keys and rule the name out.
    QHash<QString, QSet<QString>> byName;
    for (const ExportContact& c : std::as_const(walk.contacts)) {
        const QString key = PhoneKey::make(c.phone);
        if (key.isEmpty())
            continue;
        if (!c.userID.isEmpty())
            byID.insert(c.userID, key);
        if (!c.name.isEmpty())
            byName[Text::lowerIdentity(c.name)].insert(key);
    }
    // The address book: a name carried by exactly one named card gives that card's first key.
    QHash<QString, QSet<QString>> cardIDs;
    QHash<QString, QString> cardKey;
    for (const PhoneEntry& e : contacts) {
        // Unnamed cards would all share one name, and an e-mail address is not used as a chat's
        // key here. A card with only e-mail addresses therefore does not make a name ambiguous
        // either.
        if (e.name == PhoneEntry::unnamed() || PhoneKey::isMail(e.key))
            continue;
        const QString n = Text::lowerIdentity(e.name);
        // Counts cards, not entries: one card with two numbers is still one match and gives its
        // first number, while two cards of the same name give none.
        cardIDs[n].insert(e.uid);
        if (!cardKey.contains(n))
            cardKey.insert(n, e.key);
    }

    Parsed out;
    out.summary.leftOut = walk.leftOut;
    QHash<QString, std::map<int, ChatYearRow>> rows;
    for (const Chat& chat : walk.chats) {
        out.summary.chats += 1;
        const QString n = Text::lowerIdentity(trimSpaces(chat.name));
        QString key = byID.value(chat.id);
        // The user id is the surest link and goes first. A name that the export's contacts tie to
        // two numbers still falls through to the address book, which may hold exactly one card for
        // it.
        if (key.isEmpty() && !n.isEmpty()) {
            const auto names = byName.constFind(n);
            const auto cards = cardIDs.constFind(n);
            if (names != byName.constEnd() && names->size() == 1)
                key = *names->constBegin();
            else if (cards != cardIDs.constEnd() && cards->size() == 1)
                key = cardKey.value(n);
        }
        // An unmatched chat adds to the chat counts only; its messages and years stay out of the
        // summary.
        if (key.isEmpty()) {
            out.summary.unmatched += 1;
            continue;
        }
        out.summary.matched += 1;
        // Despite its name this is the other party's sender id: in the chat with id 42, a latest
        // message from "user42" was received and one from "user7" was sent.
        const QString me = QStringLiteral("user") + chat.id;
        std::map<int, ChatYearRow>& keyRows = rows[key];
        for (const auto& [year, agg] : chat.years) {
            out.summary.messages += agg.count;
            out.summary.firstYear = std::min(out.summary.firstYear.value_or(year), year);
            out.summary.lastYear = std::max(out.summary.lastYear.value_or(year), year);
            // A latest message without a sender counts as received.
            const bool sent =
                !agg.lastFrom.empty() && QString::fromUtf8(agg.lastFrom.data(), qsizetype(agg.lastFrom.size())) != me;
            const Date t = Dates::fromUnix(agg.last);
            // Two chats can share a key. With 10 and 5 messages in the same year, the second finds
            // the row of the first and makes it 15; date and direction follow the chat whose
            // latest message is newer, or the later chat on a tie.
            auto [row, fresh] = keyRows.try_emplace(year, ChatYearRow{key, year, 0, 0, false});
            ChatYearRow& r = row->second;
            r.count += agg.count;
            // A new row takes the chat's date as it is, even one before 2001 (negative).
            if (fresh || t >= r.last) {
                r.lastOut = sent;
                r.last = t;
            }
        }
    }
    for (const auto& perYear : std::as_const(rows))
        for (const auto& [year, row] : perYear)
            out.rows.append(row);
    return out;
}

} // namespace TelegramExport
