#include "platform/settingslink.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

SettingsLink::Desktop desktop(const char* names, QSet<QString> installed)
{
    return {QString::fromLatin1(names).split(QLatin1Char(':'), Qt::SkipEmptyParts),
            [installed](const QString& program) {
                return installed.contains(program) ? QStringLiteral("/usr/bin/") + program : QString();
            }};
}

const QSet<QString> everything{QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings"),
                               QStringLiteral("systemsettings5")};

} // namespace

// Only the notifications page has a counterpart here, on GNOME and KDE with their settings program;
// the privacy and account pages have none on any desktop.
TEST(SettingsLink, MapsEachPageToThisDesktopsPageOrToNone)
{
    using SettingsLink::Command;
    struct Case {
        QString url;
        const char* names;
        QSet<QString> installed;
        std::optional<Command> expected;
    };
    const Command gnome{QStringLiteral("/usr/bin/gnome-control-center"), {QStringLiteral("notifications")}};
    const Case cases[] = {
        {SettingsLink::notifications, "GNOME", everything, gnome},
        {SettingsLink::notifications, "ubuntu:GNOME", {QStringLiteral("gnome-control-center")}, gnome},
        {SettingsLink::notifications, "KDE", everything,
         Command{QStringLiteral("/usr/bin/systemsettings"), {QStringLiteral("kcm_notifications")}}},
        {SettingsLink::notifications,
         "kde",
         {QStringLiteral("systemsettings5")},
         Command{QStringLiteral("/usr/bin/systemsettings5"), {QStringLiteral("kcm_notifications")}}},
        {SettingsLink::notifications, "GNOME", {}, std::nullopt},
        {SettingsLink::notifications, "XFCE", everything, std::nullopt},
        {SettingsLink::notifications, "", everything, std::nullopt},
        {SettingsLink::fullDisk, "GNOME", everything, std::nullopt},
        {SettingsLink::iCloud, "KDE", everything, std::nullopt},
        {SettingsLink::contacts, "GNOME", everything, std::nullopt},
        {QString(), "GNOME", everything, std::nullopt},
        {QStringLiteral("not a url ::"), "GNOME", everything, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsLink::command(c.url, desktop(c.names, c.installed)), c.expected)
            << c.url.toStdString() << " on " << c.names;
    // The texts are the pages' addresses, unchanged.
    EXPECT_TRUE(SettingsLink::fullDisk.endsWith(QStringLiteral("?Privacy_AllFiles")));
    EXPECT_TRUE(SettingsLink::contacts.endsWith(QStringLiteral("?Privacy_Contacts")));
}

// Opening starts the page's program once and waits for nothing; a page without a counterpart and a
// malformed text start nothing, and a program that fails to start is not reported.
TEST(SettingsLink, OpensOnlyWhatThisDesktopHas)
{
    std::vector<SettingsLink::Command> started;
    const auto start = [&](const SettingsLink::Command& c) {
        started.push_back(c);
        return false;
    };
    const SettingsLink::Desktop gnome = desktop("GNOME", everything);
    for (const QString& url :
         {SettingsLink::fullDisk, SettingsLink::iCloud, SettingsLink::contacts, QString(), QStringLiteral("%%%")})
        SettingsLink::open(url, gnome, start);
    EXPECT_TRUE(started.empty());
    SettingsLink::open(SettingsLink::notifications, gnome, start);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started.front().arguments, QStringList{QStringLiteral("notifications")});
}
