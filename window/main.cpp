// Korvalo: the process entry. It sets the application up, creates the one model and the window,
// and runs the event loop until the window closes. With `--screenshots DIR` the window takes its
// pictures (window/screenshots.h), with `--measure-start FILE` it measures its start and first load
// (window/startmeasure.h), and the process ends. With `--add-contacts FILE` the process is only the
// window that adds a vCard file's cards once the user confirms.
#include "contacts/contactbackup.h"
#include "contacts/contactcleaner.h"
#include "core/io/leftovers.h"
#include "core/memory.h"
#include "screens/addcontactswindow.h"
#include "state/model.h"
#include "window/application.h"
#include "window/mainwindow.h"
#include "window/screenshots.h"
#include "window/startmeasure.h"

#include <QApplication>
#include <QDir>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    Memory::keepLargeBlocks();
    QApplication app(argc, argv);
    KorvaloApp::setUp();
    // What a killed run of ours left behind: staged backup files and private copies of databases.
    QThreadPool::globalInstance()->start(
        [] { Leftovers::removeStale({ContactBackup::dir(), ContactCleaner::backupDir()}, QDir::tempPath()); });
    if (const std::optional<QString> vcard = AddContactsWindow::requestedFile(QApplication::arguments())) {
        AddContactsWindow window(*vcard);
        window.show();
        return app.exec();
    }
    const std::optional<QString> shots = Screenshots::requestedFolder(QApplication::arguments());
    if (shots)
        Screenshots::prepareProcess();
    Model model;
    MainWindow window(model);
    if (const std::optional<QString> measure = StartMeasure::requestedFile(QApplication::arguments()))
        StartMeasure::begin(window, model, *measure);
    window.show();
    if (shots)
        QTimer::singleShot(0, &window, [&] {
            const QStringList problems =
                Screenshots::run(window, model, *shots, Screenshots::chosen(QApplication::arguments()));
            for (const QString& p : problems)
                std::fprintf(stderr, "screenshots: %s\n", qPrintable(p));
            QApplication::exit(problems.isEmpty() ? 0 : 1);
        });
    return app.exec();
}
