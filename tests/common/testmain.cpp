// Test entry point: every test program runs with its own throwaway settings, data and cache
// folders, so no test reads or writes the developer's real files or preferences.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef KORVALO_TEST_WIDGETS
#include <QApplication>
#endif
#include <QDir>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/workers.h"
#ifdef KORVALO_TEST_WIDGETS
#include "widgets/style.h"
#endif

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    for (const char* sub : {"config", "data", "cache", "runtime"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    // Owner-only, as the desktop makes it: Qt checks and complains otherwise.
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path() + QStringLiteral("/runtime")));
    // A developer's own overrides must not leak into the tests.
    const auto env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name.startsWith(QLatin1String("KORVALO_")))
            qunsetenv(name.toLocal8Bit().constData());

    QStandardPaths::setTestModeEnabled(true);
#ifdef KORVALO_TEST_WIDGETS
    // The screens' tests need widgets; they run on the offscreen platform, also when the test
    // list is read at build time.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The application's own style, which draws the prominent buttons and the dark edges.
    QApplication::setStyle(new Style);
#else
    QCoreApplication app(argc, argv);
#endif
    // As in the application: every pool ends before the application object.
    Workers workers;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + QStringLiteral("/settings"));

    ::testing::InitGoogleMock(&argc, argv);
    return workers.end(RUN_ALL_TESTS());
}
