// The lock storage against a real Secret Service: a gnome-keyring-daemon of its own in a private
// D-Bus session (scripts/with-keyring). Run anywhere else, the test starts itself again inside one,
// so it always runs and never touches the developer's keyring.
#include "core/lang.h"
#include "core/prefs.h"
#include "lock/applock.h"
#include "platform/secretstore.h"
#include "tests/common/fixtures.h"

#include <libsecret/secret.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include <cstring>

#include <signal.h>
#include <sys/stat.h>

namespace {

bool insideThrowawayKeyring()
{
    const QByteArray root = qgetenv("THROWAWAY_KEYRING_ROOT");
    return !root.isEmpty() && qgetenv("HOME").startsWith(root) && qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
}

// Runs the current test again in this program, inside a throwaway keyring, and reports its result.
void runInsideThrowawayKeyring()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        QString::fromLatin1(test->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(test->name());
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"),
            {QStringLiteral(KORVALO_SOURCE_DIR "/scripts/with-keyring"), QCoreApplication::applicationFilePath(),
             QStringLiteral("--gtest_filter=") + name});
    const bool finished = p.waitForFinished(120000);
    const QString output = QString::fromUtf8(p.readAll());
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << output.toStdString();
    // It really ran there, and passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// The items holding the lock record as the Secret Service lists them, with their labels.
QStringList labelsOfStoredItems(const QString& account = SecretServiceLockStorage::defaultAccount)
{
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    const QByteArray service = SecretServiceLockStorage::defaultService.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.constData()));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(accountUtf8.constData()));
    GError* error = nullptr;
    GList* items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error)
        g_error_free(error);
    QStringList labels;
    for (GList* l = items; l; l = l->next) {
        gchar* label = secret_item_get_label(SECRET_ITEM(l->data));
        labels.append(QString::fromUtf8(label));
        g_free(label);
    }
    g_list_free_full(items, g_object_unref);
    return labels;
}

void renameStoredItem(const QString& label)
{
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    const QByteArray service = SecretServiceLockStorage::defaultService.toUtf8();
    const QByteArray account = SecretServiceLockStorage::defaultAccount.toUtf8();
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.constData()));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.constData()));
    GList* items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    g_hash_table_unref(attributes);
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(secret_item_set_label_sync(SECRET_ITEM(items->data), label.toUtf8().constData(), nullptr, nullptr));
    g_list_free_full(items, g_object_unref);
}

void lockDefaultCollection()
{
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
    ASSERT_NE(collection, nullptr);
    GList* objects = g_list_append(nullptr, collection);
    GError* error = nullptr;
    EXPECT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error)
        g_error_free(error);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
}

using State = LockStorage::ReadResult::State;

} // namespace

