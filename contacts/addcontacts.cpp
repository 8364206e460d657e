/*
 * Turns the cards of a vCard file into new cards of the contact store. The work is split so that
 * the caller can stop in between: read hands back the file's cards without their old identifiers,
 * and add gives them fresh ones and saves them in a single request.
 */
#include "contacts/addcontacts.h"

#include "contacts/restore.h"
#include "platform/contactstore.h"

#include <QUuid>

namespace {

template <typename T> void clearIdentifiers(QList<Labeled<T>>& list)
{
    for (Labeled<T>& e : list)
        e.identifier.clear();
}

} // namespace

namespace AddContacts {

VCard::Cards read(const QString& path, const std::atomic<bool>* stop)
{
    VCard::Cards file = Restore::read(path, stop);
    for (Contact& c : file.cards) {
        c.identifier.clear();
        c.linkedIdentifiers.clear();
        c.keys = ContactKeySets::all;
        clearIdentifiers(c.phoneNumbers);
        clearIdentifiers(c.emailAddresses);
        clearIdentifiers(c.postalAddresses);
        clearIdentifiers(c.urlAddresses);
        clearIdentifiers(c.socialProfiles);
        clearIdentifiers(c.instantMessageAddresses);
        clearIdentifiers(c.dates);
        clearIdentifiers(c.contactRelations);
    }
    return file;
}

Added add(QList<Contact> cards, const std::atomic<bool>* cancel)
{
    Added added;
    if (cards.isEmpty())
        return added;
    // Looked up only after the empty check, so an empty list returns an empty result even where
    // there is no address book.
    added.container = ContactStore::defaultContainerIdentifier();
    if (added.container.isEmpty())
        throw ContactStoreError(ContactStoreError::noStore, QString());
    ContactSaveRequest save;
    save.reserve(cards.size());
    for (Contact& c : cards) {
        // Named here, in the store's form, so that the report can say which cards were made.
        c.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(":ABPerson");
        // Recorded before the card is moved into the request below; both lists keep the same
        // order, one entry per card.
        added.identifiers.append(c.identifier);
        added.names.append(Restore::name(c));
        save.addContact(std::move(c), added.container);
    }
    ContactStore::execute(save, cancel);
    return added;
}

} // namespace AddContacts
