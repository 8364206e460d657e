// The Sources screen over a real model: the engine on fixture files for what the user does, held
// loads where the test must see the screen while a load runs.
#include "screens/sourcesscreen.h"

#include "core/lang.h"
#include "state/model.h"
#include "state/modelservices.h"
#include "tests/state/modeltesting.h"
#include "widgets/colors.h"
#include "widgets/spinner.h"
#include "widgets/symboltile.h"
#include "widgets/ui.h"
#include "window/application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ModelTesting;
using Fixtures::ScopedEnv;

namespace {

// The record files may be read while this is set.
std::atomic<bool> recordAccess = true;

// The application's wiring of the model with the test's record access.
Model::Services realServices()
{
    Model::Services s =
        ModelServices::real([] { return recordAccess.load(); }, KorvaloApp::services().model.contactsAccess);
    s.lockIsOn = [] { return false; };
    return s;
}

// The application's services for the screen with the test's choice of a Telegram export.
SourcesScreen::Services withChooser(SourceCard::ExportChooser chooser)
{
    SourcesScreen::Services s = KorvaloApp::services().sources;
    if (chooser)
        s.chooseTelegramExport = std::move(chooser);
    return s;
}

// What the screen shows, found by the names its widgets carry.
struct Screen {
    SourcesScreen& view;

