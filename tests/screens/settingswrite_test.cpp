/*
 * Runs a table of cases, each covering one settings control, through the same sequence: build the
 * tab, change the control while the settings file can't be written, then change it again once it
 * can. The first change must leave a failure line, the stored value on show, no stored entry and
 * no signal from the model; the second must store a value and clear the line. Settings are wiped
 * after each case, so the next one starts from the defaults.
 */
#include "core/prefs.h"
#include "screens/generalsettings.h"
#include "screens/securitysettings.h"
#include "screens/updatesettings.h"
#include "tests/common/fixtures.h"
#include "tests/screens/settingstesting.h"
#include "testsupport/lockqueue.h"
#include "widgets/segmented.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {

void choose(QComboBox* box, int index)
{
    // The index is set first so that a handler finds the same choice in the box as in the signal's
    // argument. setCurrentIndex() alone would not emit activated(), which Qt keeps for a user's
    // choice.
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// The failure's text in a label that shows (or would, with the tab on screen).
bool showsFailure(const QWidget* root, const QString& text)
{
    for (const QLabel* l : root->findChildren<QLabel*>())
        if (l->text() == text && l->isVisibleTo(root))
            return true;
    return false;
}

} // namespace

// Every control of the settings tabs that writes a setting says so where it was changed when the
// settings file cannot be written, shows the stored value again, and tells the model nothing.
TEST_F(SettingsTest, SettingsWriteFailureShown)
{
    struct Case {
        const char* what;
        QString key;
        std::function<std::unique_ptr<QWidget>(Model&)> make;
        std::function<void(QWidget*)> change;
        std::function<bool(QWidget*)> showsStored;
    };
    const auto general = [](Model& m) {
        GeneralSettings::Services s = KorvaloApp::services().settings.general;
        // Replaced so that choosing a language reports a successful relaunch without starting
        // anything.
        s.relaunch = [] { return true; };
        return std::make_unique<GeneralSettings>(m, s);
    };
    const auto updates = [](Model& m) {
        return std::make_unique<UpdateSettings>(
            m, UpdateSettings::Services{[](const QUrl&) { return true; }, [] { return 1.8e9; }, {}, {}});
    };
    // These casts are unchecked: a case must pair its change and showsStored with the make that
    // builds that type.
    const auto asGeneral = [](QWidget* w) { return static_cast<GeneralSettings*>(w); };
    const auto asUpdates = [](QWidget* w) { return static_cast<UpdateSettings*>(w); };
    // Each picker case chooses something other than the default. Candidate years stands at index 1
    // with nothing stored, so the case chooses 0 and expects 1 back after the failure.
    const Case cases[] = {
        {"language", Prefs::language.key, general, [&](QWidget* w) { choose(asGeneral(w)->languagePicker(), 1); },
         [&](QWidget* w) { return asGeneral(w)->languagePicker()->currentIndex() == 0; }},
        {"appearance", Prefs::appearance.key, general,
         [&](QWidget* w) { asGeneral(w)->themePicker()->segment(2)->click(); },
         [&](QWidget* w) { return asGeneral(w)->themePicker()->current() == 0; }},
        {"candidate years", Prefs::candidateYears.key, general,
         [&](QWidget* w) { choose(asGeneral(w)->yearsPicker(), 0); },
         [&](QWidget* w) { return asGeneral(w)->yearsPicker()->currentIndex() == 1; }},
        {"auto-lock", Prefs::autoLockMinutes.key,
         [this](Model& m) {
             // The automatic lock is offered while a lock is on.
             store->item =
                 LockQueue::waited([] { return AppLock::makeConfig(QStringLiteral("parola1234"), 1); }).toJson();
             auto tab = std::make_unique<SecuritySettings>(
                 m, SecuritySettings::Options{1, [] { return AppLock::currentTime(); }});
             finishLockCalls(); // the record is read on the lock's queue
             return tab;
         },
         [](QWidget* w) { choose(static_cast<SecuritySettings*>(w)->autoLockPicker(), 2); },
         [](QWidget* w) { return static_cast<SecuritySettings*>(w)->autoLockPicker()->currentIndex() == 0; }},
        {"update reminder", Prefs::updateReminderDays.key, updates,
         [&](QWidget* w) { choose(asUpdates(w)->reminderPicker(), 1); },
         [&](QWidget* w) { return asUpdates(w)->reminderPicker()->currentIndex() == 0; }},
        {"download page looked at", Prefs::updateCheckedAt.key, updates,
         [&](QWidget* w) { asUpdates(w)->openDownloadPage(); },
         [&](QWidget* w) { return !asUpdates(w)->lastChecked()->isVisibleTo(w); }},
    };
    const QString failure =
        QStringLiteral("The setting could not be saved: ") + Prefs::filePath() + QStringLiteral(" can't be written.");
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> tab = c.make(*model);
        // Attached after the tab is built, so signals sent while building it are not counted.
        QSignalSpy changes(model.get(), &Model::preferencesChanged);
        {
            // The two checks sit inside this scope, so the control must fall back at once, while
            // the file still can't be written.
            Fixtures::UnwritableSettings unwritable;
            c.change(tab.get());
            EXPECT_TRUE(showsFailure(tab.get(), failure)) << c.what;
            EXPECT_TRUE(c.showsStored(tab.get())) << c.what;
        }
        // Counted before the second change, whose successful write may notify.
        EXPECT_EQ(changes.count(), 0) << c.what;
        EXPECT_FALSE(Fixtures::storedSetting(c.key).isValid()) << c.what;
        // Written once the file can be: the line goes away.
        c.change(tab.get());
        EXPECT_TRUE(Fixtures::storedSetting(c.key).isValid()) << c.what;
        EXPECT_FALSE(showsFailure(tab.get(), failure)) << c.what;
        Fixtures::clearSettings();
    }
}
