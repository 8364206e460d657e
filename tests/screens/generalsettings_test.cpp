#include "contacts/contactbackup.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "screens/generalsettings.h"
#include "state/model.h"
#include "tests/common/fixtures.h"
#include "tests/screens/settingstesting.h"
#include "tests/screens/uitesting.h"
#include "widgets/pathnote.h"
#include "widgets/segmented.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

using UiTesting::button;

namespace {

struct Watched {
    int relaunches = 0;
    bool relaunchWorks = true;
    QStringList revealed;
    QStringList opened;
    // Whether a file manager shows the folders.
    bool shows = true;

    GeneralSettings::Services actions()
    {
        GeneralSettings::Services a;
        a.relaunch = [this] {
            ++relaunches;
            return relaunchWorks;
        };
        a.reveal = [this](const QString& p, DesktopActions::Answer answered) {
            revealed << p;
            answered(shows);
        };
        a.openFolder = [this](const QString& p) {
            opened << p;
            return shows;
        };
        return a;
    }
};

// Picks an entry the way a user does (activated, not only the index).
void pick(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

} // namespace

TEST(GeneralSettingsRestart, ShownOnlyWhenTheChoiceAsksForAnotherLanguage)
{
    struct Case {
        const char* stored;
        bool systemTR, runningTR, environment, shown;
    };
    const Case cases[] = {
        {"tr", false, false, false, true},
        {"en", false, false, false, false},
        {"en", true, true, false, true},
        {"", true, false, false, true},
        {"", false, false, false, false},
        {"xx", false, true, false, true},
        {"tr", false, false, true, false},
        {"", true, false, true, false},
        // Not a choice: follows the system, as the language itself does, not English.
        {"xx", true, true, false, false},
        {"TR", true, true, false, false},
        {"TR", false, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GeneralSettings::restartNeeded(QString::fromUtf8(c.stored), c.systemTR, c.runningTR, c.environment),
                  c.shown)
            << c.stored << " system " << c.systemTR << " running " << c.runningTR << " env " << c.environment;
}

TEST_F(SettingsTest, GeneralStoresEachSettingUnderItsKey)
{
    Watched w;
    GeneralSettings tab(*model, w.actions());
    tab.show();
    QSignalSpy changes(model.get(), &Model::preferencesChanged);

    // Language: the choice is stored, the row with the restart follows it (the interface is English).
    EXPECT_EQ(tab.languagePicker()->currentIndex(), 0);
    pick(tab.languagePicker(), 1);
    EXPECT_EQ(setting(Prefs::language).toString(), QStringLiteral("tr"));
    EXPECT_EQ(Lang::preference(), QStringLiteral("tr"));
    EXPECT_TRUE(tab.restartRow()->isVisible());
    button(&tab, QStringLiteral("Restart now"))->click();
    EXPECT_EQ(w.relaunches, 1);
    pick(tab.languagePicker(), 2);
    EXPECT_EQ(setting(Prefs::language).toString(), QStringLiteral("en"));
    EXPECT_FALSE(tab.restartRow()->isVisible());
    {
        Fixtures::ScopedEnv forced("KORVALO_LANG", QStringLiteral("whatever"));
        pick(tab.languagePicker(), 1);
        EXPECT_FALSE(tab.restartRow()->isVisible());
    }

    // Appearance: "" follows the system.
    tab.themePicker()->segment(2)->click();
    EXPECT_EQ(setting(Prefs::appearance).toString(), QStringLiteral("dark"));
    tab.themePicker()->segment(0)->click();
    EXPECT_TRUE(setting(Prefs::appearance).isValid());
    EXPECT_EQ(setting(Prefs::appearance).toString(), QString());

    // Cleanup candidates: stored, read by the model's preference, and the screens are told.
    EXPECT_EQ(tab.yearsPicker()->currentText(), QStringLiteral("2 years"));
    pick(tab.yearsPicker(), 0);
    EXPECT_EQ(setting(Prefs::candidateYears).toInt(), 1);
    EXPECT_EQ(Prefs::read(Prefs::candidateYears), 1);
    EXPECT_EQ(changes.count(), 6); // each stored choice: three languages, two appearances, the period
    EXPECT_EQ(tab.yearsPicker()->itemText(0), QStringLiteral("1 year"));
    EXPECT_EQ(tab.yearsPicker()->itemText(3), QStringLiteral("5 years"));

    // A second tab reads back what the first stored.
    GeneralSettings again(*model, w.actions());
    EXPECT_EQ(again.languagePicker()->currentIndex(), 1);
    EXPECT_EQ(again.themePicker()->current(), 0);
    EXPECT_EQ(again.yearsPicker()->currentIndex(), 0);
}

TEST_F(SettingsTest, GeneralRestartThatFailsSaysSo)
{
    Watched w;
    w.relaunchWorks = false;
    GeneralSettings tab(*model, w.actions());
    tab.show();
    pick(tab.languagePicker(), 1);
    button(&tab, QStringLiteral("Restart now"))->click();
    EXPECT_TRUE(UiTesting::showsText(&tab, QStringLiteral("Couldn't restart")));
}

TEST_F(SettingsTest, GeneralTurkishTextsAndValuesOutsideTheChoices)
{
    Lang::set(true);
    Fixtures::storeSetting(Prefs::candidateYears, 4);
    Fixtures::storeSetting(Prefs::language, QStringLiteral("de"));
    Fixtures::storeSetting(Prefs::appearance, QStringLiteral("system"));
    Watched w;
    GeneralSettings tab(*model, w.actions());
    // Each reads as the rest of the application reads it: 2 years, following the system (for the
    // language, as the language itself decides), following the system.
    EXPECT_EQ(tab.yearsPicker()->currentIndex(), 1);
    EXPECT_EQ(tab.languagePicker()->currentIndex(), 0);
    EXPECT_EQ(Lang::preference(), QString());
    EXPECT_EQ(tab.themePicker()->current(), 0);
    EXPECT_EQ(tab.yearsPicker()->itemText(0), QStringLiteral("1 yıl"));
    EXPECT_TRUE(button(&tab, QStringLiteral("Uygulama verisi klasörünü göster")));
    EXPECT_TRUE(UiTesting::showsText(&tab, QStringLiteral("\"Temizlik adayları\" listesi bu süreye göre kurulur.")));
}

TEST_F(SettingsTest, GeneralFoldersAndHiddenDuplicates)
{
    Fixtures::RelocatedHome home;
    const QString backups = home.home.path(QStringLiteral("Belgeler/Korvalo/Rehber yedekleri"));
    Fixtures::ScopedEnv backupDir("KORVALO_CONTACT_BACKUP_DIR", backups);
    Watched w;
    GeneralSettings tab(*model, w.actions());
    tab.show();

    button(&tab, QStringLiteral("Show the app data folder"))->click();
    EXPECT_EQ(w.revealed, QStringList{Paths::dataFolder()});
    button(&tab, QStringLiteral("Show the backups folder"))->click();
    const QString parent = home.home.path(QStringLiteral("Belgeler/Korvalo"));
    EXPECT_EQ(w.opened, QStringList{parent});
    EXPECT_FALSE(QDir(parent).exists()); // the opener makes it, not the tab
    EXPECT_FALSE(QDir(backups).exists());
    EXPECT_FALSE(tab.notShownNote()->isVisible());

    // Where no file manager shows a folder, the tab says where it is, on a line of its own.
    w.shows = false;
    for (const auto& [label, folder] :
         {std::pair{"Show the app data folder", Paths::dataFolder()}, std::pair{"Show the backups folder", parent}}) {
        SCOPED_TRACE(label);
        button(&tab, QString::fromLatin1(label))->click();
        ASSERT_TRUE(tab.notShownNote()->isVisible());
        EXPECT_EQ(tab.notShownNote()->text(),
                  QStringLiteral("No file manager could be opened to show the folder. It is here:\n") + folder);
        EXPECT_EQ(tab.notShownNote()->path(), folder);
    }
    w.shows = true;
    button(&tab, QStringLiteral("Show the backups folder"))->click();
    EXPECT_FALSE(tab.notShownNote()->isVisible());

    // The button that brings hidden groups back shows only while some are hidden, with their count.
    EXPECT_FALSE(tab.hiddenDuplicatesButton()->isVisible());
    for (const char* id : {"a|b", "c|d", "e|f"})
        model->setDuplicateIgnored(QString::fromLatin1(id), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->dupIgnored().size() == 3; }, 10000));
    EXPECT_TRUE(tab.hiddenDuplicatesButton()->isVisible());
    EXPECT_EQ(tab.hiddenDuplicatesButton()->text(), QStringLiteral("Bring back hidden duplicates (3)"));
    tab.hiddenDuplicatesButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->dupIgnored().isEmpty(); }, 10000));
    EXPECT_FALSE(tab.hiddenDuplicatesButton()->isVisible());
}
