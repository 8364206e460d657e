/*
 * Pins how settings are read, written and refused: stored values that are missing or not allowed,
 * and a settings file that can't be written or isn't a regular file. The reading tests put a raw
 * value under a key with Fixtures::storeSetting and get it back through Prefs::read, which has to
 * do the checking. Stored values outlive a test, so the tests that leave one clear it at the end
 * with an empty QVariant. Messages follow the language set last with Lang::set, where false is
 * English and true is Turkish.
 */
#include "core/lang.h"
#include "core/prefs.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <functional>
#include <limits>
#include <thread>

// The key texts are the names under which existing settings are found: they never change.
TEST(Prefs, KeyTexts)
{
    const std::pair<QString, const char*> keys[] = {
        {Prefs::termsVersion.key, "termsAcceptedVersion"},
        {Prefs::termsDate.key, "termsAcceptedAt"},
        {Prefs::language.key, "appLanguage"},
        {Prefs::reminderDays.key, "backupReminderDays"},
        {Prefs::systemNotification.key, "backupSystemNotification"},
        {Prefs::appearance.key, "appAppearance"},
        {Prefs::candidateYears.key, "candidateYears"},
        {Prefs::autoLockMinutes.key, "autoLockMinutes"},
        {Prefs::updateReminderDays.key, "updateReminderDays"},
        {Prefs::updateCheckedAt.key, "updateCheckedAt"},
        {Prefs::lockRecordStored.key, "lockRecordStored"},
    };
    for (const auto& [key, text] : keys)
        EXPECT_EQ(key, QString::fromUtf8(text));
}

TEST(Prefs, CandidateYearsReadsOnlyTheOfferedValues)
{
    // Only 1, 2, 3 and 5 are kept. 4 lies between two of them and still reads as 2, so a check of
    // the lowest and highest value would not be enough. Text that parses as a number counts as
    // that number: "3" reads as 3, "abc" as the default 2.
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
        EXPECT_EQ(Prefs::read(Prefs::candidateYears), years) << stored.toString().toStdString();
    }
    Fixtures::storeSetting(Prefs::candidateYears, {});
}

TEST(Prefs, MissingKeysReadAsZero)
{
    // Cleared first, so that a value left by an earlier test can't stand in for the default.
    for (const QString& key : {Prefs::autoLockMinutes.key, Prefs::updateReminderDays.key, Prefs::updateCheckedAt.key})
        Fixtures::storeSetting(key, {});
    EXPECT_EQ(Prefs::read(Prefs::autoLockMinutes), 0);
    EXPECT_EQ(Prefs::read(Prefs::updateReminderDays), 0);
    EXPECT_EQ(Prefs::read(Prefs::updateCheckedAt), 0.0);
    // The fraction has to survive. A float could not hold it: near 1.7 billion its neighbouring
    // values are 128 apart, while a double keeps the .5 exactly.
    Fixtures::storeSetting(Prefs::updateCheckedAt, 1700000000.5);
    EXPECT_EQ(Prefs::read(Prefs::updateCheckedAt), 1700000000.5);
    Fixtures::storeSetting(Prefs::autoLockMinutes, QStringLiteral("five"));
    EXPECT_EQ(Prefs::read(Prefs::autoLockMinutes), 0);
    Fixtures::storeSetting(Prefs::updateCheckedAt, {});
    Fixtures::storeSetting(Prefs::autoLockMinutes, {});
}

TEST(Prefs, ReminderDaysAreThirtyUnlessANumberIsStored)
{
    // A stored 0 is a value of its own and stays 0. Only a missing or unreadable number becomes
    // 30, so the reader must tell "nothing stored" from zero.
    const std::pair<QVariant, int> cases[] = {
        {QVariant(), 30}, {0, 0}, {90, 90}, {QStringLiteral("180"), 180}, {QStringLiteral("abc"), 30},
    };
    for (const auto& [stored, days] : cases) {
        Fixtures::storeSetting(Prefs::reminderDays, stored);
        EXPECT_EQ(Prefs::read(Prefs::reminderDays), days) << stored.toString().toStdString();
    }
    Fixtures::storeSetting(Prefs::reminderDays, {});
}