TEST(SecretServiceContract, WriteReadUpdateDeleteAndALockedKeyring)
{
    if (!insideThrowawayKeyring()) {
        // Started by the script but not where it should be: never again, never the real keyring.
        ASSERT_FALSE(qEnvironmentVariableIsSet("THROWAWAY_KEYRING_ROOT")) << "the throwaway session is not in place";
        return runInsideThrowawayKeyring();
    }

    SecretServiceLockStorage storage;
    EXPECT_EQ(storage.read().state, State::missing);
    EXPECT_TRUE(storage.remove()); // nothing to remove is no failure

    // The first write creates the item with its label.
    ASSERT_TRUE(storage.write("{\"first\":1}"));
    LockStorage::ReadResult read = storage.read();
    EXPECT_EQ(read.state, State::found) << read.reason.toStdString();
    EXPECT_EQ(read.bytes, QByteArray("{\"first\":1}"));
    EXPECT_EQ(labelsOfStoredItems(), QStringList{QStringLiteral("Korvalo kilidi")});

    // Later writes change the data alone: still one item, with the label it has.
    ASSERT_TRUE(storage.write("{\"second\":2}"));
    EXPECT_EQ(storage.read().bytes, QByteArray("{\"second\":2}"));
    EXPECT_EQ(labelsOfStoredItems(), QStringList{QStringLiteral("Korvalo kilidi")});
    renameStoredItem(QStringLiteral("Benim kilidim"));
    ASSERT_TRUE(storage.write("{\"third\":3}"));
    EXPECT_EQ(storage.read().bytes, QByteArray("{\"third\":3}"));
    EXPECT_EQ(labelsOfStoredItems(), QStringList{QStringLiteral("Benim kilidim")});

    // The account tells items apart.
    SecretServiceLockStorage other(SecretServiceLockStorage::defaultService, QStringLiteral("other"));
    EXPECT_EQ(other.read().state, State::missing);

    EXPECT_TRUE(storage.remove());
    EXPECT_EQ(storage.read().state, State::missing);
    EXPECT_TRUE(labelsOfStoredItems().isEmpty());

    // The lock service on top: a record, then the keyring locked under it.
    AppLock::setStorage(std::make_unique<SecretServiceLockStorage>());
    const LockConfig config = AppLock::makeConfig(QStringLiteral("parola1234"), 1);
    ASSERT_TRUE(AppLock::save(config));
    EXPECT_EQ(AppLock::load().config, config);
    lockDefaultCollection();
    read = storage.read();
    EXPECT_EQ(read.state, State::unreadable);
    EXPECT_FALSE(read.reason.isEmpty());
    EXPECT_FALSE(storage.write("{}"));
    EXPECT_FALSE(storage.remove());
    EXPECT_EQ(AppLock::status(), AppLock::Status::unreadable);
    EXPECT_TRUE(AppLock::isEnabled());
    EXPECT_EQ(AppLock::tryPassword(QStringLiteral("parola1234")), AppLock::Attempt::unreadable());
    AppLock::setStorage(nullptr);
}

namespace {

bool marked()
{
    return Prefs::read(Prefs::lockRecordStored);
}

void mark(bool on)
{
    Fixtures::storeSetting(Prefs::lockRecordStored, on);
}

} // namespace

// A desktop without any Secret Service: no lock can have been set up there, so none is read,
// unless one was stored earlier and not removed: that lock stays unreadable (the window locked).
TEST(SecretServiceStorage, WithoutAServiceNoLockUnlessOneWasStored)
{
    if (qEnvironmentVariableIsSet("THROWAWAY_KEYRING_ROOT"))
        GTEST_SKIP() << "runs outside the throwaway keyring";
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvalo-no-bus");
    mark(false);
    SecretServiceLockStorage storage;
    EXPECT_EQ(storage.read().state, State::missing);
    EXPECT_TRUE(storage.read().noStore);
    EXPECT_FALSE(storage.write("{}"));
    EXPECT_FALSE(marked()); // nothing was stored
    EXPECT_EQ(storage.read().state, State::missing);
    EXPECT_EQ(AppLock::status(), AppLock::Status::unreadable); // no storage installed here

    mark(true);
    EXPECT_EQ(storage.read().state, State::unreadable);
    // Said as no store running, not as a locked one.
    EXPECT_TRUE(storage.read().noStore);
    EXPECT_FALSE(storage.read().stalled);
    EXPECT_FALSE(storage.remove());
    EXPECT_TRUE(marked());
}

