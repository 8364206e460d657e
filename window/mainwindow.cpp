#include "window/mainwindow.h"

#include "contacts/backupreminder.h"
#include "core/dates.h"
#include "core/lang.h"
#include "core/prefs.h"
#include "core/required.h"
#include "screens/aboutscreen.h"
#include "screens/backupsscreen.h"
#include "screens/deletesheet.h"
#include "screens/duplicatesscreen.h"
#include "screens/legal.h"
#include "screens/legalviewer.h"
#include "screens/lockscreen.h"
#include "screens/peoplescreen.h"
#include "screens/settingsscreen.h"
#include "screens/sourcesscreen.h"
#include "screens/termsgate.h"
#include "state/model.h"
#include "state/offthread.h"
#include "widgets/sheet.h"
#include "widgets/spinner.h"
#include "widgets/symbols.h"
#include "widgets/theme.h"
#include "widgets/ui.h"
#include "window/application.h"
#include "window/sidebar.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

using Theme::TextStyle;

DetailScreens DetailScreens::standard(const KorvaloApp::AppServices& services)
{
    DetailScreens s;
    s.people = [people = services.people](Model& model, Pane pane, const QString& search) -> QWidget* {
        return new PeopleScreen(model, pane, search, people);
    };
    s.peoplePane = [](QWidget* screen, Pane pane) { static_cast<PeopleScreen*>(screen)->setPane(pane); };
    s.peopleSearch = [](QWidget* screen, const QString& search) {
        static_cast<PeopleScreen*>(screen)->setSearch(search);
    };
    s.peopleAfresh = [](QWidget* screen, Pane pane, const QString& search) {
        static_cast<PeopleScreen*>(screen)->showAfresh(pane, search);
    };
    s.sources = [sources = services.sources](Model& m) -> QWidget* { return new SourcesScreen(m, sources); };
    s.duplicates = [duplicates = services.duplicates](Model& m) -> QWidget* {
        return new DuplicatesScreen(m, duplicates);
    };
    s.backups = [backups = services.backups](Model& m) -> QWidget* { return new BackupsScreen(m, backups); };
    // The settings' backups tab shows the contacts-backup screen, without its large title.
    s.settings = [backups = services.backups, tabs = services.settings](Model& m) -> QWidget* {
        return new SettingsScreen(
            m, SettingsScreens::standard(
                   [backups](Model& in) -> QWidget* { return new BackupsScreen(in, backups, true); }, tabs));
    };
    s.about = [about = services.about](Model&) -> QWidget* { return new AboutScreen(about); };
    return s;
}

namespace {

// Whether the pane lists people (every such pane shares the one people screen).
bool showsPeople(Pane pane)
{
    switch (pane) {
    case Pane::duplicates:
    case Pane::sources:
    case Pane::backups:
    case Pane::settings:
    case Pane::about: return false;
    default: return true;
    }
}

QWidget* loadingPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addStretch(1);
    v->addWidget(new Spinner(28), 0, Qt::AlignHCenter);
    v->addSpacing(8);
    v->addWidget(Ui::label(L("Kayıtlar okunuyor…", "Reading records…"), TextStyle::body, NamedColor::secondary), 0,
                 Qt::AlignHCenter);
    v->addStretch(1);
    return page;
}

} // namespace

