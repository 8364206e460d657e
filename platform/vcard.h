#pragma once

#include "core/errors.h"
#include "platform/contact.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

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
// The same text handed to `write` in pieces of about a megabyte, so that a large address book
// never needs it whole in memory.
void serialize(const QList<Contact>& contacts, const std::function<void(QByteArrayView)>& write);

// The complete cards of the data (from BEGIN:VCARD to its END:VCARD), in file order, each with
// every property available. A card cut off before its END:VCARD is not returned, so that a
// truncated file counts fewer cards than were written. Values that cannot be understood are left
// out; nothing in the data makes it fail but the absence of any complete card (VCardError).
// Runs in time linear in the size of the data.
QList<Contact> parse(QByteArrayView data);

// The cards of the file at `path`, read a megabyte at a time (a backup with photos can be larger
// than what should be in memory at once), each handed to `card` as soon as it is complete;
// returns how many. The file is read as one the user chose: through a symbolic link, never
// blocking, regular files only. Throws SystemError when it cannot be read.
qsizetype readFile(const QString& path, const std::function<void(Contact&&)>& card);

// The reader behind `parse` for text that comes in pieces (a file read a megabyte at a time):
// each complete card goes to `card` as soon as its END:VCARD has been read.
class Reader {
  public:
    explicit Reader(std::function<void(Contact&&)> card);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next piece of the text; a line may be split between pieces anywhere.
    void feed(QByteArrayView piece);
    // The end of the text.
    void finish();
    // The complete cards read so far.
    qsizetype count() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace VCard
