#include "engine/people/peoplebuilder.h"
#include "core/phonekey.h"

#include "core/io/privatefile.h"
#include "core/lang.h"
#include "engine/archive/archivestore.h"
#include "engine/records/contactkeys.h"
#include "engine/records/protection.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <map>
#include <vector>

namespace PeopleBuilder {
namespace {

using KeyStats = QHash<QString, ChannelStat>;
using ChannelStats = std::map<Channel::Value, ChannelStat>;

// Contacts whose latest change is older than this probably no longer sync from the phone.
constexpr Date staleContactsAge = 10368000; // 120 days
// The fixed age of a cleanup candidate in the summary, apart from the age the user chooses.
constexpr Date cleanupCandidateAge = 63072000; // 730 days

QString digits(qint64 n)
{
    return QString::number(n);
}

SourceStatus card(const QString& id, const QString& title, Symbol icon)
{
    SourceStatus c;
    c.id = id;
    c.title = title;
    c.icon = icon;
    return c;
}

// The Contacts and call-history cards while Full Disk Access is missing.
SourceStatus waitingCard(const QString& id, const QString& title, Symbol icon)
{
    SourceStatus c = card(id, title, icon);
    c.state = SourceStatus::State::denied;
    c.detail = L("İzin bekleniyor.", "Waiting for permission.");
    return c;
}

// The working data of one run.
struct Run {
    Run(LoadResult& r, const QList<PhoneEntry>& entries, const BulkTest& bulk, const ArchiveStore* store,
        const Surroundings& s)
        : result(r), contacts(entries), isBulk(bulk), archive(store), around(s)
    {
    }

    LoadResult& result;
    const QList<PhoneEntry>& contacts;
    const BulkTest& isBulk;
    const ArchiveStore* archive;
    const Surroundings& around;

    std::map<Channel::Value, KeyStats> keyStats;
    QHash<QString, QString> nameHints;
    QHash<QString, QString> rawTexts;
    ContactKeys contactKeys{contacts};
    QList<SourceStatus> cards;

    // The people from Contacts: entry indexes per person, persons in the order of their first entry.
    QStringList ids;
    std::vector<std::vector<qsizetype>> groups;

    Lang::DateFormatter dayFormat = Lang::dateFormatter(QStringLiteral("d MMMM yyyy"), QStringLiteral("MMMM d, yyyy"));
    Lang::DateFormatter monthFormat = Lang::dateFormatter(QStringLiteral("MMMM yyyy"), QStringLiteral("MMMM yyyy"));

    QString day(const std::optional<Date>& d) const
    {
        return d ? dayFormat.format(Dates::toDateTime(*d).toLocalTime()) : QStringLiteral("?");
    }
    QString month(const std::optional<Date>& d) const
    {
        return d ? monthFormat.format(Dates::toDateTime(*d).toLocalTime()) : QStringLiteral("?");
    }

    void countCalls(const QList<CallRecord>& calls, const QHash<QString, QString>& resolved);
    void groupContacts();
    KeyStats collect(const QHash<QString, ChannelStat>& stats) const;
    QVariantMap matchCounts(const KeyStats& stats) const;
    void addChat(Channel channel, ChatLoad load);
    void addTelegram();

    SourceStatus accessCard() const;
    SourceStatus contactsCard() const;
    SourceStatus callsCard() const;
    SourceStatus telegramCard(const ChatImportSummary& summary, const QString& years) const;
    static SourceStatus telegramMissingCard();
    static SourceStatus telegramDamagedCard(const QString& damage);

