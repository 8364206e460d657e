#include "contacts/duplicates.h"

#include "core/lang.h"
#include "core/phonekey.h"
#include "core/text.h"
#include "engine/model/records.h"
#include "platform/contactformatter.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <vector>

QSet<QString> DupCard::keys() const
{
    QSet<QString> out;
    for (const QStringList* list : {&numbers, &emails})
        for (const QString& text : *list)
            if (QString key = PhoneKey::make(text); !key.isEmpty())
                out.insert(std::move(key));
    return out;
}

QString DupCard::displayName() const
{
    if (!name.isEmpty())
        return name;
    if (!numbers.isEmpty())
        return numbers.first();
    if (!emails.isEmpty())
        return emails.first();
    return PhoneEntry::unnamed();
}

int DupCard::weight() const
{
    return int(numbers.size() + emails.size()) + (name.isEmpty() ? 0 : 1) + (org.isEmpty() ? 0 : 1);
}

size_t qHash(const DupCard& card, size_t seed)
{
    return qHashMulti(seed, card.id, card.name, card.org, card.numbers, card.emails, card.account);
}

QString DuplicateGroup::title() const
{
    QStringList names;
    QSet<QString> seen;
    for (const DupCard& card : cards) {
        QString shown = card.displayName();
        if (seen.contains(Text::lowerIdentity(shown)))
            continue;
        seen.insert(Text::lowerIdentity(shown));
        names.append(std::move(shown));
    }
    return names.join(QStringLiteral(" \u00b7 "));
}

QSet<QString> DuplicateGroup::keys() const
{
    QSet<QString> out;
    for (const DupCard& card : cards)
        out.unite(card.keys());
    return out;
}

namespace Duplicates {

bool matchable(const QString& key)
{
    return PhoneKey::isMail(key) || key.size() > 6;
}

QString normalName(const QString& name)
{
    const QString lower = Text::lowerIdentity(name);
    // Most names are already in that form: no blank at either end, no run of blanks, no tab or
    // line feed.
    bool clean = true;
    for (qsizetype i = 0; clean && i < lower.size(); ++i) {
        const QChar c = lower[i];
        clean = c != u'\t' && c != u'\n' && (c != u' ' || (i > 0 && i + 1 < lower.size() && lower[i - 1] != u' '));
    }
    if (clean)
        return lower;
    QString out;
    out.reserve(lower.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        if (i < lower.size() && lower[i] != u' ' && lower[i] != u'\t' && lower[i] != u'\n')
            continue;
        if (i > start) {
            if (!out.isEmpty())
                out.append(u' ');
            out.append(QStringView(lower).mid(start, i - start));
        }
        start = i + 1;
    }
    return out;
}

QString accountName(const Container& container)
{
    if (container.type == Container::Type::local)
        return L("Mac'te", "On My Mac");
    if (!container.name.isEmpty() && container.name != QLatin1String("Card") &&
        container.name != QLatin1String("Address Book"))
        return container.name;
    return QStringLiteral("iCloud");
}

const ContactKeys summaryKeys = ContactFormatter::requiredKeys | ContactKey::organizationName |
                                ContactKey::phoneNumbers | ContactKey::emailAddresses;

DupCard summary(const Contact& card, const QString& account)
{
    DupCard out;
    out.id = card.identifier;
    // Blanks and tabs around the name go; line breaks stay.
    QString full = ContactFormatter::fullName(card).value_or(QString());
    qsizetype from = 0;
    qsizetype to = full.size();
    while (from < to && (full[from] == u' ' || full[from] == u'\t'))
        ++from;
    while (to > from && (full[to - 1] == u' ' || full[to - 1] == u'\t'))
        --to;
    full = full.mid(from, to - from);
    out.name = full.isEmpty() ? card.organizationName : full;
    out.org = card.organizationName == full ? QString() : card.organizationName;
    out.numbers.reserve(card.phoneNumbers.size());
    for (const Labeled<QString>& n : card.phoneNumbers)
        out.numbers.append(n.value);
    out.emails.reserve(card.emailAddresses.size());
    for (const Labeled<QString>& e : card.emailAddresses)
        out.emails.append(e.value);
    out.account = account;
    return out;
}

QList<DupCard> scan()
{
    QList<DupCard> out;
    QString account;
    ContactStore::enumerateContacts(
        summaryKeys, EntryParts::valuesOnly, [&](const Container& container) { account = accountName(container); },
        [&](Contact&& card) { out.append(summary(card, account)); });
    return out;
}

QString groupID(QStringList ids)
{
    std::sort(ids.begin(), ids.end());
    return ids.join(u'|');
}

namespace {

// Union-find over card positions; the root of every set is its smallest position.
class Links {
  public:
    explicit Links(qsizetype n) : parent_(size_t(n))
    {
        for (size_t i = 0; i < parent_.size(); ++i)
            parent_[i] = qsizetype(i);
    }

