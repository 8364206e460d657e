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
    for (const Container& container : ContactStore::containers()) {
        const QString account = accountName(container);
        for (const Contact& card : ContactStore::contacts({summaryKeys, std::nullopt, container.identifier, false}))
            out.append(summary(card, account));
    }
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

// The first card and the number of cards of each text: an open-addressing table in one array, so
// that a pass over 50,000 cards does not allocate once per entry.
class FirstCards {
  public:
    struct Entry {
        QString text;
        qsizetype first = -1;
        int count = 0;
    };

    explicit FirstCards(qsizetype expected)
    {
        size_t size = 16;
        while (size < size_t(expected) * 2)
            size *= 2;
        slots_.resize(size);
    }

    // The entry of the text, made with no card when it is new.
    Entry& operator[](const QString& text)
    {
        Entry& slot = find(slots_, text);
        if (slot.text.isNull()) {
            slot.text = text;
            if (++used_ * 2 > slots_.size()) {
                grow();
                return find(slots_, text);
            }
        }
        return slot;
    }

    int count(const QString& text) const
    {
        for (size_t i = qHash(text) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].text.isNull())
                return 0;
            if (slots_[i].text == text)
                return slots_[i].count;
        }
    }

  private:
    static Entry& find(std::vector<Entry>& slots, const QString& text)
    {
        for (size_t i = qHash(text) & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1))
            if (slots[i].text.isNull() || slots[i].text == text)
                return slots[i];
    }

    void grow()
    {
        std::vector<Entry> larger(slots_.size() * 2);
        for (Entry& entry : slots_)
            if (!entry.text.isNull())
                find(larger, entry.text) = std::move(entry);
        slots_ = std::move(larger);
    }

    std::vector<Entry> slots_;
    size_t used_ = 0;
};

} // namespace

QList<DuplicateGroup> groups(const QList<DupCard>& cards, const QSet<QString>& ignored)
{
    const qsizetype n = cards.size();
    Links links(n);
    FirstCards byName(n);
    FirstCards byKey(n * 2);
    QStringList cardKeys;

    for (qsizetype i = 0; i < n; ++i) {
        const DupCard& card = cards[i];
        if (const QString name = normalName(card.name); !name.isEmpty()) {
            FirstCards::Entry& entry = byName[name];
            if (entry.first < 0)
                entry.first = i;
            else
                links.join(i, entry.first);
        }
        cardKeys.clear();
        for (const QStringList* list : {&card.numbers, &card.emails})
            for (const QString& text : *list)
                if (QString key = PhoneKey::make(text); matchable(key) && !cardKeys.contains(key))
                    cardKeys.append(std::move(key));
        for (const QString& key : std::as_const(cardKeys)) {
            FirstCards::Entry& entry = byKey[key];
            ++entry.count;
            if (entry.first < 0)
                entry.first = i;
            else
                links.join(i, entry.first);
        }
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
    for (const QList<qsizetype>& positions : std::as_const(members)) {
        DuplicateGroup group;
        group.cards.reserve(positions.size());
        QStringList ids;
        for (const qsizetype i : positions) {
            group.cards.append(cards[i]);
            ids.append(cards[i].id);
        }
        group.id = groupID(ids);
        if (ignored.contains(group.id))
            continue;
        std::stable_sort(group.cards.begin(), group.cards.end(), [](const DupCard& a, const DupCard& b) {
            const int wa = a.weight();
            const int wb = b.weight();
            return wa != wb ? wa > wb : a.id < b.id;
        });

        QSet<QString> names;
        for (const DupCard& card : group.cards)
            names.insert(normalName(card.name));
        group.reason = names.size() == 1 && !names.cbegin()->isEmpty() ? DuplicateGroup::Reason::sameName
                                                                       : DuplicateGroup::Reason::sameNumber;

        QSet<QString> taken;
        for (const DupCard& card : group.cards)
            for (const QStringList* list : {&card.numbers, &card.emails})
                for (const QString& text : *list) {
                    const QString key = PhoneKey::make(text);
                    if (matchable(key) && byKey.count(key) > 1 && !taken.contains(key)) {
                        taken.insert(key);
                        group.shared.append(text);
                    }
                }
        result.append(std::move(group));
    }

    QCollator collator(Lang::locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<QString> titles;
    std::vector<qsizetype> order(size_t(result.size()));
    titles.reserve(result.size());
    for (qsizetype i = 0; i < result.size(); ++i) {
        titles.append(result[i].title());
        order[size_t(i)] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return collator.compare(titles[a], titles[b]) < 0; });
    QList<DuplicateGroup> sorted;
    sorted.reserve(result.size());
    for (const qsizetype i : order)
        sorted.append(std::move(result[i]));
    return sorted;
}

} // namespace Duplicates
