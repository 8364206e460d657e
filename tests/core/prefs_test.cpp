#include "core/prefs.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

// The key texts are the names under which existing settings are found: they never change.
TEST(Prefs, KeyTexts)
{
    const std::pair<QString, const char*> keys[] = {
        {Prefs::termsVersion, "termsAcceptedVersion"}, {Prefs::termsDate, "termsAcceptedAt"},
        {Prefs::reminderDays, "backupReminderDays"},   {Prefs::systemNotification, "backupSystemNotification"},
        {Prefs::appearance, "appAppearance"},          {Prefs::candidateYears, "candidateYears"},
        {Prefs::autoLockMinutes, "autoLockMinutes"},   {Prefs::updateReminderDays, "updateReminderDays"},
        {Prefs::updateCheckedAt, "updateCheckedAt"},
    };
    for (const auto& [key, text] : keys)
        EXPECT_EQ(key, QString::fromUtf8(text));
}

TEST(Prefs, CandidateYearsReadsOnlyTheOfferedValues)
{
    const std::pair<QVariant, int> cases[] = {
        {QVariant(), 2},
        {1, 1},
        {2, 2},
        {3, 3},
        {5, 5},
        {4, 2},
        {0, 2},
        {-1, 2},
        {6, 2},
        {100, 2},
        {QStringLiteral("3"), 3},
        {QStringLiteral("abc"), 2},
    };
    for (const auto& [stored, years] : cases) {
        Fixtures::storeSetting(Prefs::candidateYears, stored);
        EXPECT_EQ(Prefs::candidateYearsValue(), years) << stored.toString().toStdString();
    }
    Fixtures::storeSetting(Prefs::candidateYears, {});
}

TEST(Prefs, MissingKeysReadAsZero)
{
    for (const QString& key : {Prefs::autoLockMinutes, Prefs::updateReminderDays, Prefs::updateCheckedAt})
        Fixtures::storeSetting(key, {});
    EXPECT_EQ(Prefs::integer(Prefs::autoLockMinutes), 0);
    EXPECT_EQ(Prefs::integer(Prefs::updateReminderDays), 0);
    EXPECT_EQ(Prefs::real(Prefs::updateCheckedAt), 0.0);
    Fixtures::storeSetting(Prefs::updateCheckedAt, 1700000000.5);
    EXPECT_EQ(Prefs::real(Prefs::updateCheckedAt), 1700000000.5);
    Fixtures::storeSetting(Prefs::autoLockMinutes, QStringLiteral("five"));
    EXPECT_EQ(Prefs::integer(Prefs::autoLockMinutes), 0);
    Fixtures::storeSetting(Prefs::updateCheckedAt, {});
    Fixtures::storeSetting(Prefs::autoLockMinutes, {});
}

TEST(Prefs, ReminderDaysAreThirtyUnlessANumberIsStored)
{
    const std::pair<QVariant, int> cases[] = {
        {QVariant(), 30}, {0, 0}, {90, 90}, {QStringLiteral("180"), 180}, {QStringLiteral("abc"), 30},
    };
    for (const auto& [stored, days] : cases) {
        Fixtures::storeSetting(Prefs::reminderDays, stored);
        EXPECT_EQ(Prefs::reminderDaysValue(), days) << stored.toString().toStdString();
    }
    Fixtures::storeSetting(Prefs::reminderDays, {});
}