// One read, change and write of the record is a turn on a lock file; where no folder can hold it,
// the step went ahead unguarded. It is refused, naming the folder and why.
TEST(SecretServiceStorage, ATurnWithoutAPlaceIsRefused)
{
    using TurnState = LockStorage::TurnTaken::State;
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString folder = scratch.path("locks");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    SecretServiceLockStorage storage(SecretServiceLockStorage::defaultService, QStringLiteral("turns"),
                                     std::chrono::milliseconds(0), folder);
    const LockStorage::TurnTaken first = storage.turn();
    EXPECT_EQ(first.state, TurnState::held);
    EXPECT_TRUE(first.turn);
    EXPECT_EQ(storage.turn().state, TurnState::busy);

    QFile file(scratch.path("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    SecretServiceLockStorage nowhere(SecretServiceLockStorage::defaultService, QStringLiteral("turns"),
                                     std::chrono::milliseconds(0), scratch.path("file"));
    const LockStorage::TurnTaken refused = nowhere.turn();
    EXPECT_EQ(refused.state, TurnState::noPlace);
    EXPECT_FALSE(refused.turn);
    EXPECT_EQ(refused.reason, scratch.path("file") + QStringLiteral(": Not a folder"));
}

// The mark follows what the service answers: set by a write, cleared by a removal, and brought
// back by a read that finds a record stored before the mark existed.
TEST(SecretServiceContract, TheStoredMarkFollowsTheService)
{
    if (!insideThrowawayKeyring()) {
        ASSERT_FALSE(qEnvironmentVariableIsSet("THROWAWAY_KEYRING_ROOT")) << "the throwaway session is not in place";
        return runInsideThrowawayKeyring();
    }
    SecretServiceLockStorage storage;
    ASSERT_TRUE(storage.write("{}"));
    EXPECT_TRUE(marked());
    mark(false);
    EXPECT_EQ(storage.read().state, State::found);
    EXPECT_TRUE(marked());
    ASSERT_TRUE(storage.remove());
    EXPECT_FALSE(marked());
    mark(true);
    EXPECT_EQ(storage.read().state, State::missing);
    EXPECT_FALSE(storage.read().noStore); // a service answered: a lock can be set up
    EXPECT_FALSE(marked());

    // No record without its mark: where the keyring could not be reached later, it would read as
    // no lock.
    {
        Fixtures::UnwritableSettings unwritable;
        EXPECT_FALSE(storage.write("{}"));
    }
    EXPECT_EQ(storage.read().state, State::missing);
}

// A record stored with the service and account alone, as `secret-tool store` or an older build
// writes it, is the lock record: finding it must not depend on the item naming our schema (that
// lookup found such a record only some of the time, and the window then opened unlocked).
TEST(SecretServiceContract, ARecordStoredWithoutTheSchemasNameIsFound)
{
    if (!insideThrowawayKeyring()) {
        ASSERT_FALSE(qEnvironmentVariableIsSet("THROWAWAY_KEYRING_ROOT")) << "the throwaway session is not in place";
        return runInsideThrowawayKeyring();
    }
    const QByteArray service = SecretServiceLockStorage::defaultService.toUtf8();
    const QByteArray account = SecretServiceLockStorage::defaultAccount.toUtf8();
    SecretServiceLockStorage storage;
    for (int round = 0; round < 8; ++round) {
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.constData()));
        g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.constData()));
        GError* error = nullptr;
        const QByteArray record = "{\"round\":" + QByteArray::number(round) + "}";
        const bool stored = secret_password_storev_sync(nullptr, attributes, SECRET_COLLECTION_DEFAULT,
                                                        "Korvalo kilidi", record.constData(), nullptr, &error);
        g_hash_table_unref(attributes);
        ASSERT_TRUE(stored) << (error ? error->message : "");
        const LockStorage::ReadResult read = storage.read();
        EXPECT_EQ(read.state, State::found) << "round " << round;
        EXPECT_EQ(read.bytes, record);
        ASSERT_TRUE(storage.remove());
        EXPECT_TRUE(labelsOfStoredItems().isEmpty());
    }
}

namespace {

// The process that owns the Secret Service's name on the session bus.
pid_t secretServiceProcess()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    EXPECT_TRUE(bus) << (error ? error->message : "");
    if (!bus) {
        g_clear_error(&error);
        return 0;
    }
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    g_object_unref(bus);
    EXPECT_TRUE(reply) << (error ? error->message : "");
    g_clear_error(&error);
    guint32 pid = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
    }
    return pid_t(pid);
}

