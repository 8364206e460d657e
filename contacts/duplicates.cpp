#include "contacts/duplicates.h"

#include "core/lang.h"
#include "core/phonekey.h"
#include "core/text.h"
#include "engine/records/records.h"
#include "platform/contactformatter.h"

#include <QCollator>
#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <utility>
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
    return qHashMulti(seed, card.id, card.name, card.org, card.numbers, card.emails, card.account, card.container);
}

QString DuplicateGroup::title() const
{
    // Most groups have two or three cards: their lower-cased names are looked through in a short
    // list, and only a large group's in a set.
    constexpr qsizetype fewCards = 8;
    QStringList names;
    QVarLengthArray<QString, fewCards> seen;
    QSet<QString> seenMany;
    for (const DupCard& card : cards) {
        QString shown = card.displayName();
        QString lower = Text::lowerIdentity(shown);
        if (cards.size() <= fewCards) {
            if (seen.contains(lower))
                continue;
            seen.append(std::move(lower));
        } else {
            const qsizetype before = seenMany.size();
            seenMany.insert(std::move(lower));
            if (seenMany.size() == before)
                continue;
        }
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

namespace {

// Writes the comparison form of `name` over `out`, in place: a pass over many names reuses one
// text and allocates nothing.
void normalise(const QString& name, QString& out)
{
    if (out.isNull()) {
        out = name;
    } else {
        out.resize(name.size());
        std::copy_n(name.constData(), name.size(), out.data());
    }
    out = Text::lowerIdentity(std::move(out));
    // A line feed right after a carriage return is the second half of one line break (CR LF),
    // which is a character of the piece like the carriage return alone, not a separator.
    const auto separates = [](QChar c, QChar before) {
        return c == u' ' || c == u'\t' || (c == u'\n' && before != u'\r');
    };
    // Most names are already in that form: no blank at either end, no run of blanks, no tab or
    // line feed.
    const QChar* const read = out.constData();
    const qsizetype size = out.size();
    bool clean = true;
    for (qsizetype i = 0; clean && i < size; ++i) {
        const QChar c = read[i];
        const QChar before = i > 0 ? read[i - 1] : QChar();
        clean = c == u' ' ? i > 0 && i + 1 < size && before != u' ' : !separates(c, before);
    }
    if (clean)
        return;
    // The pieces between blanks, joined with one space.
    QChar* text = out.data();
    qsizetype kept = 0;
    bool gap = false;
    QChar before; // the character before this one in the name, before any was moved
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = text[i];
        if (separates(c, std::exchange(before, c))) {
            gap = kept > 0;
            continue;
        }
        if (std::exchange(gap, false))
            text[kept++] = u' ';
        text[kept++] = c;
    }
    out.truncate(kept);
}

} // namespace

QString normalName(const QString& name)
{
    QString out;
    normalise(name, out);
    return out;
}

QString accountName(const Container& container)
{
    if (container.type == Container::Type::local)
        return L("Bu bilgisayarda", "On this computer");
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
    out.container = card.containerIdentifier;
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

// Numbers distinct keys in the order they first come, found again by a 64-bit hash: flat arrays of
// plain values, so that a pass over 50,000 cards allocates once per table rather than once per
// entry, and nothing needs destroying.
class Numbering {
  public:
    explicit Numbering(size_t expected)
    {
        size_t size = 16;
        while (size < expected * 2)
            size *= 2;
        resize(size);
    }

    // The number of the key with this hash for which `same(number)` holds; a key not seen before
    // gets the next number. For a key that is its own hash, `same` is always true.
    template <typename Same> int number(quint64 hash, Same&& same)
    {
        for (size_t i = slotOf(hash);; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.id < 0) {
                const int id = count_++;
                slot = {hash, id};
                if (size_t(count_) * 2 > slots_.size())
                    resize(slots_.size() * 2);
                return id;
            }
            if (slot.hash == hash && same(slot.id))
                return slot.id;
        }
    }

    // Asks the memory for the slot where a lookup of `hash` starts.
    void prefetch(quint64 hash) const { __builtin_prefetch(&slots_[slotOf(hash)]); }

  private:
    struct Slot {
        quint64 hash;
        int id;
    };

    size_t slotOf(quint64 hash) const { return size_t((hash * 0x9e3779b97f4a7c15ull) >> shift_); }

    void resize(size_t size)
    {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size, Slot{0, -1}));
        mask_ = size - 1;
        shift_ = 64 - std::countr_zero(size);
        for (const Slot& slot : old) {
            if (slot.id < 0)
                continue;
            size_t i = slotOf(slot.hash);
            while (slots_[i].id >= 0)
                i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    int shift_ = 0;
    int count_ = 0;
};

} // namespace

