/*
 * Drives the permissions tab with services whose answers the test holds, and checks the status
 * texts, notes and buttons that follow from them. The row tests build a World, hand its services
 * to the tab, then change the World's fields and click refresh; the lambdas read those fields when
 * called, so the new values count from that click on. The notification answer arrives through a
 * callback kept in the World, so the test decides when it comes. The last two tests run the record
 * file check on a relocated home and compare pixels of the rendered tab.
 */
#include "engine/sources/fulldiskaccess.h"
#include "screens/permissionsettings.h"
#include "tests/common/fixtures.h"
#include "tests/screens/settingstesting.h"
#include "tests/screens/uitesting.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTest>

using UiTesting::button;

namespace {

// The states the tab reads, held by the test; the notification answer comes when the test says.
struct World {
    QStringList unreadable;
    bool access = true;
    AuthorizationStatus contacts = AuthorizationStatus::notDetermined;
    std::function<void(const QString&)> pending;
    bool pageExists = false;
    int pagesOpened = 0;

    // The lambdas hold the address of this World, so it has to stay in place and outlive the tab;
    // the tests declare it before the tab.
    PermissionSettings::Services services()
    {
        PermissionSettings::Services s;
        s.unreadableRecordFiles = [this] { return unreadable; };
        s.recordAccess = [this] { return access; };
        s.contacts = [this] { return contacts; };
        s.notificationService = [this](QObject*, std::function<void(const QString&)> answer) {
            // A second question overwrites the first callback, so a test that wants to answer the
            // older one has to copy it beforehand.
            pending = std::move(answer);
        };
        s.notificationSettingsAvailable = [this] { return pageExists; };
        s.openNotificationSettings = [this] { ++pagesOpened; };
        return s;
    }
};

} // namespace

TEST(PermissionSettings, RowsFollowWhatTheLinuxBuildCanCheck)
{
    Lang::set(false);
    World w;
    w.unreadable = {QStringLiteral("/home/u/Library/Messages/chat.db")};
    PermissionSettings tab(w.services());
    tab.show();
    EXPECT_EQ(tab.recordFilesStatus(), QStringLiteral("Not granted"));
    EXPECT_TRUE(UiTesting::showsText(&tab, QStringLiteral("Can't be read: /home/u/Library/Messages/chat.db")));
    EXPECT_EQ(tab.contactsStatus(), QStringLiteral("No address book"));
    EXPECT_EQ(tab.notificationsStatus(), QStringLiteral("Checking…"));
    // Pages that Linux does not have are not offered.
    EXPECT_FALSE(button(&tab, QStringLiteral("Open Settings")));
    EXPECT_FALSE(button(&tab, QStringLiteral("Request access")));

    // The reminder switch's own answer: which piece is missing and what to do, under the row.
    const QString missing = QStringLiteral("this session has no notification service; install one");
    w.pending(missing);
    EXPECT_EQ(tab.notificationsStatus(), QStringLiteral("Unavailable"));
    EXPECT_TRUE(UiTesting::showsText(&tab, missing));

    // Refresh reads everything again; an answer to an older question is dropped.
    w.unreadable.clear();
    w.contacts = AuthorizationStatus::denied;
    // Copied before the click, because refreshing asks again and replaces w.pending.
    auto stale = w.pending;
    button(&tab, QStringLiteral("Refresh status"))->click();
    EXPECT_EQ(tab.recordFilesStatus(), QStringLiteral("Granted"));
    EXPECT_FALSE(UiTesting::showsText(&tab, QStringLiteral("Can't be read")));
    EXPECT_EQ(tab.contactsStatus(), QStringLiteral("Off"));
    // An empty answer means available. Had the tab accepted this one, the row would read
    // "Available" and no longer "Checking…".
    stale(QString());
    EXPECT_EQ(tab.notificationsStatus(), QStringLiteral("Checking…"));
    w.pending(QString());
    EXPECT_EQ(tab.notificationsStatus(), QStringLiteral("Available"));
    EXPECT_FALSE(UiTesting::showsText(&tab, missing));

    // The list of unreadable files is empty by now, so "Not granted" below comes from recordAccess
    // alone.
    w.access = false;
    w.contacts = AuthorizationStatus::authorized;
    button(&tab, QStringLiteral("Refresh status"))->click();
    EXPECT_EQ(tab.recordFilesStatus(), QStringLiteral("Not granted"));
    EXPECT_EQ(tab.contactsStatus(), QStringLiteral("Granted"));
}

TEST(PermissionSettings, NotificationPageWhereTheDesktopHasOneAndTurkishTexts)
{
    Lang::set(true);
    World w;
    w.pageExists = true;
    w.contacts = AuthorizationStatus::authorized;
    PermissionSettings tab(w.services());
    button(&tab, QStringLiteral("Ayarları aç"))->click();
    EXPECT_EQ(w.pagesOpened, 1);
    EXPECT_EQ(tab.contactsStatus(), QStringLiteral("Verildi"));
    EXPECT_TRUE(
        UiTesting::showsText(&tab, QStringLiteral("Konum, kamera, mikrofon, fotoğraflar ve takvim: istenmez.")));
    EXPECT_TRUE(UiTesting::showsText(&tab, QStringLiteral("İnternet: bu uygulama ağa bağlanmaz.")));
}

TEST(PermissionSettings, RefusedRecordFileIsListedByTheRealChecks)
{
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "root reads every file";
    Fixtures::RelocatedHome home;
    QFile db(home.callDB);
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.close();
    // With write permission alone the file exists but can't be opened for reading. Root would read
    // it anyway, hence the skip above.
    ASSERT_TRUE(db.setPermissions(QFileDevice::WriteOwner));
    EXPECT_EQ(FullDiskAccess::unreadableFiles(), QStringList{home.callDB});
}

// The lines between the rows show on the card in both appearances.
TEST(PermissionSettings, DividersShowInBothAppearances)
{
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        Theme::apply(QString::fromLatin1(appearance));
        World w;
        PermissionSettings tab(w.services());
        tab.resize(700, 900);
        tab.show();
        QCoreApplication::processEvents();
        const QImage image = tab.grab().toImage();
        const auto lines = tab.findChildren<QFrame*>(QStringLiteral("divider"));
        // Stops here when the dividers aren't found; the loop over an empty list would pass
        // without looking at a pixel.
        ASSERT_EQ(lines.size(), 2);
        for (const QFrame* line : lines) {
            const QPoint middle = line->mapTo(&tab, line->rect().center());
            // Widget positions are logical and the image is in device pixels: at a ratio of 2, the
            // point (350, 100) is read at (700, 200).
            const QColor on = image.pixelColor(middle * image.devicePixelRatio());
            const QColor beside = image.pixelColor((middle - QPoint(0, 4)) * image.devicePixelRatio());
            // Lightness runs from 0 to 255, so the line has to differ from the spot 4 pixels above
            // it by about a tenth of the range.
            EXPECT_GT(std::abs(on.lightness() - beside.lightness()), 25)
                << on.name().toStdString() << " on " << beside.name().toStdString();
        }
    }
    Theme::apply(QStringLiteral("light"));
}
