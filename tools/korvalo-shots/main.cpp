// korvalo-shots: the real window, driven for the developer's pictures and start measurement.
//
//   korvalo-shots pictures DIR [--only NAME,NAME…]   every shot (or the named ones) in both
//       appearances, written owner-only to DIR/<lang>-<appearance>-<name>.png; the lock record
//       lives in memory; exit 1 with a line per problem when a shot could not be taken
//   korvalo-shots measure-start FILE [--pane NAME]   the start and the first load timed, as JSON,
//       with the named pane shown from the start (its raw name, e.g. duplicates); with --unlock,
//       a lock record is stored first (the desktop's secret store, the real key derivation) and the
//       window unlocked with its password as a person would, then the record removed again
#include "core/memory.h"
#include "core/workers.h"
#include "lock/applock.h"
#include "state/model.h"
#include "tools/korvalo-shots/screenshots.h"
#include "tools/korvalo-shots/startmeasure.h"
#include "window/application.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

int usage()
{
    std::fputs("usage: korvalo-shots pictures DIR [--only NAME,NAME...]\n"
               "       korvalo-shots measure-start FILE [--pane NAME] [--unlock]\n",
               stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    Memory::keepLargeBlocks();
    QApplication app(argc, argv);
    // As in the application: every pool ends before the application object.
    Workers workers;
    const QStringList args = QApplication::arguments();
    if (args.size() < 3)
        return usage();
    const QString command = args[1];
    const QString target = args[2];
    if (command != QLatin1String("pictures") && command != QLatin1String("measure-start"))
        return usage();

    KorvaloApp::setUp();
    if (command == QLatin1String("pictures"))
        Screenshots::prepareProcess();
    // The pane is checked before anything is stored, so that a wrong one leaves no lock behind.
    std::optional<Pane> pane;
    if (const qsizetype at = args.indexOf(QStringLiteral("--pane")); at >= 0) {
        pane = Pane::fromRaw(args.value(at + 1));
        if (!pane)
            return usage();
    }
    const QString unlockPassword =
        command == QLatin1String("measure-start") && args.contains(QStringLiteral("--unlock"))
            ? QStringLiteral("korvalo-measure-start")
            : QString();
    // The measurement stores a lock of its own and removes it at the end: never over one that stands.
    if (!unlockPassword.isEmpty() && AppLock::isEnabled()) {
        std::fprintf(stderr, "korvalo-shots: a lock is set up here already; --unlock runs in a keyring of its own\n");
        return 1;
    }
    if (!unlockPassword.isEmpty() && !AppLock::save(AppLock::makeConfig(unlockPassword))) {
        std::fprintf(stderr, "korvalo-shots: the lock record could not be stored\n");
        return 1;
    }
    const KorvaloApp::AppServices services = KorvaloApp::services();
    Model model(services.model);
    // As in the application: the window's thread never waits on the lock from here on.
    if (command == QLatin1String("measure-start"))
        AppLock::keepOffThread(QThread::currentThread());
    // The application's own services, the desktop's notification centre among them, as the
    // program has them.
    MainWindow window(model, services);
    if (command == QLatin1String("measure-start")) {
        if (pane)
            model.setPaneRequest(pane);
        StartMeasure::begin(window, model, target, pane.has_value(), unlockPassword);
    }
    window.show();
    if (command == QLatin1String("pictures"))
        QTimer::singleShot(0, &window, [&] {
            const QStringList problems = Screenshots::run(window, model, target, Screenshots::chosen(args));
            for (const QString& p : problems)
                std::fprintf(stderr, "korvalo-shots: %s\n", qPrintable(p));
            QApplication::exit(problems.isEmpty() ? 0 : 1);
        });
    const int status = app.exec();
    if (!unlockPassword.isEmpty()) {
        AppLock::keepOffThread(nullptr);
        AppLock::disable();
    }
    return workers.end(status);
}