QList<DuplicateGroup> groups(const QList<DupCard>& cards, const QSet<QString>& ignored)
{
    const qsizetype n = cards.size();
    Links links(n);

    // First what each card gives on its own: the hash of its normalised name (none for an empty
    // one) and each of its numbers and addresses (numbers first, in the card's order) with its
    // key's hash. A number's key is its value, which is its own hash; an address's key is its
    // text, kept aside. The names themselves are made again only where two hashes meet.
    constexpr int noKey = -1;     // a text whose key links nothing
    constexpr int numberKey = -2; // a number's key
    std::vector<std::optional<quint64>> nameHashes(static_cast<size_t>(n));
    std::vector<quint64> textHashes;
    std::vector<int> textMails; // the address key's place in `mails`, else noKey or numberKey
    std::vector<QString> mails;
    std::vector<qsizetype> firstText(static_cast<size_t>(n) + 1, 0);
    textHashes.reserve(size_t(n) * 3);
    textMails.reserve(size_t(n) * 3);
    QString name;
    for (qsizetype i = 0; i < n; ++i) {
        const DupCard& card = cards[i];
        normalise(card.name, name);
        if (!name.isEmpty())
            nameHashes[size_t(i)] = qHash(name);
        for (const QStringList* list : {&card.numbers, &card.emails})
            for (const QString& text : *list) {
                if (const std::optional<PhoneKey::NumberKey> number = PhoneKey::numberKey(text)) {
                    // Numbers of six digits or fewer never link cards.
                    textHashes.push_back(number->value << 4 | quint64(number->digits));
                    textMails.push_back(number->digits > 6 ? numberKey : noKey);
                } else {
                    mails.push_back(PhoneKey::make(text));
                    textHashes.push_back(qHash(mails.back()));
                    textMails.push_back(int(mails.size()) - 1);
                }
            }
        firstText[size_t(i) + 1] = qsizetype(textHashes.size());
    }

    // Then the links, card by card in list order: each card joins the first card of its name and
    // of each of its keys. The tables are far larger than a cache, so each lookup is asked of the
    // memory a few cards ahead of its use.
    constexpr qsizetype ahead = 16;
    Numbering nameIDs(static_cast<size_t>(n));
    Numbering keyIDs(textHashes.size());
    std::vector<qsizetype> firstOfName;
    std::vector<int> nameOf(static_cast<size_t>(n), -1); // the number of each card's name
    std::vector<qsizetype> firstOfKey;
    std::vector<int> keyMails; // of each key: its text's place in `mails`, numberKey for a number
    std::vector<int> cardsOfKey;
    std::vector<int> keyOfText(textHashes.size(), noKey);
    firstOfName.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        if (i + ahead < n && nameHashes[size_t(i + ahead)])
            nameIDs.prefetch(*nameHashes[size_t(i + ahead)]);
        if (nameHashes[size_t(i)]) {
            const int id = nameIDs.number(*nameHashes[size_t(i)], [&](int other) {
                return normalName(cards[firstOfName[size_t(other)]].name) == normalName(cards[i].name);
            });
            nameOf[size_t(i)] = id;
            if (size_t(id) == firstOfName.size())
                firstOfName.push_back(i);
            else
                links.join(i, firstOfName[size_t(id)]);
        }
        const qsizetype cardFirst = firstText[size_t(i)];
        for (qsizetype t = cardFirst; t < firstText[size_t(i) + 1]; ++t) {
            if (t + ahead < qsizetype(textHashes.size()))
                keyIDs.prefetch(textHashes[size_t(t + ahead)]);
            const int mail = textMails[size_t(t)];
            if (mail == noKey)
                continue;
            const int id = keyIDs.number(textHashes[size_t(t)], [&](int other) {
                const int otherMail = keyMails[size_t(other)];
                return mail == numberKey ? otherMail == numberKey
                                         : otherMail != numberKey && mails[size_t(otherMail)] == mails[size_t(mail)];
            });
            keyOfText[size_t(t)] = id;
            if (size_t(id) == firstOfKey.size()) {
                firstOfKey.push_back(i);
                keyMails.push_back(mail);
                cardsOfKey.push_back(1);
                continue;
            }
            // A key written twice on one card counts the card once.
            if (std::find(keyOfText.begin() + cardFirst, keyOfText.begin() + t, id) != keyOfText.begin() + t)
                continue;
            ++cardsOfKey[size_t(id)];
            links.join(i, firstOfKey[size_t(id)]);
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
        const int firstName = nameOf[size_t(positions.first())];
        bool oneName = firstName >= 0;
        for (const qsizetype i : std::as_const(positions)) {
            group.cards.append(cards[i]);
            oneName = oneName && nameOf[size_t(i)] == firstName;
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
    // Each title made once. Titles mostly differ within their first letters, where the collator's
    // comparison stops: cheaper over the pairs a sort looks at than a full sort key per title.
    std::vector<QString> titles;
    std::vector<qsizetype> order(size_t(result.size()));
    titles.reserve(size_t(result.size()));
    for (qsizetype i = 0; i < result.size(); ++i) {
        titles.push_back(result[i].title());
        order[size_t(i)] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return collator.compare(titles[size_t(a)], titles[size_t(b)]) < 0;
    });
    QList<DuplicateGroup> sorted;
    sorted.reserve(result.size());
    for (const qsizetype i : order)
        sorted.append(std::move(result[i]));
    return sorted;
}

} // namespace Duplicates