    QList<Person> contactPeople() const;
    QList<Person> otherPeople() const;
    QString shownNumber(const QString& key) const;
    void addPeopleStats(const QList<Person>& people, qsizetype inContacts);
};

// One key's calls while they are counted: only what every call touches, in one small record, since
// the calls come in any order and each lands on a record somewhere in memory.
struct CallTally {
    Date first = 0; // first, last, lastOutgoing and firstCall hold once count > 0
    Date last = 0;
    double seconds = 0;
    qint64 count = 0;
    qint32 firstCall = 0;  // the first call: its raw text is the key's
    qint32 lastNamed = -1; // the last call with a name, if any: the key's name hint
    bool lastOutgoing = false;
};

void Run::countCalls(const QList<CallRecord>& calls, const QHash<QString, QString>& resolved)
{
    // The tallies per resolved key, and the tally of each key as a call spells it: most calls then
    // cost one lookup instead of one to resolve their key and one for its tally.
    QHash<QString, qsizetype> tallyOf;
    QHash<QString, qsizetype> bySpelling;
    std::vector<CallTally> tallies;
    std::vector<QString> keys; // the resolved key of each tally
    // Each call's tally and year, in the calls' order: the years are counted per tally afterwards,
    // a tally at a time, instead of in a list per tally touched on every call.
    std::vector<std::pair<quint32, qint32>> yearOf;
    yearOf.reserve(size_t(calls.size()));
    // The calls of one number share one string (the readers keep each text once): a table by the
    // string's address and length finds most calls' tally without hashing the text; every string
    // it has seen lives on until the count ends. Two addresses meeting in one place only send the
    // later call on to the lookup by text.
    struct Recent {
        const QChar* text = nullptr;
        qsizetype size = 0;
        qsizetype tally = 0;
    };
    std::vector<Recent> recent(size_t(1) << 16);
    const auto place = [](const QChar* text) { return size_t((quintptr(text) >> 4) * 0x9E3779B97F4A7C15ULL >> 48); };
    Dates::LocalYears years;
    for (qsizetype index = 0; index < calls.size(); ++index) {
        const CallRecord& call = calls[index];
        Recent& seen = recent[place(call.key.constData())];
        if (seen.text != call.key.constData() || seen.size != call.key.size()) {
            auto spelt = bySpelling.constFind(call.key);
            if (spelt == bySpelling.cend()) {
                const auto r = resolved.constFind(call.key);
                const QString& resolvedKey = r == resolved.cend() ? call.key : *r;
                auto it = tallyOf.constFind(resolvedKey);
                if (it == tallyOf.cend()) {
                    it = tallyOf.insert(resolvedKey, qsizetype(tallies.size()));
                    tallies.emplace_back();
                    keys.push_back(resolvedKey);
                }
                spelt = bySpelling.insert(call.key, *it);
            }
            seen = Recent{call.key.constData(), call.key.size(), *spelt};
        }
        const size_t at = size_t(seen.tally);
        CallTally& t = tallies[at];
        if (t.count == 0) {
            t.firstCall = qint32(index);
            t.first = t.last = call.date;
            t.lastOutgoing = call.outgoing;
        } else if (call.date > t.last) {
            // Only a strictly later call moves the last date, so among equal dates the first decides.
            t.last = call.date;
            t.lastOutgoing = call.outgoing;
        } else if (call.date < t.first) {
            t.first = call.date;
        }
        ++t.count;
        t.seconds += call.duration;
        yearOf.emplace_back(quint32(at), years.of(call.date));
        if (call.callName)
            t.lastNamed = qint32(index);
    }
    // The first call of a key gives its raw text, the last one with a name its name.
    rawTexts.reserve(qsizetype(tallies.size()));
    for (size_t at = 0; at < tallies.size(); ++at) {
        rawTexts.insert(keys[at], calls[tallies[at].firstCall].raw);
        if (tallies[at].lastNamed >= 0)
            nameHints.insert(keys[at], *calls[tallies[at].lastNamed].callName);
    }

    // The years by tally: a counting sort of the calls' years into one run per tally.
    std::vector<quint32> runEnd(tallies.size() + 1, 0);
    for (const auto& [tally, year] : yearOf)
        ++runEnd[tally + 1];
    for (size_t i = 1; i < runEnd.size(); ++i)
        runEnd[i] += runEnd[i - 1];
    std::vector<qint32> sortedYears(yearOf.size());
    {
        std::vector<quint32> next(runEnd.begin(), runEnd.end() - 1);
        for (const auto& [tally, year] : yearOf)
            sortedYears[next[tally]++] = year;
    }
    yearOf = {};

    KeyStats callStats;
    callStats.reserve(tallies.size());
    for (auto it = tallyOf.cbegin(); it != tallyOf.cend(); ++it) {
        const size_t at = size_t(*it);
        const CallTally& t = tallies[at];
        ChannelStat s;
        s.first = t.first;
        s.last = t.last;
        s.lastOutgoing = t.lastOutgoing;
        s.count = t.count;
        s.seconds = t.seconds;
        for (quint32 i = runEnd[at]; i < runEnd[at + 1]; ++i)
            ++s.perYear[sortedYears[i]];
        callStats.insert(it.key(), std::move(s));
    }
    keyStats[Channel::call] = std::move(callStats);
}

void Run::groupContacts()
{
    QHash<QString, qsizetype> index;
    index.reserve(contacts.size());
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        const QString id = contacts[i].personID();
        const auto it = index.constFind(id);
        if (it != index.cend()) {
            groups[size_t(*it)].push_back(i);
            continue;
        }
        index.insert(id, ids.size());
        ids.append(id);
        groups.push_back({i});
    }
}

KeyStats Run::collect(const QHash<QString, ChannelStat>& stats) const
{
    KeyStats out;
    out.reserve(stats.size());
    for (auto it = stats.cbegin(); it != stats.cend(); ++it)
        out[contactKeys.resolve(it.key())].merge(it.value());
    return out;
}

QVariantMap Run::matchCounts(const KeyStats& stats) const
{
    qint64 matched = 0;
    for (auto it = stats.cbegin(); it != stats.cend(); ++it)
        matched += contactKeys.contains(it.key()) ? 1 : 0;
    return {{QStringLiteral("rehberle_eslesen_numara"), matched},
            {QStringLiteral("rehberde_olmayan_numara"), qint64(stats.size()) - matched}};
}

void Run::addChat(Channel channel, ChatLoad load)
{
    KeyStats collected = collect(load.stats);
    for (auto it = load.hints.cbegin(); it != load.hints.cend(); ++it) {
        const QString key = contactKeys.resolve(it.key());
        // A name from a call or from the earlier chat source stays.
        if (!nameHints.contains(key))
            nameHints.insert(key, it.value());
    }
    cards.append(load.status);
    load.diag.insert(matchCounts(collected));
    result.matchStats.insert(QStringLiteral("kaynak_") + channel.rawValue(), load.diag);
    keyStats[channel] = std::move(collected);
}

void Run::addTelegram()
{
    const StoredChats stored = around.telegram ? around.telegram() : storedTelegram(archive);
    const std::optional<ChatImportSummary>& summary = stored.summary;
    // A damaged table hides what was imported: the card says so rather than "missing" or the
    // figures of a part.
    if (!summary) {
        cards.append(stored.damage ? telegramDamagedCard(*stored.damage) : telegramMissingCard());
        return;
    }
    // The year span is the chat readers' own, over the statistics as they were filed.
    ChatLoad filed;
    filed.stats = collect(stored.stats);
    const QString years = ChatSources::range(filed);
    cards.append(stored.damage ? telegramDamagedCard(*stored.damage) : telegramCard(*summary, years));

    QVariantMap stats{{QStringLiteral("sohbet"), summary->chats},
                      {QStringLiteral("eslesen"), summary->matched},
                      {QStringLiteral("eslesmeyen"), summary->unmatched},
                      {QStringLiteral("mesaj"), summary->messages},
                      {QStringLiteral("yillar"), years}};
    stats.insert(matchCounts(filed.stats));
    result.matchStats.insert(QStringLiteral("kaynak_telegram"), stats);
    keyStats[Channel::telegram] = std::move(filed.stats);
}

SourceStatus Run::accessCard() const
{
    SourceStatus card =
        PeopleBuilder::card(QStringLiteral("fda"), L("Dosya erişimi", "File access"), Symbol::lockShieldFill);
    if (result.needsAccess) {
        card.state = SourceStatus::State::denied;
        card.action = SourceStatus::Action::fullDiskAccess;
        card.detail =
            L("Arama geçmişi, rehber ve yazışma dosyaları okunamadı. Bu bilgisayarda bunu dosya izinleri belirler: "
              "dosyalar ve klasörleri hesabınca okunabilir olmalı. Veriler bu bilgisayardan çıkmaz.",
              "The call history, contacts and chat files couldn't be read. On this computer their file permissions "
              "decide: the files and their folders must be readable by your account. The data never leaves this "
              "computer.");
    } else {
        card.state = SourceStatus::State::ok;
        card.detail = L("Dosyalar okunabiliyor. Veriler yalnızca bu bilgisayarda okunur, hiçbir yere gönderilmez.",
                        "The files can be read. Data is read only on this computer and isn't sent anywhere.");
    }
    return card;
}

SourceStatus Run::contactsCard() const
{
    const QString title = L("Rehber", "Contacts");
    const Symbol icon = Symbol::personCropCircleFill;
    if (result.needsAccess)
        return waitingCard(QStringLiteral("contacts"), title, icon);
    SourceStatus card = PeopleBuilder::card(QStringLiteral("contacts"), title, icon);
    // A file that could not be read whole: the card says so rather than count what was read.
    if (!result.contactsProblem.isEmpty()) {
        card.state = SourceStatus::State::warning;
        card.detail = result.contactsProblem;
        return card;
    }
    const qint64 people = ids.size();
    if (people == 0) {
        card.state = SourceStatus::State::missing;
        card.action = SourceStatus::Action::iCloud;
        // One card whether the folder is missing, cannot be listed or holds no cards: the text
        // claims none of them but names the folder, and the error line, when there is one, says which.
        const QString folder = result.contactsFolder.isEmpty() ? QStringLiteral("AddressBook") : result.contactsFolder;
        card.detail = L(QStringLiteral("Bu bilgisayarda kişi bulunamadı: rehber klasöründen (") + folder +
                            QStringLiteral(") okunan kart yok."),
                        QStringLiteral("No contacts were found on this computer: no cards were read from the Contacts "
                                       "folder (") +
                            folder + QStringLiteral(")."));
        return card;
    }

    std::optional<Date> lastChange;
    qint64 exact = 0;
    for (const PhoneEntry& e : contacts) {
        for (const std::optional<Date>& d : {e.modified, e.created})
            if (d && (!lastChange || *d > *lastChange))
                lastChange = d;
        if (e.created && !PhoneKey::isMail(e.key) && !isBulk(e.created))
            ++exact;
    }

    const QString peopleEN = enCount(people, QStringLiteral("contact"), QStringLiteral("contacts"));
    if (!lastChange || *lastChange < around.now - staleContactsAge) {
        const QString when = day(lastChange);
        card.state = SourceStatus::State::warning;
        card.action = SourceStatus::Action::iCloud;
        card.detail = L(digits(people) + QStringLiteral(" kişi var ama rehber en son ") + when +
                            QStringLiteral(" tarihinde değişmiş. Sonradan eklediğin kişiler bu bilgisayardaki "
                                           "rehber dosyalarına henüz gelmemiş olabilir."),
                        peopleEN + QStringLiteral(" found, but Contacts last changed on ") + when +
                            QStringLiteral(". People you've added since then may not have reached the Contacts "
                                           "files on this computer yet."));
    } else {
        card.state = SourceStatus::State::ok;
        card.detail = L(digits(people) + QStringLiteral(" kişi, ") + digits(result.contactNumbers) +
                            QStringLiteral(" numara. Rehber güncel. Eklenme günü kesin bilinen numara: ") +
                            digits(exact) + QLatin1Char('.'),
                        peopleEN + QStringLiteral(", ") +
                            enCount(result.contactNumbers, QStringLiteral("number"), QStringLiteral("numbers")) +
                            QStringLiteral(". Contacts are up to date. Numbers whose exact date added is known: ") +
                            Lang::num(exact) + QLatin1Char('.'));
    }
    // Dates left out are a fault of the files the user may want to mend, as calls left out are.
    if (result.cardDatesLeftOut > 0) {
        card.state = SourceStatus::State::warning;
        card.detail += SourceStatus::datesLeftOutText(result.cardDatesLeftOut);
    }
    return card;
}

SourceStatus Run::callsCard() const
{
    const QString title = L("Arama geçmişi", "Call history");
    const Symbol icon = Symbol::phoneFill;
    if (result.needsAccess)
        return waitingCard(QStringLiteral("calls"), title, icon);
    SourceStatus card = PeopleBuilder::card(QStringLiteral("calls"), title, icon);
    if (!result.callHistoryProblem.isEmpty()) {
        card.state = SourceStatus::State::warning;
        card.detail = result.callHistoryProblem;
    } else if (result.callCount == 0) {
        card.state = SourceStatus::State::warning;
        // Also when the file is not there: it names the path that was looked at.
        const QString file =
            result.callHistoryFile.isEmpty() ? QString() : QStringLiteral(" (") + result.callHistoryFile + u')';
        card.detail = L(QStringLiteral("Bu bilgisayarda arama kaydı bulunamadı: arama geçmişi dosyasından") + file +
                            QStringLiteral(" okunan arama yok."),
                        QStringLiteral("No call records were found on this computer: no calls were read from the call "
                                       "history file") +
                            file + u'.');
    } else {
        const QString span = month(result.oldestCall) + QStringLiteral(" – ") + month(result.newestCall);
        // Calls left out are a fault of the file the user may want to mend: the card says so.
        card.state = result.callsLeftOut > 0 ? SourceStatus::State::warning : SourceStatus::State::ok;
        card.detail = L(digits(result.callCount) + QStringLiteral(" arama, ") + span +
                            QStringLiteral(". Telefon ve FaceTime aramaları."),
                        enCount(result.callCount, QStringLiteral("call"), QStringLiteral("calls")) +
                            QStringLiteral(", ") + span + QStringLiteral(". Phone and FaceTime calls."));
    }
    if (result.callsLeftOut > 0 && result.callHistoryProblem.isEmpty())
        card.detail += SourceStatus::leftOutText(result.callsLeftOut, QStringLiteral("arama"), QStringLiteral("call"),
                                                 QStringLiteral("calls"));
    return card;
}

SourceStatus Run::telegramCard(const ChatImportSummary& summary, const QString& years) const
{
    const QString when = day(summary.imported);
    // An import without statistics has no year span; the sentence then ends after the count.
    const QString span = years.isEmpty() ? QString() : QStringLiteral(", ") + years;
    QString tr = digits(summary.matched) + QStringLiteral(" birebir sohbet") + span + QStringLiteral(". ") + when +
                 QStringLiteral(" tarihli dışa aktarımdan; daha yenisi için tekrar içe aktar.");
    QString en = enCount(summary.matched, QStringLiteral("one-to-one chat"), QStringLiteral("one-to-one chats")) +
                 span + QStringLiteral(". From the export dated ") + when +
                 QStringLiteral("; import again for newer data.");
    if (summary.unmatched > 0) {
        tr +=
            QLatin1Char(' ') + digits(summary.unmatched) + QStringLiteral(" sohbet bir telefon numarasıyla eşleşmedi.");
        en += summary.unmatched == 1 ? QStringLiteral(" 1 chat couldn't be matched to a phone number.")
                                     : QLatin1Char(' ') + Lang::num(summary.unmatched) +
                                           QStringLiteral(" chats couldn't be matched to a phone number.");
    }
    SourceStatus c = card(QStringLiteral("telegram"), QStringLiteral("Telegram"), Symbol::paperplaneFill);
    c.detail = L(tr, en);
    c.action = SourceStatus::Action::telegram;
    return c;
}

SourceStatus Run::telegramMissingCard()
{
    SourceStatus c = card(QStringLiteral("telegram"), QStringLiteral("Telegram"), Symbol::paperplaneFill);
    c.state = SourceStatus::State::missing;
    c.action = SourceStatus::Action::telegram;
    c.detail =
        L("Telegram verisini şifreli tutar; bunun yerine Telegram'ın kendi dışa aktarım dosyası içe alınır. "
          "Telegram Desktop → Ayarlar → Gelişmiş → Telegram verilerini dışa aktar: \"Kişi listesi\" ve \"Kişisel "
          "sohbetler\" işaretli, medya seçenekleri kapalı, biçim \"Makine tarafından okunabilir JSON\". Sonra çıkan "
          "klasörü burada seç.",
          "Telegram keeps its data encrypted, so Telegram's own export file is imported instead. Telegram "
          "Desktop → Settings → Advanced → Export Telegram data: check \"Contacts list\" and \"Personal chats\", turn "
          "off the media options, and set the format to \"Machine-readable JSON\". Then choose the exported folder "
          "here.");
    return c;
}

SourceStatus Run::telegramDamagedCard(const QString& damage)
{
    // No import mends the archive's tables, so the card offers none.
    SourceStatus c = card(QStringLiteral("telegram"), QStringLiteral("Telegram"), Symbol::paperplaneFill);
    c.state = SourceStatus::State::warning;
    c.detail = damage;
    return c;
}

// The keys of one person's entries, each told once: a person has a few entries, so a short list
// beats a set until there are many.
class KeysSeen {
  public:
    // Whether `key` comes for the first time; it is seen from then on.
    bool first(const QString& key)
    {
        if (many_.isEmpty() && few_.size() < 16) {
            if (std::any_of(few_.cbegin(), few_.cend(), [&](const QString* k) { return *k == key; }))
                return false;
            few_.append(&key);
            return true;
        }
        if (many_.isEmpty())
            for (const QString* k : std::as_const(few_))
                many_.insert(*k);
        if (many_.contains(key))
            return false;
        many_.insert(key);
        return true;
    }