    QWidget* row(const char* folder) const
    {
        return view.findChild<QWidget*>(QStringLiteral("backup:") + QLatin1String(folder));
    }
    template <class T = QPushButton> T* inRow(const char* folder, const char* name) const
    {
        QWidget* r = row(folder);
        return r ? r->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    QWidget* card(const char* id) const
    {
        return view.findChild<QWidget*>(QStringLiteral("source:") + QLatin1String(id));
    }
    template <class T = QPushButton> T* inCard(const char* id, const char* name) const
    {
        QWidget* c = card(id);
        return c ? c->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    QString text(const char* name) const
    {
        const auto* l = view.findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QString();
    }
    bool shows(const char* name) const
    {
        const QWidget* w = view.findChild<QWidget*>(QLatin1String(name));
        return w && w->isVisibleTo(&view);
    }
};

bool settled(const Model& m)
{
    return m.loadedOnce() && !m.loading() && !m.telegramBusy();
}

// The screen over a model on the real engine, after its first load.
struct Opened {
    Model model{realServices()};
    SourcesScreen view;
    Screen s{view};
    bool loaded;

    explicit Opened(SourceCard::ExportChooser chooser = {}) : view(model, withChooser(std::move(chooser)))
    {
        model.reload();
        loaded = waitFor([&] { return settled(model); });
    }
};

// A chooser that hands out the given paths in turn.
SourceCard::ExportChooser offering(QStringList& paths)
{
    return [&paths](QWidget*, const std::function<void(const QString&)>& chosen) { chosen(paths.takeFirst()); };
}

// A computer with Contacts, a call history, a plain phone backup holding one older call, and an
// encrypted backup without a date.
class SourcesOverTheEngine : public ::testing::Test {
  protected:
    Fixtures::RelocatedHome relocated;
    const Fixtures::Scratch& home = relocated.home;
    ScopedEnv whatsApp{"KORVALO_WHATSAPP_DIR", home.path(QStringLiteral("WhatsApp"))};
    ScopedEnv messages{"KORVALO_MESSAGES", home.path(QStringLiteral("chat.db"))};

    void SetUp() override
    {
        recordAccess = true;
        Lang::set(false);
        Fixtures::run(QStringLiteral("addressbook.py"),
                      {relocated.addressBook, QStringLiteral("--recipe-json"), QStringLiteral(R"({"main": [
                           {"first": "Zeynep", "last": "Kaya", "created": 600000000, "phones": ["0533 444 55 66"]},
                           {"first": "Ali", "created": 700000000, "phones": ["0532 111 22 33"]}]})")});
        Fixtures::run(QStringLiteral("callhistory.py"),
                      {relocated.callDB, QStringLiteral("--recipe-json"), QStringLiteral(R"({"calls": [
                           {"address": "05321112233", "date": 700000000, "duration": 60},
                           {"address": "+905334445566", "date": 710000000, "duration": 5, "outgoing": true}]})")});
    }

    void backups()
    {
        Fixtures::run(QStringLiteral("phonebackup.py"),
                      {relocated.backups, QStringLiteral("plain"), QStringLiteral("--recipe-json"),
                       QStringLiteral(R"({"device_name": "Work iPhone", "date": "2024-06-01T09:00:00Z",
                           "people": [{"first": "Ali", "created": 300000000, "phones": ["0532 111 22 33"]}],
                           "calls": [{"address": "+905321112233", "date": 500000000, "duration": 65}]})")});
        Fixtures::run(QStringLiteral("encrypted_backup.py"),
                      {relocated.backups, QStringLiteral("locked"), QStringLiteral("--password"), password,
                       QStringLiteral("--recipe-json"), QStringLiteral(R"({"device_name": "Old iPhone", "date": null,
                           "people": [], "calls": [{"address": "05334445566", "date": 400000000, "duration": 10}]})")});
    }

    // A Telegram export with one personal chat with Zeynep; its folder.
    QString telegramExport(const char* name) const
    {
        const QString out =
            Fixtures::run(QStringLiteral("telegram_export.py"),
                          {home.path(name), QStringLiteral("--recipe-json"), QStringLiteral(R"({"chats": [
                                               {"name": "Zeynep Kaya", "type": "personal_chat", "id": 555,
                                                "messages": [{"date": 1650000000, "out": true},
                                                             {"date": 1650086400, "out": false}]}]})")})
                .trimmed();
        return QFileInfo(out).isDir() ? out : QFileInfo(out).path();
    }

    const QString password = QStringLiteral("s3cret-Pass");
};

} // namespace

TEST_F(SourcesOverTheEngine, ShowsEverySourceAndBackupWithItsState)
{
    backups();
    Opened o;
    ASSERT_TRUE(o.loaded);
    Model& model = o.model;
    SourcesScreen& view = o.view;
    const Screen& s = o.s;

    EXPECT_EQ(view.windowTitle(), QStringLiteral("Sources"));
    EXPECT_EQ(s.text("title"), QStringLiteral("Sources"));
    EXPECT_FALSE(s.shows("accessSteps"));
    ASSERT_EQ(view.findChildren<SourceCard*>().size(), model.result().sources.size());
    // Every card shows its state's badge and colour, and no card here offers a settings page.
    for (const SourceCard* card : view.findChildren<SourceCard*>()) {
        const SourceStatus& source = card->source();
        EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("badge"))->text(), SourceCard::badge(source.state).text);
        EXPECT_EQ(card->findChild<SymbolTile*>()->color(), SourceCard::color(source.state));
        EXPECT_FALSE(card->findChild<QPushButton*>(QStringLiteral("openSettings"))) << source.id.toStdString();
        if (source.action != SourceStatus::Action::telegram) {
            EXPECT_TRUE(card->findChildren<QPushButton*>().isEmpty()) << source.id.toStdString();
        }
    }
    // Contacts that last changed long ago point to the iCloud page, which this desktop does not have.
    EXPECT_EQ(s.inCard<QLabel>("contacts", "badge")->text(), QStringLiteral("Needs attention"));
    EXPECT_EQ(s.inCard<SymbolTile>("contacts", "")->color(), NamedColor::orange);
    EXPECT_EQ(s.inCard<QLabel>("calls", "badge")->text(), QStringLiteral("Ready"));
    EXPECT_EQ(s.inCard<QLabel>("whatsapp", "badge")->text(), QStringLiteral("Not available"));
    // Telegram without an import: only the choice of an export.
    ASSERT_TRUE(s.inCard("telegram", "pickExport"));
    EXPECT_EQ(s.inCard("telegram", "pickExport")->text(), QStringLiteral("Choose export…"));
    EXPECT_FALSE(s.inCard("telegram", "removeTelegram"));

    // Newest first; the plain backup needs no password, the encrypted one waits for one.
    const QList<BackupStatus>& listed = model.result().backups;
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(s.inRow<QLabel>("plain", "date")->text(), QStringLiteral("June 1, 2024"));
    EXPECT_EQ(s.inRow<QLabel>("locked", "date")->text(), QStringLiteral("no date · encrypted"));
    EXPECT_FALSE(s.inRow<QLineEdit>("plain", "password"));
    EXPECT_TRUE(s.inRow("plain", "add")->isEnabled());
    QLineEdit* field = s.inRow<QLineEdit>("locked", "password");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    // As wide as the app's other password fields: a typed password's dots are not cut at its edge.
    EXPECT_GE(field->width(), Ui::passwordWidth);
    EXPECT_FALSE(s.inRow("locked", "add")->isEnabled());
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_TRUE(s.inRow("locked", "add")->isEnabled());
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(s.inRow("locked", "add")->isEnabled());
    EXPECT_FALSE(s.shows("wrongPassword"));
    EXPECT_FALSE(s.shows("noBackups"));
}

TEST_F(SourcesOverTheEngine, ImportsAPlainBackupAndAnEncryptedOneAfterAWrongPassword)
{
    backups();
    Opened o;
    ASSERT_TRUE(o.loaded);
    Model& model = o.model;
    const Screen& s = o.s;
    const qint64 callsBefore = model.result().callCount;

    s.inRow("plain", "add")->click();
    ASSERT_TRUE(waitFor([&] { return settled(model) && s.inRow<QLabel>("plain", "imported"); }));
    EXPECT_EQ(s.inRow<QLabel>("plain", "imported")->text(), QStringLiteral("In the archive"));
    EXPECT_FALSE(s.inRow("plain", "add"));
    // The backup's older call is in the archive, and the next load still has it.
    EXPECT_EQ(model.result().callCount, callsBefore + 1);
    model.reload();
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    EXPECT_EQ(model.result().callCount, callsBefore + 1);

    // A wrong password: the field is empty at once, and the row stays pending with the message.
    QTest::keyClicks(s.inRow<QLineEdit>("locked", "password"), QStringLiteral("wrong"));
    s.inRow("locked", "add")->click();
    EXPECT_TRUE(s.inRow<QLineEdit>("locked", "password")->text().isEmpty());
    ASSERT_TRUE(waitFor([&] { return settled(model) && s.shows("wrongPassword"); }));
    EXPECT_TRUE(s.inRow<QLineEdit>("locked", "password")->text().isEmpty());
    EXPECT_FALSE(s.inRow("locked", "add")->isEnabled());
    EXPECT_TRUE(s.text("wrongPassword").startsWith(QStringLiteral("Wrong backup password.")));

    QTest::keyClicks(s.inRow<QLineEdit>("locked", "password"), password);
    s.inRow("locked", "add")->click();
    ASSERT_TRUE(waitFor([&] { return settled(model) && s.inRow<QLabel>("locked", "imported"); }));
    EXPECT_FALSE(s.shows("wrongPassword"));
    EXPECT_EQ(model.result().callCount, callsBefore + 2);

    // The password went to the load only: neither the archive, the summary nor the settings hold it.
    const QStringList written{relocated.archive, relocated.archive + QStringLiteral("-wal"), relocated.summary};
    for (const QString& path : written) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(f.readAll().contains(password.toUtf8())) << path.toStdString();
        }
    }
}

TEST_F(SourcesOverTheEngine, NotMineAndUndo)
{
    backups();
    Opened o;
    ASSERT_TRUE(o.loaded);
    Model& model = o.model;
    const Screen& s = o.s;

    s.inRow("plain", "notMine")->click();
    ASSERT_TRUE(waitFor([&] { return settled(model) && s.inRow<QLabel>("plain", "ignored"); }));
    EXPECT_EQ(s.inRow<QLabel>("plain", "ignored")->text(), QStringLiteral("Ignored"));
    EXPECT_FALSE(s.inRow("plain", "add"));
    ASSERT_TRUE(s.inRow("plain", "undo"));

    s.inRow("plain", "undo")->click();
    ASSERT_TRUE(waitFor([&] { return settled(model) && s.inRow("plain", "add"); }));
    EXPECT_FALSE(s.inRow("plain", "undo"));
    EXPECT_TRUE(s.inRow("plain", "add")->isEnabled());
    EXPECT_TRUE(s.inRow("plain", "notMine")->isEnabled());
}

