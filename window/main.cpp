// Korvalo: the process entry. It reads the command line before anything else (--help, --version
// and a mistake are answered without a display), sets the application up, creates the one model
// and the window, and runs the event loop until the window closes. With `--add-contacts FILE` the
// process is only the window that adds a vCard file's cards once the user confirms. Nothing on the
// command line or in the environment replaces the lock record's storage or passes the terms gate
// or the unlock screen: the developer's pictures and start measurement are tools/korvalo-shots.
#include "contacts/contactbackup.h"
#include "contacts/contactcleaner.h"
#include "core/io/leftovers.h"
#include "core/memory.h"
#include "core/workers.h"
#include "lock/applock.h"
#include "screens/addcontactswindow.h"
#include "state/model.h"
#include "window/application.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    Memory::keepLargeBlocks();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Before the QApplication, which without a display ends the process with a message of its own.
    const KorvaloApp::Invocation asked = KorvaloApp::invocation(arguments, QProcessEnvironment::systemEnvironment());
    if (asked.exit) {
        std::fputs(asked.message.toLocal8Bit().constData(), *asked.exit == 0 ? stdout : stderr);
        return *asked.exit;
    }
    QApplication app(argc, argv);
    // Every pool and what its work uses, ended when the window has closed (before the application
    // object and every static).
    Workers workers;
    KorvaloApp::setUp();
    const KorvaloApp::AppServices services = KorvaloApp::services();
    // What a killed run of ours left behind: staged backup files and private copies of databases.
    workers.general()->start([] {
        Leftovers::removeStale({ContactBackup::dir(), ContactCleaner::backupDir()}, QDir::tempPath());
    });
    if (asked.addContacts) {
        AddContactsWindow window(*asked.addContacts, services.addContacts);
        KorvaloApp::closeOnTermination(window);
        window.show();
        return workers.end(app.exec());
    }
    Model model(services.model);
    // From here on the window's thread never waits on the lock: every call goes through its queue.
    // The one read before (whether to start locked) comes before there is a window to hold.
    AppLock::keepOffThread(QThread::currentThread());
    MainWindow window(model, DetailScreens::standard(services));
    window.setReminderCenter(services.notifications);
    KorvaloApp::closeOnTermination(window);
    // A small screen gets the window whole, its sidebar's foot and the list's end included.
    KorvaloApp::showFitted(window, window.screen()->availableGeometry());
    return workers.end(app.exec());
}