  private:
    QVarLengthArray<const QString*, 16> few_;
    QSet<QString> many_;
};

QList<Person> Run::contactPeople() const
{
    QList<Person> people;
    people.reserve(ids.size());
    QVarLengthArray<std::pair<Channel::Value, const KeyStats*>, 8> channels;
    for (Channel c : Channel::allCases)
        if (const auto channel = keyStats.find(c); channel != keyStats.end())
            channels.append({channel->first, &channel->second});
    for (qsizetype g = 0; g < ids.size(); ++g) {
        const std::vector<qsizetype>& group = groups[size_t(g)];
        const PhoneEntry& head = contacts[group.front()];
        Person p;
        p.id = ids[g];
        p.name = head.name;
        p.inContacts = true;
        p.contactUID = head.uid;

        KeysSeen taken;
        QStringList uids;
        for (qsizetype i : group) {
            const PhoneEntry& e = contacts[i];
            if (p.org.isEmpty() && !e.org.isEmpty() && e.org != e.name)
                p.org = e.org;
            if (PhoneKey::isMail(e.key))
                p.emails.append(e.number);
            else
                p.numbers.append(PersonNumber{e.number, e.label, e.created, isBulk(e.created)});
            if (e.created && (!p.created || *e.created < *p.created))
                p.created = e.created;
            if (!e.uid.isEmpty())
                uids.append(e.uid);
            // A key on two entries of one person counts once.
            if (!taken.first(e.key))
                continue;
            for (const auto& [c, stats] : channels) {
                const auto stat = stats->constFind(e.key);
                if (stat != stats->cend())
                    p.stats[c].merge(*stat);
            }
        }
        p.createdBulk = p.created && isBulk(p.created);

        const auto known = result.cardUIDs.constFind(p.id);
        p.cardUIDs = known != result.cardUIDs.cend() ? QStringList(known->cbegin(), known->cend()) : std::move(uids);
        p.cardUIDs.sort();
        p.cardUIDs.erase(std::unique(p.cardUIDs.begin(), p.cardUIDs.end()), p.cardUIDs.end());
        people.append(std::move(p));
    }
    return people;
}

QString Run::shownNumber(const QString& key) const
{
    const QString raw = rawTexts.value(key);
    if (!raw.isEmpty())
        return raw;
    if (PhoneKey::isMail(key))
        return key.mid(5);
    // A Turkish subscriber number without its country code.
    if (key.size() == 10 && QStringLiteral("23458").contains(key.front()))
        return QStringLiteral("+90") + key;
    return key;
}

QList<Person> Run::otherPeople() const
{
    QHash<QString, ChannelStats> others;
    for (Channel c : Channel::allCases) {
        const auto channel = keyStats.find(c);
        if (channel == keyStats.end())
            continue;
        for (auto it = channel->second.cbegin(); it != channel->second.cend(); ++it)
            if (!contactKeys.contains(it.key()))
                others[it.key()][c] = it.value();
    }

    QList<Person> people;
    people.reserve(others.size());
    for (auto it = others.begin(); it != others.end(); ++it) {
        Person p;
        p.id = QStringLiteral("no:") + it.key();
        p.name = nameHints.value(it.key());
        p.numbers.append(PersonNumber{shownNumber(it.key()), QString(), std::nullopt, false});
        p.stats = std::move(it.value());
        people.append(std::move(p));
    }
    return people;
}

void Run::addPeopleStats(const QList<Person>& people, qsizetype inContacts)
{
    const Date candidateBefore = around.now - cleanupCandidateAge;
    qint64 neverContacted = 0;
    qint64 candidates = 0;
    qint64 chatsOnly = 0;
    std::map<Channel::Value, qint64> perChannel;
    for (qsizetype i = 0; i < inContacts; ++i) {
        const Person& p = people[i];
        const std::optional<Date> last = p.lastContact();
        neverContacted += last ? 0 : 1;
        candidates += last.value_or(Dates::distantPast) < candidateBefore ? 1 : 0;
        for (Channel c : Channel::allCases) {
            const ChannelStat* s = p.stat(c);
            perChannel[c] += s && s->count > 0 ? 1 : 0;
        }
        const ChannelStat* calls = p.stat(Channel::call);
        chatsOnly += last && (!calls || calls->count == 0) ? 1 : 0;
    }
    QVariantMap channels;
    for (Channel c : Channel::allCases)
        channels.insert(c.rawValue(), perChannel[c]);

    QVariantMap& stats = result.matchStats;
    stats.insert(QStringLiteral("kisi_sayisi"), qint64(inContacts));
    stats.insert(QStringLiteral("rehber_disi_numara"), qint64(people.size() - inContacts));
    stats.insert(QStringLiteral("hic_iletisim_yok"), neverContacted);
    stats.insert(QStringLiteral("temizlik_adayi"), candidates);
    stats.insert(QStringLiteral("kanal_kisi"), channels);
    stats.insert(QStringLiteral("yalniz_yazisma_ile_bulunan"), chatsOnly);
    stats.insert(QStringLiteral("temizlik_listesi"), qint64(result.cleanup.size()));
}

// A build; `counted`, when given, is the calls' list, emptied once they are counted.
void buildFrom(LoadResult& result, const QList<PhoneEntry>& contacts, const QList<CallRecord>& calls,
               const QHash<QString, QString>& resolved, const BulkTest& isBulk, const ArchiveStore* archive,
               const Surroundings& surroundings, QList<CallRecord>* counted)
{
    Run run(result, contacts, isBulk, archive, surroundings);
    run.countCalls(calls, resolved);
    if (counted)
        *counted = QList<CallRecord>();
    run.groupContacts();

    run.cards.append(run.accessCard());
    run.cards.append(run.contactsCard());
    run.cards.append(run.callsCard());
    // Without Full Disk Access the chat databases and the stored Telegram statistics stay unread.
    if (!result.needsAccess) {
        run.addChat(Channel::whatsapp, surroundings.whatsApp());
        run.addChat(Channel::message, surroundings.messages());
        run.addTelegram();
    }

    QList<Person> people = run.contactPeople();
    const qsizetype inContacts = people.size();
    people.append(run.otherPeople());

    result.sources = std::move(run.cards);
    if (archive) {
        // Each list on its own: one that cannot be read leaves the other as it is. A missing table
        // is told once, by the load's line of the archive's damage.
        const auto read = [&](auto&& list) {
            try {
                list();
            } catch (const ArchiveError& e) {
                if (!result.errors.contains(e.description()))
                    result.errors.append(e.description());
            }
        };
        read([&] { result.protectedKeys = archive->protectedKeys(); });
        read([&] { result.cleanup = archive->cleanupKeys(); });
    }
    result.protectedIDs = Protection::ids(people, result.protectedKeys);
    // A protected contact never stands on the cleanup list; a protected number outside Contacts may.
    result.cleanup.subtract(result.protectedIDs);
    result.people = std::move(people);
    run.addPeopleStats(result.people, inContacts);
}

} // namespace

