// The real program quits while a lock check waits on the keyring: it ends with status 0, with
// nothing reported by the sanitizers of the build, and, when the keyring never answers, long
// before the bus would give the call up. The keyring is a stand-in on a private bus of the test's
// own: it holds every search, as a stalled keyring does, so the window stays locked, checking
// whether a lock stands.
#include "lock/lockstorage.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <ostream>

namespace {

const QString secrets = QStringLiteral("org.freedesktop.secrets");

using Paths = QList<QDBusObjectPath>;
using Attributes = QMap<QString, QString>;

// Just enough of the Secret Service for the program's lookup: the service's and the item's
// properties, and searches. Each search is held until release() (or for good).
class HeldKeyring : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        if (member == QLatin1String("GetAll")) {
            const QString of = message.arguments().value(0).toString();
            QVariantMap properties;
            if (of == QLatin1String("org.freedesktop.Secret.Service")) {
                properties.insert(QStringLiteral("Collections"), QVariant::fromValue(Paths{}));
            } else if (of == QLatin1String("org.freedesktop.Secret.Item")) {
                properties.insert(QStringLiteral("Locked"), true);
                properties.insert(QStringLiteral("Label"), LockStorage::recordLabel);
                properties.insert(
                    QStringLiteral("Attributes"),
                    QVariant::fromValue(Attributes{{QStringLiteral("service"), LockStorage::recordService},
                                                   {QStringLiteral("account"), LockStorage::recordAccount}}));
                properties.insert(QStringLiteral("Created"), QVariant::fromValue(quint64(1)));
                properties.insert(QStringLiteral("Modified"), QVariant::fromValue(quint64(1)));
            }
            connection.send(message.createReply(QVariant(properties)));
            return true;
        }
        if (member == QLatin1String("SearchItems")) {
            held_.append(message);
            return true;
        }
        unexpected_.append(message.interface() + QLatin1Char('.') + member);
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member));
        return true;
    }

    qsizetype held() const { return held_.size(); }
    QStringList unexpected() const { return unexpected_; }
    // Answers the held searches: the record is gone meanwhile. (An answer naming an item would
    // have libsecret make the item's proxy on the lock's thread, whose signal subscriptions GLib
    // 2.74 leaks when the proxy goes: 24 bytes, outside this program.)
    void release(const QDBusConnection& connection)
    {
        for (const QDBusMessage& message : std::exchange(held_, {}))
            connection.send(reply(message, {}));
    }

  private:
    static QDBusMessage reply(const QDBusMessage& search, const Paths& locked)
    {
        return search.createReply(QVariantList{QVariant::fromValue(Paths{}), QVariant::fromValue(locked)});
    }

    QList<QDBusMessage> held_;
    QStringList unexpected_;
};

// A session bus of the test's own, with nothing on it that the bus would start.
class PrivateBus {
  public:
    PrivateBus()
    {
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                       .arg(dir_.path())
                       .toUtf8());
        file.close();
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon_.waitForStarted(60000))
            return;
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(60000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished(60000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return address_; }

  private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

bool waitFor(const std::function<bool()>& condition)
{
    // Generous: the sanitizer build starts slowly on a busy machine.
    return QTest::qWaitFor(condition, 120000);
}

struct QuitCase {
    const char* name;
    bool keyringAnswers; // the held search is answered once the program was asked to end
};

void PrintTo(const QuitCase& c, std::ostream* out)
{
    *out << c.name;
}

class QuitWhileTheKeyringWaits : public ::testing::TestWithParam<QuitCase> {};

} // namespace

// The window closes (as the desktop's end of session asks) while the start's question whether a lock
// stands waits on the keyring: the program ends cleanly, and when the keyring never answers, well before the
// 25 seconds after which the bus would give the call up.
TEST_P(QuitWhileTheKeyringWaits, TheProgramEndsCleanlyAndAtOnce)
{
    const QuitCase& c = GetParam();
    qDBusRegisterMetaType<Attributes>();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("held-keyring"));
    ASSERT_TRUE(connection.isConnected());
    HeldKeyring keyring;
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &keyring,
                                                 QDBusConnection::SubPath));
    ASSERT_TRUE(connection.registerService(secrets));

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name.startsWith(QLatin1String("KORVALO_")) || name.startsWith(QLatin1String("XDG_")))
            env.remove(name);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess korvalo;
    korvalo.setProcessEnvironment(env);
    korvalo.setProcessChannelMode(QProcess::MergedChannels);
    korvalo.start(QStringLiteral(KORVALO_PROGRAM), {});
    ASSERT_TRUE(korvalo.waitForStarted(60000));

    // The window is up, locked, and its check whether a lock stands waits on the keyring.
    const bool waiting = waitFor([&] { return keyring.held() > 0 || korvalo.state() == QProcess::NotRunning; });
    ASSERT_TRUE(waiting && keyring.held() > 0) << korvalo.readAll().toStdString();

    QElapsedTimer sinceAsked;
    sinceAsked.start();
    korvalo.terminate();
    if (c.keyringAnswers)
        keyring.release(connection);
    // The test's own loop keeps turning meanwhile: the keyring answers what else comes.
    const bool ended = waitFor([&] { return korvalo.state() == QProcess::NotRunning; });
    const auto took = std::chrono::milliseconds(sinceAsked.elapsed());
    const QString output = QString::fromLocal8Bit(korvalo.readAll());
    if (!ended) {
        korvalo.kill();
        korvalo.waitForFinished(60000);
    }
    ASSERT_TRUE(ended) << "still running 120 s after it was asked to end\n" << output.toStdString();
    EXPECT_EQ(korvalo.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(korvalo.exitCode(), 0) << output.toStdString();
    // The sanitizer build's reports, leaks included, and work left behind.
    for (const char* report : {"Sanitizer", "runtime error", "abandoned"})
        EXPECT_FALSE(output.contains(QLatin1String(report))) << output.toStdString();
    // Far from the bus's 25 seconds, and far above the second or so it takes, however busy the
    // machine.
    if (!c.keyringAnswers) {
        EXPECT_LT(took, std::chrono::seconds(15)) << output.toStdString();
    }
    EXPECT_EQ(keyring.unexpected(), QStringList());
    connection.unregisterService(secrets);
    QDBusConnection::disconnectFromBus(QStringLiteral("held-keyring"));
}

INSTANTIATE_TEST_SUITE_P(Keyring, QuitWhileTheKeyringWaits,
                         ::testing::Values(QuitCase{"answersLate", true}, QuitCase{"neverAnswers", false}),
                         [](const auto& test) { return std::string(test.param.name); });
