#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The matching key of a phone number or e-mail address: the one text by which every source,
// the archive and the user's lists recognise the same party. Empty means "no usable key".
namespace PhoneKey {
QString make(const QString& raw);
// True for the key of an e-mail address ("mail:" and the address).
bool isMail(const QString& key);

// The key make() gives a number, as a value: its digits (at most ten) read as an integer, with
// their count so that "0532" and "532" stay apart. Made without allocating, for passes over many
// cards.
struct NumberKey {
    quint64 value = 0;
    int digits = 0;

    bool operator==(const NumberKey&) const = default;
};
// The key of a text that is no e-mail address; none for an address (make() gives "mail:" and it).
std::optional<NumberKey> numberKey(QStringView raw);
} // namespace PhoneKey