// Every setting the same way: a value of the wrong type or outside what the table allows reads as
// the setting's default, whatever reads it.
TEST(Prefs, ValuesOutsideTheTableReadAsTheDefault)
{
    // Stores, reads and clears in one call, so a row of the table below never sees what the row
    // before it stored. The result goes into a QVariant so that texts, numbers and flags fit in
    // one array.
    const auto readBack = [](const auto& setting, const QVariant& stored) {
        Fixtures::storeSetting(setting, stored);
        const QVariant value = QVariant::fromValue(Prefs::read(setting));
        Fixtures::storeSetting(setting, {});
        return value;
    };
    const QString none;
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        QVariant read, expected;
    };
    // The readings happen while this array is built, row by row, since initializers in braces are
    // evaluated in order. Names match by exact case: "tr" passes, "TR" does not. An auto-lock of
    // 10 comes back as 10, because that setting is not held to a list as the candidate years are,
    // though a negative number is refused. Times must be finite as well as not negative: a NaN
    // would slip through a plain test for less than zero.
    const Case cases[] = {
        {"language tr", readBack(Prefs::language, QStringLiteral("tr")), QStringLiteral("tr")},
        {"language en", readBack(Prefs::language, QStringLiteral("en")), QStringLiteral("en")},
        {"language TR", readBack(Prefs::language, QStringLiteral("TR")), none},
        {"language xx", readBack(Prefs::language, QStringLiteral("xx")), none},
        {"language number", readBack(Prefs::language, 7), none},
        {"appearance dark", readBack(Prefs::appearance, QStringLiteral("dark")), QStringLiteral("dark")},
        {"appearance Dark", readBack(Prefs::appearance, QStringLiteral("Dark")), none},
        {"appearance system", readBack(Prefs::appearance, QStringLiteral("system")), none},
        {"terms version list", readBack(Prefs::termsVersion, QStringList{QStringLiteral("1")}), none},
        {"reminder negative", readBack(Prefs::reminderDays, -5), 30},
        {"auto-lock negative", readBack(Prefs::autoLockMinutes, -1), 0},
        {"auto-lock not offered", readBack(Prefs::autoLockMinutes, 10), 10},
        {"update reminder negative", readBack(Prefs::updateReminderDays, -30), 0},
        {"checked negative", readBack(Prefs::updateCheckedAt, -1.0), 0.0},
        {"checked infinite", readBack(Prefs::updateCheckedAt, infinity), 0.0},
        {"checked text", readBack(Prefs::updateCheckedAt, QStringLiteral("nan")), 0.0},
        {"notification true", readBack(Prefs::systemNotification, true), true},
        {"notification as text", readBack(Prefs::systemNotification, QStringLiteral("true")), true},
        {"notification yes", readBack(Prefs::systemNotification, QStringLiteral("yes")), false},
        {"lock mark garbage", readBack(Prefs::lockRecordStored, QStringLiteral("abc")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.read, c.expected) << c.what;
}

// A write that does not reach the disk says so, with the settings file, and the setting keeps the
// value it had, in the process and in the file, whether the file could not be opened for writing
// or the write itself failed.
TEST(Prefs, FailedWriteSaysSoAndKeepsTheOldValue)
{
    struct Case {
        const char* what;
        // Runs the given work while the fault is in force. The guard object inside each lambda
        // ends with it, so the checks made afterwards, and the first write of the next case, meet
        // a working file again.
        std::function<void(const std::function<void()>&)> failing;
    };
    const Case cases[] = {
        {"unwritable file",
         [](const std::function<void()>& work) {
             Fixtures::UnwritableSettings unwritable;
             work();
         }},
        {"full disk",
         [](const std::function<void()>& work) {
             Fixtures::FileSizeCap full(1);
             work();
         }},
    };
    Lang::set(false);
    for (const Case& c : cases) {
        // Puts a known 3 in place, the value that has to outlast the failed write of 5. A write
        // that succeeds returns nullopt.
        ASSERT_EQ(Prefs::write(Prefs::candidateYears, 3), std::nullopt) << c.what;
        c.failing([&] {
            const std::optional<QString> failed = Prefs::write(Prefs::candidateYears, 5);
            // Guards the dereference below. Inside a lambda a failed ASSERT leaves only the
            // lambda, so the checks after the fault still run.
            ASSERT_TRUE(failed) << c.what;
            EXPECT_EQ(*failed, QStringLiteral("The setting could not be saved: ") + Prefs::filePath() +
                                   QStringLiteral(" can't be written."))
                << c.what;
            // While the fault lasts, the check is only that 5 was not taken over. That the value
            // is 3 is checked once the file can be used again.
            EXPECT_NE(Prefs::read(Prefs::candidateYears), 5) << c.what;
            Lang::set(true);
            // Removing a key fails the same way as writing one. The empty fallback makes a removal
            // that wrongly succeeded fail the comparison, where dereferencing nullopt would be
            // undefined.
            EXPECT_TRUE(Prefs::remove(Prefs::lockRecordStored)
                            .value_or(QString())
                            .startsWith(QStringLiteral("Ayar kaydedilemedi: ") + Prefs::filePath()))
                << c.what;
            // The next case compares the English text again.
            Lang::set(false);
        });
        EXPECT_EQ(Prefs::read(Prefs::candidateYears), 3) << c.what;
        // Looks into the file itself, since Prefs::read could give the right answer from memory
        // while the file holds something else.
        QFile file(Prefs::filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.what;
        EXPECT_TRUE(file.readAll().contains("candidateYears=3")) << c.what;
    }
    Fixtures::storeSetting(Prefs::candidateYears, {});
}

// QSettings opens its file blocking: a named pipe in its place would stall every reader for good.
// It is never opened; the defaults apply, writes say why they were not saved, and once a regular
// file is back the settings read from it again. A folder in the file's place is told the same way.
TEST(Prefs, APipeOrFolderInPlaceOfTheFileIsRefusedWithoutBlocking)
{
    using namespace std::chrono_literals;
    ASSERT_EQ(Prefs::write(Prefs::candidateYears, 3), std::nullopt);
    const QString path = Prefs::filePath();
    // The bytes are kept so that each round can put the same file back after its pipe or folder is
    // gone.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "folder");
        ASSERT_TRUE(QFile::remove(path));
        if (pipe)
            Fixtures::makePipe(path);
        else
            ASSERT_TRUE(QDir().mkdir(path));
        EXPECT_TRUE(Fixtures::finishesWithin(
            10s,
            [&] {
                // A store made afresh, as a new thread's (or a new process's) first read makes one.
                std::thread([] { EXPECT_EQ(Prefs::read(Prefs::candidateYears), 2); }).join();
                Lang::set(false);
                EXPECT_EQ(Prefs::write(Prefs::candidateYears, 5), QStringLiteral("The setting could not be saved: ") +
                                                                      path + QStringLiteral(" is not a regular file."));
                EXPECT_EQ(Prefs::problem(), QStringLiteral("The settings file ") + path +
                                                QStringLiteral(" is not a regular file, so it was not read: the "
                                                               "default settings apply."));
                Lang::set(true);
                EXPECT_EQ(Prefs::problem(),
                          QStringLiteral("Ayarlar dosyası ") + path +
                              QStringLiteral(" düzenli bir dosya değil; okunmadı, varsayılan ayarlar kullanılıyor."));
                Lang::set(false);
            },
            [&] {
                // Opening the other end releases an open that waits on the pipe, so a reader stuck
                // there can be let go and the test can end. A folder has nothing to release.
                if (pipe)
                    Fixtures::openPipeEnd(path);
            }));
        if (pipe)
            ASSERT_TRUE(QFile::remove(path));
        else
            ASSERT_TRUE(QDir().rmdir(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(saved);
        file.close();
        EXPECT_EQ(Prefs::problem(), std::nullopt);
        // A new thread again, whose store is made after the file came back. Reading 3 shows both
        // that the saved bytes are used and that the refused write of 5 left nothing behind.
        std::thread([] { EXPECT_EQ(Prefs::read(Prefs::candidateYears), 3); }).join();
    }
    Fixtures::storeSetting(Prefs::candidateYears, {});
}
