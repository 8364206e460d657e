/*
 * Merges duplicate cards into one kept card and refuses when a number or email address would be
 * lost. A group's cards are fetched, one is chosen to stay, and a copy of it is filled with what
 * the others hold; the resulting plan carries the kept card, the merged copy and the cards to
 * remove. Carrying a plan out builds it again from the store's present cards, writes a verified
 * backup of them, and only then saves the update and the deletions in one request. No state lasts
 * between calls: the plan is all that passes from one step to the next.
 */
#include "contacts/contactmerger.h"

#include "contacts/cleanuperror.h"
#include "contacts/contactcleaner.h"
#include "contacts/duplicates.h"
#include "contacts/mergeerror.h"
#include "contacts/savejournal.h"
#include "core/phonekey.h"
#include "core/text.h"
#include "platform/contactformatter.h"
#include "platform/contactstore.h"
#include "platform/vcard.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace {

// A date of the dates property as it is compared: year, month and day joined by "-", a year
// that is not set written as the largest 64-bit integer (so a year-less date matches only
// another year-less one).
QString dateKey(const DateParts& d)
{
    // The 5th of May gives "1990-5-5" with a year and "9223372036854775807-5-5" without one, so a
    // merge keeps both.
    return QString::number(d.year ? qint64(*d.year) : std::numeric_limits<qint64>::max()) + QLatin1Char('-') +
           QString::number(d.month) + QLatin1Char('-') + QString::number(d.day);
}

// One multi-valued property: its entries' compare keys, seeded with the kept card's.
template <typename T> struct Property {
    // The pointer to the list member lets seed and addAll serve each property type with one body.
    QList<Labeled<T>> Contact::*list;
    ContactKey key;
    QString (*compare)(const Labeled<T>&);
    QSet<QString> seen;
};

QString lowerText(const Labeled<QString>& e)
{
    // The label plays no part: the same address under two labels is one entry, and the one already
    // on the card stays with its label.
    return Text::lowerIdentity(e.value);
}

// Adds to the kept card (`plan.merged`) what the other cards hold and it lacks.
class Merging {
  public:
    // The sets are filled from plan.merged once, here, so its lists and keys must be set before
    // this object is made. Afterwards entries may be appended only through add, or the sets no
    // longer match the card.
    explicit Merging(MergePlan& plan) : plan_(plan)
    {
        const Contact& m = plan_.merged;
        for (const Labeled<QString>& n : m.phoneNumbers) {
            if (QString key = PhoneKey::make(n.value); !key.isEmpty())
                phoneKeys_.insert(std::move(key));
            // Each number goes in as written, with or without a key, but add looks here only for
            // numbers that have no key.
            phoneTexts_.insert(n.value);
        }
        seed(emails_);
        seed(postal_);
        seed(urls_);
        seed(social_);
        seed(messaging_);
        seed(dates_);
        seed(relations_);
    }

