/*
 * Keeps requests in a list where add() leaves one per identifier.
 */
#include "testsupport/memorynotificationcenter.h"

void MemoryNotificationCenter::removePending(const QStringList& identifiers)
{
    pending.removeIf([&](const NotificationRequest& r) { return identifiers.contains(r.identifier); });
}

void MemoryNotificationCenter::add(const NotificationRequest& request)
{
    // Without permission, an earlier request under this identifier also stays.
    if (!allowed)
        return;
    removePending({request.identifier});
    pending.append(request);
}
