#pragma once

#include "screens/lockscreen.h"
#include "screens/termsgate.h"
#include "state/pane.h"
#include "window/application.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class Model;
class NotificationCenter;
class QAction;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolBar;
class Sidebar;

// The screens the detail area shows. Each is built by one of these the first time its pane comes
// into view and kept from then on, updating itself from the model's signals, until the application
// locks; the standard set builds the application's own screens.
struct DetailScreens {
    // One people screen serves every people pane.
    std::function<QWidget*(Model&, Pane pane, const QString& search)> people;
    // Moves the people screen to another people pane, keeping what it keeps across panes.
    std::function<void(QWidget* screen, Pane pane)> peoplePane;
    // Passes the search field's text to the people screen.
    std::function<void(QWidget* screen, const QString& search)> peopleSearch;
    // Shows the people screen again after another screen was shown: its filters, sort and
    // selection at their defaults, on `pane` with `search`, as a newly made one.
    std::function<void(QWidget* screen, Pane pane, const QString& search)> peopleAfresh;
    std::function<QWidget*(Model&)> sources;
    std::function<QWidget*(Model&)> duplicates;
    std::function<QWidget*(Model&)> backups;
    std::function<QWidget*(Model&)> settings;
    std::function<QWidget*(Model&)> about;

    static DetailScreens standard(const KorvaloApp::AppServices& services);
};

// The application's one window. While the model is locked it shows only the unlock screen (at the
// start, until the lock service has said whether a lock stands, that screen says it is checking);
// otherwise the sidebar of panes beside the screen of the selected pane, the search field and the
// Refresh button in the toolbar, and the terms gate until the current terms are accepted. Each
// time the main content comes into view (at launch once the lock service said no lock stands,
// after every unlock) it starts a load and reschedules the backup reminder, once the terms stand.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // The screens are DetailScreens::standard of `services`. The contacts-backup reminder is
    // rescheduled with `services.notifications` each time the main content comes into view (right
    // after its load was started); a reminder that is on once the centre has answered, off the
    // window's thread, whether reminders can work in this session (NotificationCenter::problem).
    // The centre outlives the window.
    MainWindow(Model& model, const KorvaloApp::AppServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The selected pane (none when the user cleared the selection) and the search text; both keep
    // their values while the application is locked.
    std::optional<Pane> pane() const { return pane_; }
    QString search() const;
    // Puts text into the search field, as typing it does.
    void setSearch(const QString& text);
    void selectPane(std::optional<Pane> pane);

    // What the detail area shows now, and the widgets a test or a screenshot looks at.
    QWidget* detail() const;
    LockScreen* lockView() const { return lockView_; }
    TermsGate* termsGate() const { return gate_; }
    Sidebar* sidebar() const { return sidebar_; }
    QAction* reloadAction() const { return reload_; }
    QAction* settingsAction() const { return settingsCommand_; }
    QAction* lockAction() const { return lockCommand_; }

    // Shows `text` in a line of its own at the top of the window, above whatever the window shows
    // (the unlock screen and the terms included), until the window goes: something that holds for
    // the whole run and that the user must know (that this run cannot tell whether another Korvalo
    // runs on its data).
    void warn(const QString& text);
    // The line `warn` shows; empty while none is shown.
    QString warning() const;

    // Whether the stored accepted terms version is the current one.
    static bool termsAccepted();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildMenus();
    void takePaneRequest();
    void dropDetail();
    // The pane whose screen the detail shows now (a people pane for the people screen); none
    // while the first load runs.
    std::optional<Pane> detailPane() const;
    // The kept screen of `pane`, made on first use.
    QWidget* screenOf(Pane pane);
    void showLocked(bool locked);
    void appear();
    void loadOnceFramed();
    void rescheduleReminder();
    // Stores the acceptance and starts the first load; the failure's text when it was not stored.
    std::optional<QString> acceptTerms();
    void presentGate();
    void updateDetail();
    void updateCommands();
    void needsAccessMayHaveChanged();

    Model& model_;
    DetailScreens make_;
    // Declining the terms ends the application.
    std::function<void()> quit_;
    std::optional<Pane> pane_ = Pane::all;

    QStackedWidget* top_;
    QWidget* warningLine_;
    QLabel* warning_;
    QWidget* content_;
    Sidebar* sidebar_;
    QStackedWidget* detail_;
    QWidget* loading_ = nullptr;
    // The screens made so far, by pane; every people pane's is the one under Pane::all.
    std::array<QWidget*, Pane::count> kept_{};
    std::optional<Pane> shown_;
    QPointer<LockScreen> lockView_;
    QPointer<TermsGate> gate_;
    QToolBar* toolbar_;
    QLineEdit* search_;
    QAction* reload_;
    QAction* settingsCommand_;
    QAction* lockCommand_;
    bool needsAccess_ = false;
    bool active_ = true;
    bool appearOnShow_ = false;
    // The window's first frame is drawn before the first load starts; see loadOnceFramed().
    bool framed_ = false;
    bool loadWhenFramed_ = false;
    NotificationCenter* const reminderCenter_;
};
