/*
 * Checks which settings program and argument a page leads to on a described desktop, and that
 * opening a page starts that command. Neither the running desktop nor its programs matter:
 * desktop() makes up both from a list of names and a set of installed programs, and the second
 * test hands open() a recorder in place of a real start.
 */
#include "platform/settingslink.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

SettingsLink::Desktop desktop(const char* names, QSet<QString> installed)
{
    // "ubuntu:GNOME" becomes two names, and "" becomes an empty list; without SkipEmptyParts it
    // would be a list of one empty name.
    return {QString::fromLatin1(names).split(QLatin1Char(':'), Qt::SkipEmptyParts),
            [installed](const QString& program) {
                // An empty string means not installed. The set is captured by value because the
                // lambda outlives this call's parameter.
                return installed.contains(program) ? QStringLiteral("/usr/bin/") + program : QString();
            }};
}

// Holds both KDE programs, so the "KDE" row below also shows that systemsettings is preferred to
// systemsettings5.
const QSet<QString> everything{QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings"),
                               QStringLiteral("systemsettings5")};

} // namespace

// Only the notifications page has a counterpart here, on GNOME and KDE with their settings program;
// the privacy and account pages have none on any desktop.
TEST(SettingsLink, MapsEachPageToThisDesktopsPageOrToNone)
{
    using SettingsLink::Command;
    using SettingsLink::Page;
    struct Case {
        SettingsLink::Page page;
        const char* names;
        QSet<QString> installed;
        std::optional<Command> expected;
    };
    const Command gnome{QStringLiteral("/usr/bin/gnome-control-center"), {QStringLiteral("notifications")}};
    const Case cases[] = {
        {Page::notifications, "GNOME", everything, gnome},
        {Page::notifications, "ubuntu:GNOME", {QStringLiteral("gnome-control-center")}, gnome},
        {Page::notifications, "KDE", everything,
         Command{QStringLiteral("/usr/bin/systemsettings"), {QStringLiteral("kcm_notifications")}}},
        {Page::notifications,
         "kde",
         {QStringLiteral("systemsettings5")},
         Command{QStringLiteral("/usr/bin/systemsettings5"), {QStringLiteral("kcm_notifications")}}},
        {Page::notifications, "GNOME", {}, std::nullopt},
        {Page::notifications, "XFCE", everything, std::nullopt},
        {Page::notifications, "", everything, std::nullopt},
        {Page::fullDiskAccess, "GNOME", everything, std::nullopt},
        {Page::iCloud, "KDE", everything, std::nullopt},
        {Page::contactsPrivacy, "GNOME", everything, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsLink::command(c.page, desktop(c.names, c.installed)), c.expected)
            << int(c.page) << " on " << c.names;
}

// Opening starts the page's program once and waits for nothing; a page without a counterpart starts
// nothing, and a program that fails to start is not reported.
TEST(SettingsLink, OpensOnlyWhatThisDesktopHas)
{
    std::vector<SettingsLink::Command> started;
    // Answers false, as a failed start would, so the count of one below also shows that a failure
    // is not tried again.
    const auto start = [&](const SettingsLink::Command& c) {
        started.push_back(c);
        return false;
    };
    const SettingsLink::Desktop gnome = desktop("GNOME", everything);
    using SettingsLink::Page;
    for (const Page page : {Page::fullDiskAccess, Page::iCloud, Page::contactsPrivacy})
        SettingsLink::open(page, gnome, start);
    EXPECT_TRUE(started.empty());
    SettingsLink::open(Page::notifications, gnome, start);
    // Stops the test here if nothing was started, since front() on an empty vector is undefined.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started.front().arguments, QStringList{QStringLiteral("notifications")});
}