// The export's folder and its result.json lead to the same import; removal takes it away again.
TEST_F(SourcesOverTheEngine, ImportsAndRemovesTelegram)
{
    const QString folder = telegramExport("export");
    QStringList offered{folder, folder + QStringLiteral("/result.json")};
    Opened o(offering(offered));
    ASSERT_TRUE(o.loaded);
    Model& model = o.model;
    SourcesScreen& view = o.view;
    const Screen& s = o.s;
    const QColor green = Colors::of(NamedColor::green, &view);

    for (int round = 0; round < 2; ++round) {
        s.inCard("telegram", "pickExport")->click();
        ASSERT_TRUE(waitFor([&] { return settled(model) && s.inCard("telegram", "removeTelegram"); }));
        const QLabel* note = s.inCard<QLabel>("telegram", "telegramNote");
        EXPECT_EQ(note->text(), QStringLiteral("Imported: 1 chat, 2 messages."));
        EXPECT_FALSE(note->isHidden());
        EXPECT_EQ(note->palette().color(QPalette::WindowText), green);
        EXPECT_EQ(s.inCard<QLabel>("telegram", "badge")->text(), QStringLiteral("Ready"));
        EXPECT_EQ(s.inCard("telegram", "pickExport")->text(), QStringLiteral("Import again…"));
    }

    s.inCard("telegram", "removeTelegram")->click();
    ASSERT_TRUE(waitFor([&] { return settled(model) && !s.inCard("telegram", "removeTelegram"); }));
    EXPECT_TRUE(s.inCard<QLabel>("telegram", "telegramNote")->isHidden());
    EXPECT_EQ(s.inCard<QLabel>("telegram", "badge")->text(), QStringLiteral("Not available"));
    EXPECT_EQ(s.inCard("telegram", "pickExport")->text(), QStringLiteral("Choose export…"));

    // A cancelled choice changes nothing.
    SourcesScreen cancelled(model, withChooser([](QWidget*, const std::function<void(const QString&)>&) {}));
    Screen{cancelled}.inCard("telegram", "pickExport")->click();
    EXPECT_FALSE(model.telegramBusy());
}