    qsizetype root(qsizetype i)
    {
        while (parent_[size_t(i)] != i) {
            parent_[size_t(i)] = parent_[size_t(parent_[size_t(i)])];
            i = parent_[size_t(i)];
        }
        return i;
    }

    void join(qsizetype a, qsizetype b)
    {
        a = root(a);
        b = root(b);
        if (a != b)
            parent_[size_t(std::max(a, b))] = std::min(a, b);
    }

  private:
    std::vector<qsizetype> parent_;
};

// Numbers the distinct texts of a list in the order they first come, found again by hash and
// text: flat arrays of plain values, so that a pass over 50,000 cards allocates once per table
// rather than once per entry, and nothing needs destroying.
class Interned {
  public:
    explicit Interned(size_t expected)
    {
        size_t size = 16;
        while (size < expected * 2)
            size *= 2;
        slots_.assign(size, Slot{0, -1});
        firsts_.reserve(expected);
    }

    // The number of texts[at]; a text not seen before gets the next number.
    int intern(const std::vector<QString>& texts, size_t at)
    {
        const QString& text = texts[at];
        const auto hash = uint32_t(qHash(text));
        for (size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (slot.id < 0) {
                const int id = int(firsts_.size());
                slot = {hash, id};
                firsts_.push_back(at);
                if (firsts_.size() * 2 > slots_.size())
                    grow();
                return id;
            }
            if (slot.hash == hash && texts[firsts_[size_t(slot.id)]] == text)
                return slot.id;
        }
    }

    size_t size() const { return firsts_.size(); }

  private:
    struct Slot {
        uint32_t hash;
        int32_t id;
    };

    void grow()
    {
        std::vector<Slot> larger(slots_.size() * 2, Slot{0, -1});
        for (const Slot& slot : slots_) {
            if (slot.id < 0)
                continue;
            size_t i = slot.hash & (larger.size() - 1);
            while (larger[i].id >= 0)
                i = (i + 1) & (larger.size() - 1);
            larger[i] = slot;
        }
        slots_ = std::move(larger);
    }

