#pragma once

#include <QString>
#include <QUrl>

// The link that shows a card in a contacts application: "addressbook:" and the card's
// identifier. Offered only where the desktop has a handler for that scheme; on most Linux
// desktops none is registered, and then there is nothing to open.
namespace ContactsLink {

// The link of a card identifier, escaped where needed so that nothing in the identifier can
// change what the link means (no query, no fragment); an invalid link for an empty identifier.
QUrl url(const QString& contactUID);

// Whether a desktop application says it opens "addressbook:" links (the XDG associations and
// the desktop entries' caches), looked up once per process.
bool handlerExists();

// Hands the link to the desktop; false when it was not taken.
bool open(const QUrl& url);

} // namespace ContactsLink
