/*
 * The tests drive the update settings tab as a user would, by picking a reminder interval or
 * pressing the download button, then check what was stored, what the tab shows and whether the
 * model calls a reminder due. A Watched supplies the tab's clock and pages through actions() and
 * records the addresses it opens. Settings a test starts from are stored before its tab is built.
 * The clock stands at december14 where a date is read as text, and at the real time where a
 * reminder has to be due.
 */
#include "core/prefs.h"
#include "screens/changelog.h"
#include "screens/updatesettings.h"
#include "state/model.h"
#include "tests/common/fixtures.h"
#include "tests/screens/settingstesting.h"
#include "tests/screens/uitesting.h"
#include "version.h"

#include <QComboBox>
#include <QDateTime>
#include <QSignalSpy>
#include <QTimeZone>
#include <QVersionNumber>

#include <limits>

using UiTesting::button;

namespace {

// 14 December 2026, noon UTC.
const double december14 = double(QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch());

// The lambdas from actions() hold `this`, so a Watched must be declared before its tab, to outlive
// it, and must stay in place. A later change to `now` reaches a tab already built.
struct Watched {
    QList<QUrl> opened;
    double now = december14;
    QString pageTR = QStringLiteral("https://indirme.example/");
    QString pageEN = QStringLiteral("https://indirme.example/en/");
    UpdateSettings::Services actions()
    {
        return {[this](const QUrl& u) {
                    opened << u;
                    return true;
                },
                [this] { return now; }, pageTR, pageEN};
    }
};

void pick(QComboBox* box, int index)
{
    // Setting the index from code doesn't emit activated(), which Qt keeps for a choice by the
    // user, so the signal is sent by hand.
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

} // namespace

TEST_F(SettingsTest, UpdatesReminderStartsItsIntervalWhenFirstTurnedOn)
{
    Watched w;
    UpdateSettings tab(*model, w.actions());
    // A child of a window that isn't shown is never visible, so without this the check that the
    // date is hidden would prove nothing.
    tab.show();
    QSignalSpy changes(model.get(), &Model::preferencesChanged);
    EXPECT_EQ(tab.reminderPicker()->currentText(), QStringLiteral("Off"));
    EXPECT_FALSE(tab.lastChecked()->isVisible());
    EXPECT_FALSE(model->updateReminderDue());

    pick(tab.reminderPicker(), 1);
    EXPECT_EQ(setting(Prefs::updateReminderDays).toInt(), 30);
    EXPECT_DOUBLE_EQ(setting(Prefs::updateCheckedAt).toDouble(), december14);
    EXPECT_TRUE(tab.lastChecked()->isVisible());
    EXPECT_EQ(tab.lastChecked()->text(), QStringLiteral("Last checked: December 14, 2026"));
    EXPECT_EQ(changes.count(), 2); // the interval and the look, each stored

    // Off leaves the date; a later switch-on keeps the date of the first.
    w.now = december14 + 86400;
    // The clock is now a day on: had either pick stored the look again, the date would differ and
    // the count would pass 4. Each pick stores just the interval.
    pick(tab.reminderPicker(), 0);
    pick(tab.reminderPicker(), 2);
    EXPECT_DOUBLE_EQ(setting(Prefs::updateCheckedAt).toDouble(), december14);
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(SettingsTest, UpdatesDownloadPageEndsADueReminder)
{
    // Looked at 100 days ago, every 90 days: due at once.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    // The model isn't given the Watched clock, so the stored look is counted back from the real
    // time.
    Fixtures::storeSetting(Prefs::updateCheckedAt, now - 100 * 86400.0);
    Watched w;
    w.now = now;
    UpdateSettings tab(*model, w.actions());
    tab.show();
    pick(tab.reminderPicker(), 2);
    EXPECT_TRUE(model->updateReminderDue());

    button(&tab, QStringLiteral("Open the download page"))->click();
    EXPECT_EQ(w.opened, QList<QUrl>{QUrl(w.pageEN)});
    EXPECT_DOUBLE_EQ(setting(Prefs::updateCheckedAt).toDouble(), now);
    EXPECT_FALSE(model->updateReminderDue());
}

TEST_F(SettingsTest, UpdatesInTurkishAndTheReleaseNotes)
{
    Lang::set(true);
    Fixtures::storeSetting(Prefs::updateCheckedAt, december14);
    Watched w;
    UpdateSettings tab(*model, w.actions());
    tab.show();
    EXPECT_EQ(tab.lastChecked()->text(), QStringLiteral("Son bakış: 14 Aralık 2026"));
    button(&tab, QStringLiteral("İndirme sayfasını aç"))->click();
    EXPECT_EQ(w.opened, QList<QUrl>{QUrl(w.pageTR)});

    // The notes start at the version of this build, newest first, each version's items behind a
    // bullet below it, in the interface language.
    const QStringList texts = visibleTexts(&tab);
    const QList<Changelog::Entry> entries = Changelog::entries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.first().version, QString::fromUtf8(Version::number));
    qsizetype at = -1;
    for (qsizetype e = 0; e < entries.size(); ++e) {
        const Changelog::Entry& entry = entries[e];
        if (e > 0) {
            // Compared as version numbers, since as text 1.10 would sort before 1.9.
            EXPECT_LT(QVersionNumber::fromString(entry.version), QVersionNumber::fromString(entries[e - 1].version));
        }
        // `at` is the index of the last line already matched. A version at 0 with two items moves
        // it to 2, so the next must be found at 3 or later. A missing version gives -1, which
        // fails even at the start.
        const qsizetype shown = texts.indexOf(entry.version);
        ASSERT_GT(shown, at) << entry.version.toStdString();
        ASSERT_FALSE(entry.items.isEmpty());
        for (qsizetype i = 0; i < entry.items.size(); ++i)
            EXPECT_EQ(texts.value(shown + 1 + i), QStringLiteral("• ") + entry.items[i]);
        at = shown + entry.items.size();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("• Uygulama kilidi: açılışta şifre ve isteğe bağlı 2 adımlı doğrulama")));
}