// The keyring stalls (stopped, as a keyring that hangs) for as long as the object lives.
class Stalled {
  public:
    explicit Stalled(pid_t pid) : pid_(pid) { EXPECT_TRUE(pid_ > 0 && ::kill(pid_, SIGSTOP) == 0); }
    ~Stalled()
    {
        if (pid_ > 0)
            ::kill(pid_, SIGCONT);
    }
    Stalled(const Stalled&) = delete;
    Stalled& operator=(const Stalled&) = delete;

  private:
    pid_t pid_;
};

} // namespace

// A keyring that is there but does not answer is waited for only briefly, and said as a store that
// stalls: never as no store at all (which would offer to set a lock up, or open without one that
// stands). Where no record was ever stored there is no lock; where one was, it cannot be read.
TEST(SecretServiceContract, AStoreThatDoesNotAnswerIsToldApartFromNoStore)
{
    if (!insideThrowawayKeyring()) {
        ASSERT_FALSE(qEnvironmentVariableIsSet("THROWAWAY_KEYRING_ROOT")) << "the throwaway session is not in place";
        return runInsideThrowawayKeyring();
    }
    // Brief for the calls made while the keyring is stopped; the calls made while it answers wait
    // as long as the application's do, since a keyring just resumed on a busy machine may take
    // longer than that brief wait to answer them.
    SecretServiceLockStorage hurried(SecretServiceLockStorage::defaultService, SecretServiceLockStorage::defaultAccount,
                                     std::chrono::milliseconds(300));
    SecretServiceLockStorage storage;
    ASSERT_EQ(storage.read().state, State::missing);
    const pid_t keyring = secretServiceProcess();
    ASSERT_GT(keyring, 0);
    {
        Stalled stalled(keyring);
        const LockStorage::ReadResult read = hurried.read();
        EXPECT_EQ(read.state, State::missing);
        EXPECT_TRUE(read.stalled);
        EXPECT_FALSE(read.noStore);
        EXPECT_FALSE(hurried.write("{}"));
    }
    EXPECT_FALSE(marked());

    ASSERT_TRUE(storage.write("{\"stored\":1}"));
    {
        Stalled stalled(keyring);
        const LockStorage::ReadResult read = hurried.read();
        EXPECT_EQ(read.state, State::unreadable);
        EXPECT_TRUE(read.stalled);
        EXPECT_FALSE(hurried.remove());
    }
    // Once it answers again, everything is as it was.
    const LockStorage::ReadResult read = storage.read();
    EXPECT_EQ(read.state, State::found) << read.reason.toStdString();
    EXPECT_EQ(read.bytes, QByteArray("{\"stored\":1}"));
    EXPECT_FALSE(read.stalled);
    EXPECT_TRUE(storage.remove());
}

namespace {

// The secret store's storage saying, before each turn and each read, that it comes to it.
class Announcing : public LockStorage {
  public:
    Announcing(std::unique_ptr<LockStorage> inner, std::function<void(const char*)> say)
        : inner_(std::move(inner)), say_(std::move(say))
    {
    }
    ReadResult read() override
    {
        say_("reading");
        return inner_->read();
    }
    bool write(const QByteArray& bytes) override { return inner_->write(bytes); }
    bool remove() override { return inner_->remove(); }
    TurnTaken turn() override
    {
        say_("waiting");
        return inner_->turn();
    }

  private:
    std::unique_ptr<LockStorage> inner_;
    std::function<void(const char*)> say_;
};

const QString turnsAccount = QStringLiteral("turns");
const QString rightPassword = QStringLiteral("parola1234");
const QString wrongPassword = QStringLiteral("yanlış parola");
// Far beyond what one turn takes, however busy the machine: the turns must never run out.
constexpr std::chrono::seconds answerWithin(60);

std::unique_ptr<LockStorage> turnsStorage(const QString& folder, std::function<void(const char*)> say)
{
    return std::make_unique<Announcing>(
        std::make_unique<SecretServiceLockStorage>(SecretServiceLockStorage::defaultService, turnsAccount, answerWithin,
                                                   folder),
        std::move(say));
}

} // namespace

