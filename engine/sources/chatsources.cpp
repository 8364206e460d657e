/*
 * Finds where the chat databases lie, opens them with every expected failure turned into a card
 * state, and folds grouped rows into per-key statistics. The loaders without arguments take their
 * path from the environment, or from the home folder when no variable is set, and pass it to the
 * overloads that read. The Reading helpers share one ChatLoad: addYear fills its statistics,
 * setFirst then completes entries that already exist, and messageCount and range sum them up. When
 * reading breaks off, damaged empties all of it again.
 */
#include "engine/sources/chatsources.h"

#include "core/errors.h"
#include "core/io/foreignfile.h"
#include "core/paths.h"
#include "engine/sources/chatreading.h"

#include <QFile>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace ChatSources {

Env env()
{
    Env e;
    const auto system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys())
        e.insert(name, system.value(name));
    return e;
}

// Looks the key up with find because operator[] would add an entry without messages for an unknown
// key. An equal or later date changes nothing, so calls may come in any order.
void setFirst(ChatLoad& load, const QString& key, Date first)
{
    const auto it = load.stats.find(key);
    if (it == load.stats.end())
        return;
    if (!it->first || *it->first > first)
        it->first = first;
}

QString range(const ChatLoad& load)
{
    std::optional<int> low;
    std::optional<int> high;
    for (const ChannelStat& stat : load.stats) {
        // firstKey and lastKey need at least one year, so an entry without any is passed over.
        if (stat.perYear.isEmpty())
            continue;
        // QMap keeps its years sorted.
        const int a = stat.perYear.firstKey();
        const int b = stat.perYear.lastKey();
        low = low ? std::min(*low, a) : a;
        high = high ? std::max(*high, b) : b;
    }
    if (!low)
        return {};
    // Entries covering 2019 to 2021 and 2020 to 2024 leave low at 2019 and high at 2024, hence
    // "2019–2024"; equal ends give the single year.
    if (*low == *high)
        return QString::number(*low);
    return QString::number(*low) + QChar(0x2013) + QString::number(*high);
}

QString whatsAppDir(const Env& environment)
{
    const auto it = environment.find(QStringLiteral("KORVALO_WHATSAPP_DIR"));
    if (it != environment.end())
        return *it;
    return Paths::home() + QStringLiteral("/Library/Group Containers/group.net.whatsapp.WhatsApp.shared");
}

QString messagesPath(const Env& environment)
{
    const auto it = environment.find(QStringLiteral("KORVALO_MESSAGES"));
    if (it != environment.end())
        return *it;
    return Paths::home() + QStringLiteral("/Library/Messages/chat.db");
}

ChatLoad loadWhatsApp()
{
    return loadWhatsApp(whatsAppDir());
}

ChatLoad loadMessages()
{
    return loadMessages(messagesPath());
}

namespace Reading {

std::optional<SQLiteRO> open(const QString& path, SourceStatus& card, const QString& missingText,
                             const QString& deniedText, const std::function<QString(const QString&)>& damagedText)
{
    // Only the system's "no such file" is absence: a folder that refuses a look (EACCES) holds
    // something the open below reports as refused.
    if (!ForeignFile::present(path)) {
        card.state = SourceStatus::State::missing;
        card.detail = missingText;
        return std::nullopt;
    }
    try {
        // On success the card is left untouched, so its state and text are up to the caller.
        return SQLiteRO(path);
    } catch (const KorvaloError& e) {
        // SQLite does not say why it failed; the operating system does.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // errno is saved before close can change it. An error of 0 means the system does let the
        // file be read, so the fault lies in its content and the card becomes a warning.
        // O_NONBLOCK keeps this open from waiting if the path is a named pipe.
        const int err = fd < 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
        if (isPermissionRefusal(err)) {
            card.state = SourceStatus::State::denied;
            card.detail = deniedText;
        } else {
            // The line names the file; SQLite's own reason does not.
            const QString description = e.description();
            card.state = SourceStatus::State::warning;
            card.detail =
                damagedText(description.contains(path) ? description : path + QStringLiteral(": ") + description);
        }
        return std::nullopt;
    }
}

void damaged(ChatLoad& load, const QString& detail)
{
    // The card keeps its id, title, icon and action; only its state and detail are replaced.
    load.stats.clear();
    load.hints.clear();
    load.diag.clear();
    load.status.state = SourceStatus::State::warning;
    load.status.detail = detail;
}

void addYear(ChatLoad& load, const QString& key, int year, int count, Date latest, bool outgoing)
{
    // Creates the entry on a key's first row. Date and direction change together, so lastOutgoing
    // describes the message that last dates. The counts add up whichever row is latest: 4 and 6
    // messages in rows of the same year make 10 in both count and perYear.
    ChannelStat& stat = load.stats[key];
    if (!stat.last || latest > *stat.last) {
        stat.last = latest;
        stat.lastOutgoing = outgoing;
    }
    stat.count += count;
    stat.perYear[year] += count;
}

qint64 messageCount(const ChatLoad& load)
{
    qint64 total = 0;
    for (const ChannelStat& stat : load.stats)
        total += stat.count;
    return total;
}

QByteArray plausibleDate(const QByteArray& raw, const QByteArray& seconds, Date now)
{
    // Whole seconds: the bounds are days apart from anything real.
    const QByteArray first = QByteArray::number(qint64(Dates::firstPlausible));
    const QByteArray last = QByteArray::number(qint64(std::floor(Dates::lastPlausible(now))));
    // BETWEEN includes both bounds. A NULL, text or blob in the column fails the typeof test,
    // which makes the whole condition false rather than NULL. The text has no outer parentheses,
    // so a statement that negates it or joins it with OR must add them.
    return "typeof(" + raw + ") IN ('integer', 'real') AND " + seconds + " BETWEEN " + first + " AND " + last;
}

QString leftOutText(qint64 count)
{
    return SourceStatus::leftOutText(count, QStringLiteral("mesaj"), QStringLiteral("message"),
                                     QStringLiteral("messages"));
}

} // namespace Reading

} // namespace ChatSources
