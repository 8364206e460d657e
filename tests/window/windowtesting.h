#pragma once

#include "platform/notificationcenter.h"
#include "window/application.h"

// The application's services as the window's tests hand them to it: the backup reminder is
// rescheduled with `reminders`, a centre the test holds (in memory), never with the desktop's.
namespace WindowTesting {

inline KorvaloApp::AppServices services(NotificationCenter& reminders)
{
    KorvaloApp::AppServices s = KorvaloApp::services();
    s.notifications = &reminders;
    return s;
}

} // namespace WindowTesting
