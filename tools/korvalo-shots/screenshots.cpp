/*
 * Drives the running window through a list of shots and saves a PNG of each state, collecting
 * problems as text instead of stopping at the first. For every appearance, run() hands each shot a
 * Context, through which the shot works the window and notes its failures, and grab() then paints
 * the window and its sheets into one image. Waiting happens in nested event loops, so the window
 * stays live between steps. First-start shots must come first, because reset(), which precedes
 * every other shot, accepts the terms.
 */
#include "tools/korvalo-shots/screenshots.h"

#include "core/lang.h"
#include "lock/applock.h"
#include "screens/termsgate.h"
#include "state/model.h"
#include "testsupport/lockqueue.h"
#include "testsupport/memorylockstorage.h"
#include "widgets/sheet.h"
#include "widgets/theme.h"
#include "window/mainwindow.h"
#include "window/sidebar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace Screenshots {
namespace {

// Runs the event loop for a while, so that layouts, timers and posted deletions take effect.
void pump(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits until `done` holds or the time is up; whether it holds.
bool pumpUntil(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the clock, so one that already holds succeeds without running
    // the loop, and it gets a last test after the final pump.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        pump(20);
    }
    return true;
}

// The dialogs open over the window, oldest ancestry first: a sheet over a sheet after its parent.
QList<QDialog*> sheetsOf(QWidget* window)
{
    QList<std::pair<int, QDialog*>> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || !dialog->isVisible())
            continue;
        // Counts the widgets between the dialog and the window: a sheet parented to the window has
        // depth 0, one parented to that sheet has 1. A dialog whose ancestry never meets the
        // window is left out.
        int depth = 0;
        QWidget* up = dialog->parentWidget();
        while (up && up != window) {
            ++depth;
            up = up->parentWidget();
        }
        if (up == window)
            found.push_back({depth, dialog});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QDialog*> out;
    for (const auto& f : found)
        out.push_back(f.second);
    return out;
}

// The pictures show the data's names, numbers and addresses: owner-only, also when the file was
// there before.
bool writePicture(const QImage& image, const QString& path)
{
    QFile file(path);
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // The permissions given to open() apply only to a file it creates, so setPermissions() narrows
    // one that already existed, before any picture data is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly) || !file.setPermissions(ownerOnly))
        return false;
    // save() may leave data in the file's buffer; flush() brings a late write error, such as a
    // full disk, into the result.
    return image.save(&file, "PNG") && file.flush();
}

QList<QWidget*> visibleRoots(QWidget* window)
{
    QList<QWidget*> roots{window};
    for (QDialog* d : sheetsOf(window))
        roots.push_back(d);
    return roots;
}

} // namespace

// ---- Context --------------------------------------------------------------------------------------

void Context::selectPane(Pane pane)
{
    window.selectPane(pane);
    pump(100);
}

QAbstractButton* Context::button(const QString& text) const
{
    // The newest sheet first: a button there is the one a person would press.
    QList<QWidget*> roots = visibleRoots(&window);
    std::reverse(roots.begin(), roots.end());
    for (QWidget* root : roots)
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == text)
                return b;
    return nullptr;
}

// True means that the button was found: click() does nothing on a disabled one.
bool Context::click(const QString& text)
{
    QAbstractButton* b = button(text);
    if (!b) {
        fail(QStringLiteral("no button \"%1\"").arg(text));
        return false;
    }
    b->click();
    pump(50);
    return true;
}

QDialog* Context::sheet() const
{
    const QList<QDialog*> sheets = sheetsOf(&window);
    return sheets.isEmpty() ? nullptr : sheets.last();
}