// Two windows on one keyring each read the record, counted one more wrong password and wrote it
// back over the other's: four wrong passwords left three failures. Here the second process makes its
// attempt while the first is between its read and its write: it waits for the first's turn, then
// counts on top of it.
TEST(SecretServiceContract, TwoProcessesOnOneRecordCountEveryWrongPassword)
{
    if (!insideThrowawayKeyring()) {
        ASSERT_FALSE(qEnvironmentVariableIsSet("THROWAWAY_KEYRING_ROOT")) << "the throwaway session is not in place";
        return runInsideThrowawayKeyring();
    }
    // (Named without the program's prefix: the test programs clear every variable that has it.)
    const QString folder = qEnvironmentVariable("TURNS_TEST_FOLDER");
    if (qEnvironmentVariableIsSet("TURNS_TEST_SECOND")) {
        // The second process: says when it comes to its turn and to its read, then what it was told.
        AppLock::setStorage(turnsStorage(folder, [](const char* word) {
            std::printf("@%s\n", word);
            std::fflush(stdout);
        }));
        const AppLock::Attempt answer = AppLock::tryPassword(wrongPassword);
        std::printf("@answer %d %lld\n", int(answer.kind), static_cast<long long>(answer.value));
        std::fflush(stdout);
        AppLock::setStorage(nullptr);
        return;
    }

    Fixtures::Scratch scratch;
    const QString turns = scratch.path("turns");
    ASSERT_TRUE(QDir().mkdir(turns));
    ASSERT_EQ(::chmod(QFile::encodeName(turns).constData(), 0700), 0);
    QProcess second;
    QByteArray heard;
    // Reads the second's lines until one starting with `word` (the first of the two given).
    const auto hear = [&](std::initializer_list<const char*> words) -> QByteArray {
        for (;;) {
            while (second.canReadLine()) {
                const QByteArray line = second.readLine();
                heard += line;
                for (const char* word : words)
                    if (line.startsWith(word))
                        return line.trimmed();
            }
            if (!second.waitForReadyRead(120000))
                return QByteArray();
        }
    };
    QByteArray secondCame;
    AppLock::setStorage(turnsStorage(turns, [&](const char* word) {
        // Between this process's turn and its read: the second makes its attempt now.
        if (std::strcmp(word, "reading") != 0 || second.state() != QProcess::NotRunning)
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TURNS_TEST_SECOND"), QStringLiteral("1"));
        env.insert(QStringLiteral("TURNS_TEST_FOLDER"), turns);
        second.setProcessEnvironment(env);
        second.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=SecretServiceContract.TwoProcessesOnOneRecordCountEveryWrongPassword")});
        secondCame = hear({"@waiting", "@reading"});
    }));
    ASSERT_TRUE(AppLock::save(AppLock::makeConfig(rightPassword, 1)));

    EXPECT_EQ(AppLock::tryPassword(wrongPassword), AppLock::Attempt::wrong(4));
    // The second came to its turn first, never to a read while this one had the record.
    EXPECT_EQ(secondCame, QByteArrayLiteral("@waiting")) << heard.constData();
    const QByteArray answer = hear({"@answer"});
    EXPECT_EQ(answer, QByteArrayLiteral("@answer ") + QByteArray::number(int(AppLock::Attempt::Kind::wrong)) + " 3")
        << heard.constData();
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(second.exitCode(), 0) << heard.constData() << second.readAll().constData();
    ASSERT_EQ(AppLock::load().status, AppLock::Status::on);
    EXPECT_EQ(AppLock::load().config->failures, 2);

    EXPECT_EQ(AppLock::tryPassword(rightPassword), AppLock::Attempt::ok());
    EXPECT_TRUE(AppLock::disable());
    AppLock::setStorage(nullptr);
}