StoredChats storedTelegram(const ArchiveStore* archive)
{
    StoredChats stored;
    if (!archive)
        return stored;
    stored.summary = archive->chatSummary(QStringLiteral("telegram"));
    if (stored.summary)
        stored.stats = archive->chatStats(QStringLiteral("telegram"));
    stored.failure = archive->readFailure();
    for (const char* table : {"chat_meta", "chat_stats"})
        if (!stored.damage)
            stored.damage = archive->tableDamage(table);
    return stored;
}

void build(LoadResult& result, const QList<PhoneEntry>& contacts, const QList<CallRecord>& calls,
           const QHash<QString, QString>& resolved, const BulkTest& isBulk, const ArchiveStore* archive)
{
    buildFrom(result, contacts, calls, resolved, isBulk, archive, Surroundings(), nullptr);
}

void build(LoadResult& result, const QList<PhoneEntry>& contacts, const QList<CallRecord>& calls,
           const QHash<QString, QString>& resolved, const BulkTest& isBulk, const ArchiveStore* archive,
           const Surroundings& surroundings)
{
    buildFrom(result, contacts, calls, resolved, isBulk, archive, surroundings, nullptr);
}

void build(LoadResult& result, const QList<PhoneEntry>& contacts, QList<CallRecord>&& calls,
           const QHash<QString, QString>& resolved, const BulkTest& isBulk, const ArchiveStore* archive,
           const Surroundings& surroundings)
{
    buildFrom(result, contacts, calls, resolved, isBulk, archive, surroundings, &calls);
}

void writeCsv(const QString& path, const QList<Person>& people)
{
    // The byte-order mark tells spreadsheets the text is UTF-8, so Turkish letters survive.
    QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF");
    bytes += csv(people).toUtf8();
    PrivateFile::replace(path, bytes);
}

} // namespace PeopleBuilder
