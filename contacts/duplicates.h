#pragma once

#include "platform/contact.h"
#include "platform/contactstore.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Finding the cards of Contacts that look like cards of one person: each card reduced to a small
// summary, cards linked by the same normalised name or a shared number or e-mail address, every
// connected set of two or more cards a group. Nothing keeps state.

// The summary of one card.
struct DupCard {
    // The card's identifier in the contact store.
    QString id;
    // The formatted full name, else the organisation name; may be empty.
    QString name;
    // The organisation name; empty when it equals the full name.
    QString org;
    // As written on the card, in the card's order.
    QStringList numbers;
    QStringList emails;
    // The label of the account that holds the card.
    QString account;
    // The account file (container) that holds the card: two files may hold cards with the same
    // identifier, and only the two together name one card.
    QString container = {};

    bool operator==(const DupCard&) const = default;

    // Whether this is the summary of that card: the same file and the same identifier.
    bool summarises(const Contact& card) const
    {
        return card.identifier == id && card.containerIdentifier == container;
    }

    // The matching keys of every number and address, the empty key left out (short ones kept).
    QSet<QString> keys() const;
    // The name, else the first number, else the first address, else "(no name)".
    QString displayName() const;
    // How much the card holds; the richest card of a group comes first.
    int weight() const;
};

size_t qHash(const DupCard& card, size_t seed = 0);

// Two or more cards that look like cards of one person.
struct DuplicateGroup {
    enum class Reason { sameName, sameNumber };

    // groupID of the card ids: the user's "no duplicate" mark is kept under it.
    QString id;
    // By weight, larger first; equal weights by id.
    QList<DupCard> cards;
    Reason reason = Reason::sameNumber;
    // The numbers and addresses that link cards of the group, as written, each key once.
    QStringList shared;

    bool operator==(const DuplicateGroup&) const = default;

    // The distinct display names in card order joined with " · "; only letter case is ignored.
    QString title() const;
    // The keys of all cards.
    QSet<QString> keys() const;
};

namespace Duplicates {

// Whether a matching key may link cards: an e-mail key, or a number of seven digits or more
// (short codes and extensions never link).
bool matchable(const QString& key);
// The comparison form of a name or an address: identity lower-cased, split at spaces, tabs and
// line feeds, the pieces joined with one space.
QString normalName(const QString& name);
// The ids sorted by character code and joined with "|": one text for one set of cards.
QString groupID(QStringList ids);

// The label of the account that holds a container's cards: "On this computer" for the local one, else
// its name, else "iCloud" (also for the generic names "Card" and "Address Book").
QString accountName(const Container& container);

// What a summary needs of a card: the parts of the full name, the organisation, the numbers and
// the addresses.
extern const ContactKeys summaryKeys;

// The summary of a card fetched with at least `summaryKeys`.
DupCard summary(const Contact& card, const QString& account);

// The summaries of every card of every container of the store, container by container, each card
// as stored in its own account (linked cards are not joined: those are the duplicates looked for).
// Throws the store's ContactStoreError when the containers cannot be listed or any one of them
// cannot be read: a part of the address book never passes for the whole. Slow: off the main thread.
QList<DupCard> scan();

// The groups of these cards, without those whose id is in `ignored`, sorted by title. One pass over
// the cards and their keys (union-find), never a comparison of pairs: it runs on the main thread
// each time the user hides or shows a group.
QList<DuplicateGroup> groups(const QList<DupCard>& cards, const QSet<QString>& ignored);

} // namespace Duplicates
