#pragma once

#include <QString>

// The matching key of a phone number or e-mail address: the one text by which every source,
// the archive and the user's lists recognise the same party. Empty means "no usable key".
namespace PhoneKey {
QString make(const QString& raw);
// True for the key of an e-mail address ("mail:" and the address).
bool isMail(const QString& key);
} // namespace PhoneKey
