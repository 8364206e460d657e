/*
 * Picks the program and arguments that show a settings page from the desktop's names and what is
 * installed, then starts it detached. available() and both open() overloads decide through
 * command(), so a button and its action follow one rule.
 */
#include "platform/settingslink.h"

#include <QProcess>
#include <QStandardPaths>

namespace SettingsLink {

namespace {

bool runs(const Desktop& desktop, const char* name)
{
    return desktop.names.contains(QLatin1String(name), Qt::CaseInsensitive);
}

// The first of the programs that is installed, with the arguments.
std::optional<Command> installed(const Desktop& desktop, std::initializer_list<const char*> programs,
                                 const QStringList& arguments)
{
    for (const char* program : programs) {
        // An empty findProgram counts as nothing installed; calling it would throw
        // std::bad_function_call.
        const QString path = desktop.findProgram ? desktop.findProgram(QLatin1String(program)) : QString();
        if (!path.isEmpty())
            return Command{path, arguments};
    }
    return std::nullopt;
}

} // namespace

Desktop Desktop::current()
{
    // The variable is a colon-separated list: "ubuntu:GNOME" gives "ubuntu" and "GNOME", and
    // runs() matches whole entries.
    return Desktop{qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts),
                   [](const QString& program) { return QStandardPaths::findExecutable(program); }};
}

std::optional<Command> command(Page page, const Desktop& desktop)
{
    if (page != Page::notifications)
        return std::nullopt;
    // The first match decides: a desktop naming both GNOME and KDE gets no command when
    // gnome-control-center is absent, even with systemsettings installed.
    if (runs(desktop, "GNOME"))
        return installed(desktop, {"gnome-control-center"}, {QStringLiteral("notifications")});
    if (runs(desktop, "KDE"))
        return installed(desktop, {"systemsettings", "systemsettings5"}, {QStringLiteral("kcm_notifications")});
    return std::nullopt;
}

bool available(Page page)
{
    return command(page).has_value();
}

void open(Page page)
{
    open(page, Desktop::current(), [](const Command& c) { return QProcess::startDetached(c.program, c.arguments); });
}

void open(Page page, const Desktop& desktop, const std::function<bool(const Command&)>& start)
{
    if (const std::optional<Command> c = command(page, desktop))
        (void)start(*c);
}

} // namespace SettingsLink
