#include "core/lang.h"
#include "engine/archive/archivestore.h"
#include "engine/sources/telegramexport.h"
#include "state/model.h"
#include "tests/state/modeltesting.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <sqlite3.h>

using namespace ModelTesting;

namespace {

const QString a = QStringLiteral("ad:a");
const QString b = QStringLiteral("ad:b");
const QString c = QStringLiteral("ad:c");
const QString unknown = QStringLiteral("no:5550001111");
const QString sharedKey = QStringLiteral("5321234567");

// a and b share a number; c has none; one number is not in Contacts.
QList<Person> people()
{
    Person n;
    n.id = unknown;
    n.numbers.append(PersonNumber{QStringLiteral("555 000 11 11"), {}, std::nullopt, false});
    return {contact(QStringLiteral("a"), QStringLiteral("+90 532 123 45 67")),
            contact(QStringLiteral("b"), QStringLiteral("0532 123 4567")), contact(QStringLiteral("c")), n};
}

class ModelLists : public ::testing::Test {
  protected:
    Fixtures::RelocatedHome relocated;
    Harness h;
    std::unique_ptr<Model> model;
    int published = 0;

    void SetUp() override
    {
        Lang::set(false);
        model = std::make_unique<Model>(h.services());
        QObject::connect(model.get(), &Model::resultChanged, [this] { ++published; });
        load(resultOf(people()));
    }
    void TearDown() override
    {
        // Nothing may stay held when the model goes.
        releaseAll(*model, *h.loads, resultOf(people()));
    }

    void load(const LoadResult& r) { loadWith(*model, *h.loads, r); }
    // Every change asked for so far has come back: the list writes' queue runs them in order.
    void settle()
    {
        const int before = published;
        model->setCleanup({QStringLiteral("ad:barrier")}, true);
        ASSERT_TRUE(waitFor([&] { return published > before || !model->actionError().isEmpty(); }));
        model->setCleanup({QStringLiteral("ad:barrier")}, false);
        ASSERT_TRUE(waitFor([&] {
            return !model->result().cleanup.contains(QStringLiteral("ad:barrier")) || !model->actionError().isEmpty();
        }));
    }
    ArchiveStore archive() const { return ArchiveStore(relocated.archive); }
};

} // namespace

TEST_F(ModelLists, CleanupAndProtection)
{
    model->setCleanup({a, b, c, unknown}, true);
    ASSERT_TRUE(waitFor([&] { return model->result().cleanup.size() == 4; }));
    EXPECT_EQ(archive().cleanupKeys(), (QSet<QString>{a, b, c, unknown}));
    EXPECT_EQ(model->count(Pane::cleanup), 4);

    // Protecting a protects b through their shared number; both leave the cleanup list, in the
    // archive too. The number outside Contacts is never protected.
    model->setProtected({a, unknown}, true);
    ASSERT_TRUE(waitFor([&] { return model->result().protectedIDs.size() == 2; }));
    EXPECT_EQ(model->result().protectedIDs, (QSet<QString>{a, b}));
    EXPECT_EQ(model->result().protectedKeys, QSet<QString>{sharedKey});
    EXPECT_EQ(model->result().cleanup, (QSet<QString>{c, unknown}));
    EXPECT_EQ(archive().protectedKeys(), QSet<QString>{sharedKey});
    EXPECT_EQ(archive().cleanupKeys(), (QSet<QString>{c, unknown}));
    EXPECT_TRUE(model->isProtected(model->result().people[1]));
    EXPECT_EQ(model->count(Pane::protectedPane), 2);
    EXPECT_EQ(model->count(Pane::cleanup), 2);

    // Nothing to do: only protected people to add, only people outside Contacts to protect, an
    // empty removal. None of them is stored or published.
    const int before = published;
    model->setCleanup({a, b}, true);
    model->setProtected({unknown}, true);
    model->setCleanup({}, false);
    settle();
    EXPECT_EQ(published, before + 2); // the two barrier changes only
    EXPECT_TRUE(model->actionError().isEmpty());

    model->setProtected({b}, false);
    ASSERT_TRUE(waitFor([&] { return model->result().protectedIDs.isEmpty(); }));
    EXPECT_TRUE(archive().protectedKeys().isEmpty());
    model->setCleanup({c, QStringLiteral("ad:never-listed")}, false);
    ASSERT_TRUE(waitFor([&] { return model->result().cleanup == QSet<QString>{unknown}; }));
}

