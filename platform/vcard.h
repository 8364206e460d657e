#pragma once

#include "core/errors.h"
#include "platform/contact.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// vCard files: written in the dialect of the Mac's Contacts (vCard 3.0, UTF-8, CRLF line ends,
// lines folded at 75 octets, "itemN." groups with X-ABLabel for labels that have no vCard type,
// X-ABUID, the photo as base64), and read from that dialect and from the vCard 2.1 and 4.0 files
// other address books export (quoted-printable values, CHARSET parameters, bare type
// parameters, data: and tel: URIs), since a backup to restore may come from anywhere.

// Data that holds no complete card, or a file too large to read whole.
class VCardError : public KorvaloError {
  public:
    enum class Kind {
        // No complete card; `count` cards were damaged (cut off before their END:VCARD).
        noCard,
        // A file of `count` bytes, above VCard::maxFileSize.
        tooLarge,
        // Cards whose values would take more memory than a file of this size can justify; reading
        // stopped at card `count`.
        tooMuch,
        // The reader was asked to stop, after `count` cards.
        stopped,
    };
    explicit VCardError(Kind k = Kind::noCard, qint64 n = 0) : kind(k), count(n) {}
    QString description() const override;

    Kind kind;
    qint64 count;
};

namespace VCard {

// A file larger than this is no address book's export and is refused before it is read.
inline constexpr qint64 maxFileSize = qint64(1) << 30;

// The properties a card is written with: every one the card holds.
inline constexpr ContactKeys requiredKeys = ContactKeySets::all;

// One vCard per card, in the given order, all in one block.
QByteArray serialize(const QList<Contact>& contacts);
// The same text handed to `write` in pieces of about a megabyte, so that a large address book
// never needs it whole in memory.
void serialize(const QList<Contact>& contacts, const std::function<void(QByteArrayView)>& write);

// The first property (its vCard name, such as "TEL") in which `readBack` differs from `written`
// as this writer writes them, so everything a vCard carries of a card is compared; empty when
// both give the same text.
QByteArray difference(const Contact& written, const Contact& readBack);

// The complete cards of the data (from BEGIN:VCARD to its END:VCARD), in file order, each with
// every property available. A card cut off before its END:VCARD (by the end of the data or by the
// next BEGIN:VCARD) is damaged: it is not returned, so that a truncated file counts fewer cards
// than were written, and the cards after it are read as usual. A card inside a card is part of it
// only after an AGENT property (vCard 2.1). A card with a line longer than any export writes, or
// with more properties than any card has, is damaged too. Values that cannot be understood are
// left out; control characters are dropped (a line feed stays where a text may break, a tab
// becomes a blank). Text in UTF-16 or behind a UTF-8 byte-order mark is read as well. Nothing in
// the data makes it fail but the absence of any complete card (VCardError). Runs in time linear
// in the size of the data, in memory within a small multiple of the largest card's size.
QList<Contact> parse(QByteArrayView data);

// The cards of a file as a person looks at them before adding them, with the number of damaged
// cards that were skipped.
struct Cards {
    Cards(QList<Contact> list = {}, qsizetype skipped = 0) : cards(std::move(list)), damaged(skipped) {}
    QList<Contact> cards;
    qsizetype damaged = 0;
};

// "2 damaged cards were skipped." in the interface language.
QString damagedText(qsizetype damaged);

// What a reading of a whole file found.
struct Counts {
    qsizetype cards = 0;
    qsizetype damaged = 0;
};

// The cards of the file at `path`, read a megabyte at a time (a backup with photos can be larger
// than what should be in memory at once), each handed to `card` as soon as it is complete. The
// file is read as one the user chose: through a symbolic link, never blocking, regular files
// only. Throws SystemError when it cannot be read.
Counts readFile(const QString& path, const std::function<void(Contact&&)>& card);

// Every card of the file at `path`, in file order. Refuses a file above maxFileSize before reading
// it, and stops when the cards read would take several times the file's size in memory (the
// values of a hostile file, not an address book's): VCardError tooLarge or tooMuch. Throws
// VCardError noCard when no complete card is in it, SystemError when it cannot be read. Setting
// `stop` ends the reading within a card or a megabyte: VCardError stopped.
Cards read(const QString& path, const std::atomic<bool>* stop = nullptr);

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
    // The damaged cards skipped so far (after `finish`, a card left open at the end among them).
    qsizetype damaged() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace VCard