TEST_F(SourcesOverTheEngine, ADamagedTelegramExportShowsItsErrorInRedAndKeepsTheOldData)
{
    const QString good = telegramExport("export");
    const QString damaged = home.path(QStringLiteral("damaged"));
    ASSERT_TRUE(QDir().mkpath(damaged));
    QFile file(damaged + QStringLiteral("/result.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"personal_information\": {\"user_id\": 1}, \"chats\": {\"list\": [ {\"name\": ");
    file.close();
    QStringList offered{good, damaged};
    Opened o(offering(offered));
    ASSERT_TRUE(o.loaded);
    Model& model = o.model;
    SourcesScreen& view = o.view;
    const Screen& s = o.s;
    s.inCard("telegram", "pickExport")->click();
    ASSERT_TRUE(waitFor([&] { return settled(model) && s.inCard("telegram", "removeTelegram"); }));

    s.inCard("telegram", "pickExport")->click();
    ASSERT_TRUE(waitFor([&] { return settled(model) && model.telegramNote(); }));
    const QLabel* note = s.inCard<QLabel>("telegram", "telegramNote");
    EXPECT_FALSE(note->isHidden());
    EXPECT_FALSE(note->text().startsWith(QStringLiteral("Imported")));
    EXPECT_EQ(note->palette().color(QPalette::WindowText), Colors::of(NamedColor::red, &view));
    // The card keeps the earlier import.
    EXPECT_EQ(s.inCard<QLabel>("telegram", "badge")->text(), QStringLiteral("Ready"));
}

// Missing access: the steps name the files and say that their permissions decide; no settings
// page is offered, and "Try again" loads again until access is there.
TEST_F(SourcesOverTheEngine, MissingAccessAndTryAgain)
{
    recordAccess = false;
    Opened o;
    ASSERT_TRUE(o.loaded);
    Model& model = o.model;
    const Screen& s = o.s;

    EXPECT_EQ(s.text("title"), QStringLiteral("One permission is needed to get started"));
    ASSERT_TRUE(s.shows("accessSteps"));
    EXPECT_TRUE(s.text("accessPaths").contains(relocated.callDB));
    EXPECT_TRUE(s.text("accessPaths").contains(relocated.addressBook));
    EXPECT_EQ(s.inCard<QLabel>("fda", "badge")->text(), QStringLiteral("Permission needed"));
    EXPECT_EQ(s.inCard<SymbolTile>("fda", "")->color(), NamedColor::red);
    EXPECT_FALSE(s.inCard("fda", "openSettings"));
    // Neither the no-backup help nor the load's failures while access is missing.
    EXPECT_FALSE(s.shows("noBackups"));
    EXPECT_FALSE(s.shows("loadErrors"));

    s.view.findChild<QPushButton*>(QStringLiteral("tryAgain"))->click();
    EXPECT_TRUE(model.loading());
    // Never disabled: pressed again while the load runs, it asks for another.
    EXPECT_TRUE(s.view.findChild<QPushButton*>(QStringLiteral("tryAgain"))->isEnabled());
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    EXPECT_TRUE(model.result().needsAccess);
    EXPECT_TRUE(s.shows("accessSteps"));

    recordAccess = true;
    s.view.findChild<QPushButton*>(QStringLiteral("tryAgain"))->click();
    ASSERT_TRUE(waitFor([&] { return settled(model) && !s.shows("accessSteps"); }));
    EXPECT_EQ(s.text("title"), QStringLiteral("Sources"));
    EXPECT_EQ(s.inCard<QLabel>("fda", "badge")->text(), QStringLiteral("Ready"));
    // No backups on this computer: the help says where they are looked for.
    EXPECT_TRUE(s.text("noBackups").contains(relocated.backups));
}

namespace {

BackupStatus backup(const char* folder, bool encrypted, BackupStatus::State state)
{
    BackupStatus b;
    b.info.dir = QStringLiteral("/backups/") + QLatin1String(folder);
    b.info.deviceName = QLatin1String(folder);
    b.info.encrypted = encrypted;
    b.info.date = Fixtures::date("2024-03-01T12:00:00Z");
    b.state = state;
    return b;
}

// A password field the focus stayed out of: not focused, nothing selected, and a key typed
// wherever the focus is leaves its text as it was.
void expectUntouched(const QLineEdit* field, const QString& typed)
{
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(field->hasSelectedText());
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClicks(focus, QStringLiteral("x"));
    EXPECT_EQ(field->text(), typed);
}

// The screen over a model whose loads the test holds and releases.
class SourcesWhileLoading : public ::testing::Test {
  protected:
    // Publishes a first load's result.
    bool publish(const LoadResult& r)
    {
        model.reload();
        h.loads->release(r);
        return waitFor([&] { return settled(model); });
    }

    // In English from the screen's first text on.
    bool english = (Lang::set(false), true);
    Harness h;
    Model model{h.services()};
    SourcesScreen view{model, KorvaloApp::services().sources};
    const Screen s{view};
};

} // namespace

// While a load runs the three buttons of every row wait and the fields stay editable; each
// encrypted backup keeps its own typed text, and an import sends only its own.
TEST_F(SourcesWhileLoading, RowsWaitAndPasswordsStayApart)
{
    LoadResult r;
    r.backups = {backup("a", true, BackupStatus::State::pending), backup("b", true, BackupStatus::State::pending),
                 backup("c", false, BackupStatus::State::pending), backup("d", false, BackupStatus::State::ignored)};
    ASSERT_TRUE(publish(r));

    QTest::keyClicks(s.inRow<QLineEdit>("a", "password"), QStringLiteral("pass-a"));
    QTest::keyClicks(s.inRow<QLineEdit>("b", "password"), QStringLiteral("pass-b"));
    for (const char* row : {"a", "b", "c"}) {
        EXPECT_TRUE(s.inRow(row, "add")->isEnabled()) << row;
        EXPECT_TRUE(s.inRow(row, "notMine")->isEnabled()) << row;
    }
    EXPECT_TRUE(s.inRow("d", "undo")->isEnabled());

    model.reload();
    ASSERT_TRUE(model.loading());
    for (const char* row : {"a", "b", "c"}) {
        EXPECT_FALSE(s.inRow(row, "add")->isEnabled()) << row;
        EXPECT_FALSE(s.inRow(row, "notMine")->isEnabled()) << row;
    }
    EXPECT_FALSE(s.inRow("d", "undo")->isEnabled());
    EXPECT_TRUE(s.inRow<QLineEdit>("a", "password")->isEnabled());
    QTest::keyClicks(s.inRow<QLineEdit>("a", "password"), QStringLiteral("!"));
    h.loads->release(r);
    ASSERT_TRUE(waitFor([&] { return !model.loading(); }));

    // The fields keep their texts across the new result.
    EXPECT_EQ(s.inRow<QLineEdit>("a", "password")->text(), QStringLiteral("pass-a!"));
    s.inRow("b", "add")->click();
    EXPECT_TRUE(s.inRow<QLineEdit>("b", "password")->text().isEmpty());
    // Gone for good: Undo brings nothing back.
    QTest::keyClick(s.inRow<QLineEdit>("b", "password"), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(s.inRow<QLineEdit>("b", "password")->text().isEmpty());
    EXPECT_FALSE(s.inRow<QLineEdit>("b", "password")->isUndoAvailable());
    EXPECT_FALSE(s.inRow("a", "add")->isEnabled());
    h.loads->release(r);
    ASSERT_TRUE(waitFor([&] { return !model.loading(); }));
    s.inRow("c", "add")->click();
    h.loads->release(r);
    ASSERT_TRUE(waitFor([&] { return !model.loading(); }));

    const auto seen = h.loads->seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].importBackup, QStringLiteral("b"));
    EXPECT_EQ(seen[2].password, QStringLiteral("pass-b"));
    // An unencrypted backup is imported without a password.
    EXPECT_EQ(seen[3].importBackup, QStringLiteral("c"));
    EXPECT_FALSE(seen[3].password);
    // The other row's text stayed where it was typed, and the imported one's is gone.
    EXPECT_EQ(s.inRow<QLineEdit>("a", "password")->text(), QStringLiteral("pass-a!"));
    EXPECT_TRUE(s.inRow<QLineEdit>("b", "password")->text().isEmpty());
}

// Adding one encrypted backup takes its buttons away while the load runs, and the row itself once
// it is imported: the focus stays out of the next row's password field, whose typed text is
// neither selected nor erased by the keys that follow.
TEST_F(SourcesWhileLoading, AddingOneBackupLeavesTheNextRowsPasswordAlone)
{
    view.resize(800, 700);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, 20000));
    LoadResult r;
    r.backups = {backup("a", true, BackupStatus::State::pending), backup("b", true, BackupStatus::State::pending)};
    ASSERT_TRUE(publish(r));

    QLineEdit* b = s.inRow<QLineEdit>("b", "password");
    QTest::keyClicks(b, QStringLiteral("pass-b"));
    QLineEdit* a = s.inRow<QLineEdit>("a", "password");
    a->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(a, QStringLiteral("pass-a"));
    // From the field to its Add button, and pressed by the keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), s.inRow("a", "add"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(model.loading());
    const auto untouched = [b] { expectUntouched(b, QStringLiteral("pass-b")); };
    untouched();

    LoadResult imported = r;
    imported.backups[0].state = BackupStatus::State::imported;
    h.loads->release(imported);
    ASSERT_TRUE(waitFor([&] { return !model.loading(); }));
    QCoreApplication::processEvents();
    untouched();
    EXPECT_EQ(s.inRow<QLineEdit>("b", "password"), b);
}

