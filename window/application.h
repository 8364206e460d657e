#pragma once

#include "contacts/contactcleaner.h"
#include "contacts/contactsaccess.h"
#include "platform/notificationcenter.h"
#include "screens/aboutscreen.h"
#include "screens/addcontactswindow.h"
#include "screens/backupsscreen.h"
#include "screens/deletesheet.h"
#include "screens/duplicatesscreen.h"
#include "screens/mergesheet.h"
#include "screens/peoplescreen.h"
#include "screens/restoresheet.h"
#include "screens/settingsscreen.h"
#include "screens/sourcesscreen.h"
#include "state/model.h"

#include <QIcon>
#include <QMainWindow>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// What the process sets up once before the window is built: its names and version, the icon, the
// symbol font, the look, and the lock record's storage.
namespace KorvaloApp {

// What the command line asks of the process, read before the window system is touched, so that
// --help, --version and a mistake are answered in a terminal without a display.
struct Invocation {
    // Set when the process ends at once with this status: 0 after --help or --version, 2 for a
    // command line it does not understand, 1 when there is no display to open a window on.
    std::optional<int> exit;
    // What is printed before ending: to the standard output with status 0, else to the error output.
    QString message;
    // With --add-contacts FILE: the vCard file whose cards are offered for adding.
    std::optional<QString> addContacts;
    // Where a window would open: the platforms -platform or QT_QPA_PLATFORM names (empty: Qt's
    // choice) and the X display -display or DISPLAY names.
    QString platform;
    QString xDisplay;
};
// `arguments` as main() has them, the program's name first; `environment` the process's.
Invocation invocation(const QStringList& arguments, const QProcessEnvironment& environment);

// Whether the display server a window would open on answers, asked before the QApplication, which
// ends the process with an abort of its own when none does (a stale DISPLAY forwarded over SSH,
// a WAYLAND_DISPLAY without Qt's Wayland plugin). `failure` is the one line to print before ending
// with status 1; `platform`, when set, is the platform to hand Qt (Wayland, where only a Wayland
// compositor answers and no platform was named).
struct DisplayReach {
    QString failure;
    QString platform;
};
DisplayReach reachDisplay(const Invocation& asked, const QProcessEnvironment& environment);

// The main window's first size: `wanted` where it fits `available` (the screen's area without
// the desktop's panels) with room for the window's frame; otherwise as much of it as fits, with a
// `minimum` no larger, and `maximized`, so that the desktop puts the whole window, frame and all,
// inside that area.
struct WindowFit {
    QSize size;
    QSize minimum;
    bool maximized = false;
};
WindowFit fitWindow(QSize wanted, QSize minimum, const QRect& available);
// Sizes `window` by fitWindow for `available`, lowering its content's minimum size where the
// screen is smaller, and shows it.
void showFitted(QMainWindow& window, const QRect& available);

// The outside world as the screens see it, put together here and nowhere else: every screen, sheet
// and tab gets its part from the window (or from the screen that opens it), never builds it itself;
// tests and the developer's pictures take these and replace single members.
struct AppServices {
    // Shared by the screens below. Whether Contacts may be read and written, and what decided it:
    // every screen that asks gets its answer from this one question.
    std::function<ContactsAccess::Access()> contactsAccess;
    // Whether the record files may be read (Full Disk Access): the loads and the permissions tab.
    std::function<bool()> recordAccess;
    // The desktop's notification centre, made once: the backup reminder is scheduled with it.
    NotificationCenter* notifications = nullptr;
    // Ends the application: the user declined the terms.
    std::function<void()> quit;

    Model::Services model;
    PeopleScreen::Services people;
    SourcesScreen::Services sources;
    DeleteSheet::Services deleteSheet;
    DuplicatesScreen::Services duplicates;
    MergeSheet::Services mergeSheet;
    BackupsScreen::Services backups;
    RestoreSheet::Services restoreSheet;
    AddContactsWindow::Services addContacts;
    SettingsScreens::Services settings;
    AboutScreen::Services about;
};
AppServices services();

// Call once, right after the QApplication exists.
void setUp();
// Closes `window` as its own close button does when the process is asked to end (SIGTERM when the
// session ends, SIGINT from a terminal's Ctrl+C, SIGHUP when the terminal goes), so that the
// process ends as it does after a quit rather than in the middle of its work.
void closeOnTermination(QWidget& window);
// Catches those requests from now on, before any window is made (the lock's question at start may
// already wait on the keyring): closeOnTermination() then closes the window for one caught earlier.
void catchTermination();
// The application's icon at every size it ships.
QIcon icon();

} // namespace KorvaloApp
