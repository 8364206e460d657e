/*
 * Translates the contact store's own access result into a status, a path and an explanation for
 * the screens, asking the store again on each call and keeping nothing in between.
 */
#include "contacts/contactsaccess.h"

#include "core/errors.h"
#include "core/lang.h"

namespace ContactsAccess {

Access access()
{
    const StoreAccess store = ContactStore::access();
    // Status and path pass through unchanged; the switch only fills in the description.
    Access out{store.status, store.path, {}};
    switch (store.status) {
    case AuthorizationStatus::authorized: break;
    case AuthorizationStatus::notDetermined:
        out.description = L(QStringLiteral("Bu klasörde Kişiler veritabanı yok: ") + store.path,
                            QStringLiteral("There is no Contacts database in this folder: ") + store.path);
        break;
    // Both refusals share one text, completed with the system's message for the errno the store
    // reported.
    case AuthorizationStatus::restricted:
    case AuthorizationStatus::denied:
        // The Contacts files must be writable too: a deletion or a merge changes them.
        out.description = L(QStringLiteral("Korvalo bu Kişiler dosyasını okuyup yazamıyor: "),
                            QStringLiteral("Korvalo can't read and write this Contacts file: ")) +
                          SystemError::fromErrno(store.osError, store.path).message;
        break;
    }
    return out;
}

bool requestAccess()
{
    return ContactStore::requestAccess();
}

} // namespace ContactsAccess