// The same for the Telegram card: its button hides while an import runs, and the card is made anew
// with the next load; neither sends the focus into a backup row's password field.
TEST(SourcesTelegramFocus, AnImportLeavesTheBackupsPasswordAlone)
{
    Lang::set(false);
    Harness h;
    Model::Services services = h.services();
    auto release = std::make_shared<std::atomic<bool>>(false);
    services.importTelegram = [release](const QString&) {
        while (!*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return ChatImportSummary{};
    };
    Model model(services);
    SourcesScreen view(model, withChooser([](QWidget*, const std::function<void(const QString&)>& chosen) {
                           chosen(QStringLiteral("/exports/result.json"));
                       }));
    const Screen s{view};
    view.resize(800, 700);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, 20000));
    SourceStatus telegram;
    telegram.id = QStringLiteral("telegram");
    telegram.title = QStringLiteral("Telegram");
    telegram.state = SourceStatus::State::missing;
    telegram.action = SourceStatus::Action::telegram;
    LoadResult r;
    r.sources = {telegram};
    r.backups = {backup("a", true, BackupStatus::State::pending)};
    model.reload();
    h.loads->release(r);
    ASSERT_TRUE(waitFor([&] { return settled(model); }));

    QLineEdit* a = s.inRow<QLineEdit>("a", "password");
    QTest::keyClicks(a, QStringLiteral("pass-a"));
    QPushButton* pick = s.inCard("telegram", "pickExport");
    ASSERT_TRUE(pick);
    pick->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pick, Qt::Key_Space);
    ASSERT_TRUE(model.telegramBusy());
    const auto untouched = [a] { expectUntouched(a, QStringLiteral("pass-a")); };
    untouched();

    // The import ends in a load whose Telegram card reads differently: the card is made anew.
    *release = true;
    ASSERT_TRUE(waitFor([&] { return !model.telegramBusy() && model.loading(); }));
    r.sources[0].state = SourceStatus::State::ok;
    h.loads->release(r);
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    QCoreApplication::processEvents();
    untouched();
}

// The note is coloured by whether the import succeeded, whatever its words: a failure whose
// description begins like a success is red.
TEST(SourcesTelegramNote, ColourFollowsTheOutcome)
{
    Lang::set(false);
    Harness h;
    Model::Services services = h.services();
    auto outcome = std::make_shared<std::function<ChatImportSummary()>>();
    services.importTelegram = [outcome](const QString&) { return (*outcome)(); };
    Model model(services);
    LoadResult r;
    r.sources = {telegramToImport()};
    SourcesScreen view(model, withChooser([](QWidget*, const std::function<void(const QString&)>& chosen) {
                           chosen(QStringLiteral("/x"));
                       }));
    const Screen s{view};
    model.reload();
    h.loads->release(r);
    ASSERT_TRUE(waitFor([&] { return settled(model); }));

    *outcome = []() -> ChatImportSummary { throw std::runtime_error("Imported: nothing, the file was cut short"); };
    s.inCard("telegram", "pickExport")->click();
    h.loads->release(r);
    ASSERT_TRUE(waitFor([&] { return settled(model) && model.telegramNote(); }));
    EXPECT_EQ(s.inCard<QLabel>("telegram", "telegramNote")->text(),
              QStringLiteral("Imported: nothing, the file was cut short"));
    EXPECT_EQ(s.inCard<QLabel>("telegram", "telegramNote")->palette().color(QPalette::WindowText),
              Colors::of(NamedColor::red, &view));

    *outcome = [] {
        ChatImportSummary summary;
        summary.chats = summary.matched = 1;
        summary.messages = 3;
        return summary;
    };
    s.inCard("telegram", "pickExport")->click();
    // While the import runs only the progress indicator shows.
    EXPECT_FALSE(s.inCard<Spinner>("telegram", "telegramBusy")->isHidden());
    EXPECT_TRUE(s.inCard("telegram", "pickExport")->isHidden());
    ASSERT_TRUE(waitFor([&] { return !model.telegramBusy(); }));
    h.loads->release(r);
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    EXPECT_EQ(s.inCard<QLabel>("telegram", "telegramNote")->palette().color(QPalette::WindowText),
              Colors::of(NamedColor::green, &view));
}

// The export dialog opens in the user's downloads (home when there is none), never in the
// process's working folder, and after a choice where that choice was made.
TEST(SourcesTelegramDialog, OpensInDownloadsThenWhereTheLastExportWasChosen)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScopedEnv homeEnv("HOME", home.path());
    const ScopedEnv configEnv("XDG_CONFIG_HOME", home.path() + QStringLiteral("/.config"));
    QWidget window;
    window.show();
    QString chosen;
    const auto opened = [&window, &chosen] {
        SourceCard::chooseTelegramExport(&window, [&chosen](const QString& p) { chosen = p; });
        QFileDialog* dialog = window.findChild<QFileDialog*>();
        EXPECT_TRUE(dialog);
        return dialog;
    };
    const auto openedIn = [&] {
        QFileDialog* dialog = opened();
        const QString folder = dialog ? dialog->directory().absolutePath() : QString();
        delete dialog;
        return folder;
    };
    EXPECT_EQ(openedIn(), QDir(home.path()).absolutePath());
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Downloads")));
    EXPECT_EQ(openedIn(), QDir(home.path() + QStringLiteral("/Downloads")).absolutePath());

    // An export chosen elsewhere: the next dialog opens there, until that folder is gone.
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/export")));
    QFile json(elsewhere + QStringLiteral("/export/result.json"));
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.close();
    QFileDialog* dialog = opened();
    ASSERT_TRUE(dialog);
    dialog->setDirectory(elsewhere);
    dialog->selectFile(elsewhere + QStringLiteral("/export"));
    static_cast<QDialog*>(dialog)->accept(); // as its Open button does
    EXPECT_EQ(chosen, elsewhere + QStringLiteral("/export"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.findChild<QFileDialog*>());
    EXPECT_EQ(openedIn(), QDir(elsewhere).absolutePath());
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    EXPECT_EQ(openedIn(), QDir(home.path() + QStringLiteral("/Downloads")).absolutePath());
}

