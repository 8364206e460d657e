#pragma once

#include "platform/vcard.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <string>

// What the vCard reader and writer must hold for any input: shared by the fuzz target and the
// test that replays its corpus. Besides what the sanitizers catch, the reader must give what it
// read back unchanged through the writer, and the writer must keep to its dialect.
namespace VCardCheck {

// The cards the streaming reader gives for the data fed in pieces of `step` bytes.
inline QList<Contact> piecewise(QByteArrayView data, qsizetype step)
{
    QList<Contact> cards;
    VCard::Reader reader([&](Contact&& c) { cards.append(std::move(c)); });
    for (qsizetype at = 0; at < data.size(); at += step)
        reader.feed(data.sliced(at, std::min(step, data.size() - at)));
    reader.finish();
    return cards;
}

// The first rule the data breaks, or an empty text.
inline std::string run(QByteArrayView data)
{
    QList<Contact> cards;
    try {
        cards = VCard::parse(data);
    } catch (const VCardError&) {
        return piecewise(data, 1 + data.size() % 13).isEmpty() ? std::string()
                                                               : "the reader in pieces found a card the whole did not";
    }
    if (piecewise(data, 1 + data.size() % 13) != cards)
        return "the reader in pieces read other cards than the whole";
    if (cards.isEmpty())
        return "the reader returned no card and no error";
    for (const Contact& c : cards) {
        if (c.birthday && !c.birthday->isValid())
            return "an impossible birthday was read";
        for (const auto& d : c.dates)
            if (!d.value.isValid())
                return "an impossible date was read";
        if (!c.identifier.isEmpty() && !Contact::isValidIdentifier(c.identifier))
            return "an invalid identifier was read";
    }

    const QByteArray written = VCard::serialize(cards);
    if (!written.endsWith("\r\n"))
        return "the written text does not end with a line end";
    qsizetype start = 0;
    while (start < written.size()) {
        const qsizetype end = written.indexOf("\r\n", start);
        if (end < 0)
            return "a written line has no CRLF";
        const QByteArrayView line = QByteArrayView(written).sliced(start, end - start);
        if (line.size() > 75)
            return "a written line is longer than 75 octets";
        if (line.contains('\r') || line.contains('\n'))
            return "a written line holds a bare line break";
        if (!line.isValidUtf8())
            return "a written line splits a UTF-8 sequence";
        start = end + 2;
    }

    QList<Contact> again;
    try {
        again = VCard::parse(written);
    } catch (const VCardError&) {
        return "the written cards do not read back";
    }
    if (again != cards)
        return "a card read back from the writer differs from the card written";
    if (VCard::serialize(again) != written)
        return "writing the same cards twice gives different bytes";
    return {};
}

} // namespace VCardCheck