MainWindow::MainWindow(Model& model, const KorvaloApp::AppServices& services, QWidget* parent)
    : QMainWindow(parent), model_(model), make_(DetailScreens::standard(services)), quit_(services.quit),
      reminderCenter_(services.notifications)
{
    // The window's own services; each screen checks its part where it is made.
    Required::services("MainWindow", quit_, reminderCenter_);
    setWindowTitle(QStringLiteral("Korvalo"));
    resize(1360, 840);

    // The content's least size is the frame's: a warning line above it takes its room from the
    // content.
    auto* frame = new QWidget;
    frame->setMinimumSize(1240, 700);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    // The warning, set apart from what the window shows below it by a rule.
    warningLine_ = new QWidget;
    warningLine_->setObjectName(QStringLiteral("warningLine"));
    auto* warningColumn = new QVBoxLayout(warningLine_);
    warningColumn->setContentsMargins(0, 0, 0, 0);
    warningColumn->setSpacing(0);
    auto* warningRow = new QHBoxLayout;
    warningRow->setContentsMargins(16, 10, 16, 10);
    warningRow->setSpacing(8);
    warningRow->addWidget(Ui::symbol(Symbol::exclamationmarkTriangleFill, 16, NamedColor::orange), 0, Qt::AlignTop);
    warning_ = Ui::label(QString(), TextStyle::body, std::nullopt, true);
    Ui::makeSelectable(warning_);
    warningRow->addWidget(warning_, 1);
    warningColumn->addLayout(warningRow);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    warningColumn->addWidget(rule);
    warningLine_->hide();
    frameLayout->addWidget(warningLine_);
    top_ = new QStackedWidget;
    frameLayout->addWidget(top_, 1);
    setCentralWidget(frame);

    content_ = new QWidget;
    auto* split = new QSplitter(Qt::Horizontal, content_);
    split->setChildrenCollapsible(false);
    sidebar_ = new Sidebar(model_);
    sidebar_->setMinimumWidth(210);
    sidebar_->setMaximumWidth(280);
    auto* detailHost = new QWidget;
    detailHost->setAutoFillBackground(true);
    detailHost->setBackgroundRole(QPalette::Base);
    auto* detailArea = new QVBoxLayout(detailHost);
    detailArea->setContentsMargins(0, 0, 0, 0);
    detail_ = new QStackedWidget;
    detailArea->addWidget(detail_);
    split->addWidget(sidebar_);
    split->addWidget(detailHost);
    split->setStretchFactor(1, 1);
    // Room for the longest pane title beside a count of four digits ("Rehberde olmayanlar" and
    // "1.234"): at 230 it was cut short from three digits on.
    split->setSizes({256, 1104});
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(split);
    top_->addWidget(content_);

    toolbar_ = addToolBar(QStringLiteral("Korvalo"));
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->toggleViewAction()->setVisible(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    search_ = new QLineEdit;
    search_->setPlaceholderText(L("Ad ya da numara ara", "Search name or number"));
    // A placeholder is no name: a screen reader names the field by this.
    search_->setAccessibleName(L("Ad ya da numara ara", "Search name or number"));
    search_->setClearButtonEnabled(true);
    search_->setFixedWidth(260);
    Symbols::setIcon(search_->addAction(QIcon(), QLineEdit::LeadingPosition), search_, Symbol::magnifyingglass,
                     NamedColor::gray);
    toolbar_->addWidget(search_);
    reload_ = toolbar_->addAction(L("Yenile", "Refresh"));
    reload_->setToolTip(L("Kayıtları yeniden oku", "Read the records again"));
    connect(reload_, &QAction::triggered, &model_, [this] { model_.reload(); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Only the people list uses the text; shown again, it takes the text of that moment.
        if (shown_ && showsPeople(*shown_) && detail_->currentWidget() == kept_[Pane::all] && make_.peopleSearch)
            make_.peopleSearch(kept_[Pane::all], text);
    });

    Symbols::setIcon(reload_, toolbar_, Symbol::arrowClockwise, NamedColor::accent);
    buildMenus();

    connect(sidebar_, &Sidebar::paneChosen, this, [this](std::optional<Pane> pane) {
        pane_ = pane;
        updateDetail();
    });
    connect(&model_, &Model::lockedChanged, this, [this] { showLocked(model_.locked()); });
    connect(&model_, &Model::lockEnabledChanged, this, &MainWindow::updateCommands);
    // A lock known to stand, at the start: the unlock screen asks for the password, saying at once
    // what the answer told of a record it could not read.
    connect(&model_, &Model::lockKnownChanged, this, [this] {
        if (lockView_)
            lockView_->checked(model_.startLockAnswer());
    });
    connect(&model_, &Model::loadingChanged, this, &MainWindow::updateCommands);
    // The first result's screen is built in an event-loop turn of its own, after the result was
    // taken in: the two together would hold the window for too long at once.
    connect(&model_, &Model::loadedOnceChanged, this, &MainWindow::updateDetail, Qt::QueuedConnection);
    connect(&model_, &Model::resultChanged, this, &MainWindow::needsAccessMayHaveChanged);
    connect(&model_, &Model::paneRequestChanged, this, &MainWindow::takePaneRequest);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (active == active_)
            return;
        active_ = active;
        if (active)
            model_.cameForeground();
        else
            model_.wentBackground();
    });

    needsAccess_ = model_.result().needsAccess;
    sidebar_->select(pane_);
    showLocked(model_.locked());
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus()
{
    QMenu* menu = menuBar()->addMenu(QStringLiteral("&Korvalo"));
    settingsCommand_ = menu->addAction(L("Ayarlar…", "Settings…"));
    settingsCommand_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settingsCommand_, &QAction::triggered, &model_, [this] { model_.setPaneRequest(Pane::settings); });
    lockCommand_ = menu->addAction(L("Uygulamayı kilitle", "Lock the app"));
    lockCommand_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    connect(lockCommand_, &QAction::triggered, &model_, [this] { model_.lock(); });
    // The command works whatever is open: a window-modal sheet or a menu takes the keys away from
    // the window's own shortcuts, so the application's key presses are watched as well.
    qApp->installEventFilter(this);
    menu->addSeparator();
    QAction* quit = menu->addAction(L("Çık", "Quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    updateCommands();
}

void MainWindow::updateCommands()
{
    settingsCommand_->setEnabled(!model_.locked());
    lockCommand_->setVisible(model_.lockEnabled());
    reload_->setEnabled(!model_.loading());
}

QString MainWindow::search() const
{
    return search_->text();
}

void MainWindow::setSearch(const QString& text)
{
    search_->setText(text);
}

void MainWindow::warn(const QString& text)
{
    warning_->setText(text);
    warningLine_->setVisible(!text.isEmpty());
}

QString MainWindow::warning() const
{
    return warningLine_->isVisibleTo(this) ? warning_->text() : QString();
}

bool MainWindow::termsAccepted()
{
    return Prefs::read(Prefs::termsVersion) == Legal::version;
}

void MainWindow::selectPane(std::optional<Pane> pane)
{
    pane_ = pane;
    sidebar_->select(pane);
    updateDetail();
}

void MainWindow::showLocked(bool locked)
{
    updateCommands();
    if (locked) {
        // Nothing of the main content stays: every sheet, dialog and menu closes, and the screen of
        // the pane is built afresh after the unlock.
        Sheet::closeAll();
        if (gate_)
            gate_->deleteLater();
        gate_ = nullptr;
        dropDetail();
        if (!lockView_) {
            lockView_ = new LockScreen;
            // At the start, until the lock service says whether a lock stands.
            lockView_->setChecking(!model_.lockKnown());
            connect(lockView_, &LockScreen::unlocked, &model_, [this] { model_.unlock(); });
            top_->addWidget(lockView_);
        }
        top_->setCurrentWidget(lockView_);
        toolbar_->hide();
        // Typing goes to the password at once, also when the lock came while the window was in use
        // (the focus returns there when the closed sheets give the window back).
        lockView_->focusField()->setFocus();
        return;
    }
    if (lockView_) {
        top_->removeWidget(lockView_);
        lockView_->deleteLater();
        lockView_ = nullptr;
    }
    top_->setCurrentWidget(content_);
    toolbar_->show();
    updateDetail();
    if (isVisible())
        appear();
    else
        appearOnShow_ = true;
    // A sheet whose work the lock found running shows how it ended.
    Sheet::reopenHeld();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!framed_ && windowHandle())
        windowHandle()->installEventFilter(this);
    if (appearOnShow_ && !model_.locked()) {
        appearOnShow_ = false;
        appear();
    }
}

