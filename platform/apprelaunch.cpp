#include "platform/apprelaunch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>

namespace AppRelaunch {

bool now()
{
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1)))
        return false;
    // Queued: the button that asked is still inside its click handler.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

} // namespace AppRelaunch
