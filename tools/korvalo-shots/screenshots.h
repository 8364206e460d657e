#pragma once

#include "state/pane.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class Model;
class QAbstractButton;
class QDialog;
class QWidget;
class MainWindow;

// Pictures of every screen and sheet, taken by the running window itself: `korvalo-shots pictures
// DIR` walks the named shots (all, or those of `--only NAME,NAME…`) in the light and then the dark
// appearance, writes DIR/<lang>-<appearance>-<name>.png (owner-only) for each and quits. The
// language is the process's (KORVALO_LANG). The lock record then lives in memory only, so that a
// shot of the locked window never touches the keyring.
namespace Screenshots {

// What a shot may do to bring the window into its state.
class Context {
  public:
    Context(MainWindow& shown, Model& used) : window(shown), model(used) {}

    MainWindow& window;
    Model& model;

    // Selects a pane as a click in the sidebar would.
    void selectPane(Pane pane);
    // Clicks the visible button with this text in the window or in any open sheet; false (and the
    // shot fails) when there is none.
    bool click(const QString& text);
    // The visible button with this text, or null.
    QAbstractButton* button(const QString& text) const;
    // The newest open sheet, or null.
    QDialog* sheet() const;
    // Stores a lock record and locks the window.
    void lock();
    // Lets the window draw and any load finish.
    void settle();
    // Lets the window run until `done` holds; false (and the shot fails) when it never does.
    bool waitUntil(const std::function<bool()>& done, int milliseconds = 300'000);
    // Marks the shot as failed with a reason (it is still taken).
    void fail(const QString& reason) { failures.push_back(reason); }

    QStringList failures;
};

// Sets environment variables for one shot and puts the old values back.
class Environment {
  public:
    void set(const char* name, const std::optional<QString>& value);
    void restore();

  private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> old_;
};

struct Shot {
    QString name; // the file name's last part: lower case, digits and hyphens
    std::function<void(Context&)> prepare;
    // Run after the picture: puts back what `prepare` changed beyond the window (the environment,
    // the archive the loads read).
    std::function<void(Context&)> restore = {};
    // Taken at the first start, before the terms are accepted and anything is loaded: the window
    // as a newcomer sees it behind the terms gate.
    bool firstStart = false;
};

// Every shot, in the order they are taken (shots.cpp: the one place where screens add theirs).
// Before each, the window is unlocked, past the terms gate, loaded, without sheets and on the
// all-contacts pane; after each it is brought back there. The first start's shots come before all
// others, in every appearance, while the terms gate is open.
const std::vector<Shot>& all();

// The shots named by `--only NAME,NAME…` among the arguments, else every shot.
std::vector<Shot> chosen(const QStringList& arguments);

// Call before the model is made: keeps the lock record in memory.
void prepareProcess();

// Walks `shots` in both appearances (or only `appearances`) and writes the pictures into
// `folder`. Returns the problems met, one line each; empty when every picture was written.
QStringList run(MainWindow& window, Model& model, const QString& folder, const std::vector<Shot>& shots = all(),
                const QStringList& appearances = {QStringLiteral("light"), QStringLiteral("dark")});

// The window as it looks, the sheets open over it included (drawn where they stand, each with a
// thin frame); the picture grows to take in a sheet that reaches past the window.
QImage grab(QWidget* window);

} // namespace Screenshots
