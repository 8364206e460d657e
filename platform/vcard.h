#pragma once

#include "core/errors.h"
#include "platform/contact.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// vCard files: written in the dialect of the Mac's Contacts (vCard 3.0, UTF-8, CRLF line ends,
// lines folded at 75 octets, "itemN." groups with X-ABLabel for labels that have no vCard type,
// X-ABUID, the photo as base64), and read from that dialect and from the vCard 2.1 and 4.0 files
// other address books export (quoted-printable values, CHARSET parameters, bare type
// parameters, data: and tel: URIs), since a backup to restore may come from anywhere.

// Data that holds no complete card.
class VCardError : public KorvaloError {
public:
    QString description() const override;
};

namespace VCard {

// The properties a card is written with: every one the card holds.
inline constexpr ContactKeys requiredKeys = ContactKeySets::all;

// One vCard per card, in the given order, all in one block.
QByteArray serialize(const QList<Contact>& contacts);

// The complete cards of the data (from BEGIN:VCARD to its END:VCARD), in file order, each with
// every property available. A card cut off before its END:VCARD is not returned, so that a
// truncated file counts fewer cards than were written. Values that cannot be understood are left
// out; nothing in the data makes it fail but the absence of any complete card (VCardError).
// Runs in time linear in the size of the data.
QList<Contact> parse(QByteArrayView data);

}  // namespace VCard