namespace {

// The screen in an active window of its own over a model whose loads and Telegram imports the test
// holds, with the application's own export dialog unless a test names another chooser.
struct Stage {
    bool english = (Lang::set(false), true);
    Harness h;
    std::shared_ptr<std::atomic<bool>> importDone = std::make_shared<std::atomic<bool>>(false);
    SourceCard::ExportChooser chooser = KorvaloApp::services().sources.chooseTelegramExport;
    Model model{services()};
    SourcesScreen view{model, withChooser([this](QWidget* parent, const std::function<void(const QString&)>& chosen) {
                           chooser(parent, chosen);
                       })};
    const Screen s{view};

    Model::Services services() const
    {
        Model::Services services = h.services();
        services.importTelegram = [done = importDone](const QString&) {
            while (!*done)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return ChatImportSummary{};
        };
        return services;
    }
    ~Stage()
    {
        *importDone = true;
        releaseAll(model, *h.loads, {});
    }
    bool shown()
    {
        view.resize(800, 700);
        view.show();
        QApplication::setActiveWindow(&view);
        return QTest::qWaitForWindowActive(&view);
    }
    // Publishes a load's result: the first, or one the screen asked for.
    bool publish(const LoadResult& r)
    {
        if (!model.loading())
            model.reload();
        h.loads->release(r);
        return waitFor([&] { return !model.loading(); });
    }
    // Lets a held Telegram import finish; the load it starts publishes `r`.
    bool imported(const LoadResult& r)
    {
        *importDone = true;
        if (!waitFor([&] { return !model.telegramBusy() && model.loading(); }))
            return false;
        *importDone = false;
        return publish(r);
    }
};

SourceStatus telegramCard(SourceStatus::State state)
{
    SourceStatus telegram = telegramToImport();
    telegram.state = state;
    return telegram;
}

// The backups the focus cases start from: an encrypted one whose typed password is what the focus
// must never reach, a plain one and an ignored one; with the Telegram card when asked for.
LoadResult focusResult(std::optional<SourceStatus::State> telegram = std::nullopt)
{
    LoadResult r;
    if (telegram)
        r.sources = {telegramCard(*telegram)};
    r.backups = {backup("kept", true, BackupStatus::State::pending),
                 backup("plain", false, BackupStatus::State::pending),
                 backup("gone", false, BackupStatus::State::ignored)};
    return r;
}

// No password field took the focus or selected its text, and a key typed wherever the focus went
// changes none of them.
void expectFieldsUntouched(const SourcesScreen& view)
{
    const QList<QLineEdit*> fields = view.findChildren<QLineEdit*>();
    QStringList before;
    for (const QLineEdit* f : fields) {
        EXPECT_FALSE(f->hasFocus()) << f->parentWidget()->parentWidget()->objectName().toStdString();
        EXPECT_FALSE(f->hasSelectedText());
        before.append(f->text());
    }
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClicks(focus, QStringLiteral("x"));
    for (qsizetype i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i]->text(), before[i]);
}

} // namespace