// A change that cannot be stored is not shown, and the window gets a text in both languages.
TEST_F(ModelLists, FailedWritesLeaveTheSetsAndReport)
{
    {
        *h.archiveRefuses = true;
        model->setCleanup({a}, true);
        ASSERT_TRUE(waitFor([&] { return !model->actionError().isEmpty(); }));
        EXPECT_EQ(model->actionError(),
                  QStringLiteral("Couldn't save the change: Couldn't open the archive file: refused for the test"));
        model->clearActionError();
        model->setProtected({a}, true);
        ASSERT_TRUE(waitFor([&] { return !model->actionError().isEmpty(); }));
        model->clearActionError();
        model->setDuplicateIgnored(QStringLiteral("x|y"), true);
        ASSERT_TRUE(waitFor([&] { return !model->actionError().isEmpty(); }));
        model->clearActionError();
        // A backup mark that was not stored starts no load: the row would show its old state.
        const size_t loads = h.loads->started();
        model->setBackupIgnored(
            BackupInfo{QStringLiteral("/b/one"), QStringLiteral("P"), QStringLiteral("iPhone"), std::nullopt, false},
            true);
        ASSERT_TRUE(waitFor([&] { return !model->actionError().isEmpty(); }));
        EXPECT_FALSE(model->loading());
        EXPECT_EQ(h.loads->started(), loads);
        model->clearActionError();
        *h.archiveRefuses = false;
    }
    EXPECT_TRUE(model->result().cleanup.isEmpty());
    EXPECT_TRUE(model->result().protectedIDs.isEmpty());
    EXPECT_TRUE(model->dupIgnored().isEmpty());
    EXPECT_EQ(model->count(Pane::cleanup), 0);

    // A write the archive refuses: its own words say nothing was saved.
    {
        ArchiveStore tables(relocated.archive);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(relocated.archive).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON cleanup BEGIN SELECT RAISE(ABORT, 'no'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    Lang::set(true);
    model->setCleanup({a}, true);
    ASSERT_TRUE(waitFor([&] { return !model->actionError().isEmpty(); }));
    EXPECT_TRUE(model->actionError().startsWith(QStringLiteral("Arşive yazılamadı, değişiklik kaydedilmedi: ")))
        << model->actionError().toStdString();
    EXPECT_TRUE(model->result().cleanup.isEmpty());
    sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The message of a failed write is the news until the failure is over: a later write is stored,
// or a load that started after it shows the lists as they are on disk. A failure told while a load
// runs outlives that load.
TEST_F(ModelLists, AFailureIsToldUntilItIsOver)
{
    const auto fail = [&] {
        *h.archiveRefuses = true;
        model->setCleanup({a}, true);
        waitFor([&] { return !model->actionError().isEmpty(); });
        *h.archiveRefuses = false;
        return !model->actionError().isEmpty();
    };
    // A later write stored: one that needs no note of its own, as a deletion's list change.
    ASSERT_TRUE(fail());
    model->setDuplicateIgnored(QStringLiteral("x|y"), true);
    ASSERT_TRUE(waitFor([&] { return model->dupIgnored().contains(QStringLiteral("x|y")); }));
    EXPECT_TRUE(model->actionError().isEmpty());

    // A load started after the failure.
    ASSERT_TRUE(fail());
    load(resultOf(people()));
    EXPECT_TRUE(model->actionError().isEmpty());

    // A failure while a load runs: that load read the lists before it, so the message stays.
    const size_t before = h.loads->started();
    model->reload();
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == before + 1; }));
    ASSERT_TRUE(fail());
    h.loads->release(resultOf(people()));
    ASSERT_TRUE(waitFor([&] { return !model->loading(); }));
    EXPECT_FALSE(model->actionError().isEmpty());
}

// Another connection holds the archive's write lock (as a load's write transaction does): the
// change returns at once, the window keeps turning, and the change shows once it is stored.
TEST_F(ModelLists, TheMainThreadNeverWaitsForTheArchive)
{
    {
        ArchiveStore tables(relocated.archive);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(relocated.archive).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    model->setCleanup({a}, true);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    EXPECT_TRUE(waitFor([&] { return ticks >= 20; }));
    EXPECT_TRUE(model->result().cleanup.isEmpty()); // not shown before it is stored
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(waitFor([&] { return model->result().cleanup == QSet<QString>{a}; }));
    EXPECT_TRUE(model->actionError().isEmpty());
}

// A load that began before a change may have read the lists before it; the change still shows in
// the result that load publishes.
TEST_F(ModelLists, ChangesDuringALoadSurviveItsResult)
{
    model->setCleanup({c}, true);
    ASSERT_TRUE(waitFor([&] { return model->result().cleanup.contains(c); }));

    model->reload();
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 2; }));
    model->setCleanup({unknown}, true);
    model->setProtected({a}, true);
    model->setCleanup({c}, false);
    model->setDuplicateIgnored(QStringLiteral("x|y"), true);
    ASSERT_TRUE(waitFor([&] { return model->dupIgnored().contains(QStringLiteral("x|y")); }));

    // The load read the lists as they were before: c on the list, nothing protected or hidden.
    *h.hidden = QSet<QString>();
    h.loads->release(resultOf(people(), {c}));
    ASSERT_TRUE(waitFor([&] { return !model->loading(); }));
    EXPECT_EQ(model->result().cleanup, QSet<QString>{unknown});
    EXPECT_EQ(model->result().protectedIDs, (QSet<QString>{a, b}));
    EXPECT_EQ(model->dupIgnored(), QSet<QString>{QStringLiteral("x|y")});
    EXPECT_EQ(model->count(Pane::protectedPane), 2);
    EXPECT_EQ(model->count(Pane::cleanup), 1);

    // The next load reads them from the archive and is not changed again.
    load(resultOf(people(), archive().cleanupKeys(), archive().protectedKeys()));
    EXPECT_EQ(model->result().cleanup, QSet<QString>{unknown});
    EXPECT_EQ(model->result().protectedIDs, (QSet<QString>{a, b}));
}

