#pragma once

#include "platform/contactstore.h"

#include <QString>

// Whether Contacts may be read and written, and what decided it: the one answer the model, every
// screen and sheet that reads or changes Contacts go by (the application asks
// it in one place, AppServices::contactsAccess).
namespace ContactsAccess {

// Whether Contacts may be read and written, and what decided it, for the screens to explain: on
// Linux, whether every file of the contact store and its folder can be read and written (no prompt
// exists). Never fails.
struct Access {
    AuthorizationStatus status = AuthorizationStatus::notDetermined;
    // The file or folder the system refused (denied), or the folder without a database
    // (notDetermined); empty when granted.
    QString path;
    // Both languages: which file and why; empty when granted.
    QString description;
};
Access access();

// True exactly when access is granted; there is no prompt to show. Never fails.
bool requestAccess();

} // namespace ContactsAccess