    std::vector<Slot> slots_;
    std::vector<size_t> firsts_;
};

} // namespace

QList<DuplicateGroup> groups(const QList<DupCard>& cards, const QSet<QString>& ignored)
{
    const qsizetype n = cards.size();
    Links links(n);

    // Each card's normalised name, and each of its numbers and addresses (numbers first, in the
    // card's order) with the number of its key, -1 for a key that links nothing; worked out once
    // and used again for the groups' reasons and shared entries.
    std::vector<QString> names(static_cast<size_t>(n));
    std::vector<QString> keys;
    std::vector<int> keyOfText;
    std::vector<qsizetype> firstText(static_cast<size_t>(n) + 1, 0);
    keys.reserve(size_t(n) * 3);
    keyOfText.reserve(size_t(n) * 3);
    Interned nameIDs(static_cast<size_t>(n));
    Interned keyIDs(static_cast<size_t>(n) * 2);
    std::vector<qsizetype> firstOfName;
    std::vector<qsizetype> firstOfKey;
    std::vector<int> cardsOfKey;
    firstOfName.reserve(size_t(n));

    for (qsizetype i = 0; i < n; ++i) {
        const DupCard& card = cards[i];
        names[size_t(i)] = normalName(card.name);
        if (!names[size_t(i)].isEmpty()) {
            const int id = nameIDs.intern(names, size_t(i));
            if (size_t(id) == firstOfName.size())
                firstOfName.push_back(i);
            else
                links.join(i, firstOfName[size_t(id)]);
        }
        const size_t cardFirst = keyOfText.size();
        for (const QStringList* list : {&card.numbers, &card.emails})
            for (const QString& text : *list) {
                QString key = PhoneKey::make(text);
                if (!matchable(key)) {
                    keyOfText.push_back(-1);
                    continue;
                }
                keys.push_back(std::move(key));
                const int id = keyIDs.intern(keys, keys.size() - 1);
                keyOfText.push_back(id);
                if (size_t(id) == firstOfKey.size()) {
                    firstOfKey.push_back(i);
                    cardsOfKey.push_back(1);
                    continue;
                }
                // A key written twice on one card counts the card once.
                if (std::find(keyOfText.begin() + qsizetype(cardFirst), keyOfText.end() - 1, id) != keyOfText.end() - 1)
                    continue;
                ++cardsOfKey[size_t(id)];
                links.join(i, firstOfKey[size_t(id)]);
            }
        firstText[size_t(i) + 1] = qsizetype(keyOfText.size());
    }

    // Positions by root, ascending; only sets of two or more make groups.
    std::vector<qsizetype> roots(static_cast<size_t>(n));
    std::vector<int> sizes(static_cast<size_t>(n), 0);
    for (qsizetype i = 0; i < n; ++i)
        ++sizes[size_t(roots[size_t(i)] = links.root(i))];
    std::vector<qsizetype> groupOf(static_cast<size_t>(n), -1);
    QList<QList<qsizetype>> members;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype r = roots[size_t(i)];
        if (sizes[size_t(r)] < 2)
            continue;
        if (r == i) {
            groupOf[size_t(r)] = members.size();
            members.append(QList<qsizetype>());
            members.last().reserve(sizes[size_t(r)]);
        }
        members[groupOf[size_t(r)]].append(i);
    }

    QList<DuplicateGroup> result;
    result.reserve(members.size());
    for (QList<qsizetype>& positions : members) {
        QStringList ids;
        ids.reserve(positions.size());
        for (const qsizetype i : std::as_const(positions))
            ids.append(cards[i].id);
        QString id = groupID(std::move(ids));
        if (ignored.contains(id))
            continue;
        DuplicateGroup group;
        group.id = std::move(id);
        std::stable_sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) {
            const int wa = cards[a].weight();
            const int wb = cards[b].weight();
            return wa != wb ? wa > wb : cards[a].id < cards[b].id;
        });
        group.cards.reserve(positions.size());
        bool oneName = !names[size_t(positions.first())].isEmpty();
        for (const qsizetype i : std::as_const(positions)) {
            group.cards.append(cards[i]);
            oneName = oneName && names[size_t(i)] == names[size_t(positions.first())];
        }
        group.reason = oneName ? DuplicateGroup::Reason::sameName : DuplicateGroup::Reason::sameNumber;

        std::vector<int> taken;
        for (const qsizetype i : std::as_const(positions)) {
            const DupCard& card = cards[i];
            qsizetype at = firstText[size_t(i)];
            for (const QStringList* list : {&card.numbers, &card.emails})
                for (const QString& text : *list) {
                    const int key = keyOfText[size_t(at++)];
                    if (key >= 0 && cardsOfKey[size_t(key)] > 1 &&
                        std::find(taken.begin(), taken.end(), key) == taken.end()) {
                        taken.push_back(key);
                        group.shared.append(text);
                    }
                }
        }
        result.append(std::move(group));
    }

    QCollator collator(Lang::locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // One sort key per title: comparing keys orders as the collator's comparison does, without
    // running it for every pair the sort looks at.
    std::vector<QCollatorSortKey> titles;
    std::vector<qsizetype> order(size_t(result.size()));
    titles.reserve(size_t(result.size()));
    for (qsizetype i = 0; i < result.size(); ++i) {
        titles.push_back(collator.sortKey(result[i].title()));
        order[size_t(i)] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return titles[size_t(a)].compare(titles[size_t(b)]) < 0; });
    QList<DuplicateGroup> sorted;
    sorted.reserve(result.size());
    for (const qsizetype i : order)
        sorted.append(std::move(result[i]));
    return sorted;
}

} // namespace Duplicates