void MainWindow::appear()
{
    takePaneRequest();
    if (!termsAccepted()) {
        presentGate();
        return;
    }
    loadOnceFramed();
    rescheduleReminder();
}

void MainWindow::loadOnceFramed()
{
    // The window's first frame (a fresh backing store, every widget painted) takes the event loop
    // for a moment: done while a load runs, it stalls the spinner. The load starts right after
    // that frame instead, or after half a second if the window is not shown on screen (minimised).
    if (framed_) {
        model_.reload();
        return;
    }
    if (loadWhenFramed_)
        return;
    loadWhenFramed_ = true;
    QTimer::singleShot(500, this, [this] {
        framed_ = true;
        if (std::exchange(loadWhenFramed_, false))
            model_.reload();
    });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && lockCommand_->isVisible() && !model_.locked() &&
        !lockCommand_->shortcut().isEmpty() &&
        static_cast<QKeyEvent*>(event)->keyCombination() == lockCommand_->shortcut()[0]) {
        lockCommand_->trigger();
        return true;
    }
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() && !framed_) {
        // The frame is drawn while this event is handled; the load starts once that is done.
        framed_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (std::exchange(loadWhenFramed_, false))
                    model_.reload();
            },
            Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::rescheduleReminder()
{
    NotificationCenter* center = reminderCenter_;
    // The backups the model holds at the answer (newest first), not those the load just started
    // will find.
    const auto reschedule = [this, center] {
        BackupReminder::rescheduleFrom(model_.backupFiles(), *center, model_.now());
    };
    if (!Prefs::read(Prefs::systemNotification))
        return reschedule();
    // A reminder left on that this session cannot deliver (no notification service, no systemd
    // user session, a sender that has gone since) would show as on and never fire. The question
    // is the permissions tab's own, asked off the window's thread since it may wait on the
    // desktop: a reminder that cannot work is turned off, and the contacts-backup screen says why
    // beside its switch. A write that fails leaves it as it is.
    OffThread::run(
        this, [center] { return center->problem(); },
        [reschedule](const QString& problem) {
            if (!problem.isEmpty() && Prefs::read(Prefs::systemNotification) &&
                !Prefs::write(Prefs::systemNotification, false))
                BackupsScreen::tellReminderTurnedOff(problem);
            reschedule();
        });
}

