#include "core/lang.h"
#include "tests/state/modeltesting.h"
#include "tests/window/windowtesting.h"
#include "testsupport/lockqueue.h"
#include "testsupport/memorynotificationcenter.h"
#include "tools/korvalo-shots/screenshots.h"
#include "window/application.h"
#include "window/mainwindow.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace ModelTesting;

// The shots are walked in groups, each in a test (so a process) of its own that ctest runs beside
// the others: every shot waits for the window to settle, and all of them in one row take minutes.
constexpr int shotGroups = 8;

TEST(Screenshots, EveryShotHasANameOfItsOwn)
{
    QSet<QString> names;
    for (const Screenshots::Shot& shot : Screenshots::all()) {
        EXPECT_FALSE(names.contains(shot.name)) << shot.name.toStdString();
        names.insert(shot.name);
    }
}

class ScreenshotGroup : public ::testing::TestWithParam<int> {};

// Every registered shot finds what it needs in the real window, starting from a first launch (the
// terms gate open), and leaves a picture at least as large as the window (or as its narrowest).
TEST_P(ScreenshotGroup, EveryShotIsTakenFromTheRealWindow)
{
    std::vector<Screenshots::Shot> shots;
    for (std::size_t i = 0; i < Screenshots::all().size(); ++i)
        if (int(i % shotGroups) == GetParam())
            shots.push_back(Screenshots::all()[i]);

    Lang::set(false);
    Fixtures::clearSettings();
    Screenshots::prepareProcess();
    // The backup shots write and remove backups only in folders of their own.
    QTemporaryDir backups;
    Fixtures::ScopedEnv fullBackups("KORVALO_CONTACT_BACKUP_DIR", backups.filePath(QStringLiteral("full")));
    Fixtures::ScopedEnv deletionBackups("KORVALO_DELETED_DIR", backups.filePath(QStringLiteral("deleted")));
    Model::Services services = KorvaloApp::services().model;
    // The model asks as it is made whether a lock is on: the application makes it before it names
    // its main thread (main.cpp), these tests after.
    services.lockIsOn = [] { return LockQueue::waited(&AppLock::isEnabled); };
    services.load = [](const std::optional<QString>&, const std::optional<QString>&) {
        LoadResult r = resultOf({contact(QStringLiteral("Ayşe"), QStringLiteral("+905321112233"))});
        // What the Sources shots work on: the Telegram card and a plain and an encrypted backup.
        r.sources = {telegramToImport()};
        for (const bool encrypted : {false, true}) {
            BackupStatus b;
            b.info.dir = encrypted ? QStringLiteral("/backups/locked") : QStringLiteral("/backups/plain");
            b.info.deviceName = QStringLiteral("iPhone");
            b.info.encrypted = encrypted;
            r.backups.append(b);
        }
        return r;
    };
    services.importTelegram = [](const QString&) { return ChatImportSummary{}; };
    Fixtures::ScopedEnv demoTelegram("KORVALO_DEMO_TELEGRAM", QStringLiteral("/demo/result.json"));
    services.dupIgnored = [] { return std::optional<QSet<QString>>(QSet<QString>{}); };
    services.contactsAccess = [] { return AuthorizationStatus::denied; };
    Model model(services);
    MemoryNotificationCenter reminders;
    MainWindow window(model, WindowTesting::services(reminders));
    window.show();

    QTemporaryDir dir;
    const QStringList problems = Screenshots::run(window, model, dir.path(), shots, {QStringLiteral("dark")});
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    for (const Screenshots::Shot& shot : shots) {
        const QImage picture(dir.filePath(QStringLiteral("en-dark-%1.png").arg(shot.name)));
        // A "-narrow" shot pictures the window at its narrowest.
        const QSize least = shot.name.endsWith(QLatin1String("-narrow")) ? window.minimumSizeHint() : window.size();
        EXPECT_GE(picture.width(), least.width()) << shot.name.toStdString();
        EXPECT_GE(picture.height(), least.height()) << shot.name.toStdString();
        // Owner-only: the pictures show names, numbers and addresses.
        const QFileInfo file(dir.filePath(QStringLiteral("en-dark-%1.png").arg(shot.name)));
        EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions())
            << shot.name.toStdString();
    }
    // Left as every shot starts: unlocked, past the gate, on all contacts.
    EXPECT_FALSE(model.locked());
    EXPECT_EQ(window.termsGate(), nullptr);
    EXPECT_EQ(window.pane(), std::optional<Pane>(Pane::all));
}

INSTANTIATE_TEST_SUITE_P(Screenshots, ScreenshotGroup, ::testing::Range(0, shotGroups));
