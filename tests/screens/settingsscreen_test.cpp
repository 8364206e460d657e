#include "screens/aboutscreen.h"
#include "screens/generalsettings.h"
#include "screens/securitysettings.h"
#include "screens/settingsscreen.h"
#include "screens/updatesettings.h"
#include "state/model.h"
#include "tests/screens/settingstesting.h"
#include "widgets/segmented.h"
#include "window/application.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

TEST(SettingsTabs, TitlesAndRawValues)
{
    QStringList tr, en;
    for (SettingsTab t : SettingsScreen::allTabs()) {
        Lang::forceForTesting(true);
        tr << SettingsScreen::title(t);
        Lang::forceForTesting(false);
        en << SettingsScreen::title(t);
        EXPECT_EQ(SettingsScreen::tab(SettingsScreen::rawValue(t)), t);
    }
    EXPECT_EQ(tr, (QStringList{QStringLiteral("Genel"), QStringLiteral("Güvenlik"), QStringLiteral("Yedekler"),
                               QStringLiteral("İzinler"), QStringLiteral("Güncelleme")}));
    EXPECT_EQ(en, (QStringList{QStringLiteral("General"), QStringLiteral("Security"), QStringLiteral("Backups"),
                               QStringLiteral("Permissions"), QStringLiteral("Updates")}));
    for (const char* other : {"General", "", "update"})
        EXPECT_FALSE(SettingsScreen::tab(QString::fromLatin1(other))) << other;
}

TEST_F(SettingsTest, TheModelKeepsTheTabAndEachShowingStartsAfresh)
{
    SettingsScreens screens = SettingsScreens::standard(
        [](Model&) -> QWidget* {
            auto* w = new QWidget;
            w->setObjectName(QStringLiteral("embedded backups"));
            return w;
        },
        KorvaloApp::services().settings);
    {
        SettingsScreen view(*model, screens);
        view.show();
        EXPECT_EQ(model->settingsTab(), SettingsTab::general);
        EXPECT_TRUE(qobject_cast<GeneralSettings*>(view.content()));
        EXPECT_EQ(view.picker()->current(), 0);

        view.picker()->segment(1)->click();
        EXPECT_EQ(model->settingsTab(), SettingsTab::security);
        auto* security = qobject_cast<SecuritySettings*>(view.content());
        ASSERT_TRUE(security);
        security->newField()->setText(QStringLiteral("yarım kalan"));

        view.picker()->segment(2)->click();
        EXPECT_EQ(view.content()->objectName(), QStringLiteral("embedded backups"));
        view.picker()->segment(1)->click();
        security = qobject_cast<SecuritySettings*>(view.content());
        ASSERT_TRUE(security);
        EXPECT_TRUE(security->newField()->text().isEmpty());
    }
    // Leaving the pane and coming back shows the same tab; the reminder banner's choice is followed.
    SettingsScreen back(*model, screens);
    EXPECT_EQ(back.picker()->current(), 1);
    QPointer<QWidget> before = back.content();
    model->setSettingsTab(SettingsTab::updates);
    EXPECT_EQ(back.picker()->current(), 4);
    EXPECT_TRUE(qobject_cast<UpdateSettings*>(back.content()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(before);
}

// The pane's title with the selected tab's beside it, and the about pane's title, in both
// languages.
TEST_F(SettingsTest, PaneTitlesNameTheScreenAndTheTab)
{
    SettingsScreens screens =
        SettingsScreens::standard([](Model&) -> QWidget* { return new QWidget; }, KorvaloApp::services().settings);
    const auto shown = [](const QWidget& w, const char* name) {
        const auto* l = w.findChild<QLabel*>(QLatin1String(name));
        return l && l->isVisibleTo(&w) ? l->text() : QString();
    };
    for (const bool tr : {true, false}) {
        Lang::forceForTesting(tr);
        model->setSettingsTab(SettingsTab::general);
        SettingsScreen view(*model, screens);
        view.show();
        EXPECT_EQ(shown(view, "paneTitle"), tr ? QStringLiteral("Ayarlar") : QStringLiteral("Settings"));
        EXPECT_EQ(shown(view, "subtitle"), tr ? QStringLiteral("Genel") : QStringLiteral("General"));
        model->setSettingsTab(SettingsTab::permissions);
        EXPECT_EQ(shown(view, "subtitle"), tr ? QStringLiteral("İzinler") : QStringLiteral("Permissions"));
        AboutScreen about;
        about.show();
        EXPECT_EQ(shown(about, "paneTitle"), tr ? QStringLiteral("Hakkında") : QStringLiteral("About"));
    }
    Lang::forceForTesting(false);
}