TEST_F(ModelLists, HiddenDuplicateGroups)
{
    model->setDuplicateIgnored(QStringLiteral("1|2"), true);
    model->setDuplicateIgnored(QStringLiteral("3|4"), true);
    ASSERT_TRUE(waitFor([&] { return model->dupIgnored().size() == 2; }));
    EXPECT_EQ(archive().dupIgnored(), (QSet<QString>{QStringLiteral("1|2"), QStringLiteral("3|4")}));
    model->setDuplicateIgnored(QStringLiteral("1|2"), false);
    ASSERT_TRUE(waitFor([&] { return model->dupIgnored().size() == 1; }));
    model->resetIgnoredDuplicates();
    ASSERT_TRUE(waitFor([&] { return model->dupIgnored().isEmpty(); }));
    EXPECT_TRUE(archive().dupIgnored().isEmpty());
}

// The mark is in the archive before the load that shows it starts; taking it back likewise.
TEST_F(ModelLists, BackupMarksAreStoredBeforeTheirLoad)
{
    const BackupInfo info{QStringLiteral("/b/0001"), QStringLiteral("P"), QStringLiteral("iPhone14,2"), std::nullopt,
                          false};
    for (bool ignored : {true, false}) {
        const size_t before = h.loads->started();
        model->setBackupIgnored(info, ignored);
        ASSERT_TRUE(waitFor([&] { return h.loads->started() == before + 1; }));
        EXPECT_EQ(archive().isIgnored(QStringLiteral("0001")), ignored);
        h.loads->release(resultOf(people()));
        ASSERT_TRUE(waitFor([&] { return !model->loading(); }));
    }
    EXPECT_TRUE(model->actionError().isEmpty());
}

TEST_F(ModelLists, TelegramImportNotes)
{
    struct Case {
        qint64 chats;
        qint64 messages;
        bool tr;
        const char* note;
        qint64 leftOut = 0; // messages whose date is none
    };
    const Case cases[] = {
        {1234, 56789, true, "İçe aktarıldı: 1234 sohbet, 56789 mesaj."},
        {1234, 56789, false, "Imported: 1,234 chats, 56,789 messages."},
        {1, 1, false, "Imported: 1 chat, 1 message."},
        {2, 5, false,
         "Imported: 2 chats, 5 messages. 3 messages were left out: their dates aren't numbers, or are before 1995 or "
         "after tomorrow.",
         3},
        {2, 5, true,
         "İçe aktarıldı: 2 sohbet, 5 mesaj. Tarihi okunamayan 1 mesaj sayılmadı: tarih sayı değil, 1995'ten önce ya da "
         "yarından sonra.",
         1},
    };
    for (const Case& k : cases) {
        Lang::set(k.tr);
        Model::Services s = h.services();
        s.importTelegram = [k](const QString&) {
            ChatImportSummary summary;
            summary.chats = k.chats + 10; // the note counts the matched chats only
            summary.matched = k.chats;
            summary.messages = k.messages;
            summary.leftOut = k.leftOut;
            return summary;
        };
        Model m(s);
        m.importTelegram(QStringLiteral("/somewhere/result.json"));
        EXPECT_TRUE(m.telegramBusy());
        const size_t before = h.loads->started();
        ASSERT_TRUE(waitFor([&] { return !m.telegramBusy(); }));
        EXPECT_EQ(m.telegramNote(), QString::fromUtf8(k.note));
        EXPECT_TRUE(m.telegramSucceeded());
        // The import ends with a load.
        EXPECT_TRUE(m.loading());
        ASSERT_TRUE(waitFor([&] { return h.loads->started() == before + 1; }));
        h.loads->release(resultOf(people()));
        ASSERT_TRUE(waitFor([&] { return !m.loading(); }));
    }

    // A failed import leaves its reason and still loads.
    Lang::set(false);
    Model::Services s = h.services();
    s.importTelegram = [](const QString&) -> ChatImportSummary { throw TelegramError(TelegramError::Kind::noChats); };
    Model m(s);
    m.importTelegram(QStringLiteral("/nowhere"));
    ASSERT_TRUE(waitFor([&] { return !m.telegramBusy(); }));
    EXPECT_EQ(m.telegramNote(), TelegramError(TelegramError::Kind::noChats).description());
    EXPECT_FALSE(m.telegramSucceeded());
    EXPECT_TRUE(m.loading());
    h.loads->release(resultOf(people()));
    ASSERT_TRUE(waitFor([&] { return !m.loading(); }));
}