    void add(const Contact& other)
    {
        Contact& m = plan_.merged;
        if (available(ContactKey::phoneNumbers))
            for (const Labeled<QString>& n : other.phoneNumbers) {
                const QString key = PhoneKey::make(n.value);
                // A number without digits is compared as written.
                QSet<QString>& set = key.isEmpty() ? phoneTexts_ : phoneKeys_;
                // The set grows with each number taken, so one that two other cards share and the
                // kept card lacks is added once, from the earlier card.
                if (!insert(set, key.isEmpty() ? n.value : key))
                    continue;
                // Only label and value are taken over; the third field starts empty instead of
                // carrying the other card's.
                m.phoneNumbers.append({n.label, n.value, {}});
                plan_.addedNumbers.append(n.value);
            }
        // Emails have their own loop because each one added is listed in addedEmails, where addAll
        // would only count it.
        if (available(ContactKey::emailAddresses))
            for (const Labeled<QString>& e : other.emailAddresses)
                if (insert(emails_.seen, emails_.compare(e))) {
                    m.emailAddresses.append({e.label, e.value, {}});
                    plan_.addedEmails.append(e.value);
                }
        addAll(postal_, other);
        addAll(urls_, other);
        addAll(social_, other);
        addAll(messaging_, other);
        addAll(dates_, other);
        addAll(relations_, other);

        // The five parts are taken together from the first card with a given or family name, so
        // the new name is not pieced together from several cards. It needs all the name parts
        // among the merged card's keys, and counts as one addition.
        if ((m.keys & ContactKeySets::nameParts) == ContactKeySets::nameParts && m.givenName.isEmpty() &&
            m.familyName.isEmpty() && (!other.givenName.isEmpty() || !other.familyName.isEmpty())) {
            m.namePrefix = other.namePrefix;
            m.givenName = other.givenName;
            m.middleName = other.middleName;
            m.familyName = other.familyName;
            m.nameSuffix = other.nameSuffix;
            ++plan_.addedOther;
        }
        fill(ContactKey::nickname, &Contact::nickname, other);
        fill(ContactKey::organizationName, &Contact::organizationName, other);
        fill(ContactKey::departmentName, &Contact::departmentName, other);
        fill(ContactKey::jobTitle, &Contact::jobTitle, other);
        if (available(ContactKey::birthday) && !m.birthday && other.birthday) {
            m.birthday = other.birthday;
            ++plan_.addedOther;
        }
        if (available(ContactKey::imageData) && m.imageData.isEmpty() && !other.imageData.isEmpty()) {
            m.imageData = other.imageData;
            ++plan_.addedOther;
        }
    }

  private:
    // A property outside merged.keys may look empty without being so, so nothing is added to it.
    bool available(ContactKey key) const { return plan_.merged.isKeyAvailable(key); }

    static bool insert(QSet<QString>& set, const QString& key)
    {
        // QSet::insert does not tell whether the key was new; a change in size does.
        const qsizetype before = set.size();
        set.insert(key);
        return set.size() != before;
    }

    template <typename T> void seed(Property<T>& p)
    {
        for (const Labeled<T>& e : plan_.merged.*(p.list))
            p.seen.insert(p.compare(e));
    }

    template <typename T> void addAll(Property<T>& p, const Contact& other)
    {
        if (!available(p.key))
            return;
        for (const Labeled<T>& e : other.*(p.list))
            if (insert(p.seen, p.compare(e))) {
                (plan_.merged.*(p.list)).append({e.label, e.value, {}});
                ++plan_.addedOther;
            }
    }

    // A single-valued field takes the first text found in card order: a job title on the kept card
    // stays, and a different one on another card is not carried over. lostKeys does not notice
    // that, as it compares numbers and emails only.
    void fill(ContactKey key, QString Contact::*field, const Contact& other)
    {
        if (available(key) && (plan_.merged.*field).isEmpty() && !(other.*field).isEmpty()) {
            plan_.merged.*field = other.*field;
            ++plan_.addedOther;
        }
    }

    MergePlan& plan_;
    QSet<QString> phoneKeys_;
    QSet<QString> phoneTexts_;
    Property<QString> emails_{&Contact::emailAddresses, ContactKey::emailAddresses, lowerText, {}};
    Property<PostalAddress> postal_{&Contact::postalAddresses,
                                    ContactKey::postalAddresses,
                                    [](const Labeled<PostalAddress>& e) -> QString {
                                        return Duplicates::normalName(ContactFormatter::mailingAddress(e.value));
                                    },
                                    {}};
    Property<QString> urls_{&Contact::urlAddresses, ContactKey::urlAddresses, lowerText, {}};
    Property<SocialProfile> social_{&Contact::socialProfiles,
                                    ContactKey::socialProfiles,
                                    [](const Labeled<SocialProfile>& e) -> QString {
                                        // Only service and username decide. The "|" between them
                                        // keeps "ab" with "c" apart from "a" with "bc".
                                        return Text::lowerIdentity(e.value.service + QLatin1Char('|') +
                                                                   e.value.username);
                                    },
                                    {}};
    Property<InstantMessageAddress> messaging_{&Contact::instantMessageAddresses,
                                               ContactKey::instantMessageAddresses,
                                               [](const Labeled<InstantMessageAddress>& e) -> QString {
                                                   return Text::lowerIdentity(e.value.service + QLatin1Char('|') +
                                                                              e.value.username);
                                               },
                                               {}};
    // The label as stored: the same date under labels that differ in case is two dates.
    Property<DateParts> dates_{
        &Contact::dates,
        ContactKey::dates,
        [](const Labeled<DateParts>& e) -> QString { return e.label + QLatin1Char('|') + dateKey(e.value); },
        {}};
    // The label counts here, unlike for emails: the same name as a parent and as a friend is two
    // relations.
    Property<QString> relations_{
        &Contact::contactRelations,
        ContactKey::contactRelations,
        [](const Labeled<QString>& e) -> QString { return Text::lowerIdentity(e.label + QLatin1Char('|') + e.value); },
        {}};
};

} // namespace

