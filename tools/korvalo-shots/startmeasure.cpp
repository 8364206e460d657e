#include "tools/korvalo-shots/startmeasure.h"

#include "core/lang.h"
#include "screens/lockscreen.h"
#include "screens/termsgate.h"
#include "state/model.h"
#include "window/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <vector>

namespace StartMeasure {

namespace {

struct Run {
    qint64 launchedAt = 0;
    qint64 shownMs = -1;
    QElapsedTimer loadClock;
    QElapsedTimer tick;
    std::vector<double> latencies;
    qint64 loadMs = -1;
    qint64 firstPersonMs = -1; // from the launch to the first result taken in by the screens
    double worst = 0;
    qint64 worstAt = 0; // when the longest wait ended, in ms since the load began
    bool loadSeen = false;
    bool unlocking = false; // the password was submitted: the ticks count from then
    QElapsedTimer unlockClock;
    qint64 unlockMs = -1;
    bool written = false;
};

// How long after the first load is published the ticks still count.
constexpr int settleMs = 300;
constexpr int paneSettleMs = 3000;

void write(const Model& model, Run& run, const QString& file)
{
    run.written = true;
    std::vector<double> sorted = run.latencies;
    std::sort(sorted.begin(), sorted.end());
    QJsonObject out;
    out[QStringLiteral("windowShownMs")] = double(run.shownMs);
    out[QStringLiteral("loadMs")] = double(run.loadMs);
    out[QStringLiteral("firstPersonMs")] = double(run.firstPersonMs);
    out[QStringLiteral("maxLatencyMs")] = sorted.empty() ? 0.0 : sorted.back();
    out[QStringLiteral("maxLatencyAtMs")] = double(run.worstAt);
    out[QStringLiteral("p99LatencyMs")] = sorted.empty() ? 0.0 : sorted[sorted.size() * 99 / 100];
    out[QStringLiteral("ticks")] = double(sorted.size());
    out[QStringLiteral("people")] = double(model.result().people.size());
    out[QStringLiteral("unlockMs")] = double(run.unlockMs);
    QFile f(file);
    const bool written = f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(out).toJson()) > 0;
    QApplication::exit(written ? 0 : 1);
}

// A first start shows the terms gate; the measurement accepts it as a person would.
void acceptTerms(MainWindow& window)
{
    if (TermsGate* gate = window.termsGate())
        for (QAbstractButton* b : gate->findChildren<QAbstractButton*>())
            if (b->text() == L("Okudum, kabul ediyorum", "I've read and accept"))
                b->click();
}

} // namespace

void begin(MainWindow& window, Model& model, const QString& file, bool paneShown, const QString& unlockPassword)
{
    auto run = std::make_shared<Run>();
    run->launchedAt = qEnvironmentVariable("KORVALO_STARTED_AT_MS").toLongLong();
    if (run->launchedAt <= 0)
        run->launchedAt = QDateTime::currentMSecsSinceEpoch();

    auto* shown = new QTimer(&window);
    shown->setInterval(1);
    QObject::connect(shown, &QTimer::timeout, &window, [&window, run, shown, unlockPassword] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return;
        shown->stop();
        // The window is shown once the display server has taken its first frame, not when it was
        // asked to draw it: a server busy with that frame keeps the next paint waiting.
        QGuiApplication::sync();
        run->shownMs = QDateTime::currentMSecsSinceEpoch() - run->launchedAt;
        // A load started before this moment: its waits until now are the start's.
        run->tick.restart();
        // A locked start: the password typed and submitted as a person would.
        if (LockScreen* lock = window.lockView(); lock && !unlockPassword.isEmpty()) {
            run->unlocking = true;
            run->unlockClock.start();
            lock->focusField()->setText(unlockPassword);
            lock->submit();
        }
        acceptTerms(window);
    });
    shown->start();

    auto* ticker = new QTimer(&window);
    ticker->setInterval(10);
    ticker->setTimerType(Qt::PreciseTimer);
    QObject::connect(ticker, &QTimer::timeout, &window, [run] {
        if (run->tick.isValid() && (run->loadSeen || run->unlocking) && run->shownMs >= 0 && !run->written) {
            const double late = std::max(0.0, run->tick.nsecsElapsed() / 1e6 - 10.0);
            if (run->latencies.empty() || late > run->worst) {
                run->worst = late;
                run->worstAt = run->loadClock.elapsed();
            }
            run->latencies.push_back(late);
        }
        run->tick.restart();
    });
    ticker->start();

    // The result is published and `loading` cleared in either order: look after both signals.
    auto check = [&model, run, file, paneShown] {
        if (model.loading()) {
            if (!run->loadSeen) {
                run->loadClock.start();
                // Waits that began before the load (the window's first paint, the terms gate) are
                // the start's, not the load's: the first tick counts from here (after an unlock,
                // the ticks have counted since the password was submitted).
                if (!run->unlocking)
                    run->tick.restart();
            }
            run->loadSeen = true;
            return;
        }
        if (!run->loadSeen || !model.loadedOnce() || run->loadMs >= 0)
            return;
        run->loadMs = run->loadClock.elapsed();
        // The people list shows the result once the events the publication queued are handled.
        QTimer::singleShot(0, &model,
                           [run] { run->firstPersonMs = QDateTime::currentMSecsSinceEpoch() - run->launchedAt; });
        // The screens take the result in after this: the ticks of the next moments count too.
        QTimer::singleShot(paneShown ? paneSettleMs : settleMs, &model,
                           [&model, run, file] { write(model, *run, file); });
    };
    QObject::connect(&model, &Model::lockedChanged, &window, [&window, &model, run] {
        if (model.locked() || !run->unlocking || run->unlockMs >= 0)
            return;
        run->unlockMs = run->unlockClock.elapsed();
        // The terms gate, when it stands, comes after the unlock.
        QTimer::singleShot(0, &window, [&window] { acceptTerms(window); });
    });
    QObject::connect(&model, &Model::loadingChanged, &window, check);
    QObject::connect(&model, &Model::loadedOnceChanged, &window, check);
}

} // namespace StartMeasure