// Every control and selectable text of the screen that is hidden or disabled while it holds the
// focus leaves the focus on the page around it: never in a backup's password field, whose typed
// text the next key would replace or extend.
TEST(SourcesFocus, NothingHiddenOrDisabledHandsTheFocusToAPasswordField)
{
    struct Case {
        const char* name;
        std::function<void(LoadResult&)> first; // changes to the result shown first
        std::function<QWidget*(const Screen&)> focused;
        // What hides or disables it; false when a step did not happen.
        std::function<bool(Stage&)> act;
        std::function<bool(Stage&)> prepare = nullptr; // before the password is typed
    };
    const auto reloaded = [](LoadResult next) {
        return [next](Stage& st) {
            st.model.reload();
            return st.publish(next);
        };
    };
    const auto pressed = [](LoadResult next) {
        return [next](Stage& st) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            return waitFor([&] { return st.model.loading(); }) && st.publish(next);
        };
    };
    const auto named = [](const char* name) {
        return [name](const Screen& s) { return s.view.findChild<QWidget*>(QLatin1String(name)); };
    };
    LoadResult plainImported = focusResult();
    plainImported.backups[1].state = BackupStatus::State::imported;
    LoadResult plainIgnored = focusResult();
    plainIgnored.backups[1].state = BackupStatus::State::ignored;
    LoadResult gonePending = focusResult();
    gonePending.backups[2].state = BackupStatus::State::pending;
    LoadResult withoutPlain = focusResult();
    withoutPlain.backups.removeAt(1);
    const LoadResult telegramOk = focusResult(SourceStatus::State::ok);
    const auto withTelegram = [](LoadResult& r) { r.sources = {telegramCard(SourceStatus::State::missing)}; };

    const Case cases[] = {
        {"try again", [](LoadResult& r) { r.needsAccess = true; }, named("tryAgain"), pressed(focusResult())},
        {"access errors",
         [](LoadResult& r) {
             r.needsAccess = true;
             r.errors = {QStringLiteral("/calls: Permission denied")};
         },
         named("accessErrors"), reloaded(focusResult())},
        {"load errors", [](LoadResult& r) { r.errors = {QStringLiteral("Couldn't read")}; }, named("loadErrors"),
         reloaded(focusResult())},
        {"wrong password", [](LoadResult& r) { r.wrongPassword = true; }, named("wrongPassword"),
         reloaded(focusResult())},
        {"no backups", [](LoadResult& r) { r.backups.clear(); }, named("noBackups"), reloaded(focusResult())},
        {"add, then imported", nullptr, [](const Screen& s) { return s.inRow("plain", "add"); },
         pressed(plainImported)},
        {"not mine", nullptr, [](const Screen& s) { return s.inRow("plain", "notMine"); }, pressed(plainIgnored)},
        {"undo", nullptr, [](const Screen& s) { return s.inRow("gone", "undo"); }, pressed(gonePending)},
        {"a row that goes", nullptr, [](const Screen& s) { return s.inRow("plain", "notMine"); },
         reloaded(withoutPlain)},
        {"choose export", withTelegram, [](const Screen& s) { return s.inCard("telegram", "pickExport"); },
         [telegramOk](Stage& st) {
             st.chooser = [](QWidget*, const std::function<void(const QString&)>& chosen) {
                 chosen(QStringLiteral("/exports/result.json"));
             };
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
             return st.model.telegramBusy() && st.imported(telegramOk);
         }},
        // The application's own dialog: the window is not active while the import starts, and
        // gives the focus back only once the dialog has gone.
        {"choose export in the dialog", withTelegram,
         [](const Screen& s) { return s.inCard("telegram", "pickExport"); },
         [telegramOk](Stage& st) {
             const Fixtures::Scratch exports;
             QFile json(exports.path("result.json"));
             if (!json.open(QIODevice::WriteOnly))
                 return false;
             json.close();
             // A desktop gives the window its activation back a moment after the dialog has gone,
             // once the choice has been handed on; the offscreen platform gives it back at once.
             st.chooser = [](QWidget* parent, const std::function<void(const QString&)>& chosen) {
                 SourceCard::chooseTelegramExport(parent, [chosen](const QString& path) {
                     QApplication::setActiveWindow(nullptr);
                     chosen(path);
                 });
             };
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
             auto* dialog = st.view.findChild<QFileDialog*>();
             if (!dialog || !QTest::qWaitForWindowActive(dialog))
                 return false;
             dialog->setDirectory(exports.path());
             dialog->selectFile(json.fileName());
             static_cast<QDialog*>(dialog)->accept(); // as its Open button does
             if (!st.model.telegramBusy())
                 return false;
             QApplication::setActiveWindow(&st.view);
             if (!QTest::qWaitForWindowActive(&st.view))
                 return false;
             // Before the import ends, as the user goes on typing.
             expectFieldsUntouched(st.view);
             return st.imported(telegramOk);
         }},
        {"remove Telegram", [](LoadResult& r) { r.sources = {telegramCard(SourceStatus::State::ok)}; },
         [](const Screen& s) { return s.inCard("telegram", "removeTelegram"); },
         pressed(focusResult(SourceStatus::State::missing))},
        {"Telegram note", withTelegram, [](const Screen& s) { return s.inCard<QWidget>("telegram", "telegramNote"); },
         [telegramOk](Stage& st) {
             // A new import takes the earlier note away.
             st.s.inCard("telegram", "pickExport")->click();
             return st.model.telegramBusy() && st.imported(telegramOk);
         },
         [](Stage& st) {
             // An earlier import left its note.
             st.chooser = [](QWidget*, const std::function<void(const QString&)>& chosen) {
                 chosen(QStringLiteral("/exports/result.json"));
             };
             st.s.inCard("telegram", "pickExport")->click();
             return st.imported(focusResult(SourceStatus::State::missing)) && st.s.shows("telegramNote");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage st;
        ASSERT_TRUE(st.shown());
        LoadResult first = focusResult();
        if (c.first)
            c.first(first);
        ASSERT_TRUE(st.publish(first));
        if (c.prepare) {
            ASSERT_TRUE(c.prepare(st));
        }
        QLineEdit* kept = st.s.inRow<QLineEdit>("kept", "password");
        if (kept)
            QTest::keyClicks(kept, QStringLiteral("pass-kept"));
        QWidget* target = c.focused(st.s);
        ASSERT_TRUE(target);
        ASSERT_TRUE(target->isVisible());
        target->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(target->hasFocus());
        ASSERT_TRUE(c.act(st));
        QCoreApplication::processEvents();
        expectFieldsUntouched(st.view);
        if (kept) {
            EXPECT_EQ(st.s.inRow<QLineEdit>("kept", "password"), kept);
            EXPECT_EQ(kept->text(), QStringLiteral("pass-kept"));
        }
    }
}

// The screen is kept while another pane is shown, but what was typed is not: the fields come back
// empty, without an undo that brings the text back, and an import then sends no password.
TEST_F(SourcesWhileLoading, LeavingTheWindowForgetsTypedPasswords)
{
    view.resize(800, 700);
    view.show();
    LoadResult r;
    r.backups = {backup("a", true, BackupStatus::State::pending), backup("b", true, BackupStatus::State::pending)};
    ASSERT_TRUE(publish(r));
    QTest::keyClicks(s.inRow<QLineEdit>("a", "password"), QStringLiteral("pass-a"));
    QTest::keyClicks(s.inRow<QLineEdit>("b", "password"), QStringLiteral("pass-b"));

    view.hide(); // as the window's stack does when another pane is shown
    view.show();
    for (const char* row : {"a", "b"}) {
        QLineEdit* field = s.inRow<QLineEdit>(row, "password");
        EXPECT_TRUE(field->text().isEmpty()) << row;
        EXPECT_FALSE(field->isUndoAvailable()) << row;
        EXPECT_FALSE(s.inRow(row, "add")->isEnabled()) << row;
    }
    // A row made anew by the next load does not bring a forgotten text back either.
    LoadResult reordered = r;
    std::swap(reordered.backups[0], reordered.backups[1]);
    model.reload();
    h.loads->release(reordered);
    ASSERT_TRUE(waitFor([&] { return !model.loading(); }));
    EXPECT_TRUE(s.inRow<QLineEdit>("a", "password")->text().isEmpty());
}

// A load that changes one row (an import) leaves the others where they are: the page keeps its
// scroll position and the field being typed in keeps the focus and its text.
TEST_F(SourcesWhileLoading, ALoadKeepsTheScrollPositionAndTheFocus)
{
    view.resize(800, 360);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    LoadResult r;
    for (const char* folder : {"one", "two", "three", "four", "five", "six"})
        r.backups.append(backup(folder, true, BackupStatus::State::pending));
    ASSERT_TRUE(publish(r));
    QCoreApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QLineEdit* last = s.inRow<QLineEdit>("six", "password");
    last->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(last, QStringLiteral("pass"));
    const int scrolled = bar->value();

    QTest::keyClicks(s.inRow<QLineEdit>("two", "password"), QStringLiteral("x"));
    last->setFocus(Qt::MouseFocusReason);
    LoadResult imported = r;
    imported.backups[1].state = BackupStatus::State::imported;
    model.reload();
    h.loads->release(imported);
    ASSERT_TRUE(waitFor([&] { return !model.loading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(QApplication::focusWidget(), last);
    QTest::keyClicks(last, QStringLiteral("!"));
    EXPECT_EQ(last->text(), QStringLiteral("pass!"));
    EXPECT_EQ(s.inRow<QLineEdit>("six", "password"), last);
}

// A long device name is cut with an ellipsis, never in the middle of a letter, and shows whole in
// its tooltip; the row's controls keep their room.
TEST_F(SourcesWhileLoading, ALongDeviceNameIsElided)
{
    view.resize(800, 700);
    view.show();
    LoadResult r;
    r.backups = {backup("a", true, BackupStatus::State::pending)};
    const QString name = QStringLiteral("A very long device name that a person gave their phone years ago, ") +
                         QStringLiteral("longer than any row of this screen could ever hold");
    r.backups[0].info.deviceName = name;
    ASSERT_TRUE(publish(r));
    QCoreApplication::processEvents();
    auto* device = s.inRow<QLabel>("a", "device");
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->text().endsWith(QChar(0x2026))) << device->text().toStdString();
    EXPECT_EQ(device->toolTip(), name);
    EXPECT_LE(device->fontMetrics().horizontalAdvance(device->text()), device->contentsRect().width());
    const QWidget* row = s.row("a");
    for (const QWidget* control :
         {static_cast<QWidget*>(s.inRow<QLineEdit>("a", "password")), static_cast<QWidget*>(s.inRow("a", "add")),
          static_cast<QWidget*>(s.inRow("a", "notMine"))})
        EXPECT_LE(control->mapTo(row, QPoint(control->width(), 0)).x(), row->width());
}

// "Not mine" and "Remove Telegram data" that the archive cannot store say why, each beside its
// own button (under the row of the backup acted on, naming it), and start no load. The note goes
// once the failure is over: a later change is stored, or a load shows the lists afresh.
TEST_F(SourcesWhileLoading, AMarkThatCannotBeSavedIsToldBesideItsButton)
{
    view.resize(800, 700);
    view.show();
    LoadResult r;
    r.sources = {telegramToImport()};
    r.sources[0].state = SourceStatus::State::ok;
    r.backups = {backup("a", false, BackupStatus::State::pending), backup("b", false, BackupStatus::State::pending)};
    r.backups[1].info.deviceName = QStringLiteral("Ayşe's iPhone");
    ASSERT_TRUE(publish(r));
    const auto note = [&](QWidget* area) { return area->findChild<QLabel*>(QStringLiteral("actionError")); };
    ASSERT_TRUE(note(s.row("a")));
    ASSERT_TRUE(note(s.row("b")));
    ASSERT_TRUE(note(s.card("telegram")));

    *h.archiveRefuses = true;
    const size_t loads = h.loads->started();
    s.inRow("b", "notMine")->click();
    ASSERT_TRUE(waitFor([&] { return !note(s.row("b"))->isHidden(); }));
    EXPECT_TRUE(note(s.row("b"))
                    ->text()
                    .startsWith(QStringLiteral("Backup \"Ayşe's iPhone\" (March 1, 2024): Couldn't save the change: ")))
        << note(s.row("b"))->text().toStdString();
    // Under the row's own line, inside the card.
    EXPECT_GE(note(s.row("b"))->mapTo(&view, QPoint()).y(),
              s.inRow("b", "notMine")->mapTo(&view, QPoint(0, s.inRow("b", "notMine")->height())).y());
    EXPECT_TRUE(note(s.row("a"))->isHidden());
    EXPECT_TRUE(note(s.card("telegram"))->isHidden());

    Lang::set(true);
    s.inRow("a", "notMine")->click();
    ASSERT_TRUE(waitFor([&] { return !note(s.row("a"))->isHidden(); }));
    EXPECT_TRUE(
        note(s.row("a"))->text().startsWith(QStringLiteral("\"a\" yedeği (1 Mart 2024): Değişiklik kaydedilemedi: ")))
        << note(s.row("a"))->text().toStdString();
    EXPECT_TRUE(note(s.row("b"))->isHidden());
    s.inCard("telegram", "removeTelegram")->click();
    ASSERT_TRUE(waitFor([&] { return !note(s.card("telegram"))->isHidden(); }));
    EXPECT_TRUE(note(s.card("telegram"))->text().startsWith(QStringLiteral("Değişiklik kaydedilemedi: ")));
    EXPECT_TRUE(note(s.row("a"))->isHidden());
    Lang::set(false);
    EXPECT_FALSE(model.loading());
    EXPECT_EQ(h.loads->started(), loads);

    // A change stored elsewhere: the archive takes writes again, the failure is over.
    *h.archiveRefuses = false;
    model.setDuplicateIgnored(QStringLiteral("x|y"), true);
    ASSERT_TRUE(waitFor([&] { return note(s.card("telegram"))->isHidden(); }));
    EXPECT_TRUE(model.actionError().isEmpty());

    // A load started after the failure shows the lists as stored: the note goes with it.
    *h.archiveRefuses = true;
    s.inRow("b", "notMine")->click();
    ASSERT_TRUE(waitFor([&] { return !note(s.row("b"))->isHidden(); }));
    *h.archiveRefuses = false;
    model.reload();
    QCoreApplication::processEvents();
    EXPECT_FALSE(note(s.row("b"))->isHidden()); // still told while the load runs
    h.loads->release(r);
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    EXPECT_TRUE(note(s.row("b"))->isHidden());
    EXPECT_TRUE(model.actionError().isEmpty());
}
