#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The pages of the system settings that the screens send the user to when a permission is
// missing, by our own names. Each is opened with what this desktop has in its place: the
// notifications page of GNOME's or KDE's settings program when it is installed.
// Full Disk Access, the iCloud account and the Contacts privacy list have no page here (file
// permissions decide what may be read, and there is no account or contacts privacy setting), so
// a screen does not offer them.
namespace SettingsLink {

enum class Page {
    fullDiskAccess,  // the privacy list of programs that may read every file
    iCloud,          // the cloud account
    contactsPrivacy, // the privacy list of programs that may read the contacts
    notifications,   // the notifications page, which the permissions tab opens
};

// A program with its arguments.
struct Command {
    QString program;
    QStringList arguments;
    bool operator==(const Command&) const = default;
};

// What decides a page's command: the desktop's names (XDG_CURRENT_DESKTOP, such as "GNOME" or
// "KDE", any case) and where a program is found on the PATH (empty when it is not installed).
struct Desktop {
    QStringList names;
    std::function<QString(const QString& program)> findProgram;

    static Desktop current();
};

// The command that shows the page on this desktop; none when the desktop has no such page or not
// the program that shows it.
std::optional<Command> command(Page page, const Desktop& desktop = Desktop::current());

// Whether a button for the page is worth showing here.
bool available(Page page);

// Shows the page, without waiting for it. A page this desktop lacks and a program that does not
// start both do nothing: nothing is shown, logged or thrown.
void open(Page page);
// The same, starting the command with `start` (tests watch what would be started).
void open(Page page, const Desktop& desktop, const std::function<bool(const Command&)>& start);

} // namespace SettingsLink