QList<Contact> MergePlan::all() const
{
    // The kept card must come first: backupAndMerge plans again with position 0 as the kept card
    // and matches the backup's cards to the save by this order.
    return QList<Contact>{keep} + remove;
}

QSet<QString> MergePlan::lostKeys() const
{
    // If the kept card holds A, a removed one B and the merged one both, nothing is left over. If
    // numbers were not among the merged card's keys, B would not have been added and would remain
    // here as lost. Entries whose key is empty are not seen by this check.
    QSet<QString> lost = ContactCleaner::keys(keep);
    for (const Contact& c : remove)
        lost.unite(ContactCleaner::keys(c));
    return lost.subtract(ContactCleaner::keys(merged));
}

namespace ContactMerger {

ContactKeys mergeKeys()
{
    // The note takes no part in a merge: build cuts the merged card's keys down to this set.
    return ContactKeySets::all & ~ContactKeys(ContactKey::note);
}

ContactKeys fetchKeys()
{
    // One fetch has to serve the backup, the formatter and the merge, so it asks for the union of
    // their keys.
    return VCard::requiredKeys | ContactFormatter::requiredKeys | mergeKeys();
}

QList<Contact> fetchCards(const QStringList& identifiers)
{
    if (identifiers.isEmpty())
        return {};
    // Not unified, so the plan names the very cards that the save will update and delete.
    return ContactStore::contacts({fetchKeys(), identifiers, std::nullopt, false});
}

QList<Contact> fetchGroup(const QList<DupCard>& group,
                          const std::function<QList<Contact>(const QStringList& identifiers)>& fetch)
{
    QStringList ids;
    for (const DupCard& d : group)
        if (!ids.contains(d.id))
            ids.append(d.id);
    const QList<Contact> fetched = fetch(ids);
    QList<Contact> cards;
    QSet<QString> taken;
    // Cards come out in the group's order, whatever order the store gave. An entry without a
    // container takes each fetched card with its identifier, whichever account holds it; `taken`
    // keeps a card that matches two entries from appearing twice.
    for (const DupCard& d : group)
        for (const Contact& c : fetched)
            if ((d.container.isEmpty() ? c.identifier == d.id : d.summarises(c)) && !taken.contains(c.locator())) {
                taken.insert(c.locator());
                cards.append(c);
            }
    // A card the store no longer gives drops out without a word as long as two remain;
    // backupAndMerge is stricter and fails on any card that is gone.
    if (cards.size() < 2)
        throw MergeError::tooFew();
    return cards;
}

namespace {

MergePlan build(const Contact& kept, QList<Contact> others)
{
    MergePlan p;
    p.keep = kept;
    p.merged = kept;
    // Must come before Merging is used, which asks these keys what it may add. Only the merged
    // copy is cut down: keep and remove hold all that was fetched, for the backup.
    p.merged.keys &= mergeKeys();
    p.remove = std::move(others);
    Merging merging(p);
    // The order of the others matters: for a field that holds one value, the earlier card wins.
    for (const Contact& other : p.remove)
        merging.add(other);
    return p;
}

} // namespace

std::optional<MergePlan> plan(const QList<Contact>& cards, const QString& keep)
{
    if (cards.size() < 2)
        return std::nullopt;
    const auto kept =
        std::find_if(cards.cbegin(), cards.cend(), [&](const Contact& c) { return c.identifier == keep; });
    if (kept == cards.cend())
        return std::nullopt;
    QList<Contact> others;
    // A card of another account that shares the kept identifier is left out of the plan, neither
    // merged nor removed; planAt, which goes by locator, takes it in. When no other card is left,
    // backupAndMerge refuses the plan as too few.
    for (const Contact& c : cards)
        if (c.identifier != keep)
            others.append(c);
    return build(*kept, std::move(others));
}

std::optional<MergePlan> planAt(const QList<Contact>& cards, qsizetype keep)
{
    if (cards.size() < 2 || keep < 0 || keep >= cards.size())
        return std::nullopt;
    const QString kept = cards[keep].locator();
    QList<Contact> others;
    // A second copy of the kept card in the list is dropped, so the same card cannot be both
    // updated and deleted by one save.
    for (const Contact& c : cards)
        if (c.locator() != kept)
            others.append(c);
    return build(cards[keep], std::move(others));
}

QString backupAndMerge(const MergePlan& planned, const ContactStore::CommitCheck& failCommit)
{
    // Run twice: on the plan as given, before anything is read or written, and on the plan built
    // anew, since cards that changed in between may give another result.
    const auto refuse = [](const MergePlan& p) {
        if (p.remove.isEmpty())
            throw MergeError::tooFew();
        if (const QSet<QString> lost = p.lostKeys(); !lost.isEmpty())
            throw MergeError::wouldLose(lost.size());
    };
    refuse(planned);
    // Merged cards are deleted: the merge waits while nobody can say who is protected.
    try {
        // Called only for what it throws; the keys are not compared with the cards, as the merged
        // card must keep each number and email key anyway. Its refusals are turned into
        // MergeErrors so that they speak of a merge and not of a deletion.
        ContactCleaner::protectedKeys();
    } catch (const CleanupError& e) {
        if (e.kind == CleanupError::Kind::archiveLost)
            throw MergeError::archiveLost(e.text);
        throw MergeError::protectedListUnreadable(e.text);
    }

    // A save that was interrupted comes first: the store may no longer hold what the preview shows.
    SaveJournal::finishFirst();
    // The cards as the store holds them now: what changed since the preview (a number added on
    // another device) is merged and backed up too, never overwritten unseen.
    // Each card is named by its account and identifier: another account's card with the same
    // identifier is another person's card, never merged into or over.
    const QList<Contact> planCards = planned.all();
    QStringList ids;
    for (const Contact& c : planCards)
        ids.append(c.identifier);
    QHash<QString, Contact> now;
    // Asking by identifier may also bring another account's card; it stays in the hash unused,
    // because the lookup below goes by locator.
    for (Contact& c : fetchCards(ids))
        now.insert(c.locator(), std::move(c));
    QList<Contact> cards;
    for (const Contact& c : planCards) {
        const auto at = now.constFind(c.locator());
        // Thrown before any backup is written, whereas a deletion carries the planned form on and
        // lets its save fail.
        if (at == now.cend())
            throw ContactStoreError(ContactStoreError::recordDoesNotExist, c.identifier);
        cards.append(*at);
    }
    // By position: a card of another file that shares the kept identifier is merged as planned.
    const std::optional<MergePlan> current = planAt(cards, 0);
    if (!current)
        throw MergeError::tooFew();
    refuse(*current);

    // The save counts each card's rows in the store against the card as the backup file holds it:
    // the kept card first, then the others.
    QList<Contact> backedUp;
    // The kept card is backed up too, in its form before the merge, because the update changes it.
    const QString backup =
        ContactCleaner::writeBackup(current->all(), QStringLiteral("birlestirilen-kisiler"), &backedUp);
    ContactSaveRequest save;
    save.updateContact(current->merged, backedUp.value(0));
    // Position 0 of the read-back is the kept card, so the removed card at i is found at i + 1:
    // with two cards to remove, they are at 1 and 2.
    for (qsizetype i = 0; i < current->remove.size(); ++i)
        save.deleteContact(current->remove[i], backedUp.value(i + 1));
    // Between finishFirst and this call only the backup file is written, so a refusal or a failed
    // backup leaves the cards as they were.
    SaveJournal::save(SaveJournal::Kind::merge, backup, save, failCommit);
    return backup;
}

} // namespace ContactMerger
