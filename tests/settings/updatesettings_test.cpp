/*
 * Drives the updates tab through its own widgets and checks what it stores, shows and opens. Each
 * test hands UpdateSettings the actions of a Watched, so the clock, the opened addresses and the
 * download pages are the test's own. The results are then read back from the stored preferences,
 * from the model's updateReminderDue() and from the visible texts. Settings a test needs
 * beforehand are stored before the tab is made.
 */
#include "app/model.h"
#include "core/prefs.h"
#include "settings/changelog.h"
#include "settings/updatesettings.h"
#include "tests/common/fixtures.h"
#include "tests/settings/settingstesting.h"
#include "tests/settings/uitesting.h"

#include <QComboBox>
#include <QDateTime>
#include <QSignalSpy>
#include <QTimeZone>

using UiTesting::button;

namespace {

// 14 December 2026, noon UTC.
const double december14 = double(QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch());

// The functions from actions() capture this, so a Watched has to outlive the tab; declared first,
// it is destroyed last. The clock reads `now` at each call, so a test can move time while the tab
// is open.
struct Watched {
    QList<QUrl> opened;
    double now = december14;
    QString pageTR = QStringLiteral("https://indirme.example/");
    QString pageEN = QStringLiteral("https://indirme.example/en/");
    UpdateSettings::Actions actions()
    {
        return {[this](const QUrl& u) {
                    opened << u;
                    return true;
                },
                [this] { return now; }, pageTR, pageEN};
    }
};

// QComboBox emits activated() only for a choice made by the user, not for setCurrentIndex(), so it
// is emitted by hand. In this picker index 0 is Off, 1 is 30 days and 2 is 90 days.
void pick(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

} // namespace

TEST_F(SettingsTest, UpdatesReminderStartsItsIntervalWhenFirstTurnedOn)
{
    Watched w;
    UpdateSettings tab(*model, w.actions());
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
    EXPECT_EQ(changes.count(), 1);

    // Off leaves the date; a later switch-on keeps the date of the first.
    w.now = december14 + 86400;
    // With the clock a day further on, a date stored again would read december14 + 86400 and fail
    // the check below.
    pick(tab.reminderPicker(), 0);
    pick(tab.reminderPicker(), 2);
    EXPECT_DOUBLE_EQ(setting(Prefs::updateCheckedAt).toDouble(), december14);
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(SettingsTest, UpdatesDownloadPageEndsADueReminder)
{
    // Looked at 100 days ago, every 90 days: due at once.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    Fixtures::storeSetting(Prefs::updateCheckedAt, now - 100 * 86400.0);
    Watched w;
    // The model isn't handed this clock, so the tab gets the real time that the stored date was
    // counted from.
    w.now = now;
    UpdateSettings tab(*model, w.actions());
    tab.show();
    // Turning the reminder on keeps a date already stored. Were it replaced by now, 0 of 90 days
    // would have passed and nothing would be due.
    pick(tab.reminderPicker(), 2);
    EXPECT_TRUE(model->updateReminderDue());

    button(&tab, QStringLiteral("Open the download page"))->click();
    EXPECT_EQ(w.opened, QList<QUrl>{QUrl(w.pageEN)});
    EXPECT_DOUBLE_EQ(setting(Prefs::updateCheckedAt).toDouble(), now);
    EXPECT_FALSE(model->updateReminderDue());
}

TEST_F(SettingsTest, UpdatesInTurkishAndTheReleaseNotes)
{
    Lang::forceForTesting(true);
    Fixtures::storeSetting(Prefs::updateCheckedAt, december14);
    Watched w;
    UpdateSettings tab(*model, w.actions());
    tab.show();
    EXPECT_EQ(tab.lastChecked()->text(), QStringLiteral("Son bakış: 14 Aralık 2026"));
    button(&tab, QStringLiteral("İndirme sayfasını aç"))->click();
    EXPECT_EQ(w.opened, QList<QUrl>{QUrl(w.pageTR)});

    // Newest first, every item behind a bullet, in the interface language.
    const QStringList texts = visibleTexts(&tab);
    const qsizetype newest = texts.indexOf(QStringLiteral("1.3.1"));
    const qsizetype oldest = texts.indexOf(QStringLiteral("1.1.0"));
    // indexOf() gives -1 for a missing text, so with newest at 0 or more, the next check also
    // proves that the oldest version was found.
    ASSERT_GE(newest, 0);
    EXPECT_GT(oldest, newest);
    EXPECT_EQ(texts.value(oldest + 1), QStringLiteral("• Korunanlar: asla silinmeyecek kişiler"));
    EXPECT_TRUE(texts.contains(QStringLiteral("• Düzeltme: tema \"Sistemle aynı\"ya geri alındığında pencere yarı açık "
                                              "yarı koyu kalmıyor")));
    const QList<Changelog::Entry> entries = Changelog::entries();
    // Stops the test here on a wrong size, since entries[1] is read next.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[1].items.size(), 2);
}

TEST_F(SettingsTest, UpdatesWithoutADownloadPageSaySoAndCountNoLook)
{
    Watched w;
    // Cleared before actions() is called, so the tab is made without an English page.
    w.pageEN.clear();
    UpdateSettings tab(*model, w.actions());
    tab.show();
    button(&tab, QStringLiteral("Open the download page"))->click();
    EXPECT_TRUE(w.opened.isEmpty());
    EXPECT_TRUE(UiTesting::showsText(&tab, QStringLiteral("This build names no download page")));
    // An invalid value means that no date was stored: a click that opened nothing doesn't count as
    // a look.
    EXPECT_FALSE(setting(Prefs::updateCheckedAt).isValid());
}
