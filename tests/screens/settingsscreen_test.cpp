/*
 * Checks the settings pane on a Model prepared by SettingsTest: which tab it shows, which tab
 * views survive a switch, and which titles appear. The model holds the selected tab and outlives
 * each SettingsScreen, so a choice can travel from the segmented picker to the model or from the
 * model to the picker and content. The tests follow both directions and compare widget pointers to
 * recognise a kept view. Dropped views go through Qt's deferred deletion, which must be flushed by
 * hand before a guarded pointer turns null.
 */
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
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

TEST(SettingsTabs, TitlesAndRawValues)
{
    QStringList tr, en;
    // The language is shared state, so each title is read under Turkish and then under English.
    // That order also leaves English set when the loop ends.
    for (SettingsTab t : SettingsScreen::allTabs()) {
        Lang::set(true);
        tr << SettingsScreen::title(t);
        Lang::set(false);
        en << SettingsScreen::title(t);
        EXPECT_EQ(SettingsScreen::tab(SettingsScreen::rawValue(t)), t);
    }
    EXPECT_EQ(tr, (QStringList{QStringLiteral("Genel"), QStringLiteral("Güvenlik"), QStringLiteral("Yedekler"),
                               QStringLiteral("İzinler"), QStringLiteral("Güncelleme")}));
    EXPECT_EQ(en, (QStringList{QStringLiteral("General"), QStringLiteral("Security"), QStringLiteral("Backups"),
                               QStringLiteral("Permissions"), QStringLiteral("Updates")}));
    // The lookup takes raw values only: the English title "General", an empty string and the near
    // miss "update" must each yield no tab.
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
        // Half-typed text marks this view: an empty field after going to backups and back proves
        // that the security tab does not return as it was left.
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
    // No event loop runs here, so a deferred deletion stays queued until it is sent explicitly;
    // without this call the guarded pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(before);
}

// Every tab but security is kept: selected again, it is the same view, showing what a new one would
// (here, no longer the failure of a write made before). Leaving the pane drops the security tab.
TEST_F(SettingsTest, KeptTabsSurviveASwitchAndShowFreshState)
{
    SettingsScreens screens =
        SettingsScreens::standard([](Model&) -> QWidget* { return new QWidget; }, KorvaloApp::services().settings);
    SettingsScreen view(*model, screens);
    view.show();
    QList<QWidget*> first;
    for (SettingsTab tab : SettingsScreen::allTabs()) {
        model->setSettingsTab(tab);
        first.append(view.content());
    }
    for (qsizetype i = 0; i < first.size(); ++i) {
        const SettingsTab tab = SettingsScreen::allTabs()[i];
        SCOPED_TRACE(SettingsScreen::rawValue(tab).toStdString());
        model->setSettingsTab(tab);
        // The security entry in first may point at a widget already dropped, so only the type of
        // the present content is checked and the old pointer is left alone.
        if (tab == SettingsTab::security)
            EXPECT_TRUE(qobject_cast<SecuritySettings*>(view.content()));
        else
            EXPECT_EQ(view.content(), first[i]);
    }

    model->setSettingsTab(SettingsTab::general);
    auto* general = qobject_cast<GeneralSettings*>(view.content());
    ASSERT_TRUE(general);
    // Looks the label up on each call and counts a missing one as not shown. isVisibleTo() judges
    // it relative to the tab, whether or not the tab itself is on screen.
    const auto failureShown = [&] {
        const auto* line = general->findChild<QLabel*>(QStringLiteral("settingFailure"));
        return line && line->isVisibleTo(general);
    };
    {
        Fixtures::UnwritableSettings unwritable;
        general->yearsPicker()->setCurrentIndex(0);
        Q_EMIT general->yearsPicker()->activated(0);
    }
    ASSERT_TRUE(failureShown());
    model->setSettingsTab(SettingsTab::updates);
    model->setSettingsTab(SettingsTab::general);
    // The same pointer shows that the view was kept, so the failure line went away by refreshing
    // it, not by building another.
    EXPECT_EQ(view.content(), general);
    EXPECT_FALSE(failureShown());

    model->setSettingsTab(SettingsTab::security);
    QPointer<QWidget> security = view.content();
    // Hiding is enough to drop the security view. The model still has that tab selected, which is
    // why show() must bring up a security view again.
    view.hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(security);
    view.show();
    EXPECT_TRUE(qobject_cast<SecuritySettings*>(view.content()));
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
        Lang::set(tr);
        // The model outlives the view, and the first pass leaves it on permissions; without this
        // line the second pass would start there and not on general.
        model->setSettingsTab(SettingsTab::general);
        SettingsScreen view(*model, screens);
        view.show();
        EXPECT_EQ(shown(view, "paneTitle"), tr ? QStringLiteral("Ayarlar") : QStringLiteral("Settings"));
        EXPECT_EQ(shown(view, "subtitle"), tr ? QStringLiteral("Genel") : QStringLiteral("General"));
        model->setSettingsTab(SettingsTab::permissions);
        EXPECT_EQ(shown(view, "subtitle"), tr ? QStringLiteral("İzinler") : QStringLiteral("Permissions"));
        AboutScreen about(KorvaloApp::services().about);
        about.show();
        EXPECT_EQ(shown(about, "paneTitle"), tr ? QStringLiteral("Hakkında") : QStringLiteral("About"));
    }
    Lang::set(false);
}
