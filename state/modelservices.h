#pragma once

#include "platform/contactstore.h"
#include "state/model.h"

#include <functional>

// The model's services on the real engine: the loads, the archive, the lock service, the contact
// store, the clock and the backups folder. Put together here once: the application hands them to
// its model, and the tests and benchmarks start from them and replace only what they fake.
namespace ModelServices {

// `recordAccess` says whether the record files may be read (Full Disk Access), asked at each load;
// `contactsAccess` whether Contacts may be read. The application asks both once for the model and
// its screens alike (KorvaloApp::services) and hands the same answers in here.
Model::Services real(std::function<bool()> recordAccess, std::function<AuthorizationStatus()> contactsAccess);

// The same with both questions asked of the system itself, as the application asks them.
Model::Services real();

} // namespace ModelServices