// Without a download page nothing opens and the note says where to look; the look counts all the
// same, so a due reminder can be put off with the button.
TEST_F(SettingsTest, UpdatesWithoutADownloadPageSaySoAndStillEndADueReminder)
{
    const double now = double(QDateTime::currentSecsSinceEpoch());
    Fixtures::storeSetting(Prefs::updateReminderDays, 30);
    Fixtures::storeSetting(Prefs::updateCheckedAt, now - 40 * 86400.0);
    ASSERT_TRUE(model->updateReminderDue());
    Watched w;
    w.now = now;
    w.pageEN.clear();
    UpdateSettings tab(*model, w.actions());
    tab.show();
    QSignalSpy changes(model.get(), &Model::preferencesChanged);
    button(&tab, QStringLiteral("Open the download page"))->click();
    EXPECT_TRUE(w.opened.isEmpty());
    EXPECT_TRUE(UiTesting::showsText(&tab, QStringLiteral("This build names no download page")));
    EXPECT_DOUBLE_EQ(setting(Prefs::updateCheckedAt).toDouble(), now);
    EXPECT_FALSE(model->updateReminderDue());
    // Just the look is stored; the interval stays at 30 days.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(tab.lastChecked()->isVisible());
}

// A stored moment no calendar holds is no look at all: the tab says nothing of it, and turning the
// reminder on starts its interval now.
TEST_F(SettingsTest, UpdatesTakeAnUnusableStoredLookAsNone)
{
    // -5 is finite and converts to a date just before 1970, so a check for infinity or overflow
    // alone wouldn't be enough.
    for (const double stored : {1e300, std::numeric_limits<double>::infinity(), -5.0, 253402300800.0 + 86400.0}) {
        SCOPED_TRACE(stored);
        // The round before left 30 days and a usable date behind, so both are overwritten.
        Fixtures::storeSetting(Prefs::updateReminderDays, 0);
        Fixtures::storeSetting(Prefs::updateCheckedAt, stored);
        Watched w;
        UpdateSettings tab(*model, w.actions());
        tab.show();
        EXPECT_FALSE(tab.lastChecked()->isVisible()) << tab.lastChecked()->text().toStdString();
        pick(tab.reminderPicker(), 1);
        EXPECT_DOUBLE_EQ(setting(Prefs::updateCheckedAt).toDouble(), december14);
        EXPECT_EQ(tab.lastChecked()->text(), QStringLiteral("Last checked: December 14, 2026"));
    }
}
