// korvalo-notify FILE: shows the notification whose texts FILE holds (written by the notification
// centre, owner-only) through the desktop's notification service. Exit status 0 when the service
// took it, 1 for a wrong command line or an unreadable file, 2 when the service did not answer.
#include "platform/notificationcenter.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: korvalo-notify FILE\n");
        return 1;
    }
    QString unreadable;
    const NotificationRequest request = SystemdNotificationCenter::readTexts(args[1], &unreadable);
    if (!unreadable.isEmpty()) {
        std::fprintf(stderr, "korvalo-notify: can't read %s: %s\n", qPrintable(args[1]), qPrintable(unreadable));
        return 1;
    }
    if (request.title.isEmpty()) {
        std::fprintf(stderr, "korvalo-notify: no notification in %s\n", qPrintable(args[1]));
        return 1;
    }
    QString why;
    if (SystemdNotificationCenter::show(request, &why))
        return 0;
    std::fprintf(stderr, "korvalo-notify: %s\n", qPrintable(why));
    return 2;
}