void Context::lock()
{
    // One round: the record only has to exist, and it lives in memory (prepareProcess()).
    if (!LockQueue::waited(
            [] { return AppLock::save(AppLock::makeConfig(QStringLiteral("korvalo-screenshots"), 1)); })) {
        fail(QStringLiteral("the lock record could not be stored"));
        return;
    }
    model.setLockEnabled(true);
    model.lock();
    // The lock service answers from its queue.
    if (!pumpUntil([this] { return model.locked(); }, 10'000))
        fail(QStringLiteral("the window did not lock"));
}

void Context::settle()
{
    // Running the loop first gives a load that was just asked for the chance to start; otherwise
    // loading() could still be false and pass for finished.
    pump(200);
    if (!pumpUntil([this] { return !model.loading(); }, 300'000))
        fail(QStringLiteral("the load did not finish"));
    pump(150);
}

bool Context::waitUntil(const std::function<bool()>& done, int milliseconds)
{
    if (pumpUntil(done, milliseconds))
        return true;
    fail(QStringLiteral("the window never reached the state asked for"));
    return false;
}

// ---- Environment ----------------------------------------------------------------------------------

void Environment::set(const char* name, const std::optional<QString>& value)
{
    // An unset variable is kept as nullopt, apart from one set to an empty value. Only the name's
    // pointer is stored, so it must stay valid until restore(), as a string literal does.
    old_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    if (value)
        qputenv(name, value->toLocal8Bit());
    else
        qunsetenv(name);
}

void Environment::restore()
{
    // Newest first, so that a name set twice ends at its first value: with A=1, setting 2 and then
    // 3 stores 1 and 2, and going backwards puts back 2, then 1.
    for (auto it = old_.rbegin(); it != old_.rend(); ++it)
        if (it->second)
            qputenv(it->first, *it->second);
        else
            qunsetenv(it->first);
    old_.clear();
}

// ---- Runner ---------------------------------------------------------------------------------------

std::vector<Shot> chosen(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--only"));
    if (at < 0 || at + 1 >= arguments.size())
        return all();
    const QStringList names = arguments[at + 1].split(QLatin1Char(','));
    std::vector<Shot> out;
    // Walking all() keeps its order whatever order the names were given in, and takes a repeated
    // name once. Unknown names are ignored.
    for (const Shot& shot : all())
        if (names.contains(shot.name))
            out.push_back(shot);
    return out;
}

void prepareProcess()
{
    AppLock::setStorage(std::make_unique<MemoryLockStorage>());
}

namespace {

// Back to the state every shot starts from: unlocked, terms accepted, no sheet, all contacts.
void reset(Context& c)
{
    if (c.model.locked()) {
        // No password is needed here: the record is removed and the lock switched off before the
        // model is unlocked.
        LockQueue::waited([] { return AppLock::disable(); });
        c.model.setLockEnabled(false);
        c.model.unlock();
        c.settle();
    }
    if (TermsGate* gate = c.window.termsGate()) {
        // A sheet opened from the gate is closed first, then the gate's own button is pressed.
        if (gate->showing())
            gate->showing()->accept();
        pump(50);
        c.click(L("Okudum, kabul ediyorum", "I've read and accept"));
    }
    Sheet::closeAll();
    // The settings screen opens on the tab last shown: its pictures start from the first one.
    c.model.setSettingsTab(SettingsTab::general);
    c.selectPane(Pane::all);
    c.settle();
}

} // namespace

QStringList run(MainWindow& window, Model& model, const QString& folder, const std::vector<Shot>& shots,
                const QStringList& appearances)
{
    QStringList problems;
    if (!QDir().mkpath(folder))
        return {QStringLiteral("cannot make the folder %1").arg(folder)};
    if (!pumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10'000))
        problems.push_back(QStringLiteral("the window was never shown"));

    const QString lang = Lang::isTR() ? QStringLiteral("tr") : QStringLiteral("en");
    const auto take = [&](Context& c, const QString& appearance, const Shot& shot) {
        c.failures.clear();
        shot.prepare(c);
        c.settle();
        const QString file = QDir(folder).filePath(QStringLiteral("%1-%2-%3.png").arg(lang, appearance, shot.name));
        if (!writePicture(grab(&window), file))
            c.fail(QStringLiteral("cannot write %1").arg(file));
        // Restoring comes after the picture but before the failures are collected, so its own
        // failures count too. The second settle() lets a reload it started finish.
        if (shot.restore) {
            shot.restore(c);
            c.settle();
        }
        for (const QString& f : c.failures)
            problems.push_back(QStringLiteral("%1-%2-%3: %4").arg(lang, appearance, shot.name, f));
    };

    // The first start: the terms gate over a window that has loaded nothing.
    const bool anyFirstStart = std::any_of(shots.begin(), shots.end(), [](const Shot& s) { return s.firstStart; });
    if (anyFirstStart && !pumpUntil([&] { return window.termsGate() != nullptr; }, 10'000))
        problems.push_back(QStringLiteral("the terms gate did not open at the first start"));
    else if (anyFirstStart) {
        for (const QString& appearance : appearances) {
            Theme::apply(appearance);
            for (const Shot& shot : shots) {
                if (!shot.firstStart)
                    continue;
                Context c(window, model);
                take(c, appearance, shot);
                // reset() would accept the terms, so between these shots only a sheet opened from
                // the gate is closed and the gate stays for the next one.
                if (TermsGate* gate = window.termsGate(); gate && gate->showing())
                    gate->showing()->accept();
                pump(50);
            }
        }
    }
    {
        Context first(window, model);
        reset(first);
        if (!model.loadedOnce())
            problems.push_back(QStringLiteral("no load was published"));
    }
    for (const QString& appearance : appearances) {
        Theme::apply(appearance);
        for (const Shot& shot : shots) {
            if (shot.firstStart)
                continue;
            Context c(window, model);
            reset(c);
            take(c, appearance, shot);
        }
    }
    // The last shot has no successor to reset the window, so it is done here.
    Context c(window, model);
    reset(c);
    return problems;
}

QImage grab(QWidget* window)
{
    const QRect home = window->geometry();
    struct Layer {
        QPixmap picture;
        QRect place;
        bool framed;
    };
    QList<Layer> layers{{window->grab(), QRect(QPoint(0, 0), home.size()), false}};
    // Places are relative to the window's top left corner: with the window at (100, 50), a sheet
    // at (140, 90) lands at (40, 40). One that starts further left gets a negative x.
    for (QDialog* d : sheetsOf(window))
        layers.push_back({d->grab(), QRect(d->geometry().topLeft() - home.topLeft(), d->size()), true});

    QRect canvas;
    // One unit of margin on each side leaves room for the frames: an 800 by 600 window alone gives
    // a canvas of 802 by 602 starting at (-1, -1).
    for (const Layer& l : layers)
        canvas |= l.place.adjusted(-1, -1, 1, 1);
    const qreal ratio = window->devicePixelRatioF();
    // The image is sized in device pixels while the painter works in logical units: at ratio 2,
    // 802 by 602 becomes 1604 by 1204.
    QImage image((canvas.size() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(96, 96, 96));
    QPainter p(&image);
    // Moves the canvas corner, which is negative at least by the margin, to the image's origin.
    p.translate(-canvas.topLeft());
    for (const Layer& l : layers) {
        p.drawPixmap(l.place.topLeft(), l.picture);
        if (l.framed) {
            p.setPen(QColor(128, 128, 128));
            // A one-unit outline covers one unit more than its rectangle's size, so this runs just
            // outside the sheet: for x 40 and width 400 its sides are at 39 and 440, and no sheet
            // content is covered.
            p.drawRect(l.place.adjusted(-1, -1, 0, 0));
        }
    }
    return image;
}

} // namespace Screenshots
