#pragma once

#include "platform/contact.h"
#include "platform/vcard.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

// What the add-contacts window (`korvalo --add-contacts FILE`, the desktop's handler of vCard
// files) does once the user confirms: the cards of a vCard file become new cards of the contact
// store. Nothing is written before that confirmation.
namespace AddContacts {

// The cards of the file as they will be added: every property, but new cards, without the
// identifiers of the cards they were copied from (a full backup's cards may still exist); with
// the number of damaged cards skipped. Throws SystemError or VCardError (VCard::read; stopped
// once `stop` is set).
VCard::Cards read(const QString& path, const std::atomic<bool>* stop = nullptr);

struct Added {
    // The new cards' identifiers and their listed names (Restore::name), in file order.
    QStringList identifiers;
    QStringList names;
    // Where they went.
    QString container;
};

// Adds the cards to the store's default container in one save request: all of them or none.
// Setting `cancel` while it runs stops it before the save is committed, and nothing is added.
// Throws ContactStoreError (noStore when there is no address book to add to, cancelled when
// stopped).
Added add(QList<Contact> cards, const std::atomic<bool>* cancel = nullptr);

} // namespace AddContacts