void MainWindow::presentGate()
{
    if (gate_)
        return;
    gate_ = new TermsGate([this] { return acceptTerms(); }, this, quit_);
    Sheet::present(gate_);
}

std::optional<QString> MainWindow::acceptTerms()
{
    // Nothing is read before the acceptance is on disk: a failed write keeps the gate, which says
    // why.
    std::optional<QString> failed = Prefs::write(Prefs::termsDate, Dates::isoUTC(model_.now()));
    if (!failed)
        failed = Prefs::write(Prefs::termsVersion, Legal::version);
    if (failed)
        return failed;
    // The gate closes itself right after this and is deleted later; it is no longer the gate.
    gate_ = nullptr;
    loadOnceFramed();
    return std::nullopt;
}

void MainWindow::takePaneRequest()
{
    if (model_.locked() || !model_.paneRequest())
        return;
    const Pane pane = *model_.paneRequest();
    model_.setPaneRequest(std::nullopt);
    selectPane(pane);
}

void MainWindow::needsAccessMayHaveChanged()
{
    const bool now = model_.result().needsAccess;
    const bool turnedOn = now && !needsAccess_;
    needsAccess_ = now;
    if (turnedOn && !model_.locked())
        selectPane(Pane::sources);
    else
        updateDetail();
}

QWidget* MainWindow::detail() const
{
    return detail_->currentWidget();
}

void MainWindow::dropDetail()
{
    // Later, not now: a screen may be the one whose signal brought us here.
    for (QWidget*& screen : kept_)
        Ui::discard(detail_, screen);
    shown_.reset();
}

std::optional<Pane> MainWindow::detailPane() const
{
    // The first rule that holds decides.
    const Pane shown = pane_.value_or(Pane::all);
    if (!model_.loadedOnce())
        return std::nullopt;
    if (pane_ && (*pane_ == Pane::about || *pane_ == Pane::backups || *pane_ == Pane::settings))
        return *pane_;
    if (model_.result().needsAccess)
        return Pane::sources;
    return shown;
}

QWidget* MainWindow::screenOf(Pane pane)
{
    const Pane slot = showsPeople(pane) ? Pane(Pane::all) : pane;
    QWidget*& screen = kept_[slot];
    if (screen)
        return screen;
    switch (slot) {
    case Pane::about: screen = make_.about(model_); break;
    case Pane::backups: screen = make_.backups(model_); break;
    case Pane::settings: screen = make_.settings(model_); break;
    case Pane::sources: screen = make_.sources(model_); break;
    case Pane::duplicates: screen = make_.duplicates(model_); break;
    default: screen = make_.people(model_, pane, search_->text()); break;
    }
    screen->setObjectName(slot.rawValue());
    detail_->addWidget(screen);
    return screen;
}

void MainWindow::updateDetail()
{
    if (model_.locked())
        return;
    const std::optional<Pane> next = detailPane();
    if (!next) {
        if (!loading_) {
            loading_ = loadingPage();
            loading_->setObjectName(QStringLiteral("loading"));
            detail_->addWidget(loading_);
        }
        detail_->setCurrentWidget(loading_);
        shown_.reset();
        return;
    }
    if (shown_ == next)
        return;
    const bool people = showsPeople(*next);
    const bool fresh = !kept_[people ? Pane::all : next->value];
    QWidget* screen = screenOf(*next);
    if (people) {
        // Between people panes the screen keeps its sort and date-added filter; coming back from
        // another screen it starts as a new one would.
        if (!fresh && shown_ && showsPeople(*shown_)) {
            if (make_.peoplePane)
                make_.peoplePane(screen, *next);
        } else if (!fresh && make_.peopleAfresh) {
            make_.peopleAfresh(screen, *next, search_->text());
        }
        screen->setObjectName(QStringLiteral("people:") + next->rawValue());
    }
    shown_ = next;
    detail_->setCurrentWidget(screen);
}
