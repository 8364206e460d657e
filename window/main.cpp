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
#include "core/prefs.h"
#include "core/workers.h"
#include "lock/applock.h"
#include "screens/addcontactswindow.h"
#include "state/model.h"
#include "window/application.h"
#include "window/mainwindow.h"
#include "window/oneinstance.h"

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
    // A display named but not answering ends in Qt's abort: said here in one line instead.
    const KorvaloApp::DisplayReach display = KorvaloApp::reachDisplay(asked, QProcessEnvironment::systemEnvironment());
    if (!display.failure.isEmpty()) {
        std::fputs(display.failure.toLocal8Bit().constData(), stderr);
        return 1;
    }
    if (!display.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", display.platform.toLocal8Bit());
    QApplication app(argc, argv);
    // Every pool and what its work uses, ended when the window has closed (before the application
    // object and every static).
    Workers workers;
    // One window per user and archive; a later start brings it forward and ends. The add-contacts
    // window stands for another application and runs beside it.
    const OneInstance::Claim instance = asked.addContacts ? OneInstance::Claim{} : OneInstance::claim();
    if (!asked.addContacts && !instance.held) {
        std::fputs(instance.message.toLocal8Bit().constData(), instance.status == 0 ? stdout : stderr);
        return instance.status;
    }
    // Asked to end from here on, the process ends as after a quit, once its window is up.
    KorvaloApp::catchTermination();
    KorvaloApp::setUp();
    // A settings file that is not used (a pipe or a folder in its place) is said once; the defaults apply.
    if (const std::optional<QString> problem = Prefs::problem())
        std::fprintf(stderr, "%s\n", problem->toLocal8Bit().constData());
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
    // The window's thread never waits on the lock: every call goes through its queue, the model's
    // question whether to start locked included, so the window shows at once, locked.
    AppLock::keepOffThread(QThread::currentThread());
    Model model(services.model);
    MainWindow window(model, services);
    // Whether another Korvalo runs on the same data could not be told: the window says so for the
    // whole run, whatever it shows.
    if (!instance.unguarded.isEmpty())
        window.warn(instance.unguarded);
    KorvaloApp::closeOnTermination(window);
    // A small screen gets the window whole, its sidebar's foot and the list's end included.
    KorvaloApp::showFitted(window, window.screen()->availableGeometry());
    return workers.end(app.exec());
}
