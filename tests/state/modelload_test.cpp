// The model over the real engine: loads, the Telegram import and removal, and the same people as
// the load tool for the same files.
#include "core/lang.h"
#include "engine/archive/archivestore.h"
#include "state/model.h"
#include "state/modelservices.h"
#include "tests/state/modeltesting.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <atomic>
#include <memory>

using namespace ModelTesting;
using Fixtures::ScopedEnv;

namespace {

// Runs the model on its real services over files made in a temporary home. The order of the
// members matters: home refers into relocated, and the environment variables take their paths from
// home. Programs started by a test inherit these variables, so they look in the same places.
class ModelOverTheEngine : public ::testing::Test {
  protected:
    Fixtures::RelocatedHome relocated;
    const Fixtures::Scratch& home = relocated.home;
    ScopedEnv whatsApp{"KORVALO_WHATSAPP_DIR", home.path(QStringLiteral("WhatsApp"))};
    ScopedEnv messages{"KORVALO_MESSAGES", home.path(QStringLiteral("chat.db"))};
    ScopedEnv lang{"KORVALO_LANG", QStringLiteral("en")};

    void SetUp() override
    {
        // Three contacts and three calls. Two calls reach Ali under different spellings of one
        // number, 05321112233 and +905321112233. The third, 05441234567, belongs to no contact and
        // becomes a fourth person, no:5441234567. Zeynep has no calls, so a Telegram statistic on
        // her can only come from an import.
        Lang::set(false);
        Fixtures::run(QStringLiteral("addressbook.py"),
                      {relocated.addressBook, QStringLiteral("--recipe-json"), QStringLiteral(R"({"main": [
                           {"first": "Zeynep", "last": "Kaya", "created": 600000000, "phones": ["0533 444 55 66"]},
                           {"first": "Ali", "created": 700000000, "phones": ["0532 111 22 33"]},
                           {"first": "Can", "phones": ["0535 999 88 77"], "emails": ["can@example.com"]}]})")});
        Fixtures::run(QStringLiteral("callhistory.py"),
                      {relocated.callDB, QStringLiteral("--recipe-json"), QStringLiteral(R"({"calls": [
                           {"address": "05321112233", "date": 700000000, "duration": 60},
                           {"address": "+905321112233", "date": 710000000, "duration": 5, "outgoing": true},
                           {"address": "05441234567", "date": 705000000}]})")});
    }

    // A Telegram export with one personal chat with Zeynep, of `count` messages.
    QString telegramExport(const QString& name, int count) const
    {
        // Messages lie one day apart and alternate in direction, starting with an outgoing one. A
        // count of 2 gives 1650000000 outgoing and 1650086400 incoming.
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(
                QJsonObject{{QStringLiteral("date"), 1650000000 + i * 86400}, {QStringLiteral("out"), i % 2 == 0}});
        const QJsonObject recipe{
            {QStringLiteral("chats"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Zeynep Kaya")},
                                                             {QStringLiteral("type"), QStringLiteral("personal_chat")},
                                                             {QStringLiteral("id"), 555},
                                                             {QStringLiteral("messages"), list}}}}};
        // The script prints the path to import; trimming removes the line end that would otherwise
        // be part of it.
        return Fixtures::run(QStringLiteral("telegram_export.py"),
                             {home.path(name), QStringLiteral("--recipe-json"),
                              QString::fromUtf8(QJsonDocument(recipe).toJson(QJsonDocument::Compact))})
            .trimmed();
    }

    static Model::Services services()
    {
        Model::Services s = ModelServices::real();
        // The one service not left real, so the outcome does not depend on the state of the
        // machine running the test.
        s.lockIsOn = [] { return false; };
        return s;
    }

    // The pointer leads into the model's current result, so look the person up again after each
    // load instead of keeping it. Null means the id is not in the index.
    static const Person* person(const Model& m, const QString& id)
    {
        const qsizetype i = m.peopleIndex().position(id);
        return i < 0 ? nullptr : &m.result().people[i];
    }
};

} // namespace

TEST_F(ModelOverTheEngine, TelegramImportReplacesAndRemovalRemoves)
{
    Model m(services());
    m.reload();
    ASSERT_TRUE(waitFor([&] { return m.loadedOnce() && !m.loading(); }));
    EXPECT_EQ(m.activeChannels(), QList<Channel>{Channel::call});
    const QString zeynep = QStringLiteral("ad:zeynep kaya");
    ASSERT_TRUE(person(m, zeynep));
    EXPECT_FALSE(person(m, zeynep)->stat(Channel::telegram));

    m.importTelegram(telegramExport(QStringLiteral("first"), 2));
    // An import ends with a load, and the model already counts as loading when the import stops
    // being busy. Waiting for both therefore cannot succeed in between, with the old statistics
    // still in place.
    ASSERT_TRUE(waitFor([&] { return !m.telegramBusy() && !m.loading(); }));
    EXPECT_EQ(m.telegramNote(), QStringLiteral("Imported: 1 chat, 2 messages."));
    ASSERT_TRUE(person(m, zeynep)->stat(Channel::telegram));
    EXPECT_EQ(person(m, zeynep)->stat(Channel::telegram)->count, 2);
    EXPECT_EQ(m.activeChannels(), (QList<Channel>{Channel::call, Channel::telegram}));

    // A second export replaces the first.
    m.importTelegram(telegramExport(QStringLiteral("second"), 5));
    ASSERT_TRUE(waitFor([&] { return !m.telegramBusy() && !m.loading(); }));
    EXPECT_EQ(m.telegramNote(), QStringLiteral("Imported: 1 chat, 5 messages."));
    // 5 and not 7: the messages of the two exports are not added up.
    EXPECT_EQ(person(m, zeynep)->stat(Channel::telegram)->count, 5);

    // A failed import keeps what was stored and says why.
    m.importTelegram(home.path(QStringLiteral("nothing-here")));
    // A failed import loads too, so the count below is read again from the archive and is not just
    // left over in the model.
    ASSERT_TRUE(waitFor([&] { return !m.telegramBusy() && !m.loading(); }));
    EXPECT_TRUE(m.telegramNote().has_value());
    EXPECT_NE(m.telegramNote(), QStringLiteral("Imported: 1 chat, 5 messages."));
    EXPECT_EQ(person(m, zeynep)->stat(Channel::telegram)->count, 5);

    m.removeTelegram();
    ASSERT_TRUE(waitFor([&] { return !m.telegramNote() && !m.loading(); }));
    // Waits for the statistic itself, so the test does not depend on whether the note is cleared
    // before or after the new load begins.
    ASSERT_TRUE(waitFor([&] { return !person(m, zeynep)->stat(Channel::telegram); }));
    EXPECT_EQ(m.activeChannels(), QList<Channel>{Channel::call});
    EXPECT_FALSE(ArchiveStore(relocated.archive).chatSummary(QStringLiteral("telegram")));
}

// The model's real services ask at each load the record access they were handed, as the
// application's model asks the one it shares with its screens: refused, the load reads none of the
// protected files and says that it needs the access.
TEST_F(ModelOverTheEngine, LoadsAskTheRecordAccessTheyAreHanded)
{
    // Shared with the lambda and atomic, because a load may ask from another thread while the test
    // holds the other end.
    const auto granted = std::make_shared<std::atomic<bool>>(false);
    // Contacts access stays denied through both loads, yet the second one finds Zeynep: here the
    // record access alone decides.
    Model::Services s =
        ModelServices::real([granted] { return granted->load(); }, [] { return AuthorizationStatus::denied; });
    s.lockIsOn = [] { return false; };
    Model m(s);
    m.reload();
    ASSERT_TRUE(waitFor([&] { return m.loadedOnce() && !m.loading(); }));
    EXPECT_TRUE(m.result().needsAccess);
    EXPECT_FALSE(person(m, QStringLiteral("ad:zeynep kaya")));

    *granted = true;
    m.reload();
    // loadedOnce has been true since the first load and would tell nothing here. The wait relies
    // on reload marking the model as loading before it returns.
    ASSERT_TRUE(waitFor([&] { return !m.loading(); }));
    EXPECT_FALSE(m.result().needsAccess);
    EXPECT_TRUE(person(m, QStringLiteral("ad:zeynep kaya")));
}

// korvalo-load runs the load as the application does; for the same files and archive both
// publish the same people, statistics and lists.
TEST_F(ModelOverTheEngine, PublishesWhatTheLoadToolPrints)
{
    {
        // The block closes this store before the model and the tool open the archive. Protection
        // is stored by number without the leading 0, so 5334445566 stands for Zeynep and
        // 5359998877 for Can. Neither is on the cleanup list, so both of its entries survive the
        // load.
        ArchiveStore archive(relocated.archive);
        archive.setCleanup({QStringLiteral("ad:ali"), QStringLiteral("no:5441234567")}, true);
        archive.setProtected({QStringLiteral("5334445566"), QStringLiteral("5359998877")}, true);
    }
    Model m(services());
    m.reload();
    ASSERT_TRUE(waitFor([&] { return m.loadedOnce() && !m.loading(); }));

    QProcess tool;
    tool.start(QStringLiteral(KORVALO_LOAD_TOOL), {QStringLiteral("--compact")});
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QJsonObject printed = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();

    // A missing date becomes an empty string, just as a missing "last" does when read from the
    // tool's JSON, so the two sides still match.
    auto iso = [](std::optional<Date> d) { return d ? Dates::isoUTC(*d) : QString(); };
    QStringList fromTool, fromModel;
    for (const QJsonValue& v : printed.value(QStringLiteral("people")).toArray()) {
        const QJsonObject p = v.toObject();
        QStringList line{p.value(QStringLiteral("id")).toString(), p.value(QStringLiteral("name")).toString(),
                         p.value(QStringLiteral("inContacts")).toBool() ? QStringLiteral("in") : QStringLiteral("out")};
        const QJsonObject stats = p.value(QStringLiteral("stats")).toObject();
        // Both sides walk the channels in this order, so the order of keys in the JSON plays no
        // part. A channel without a statistic yields an empty object and is skipped, like the null
        // pointer on the model's side.
        for (Channel c : Channel::allCases) {
            const QJsonObject s = stats.value(c.rawValue()).toObject();
            if (!s.isEmpty())
                line << c.rawValue() << QString::number(s.value(QStringLiteral("count")).toInteger())
                     << s.value(QStringLiteral("last")).toString();
        }
        fromTool.append(line.join(QLatin1Char('|')));
    }
    for (const Person& p : m.result().people) {
        QStringList line{p.id, p.name, p.inContacts ? QStringLiteral("in") : QStringLiteral("out")};
        for (Channel c : Channel::allCases)
            if (const ChannelStat* s = p.stat(c))
                line << c.rawValue() << QString::number(s->count) << iso(s->last);
        fromModel.append(line.join(QLatin1Char('|')));
    }
    // Compares the order of the people as well as their contents.
    EXPECT_EQ(fromModel, fromTool);
    EXPECT_EQ(fromModel.size(), 4); // three contacts and the number outside Contacts

    // A set has no fixed order, so the model's side is sorted. The tool's arrays are compared as
    // printed, which means the tool has to print them sorted.
    auto sorted = [](QSet<QString> set) {
        QStringList list(set.cbegin(), set.cend());
        list.sort();
        return list;
    };
    auto strings = [](const QJsonValue& v) {
        QStringList out;
        for (const QJsonValue& s : v.toArray())
            out.append(s.toString());
        return out;
    };
    EXPECT_EQ(sorted(m.result().cleanup), strings(printed.value(QStringLiteral("cleanup"))));
    EXPECT_EQ(sorted(m.result().protectedIDs), strings(printed.value(QStringLiteral("protectedIDs"))));
    EXPECT_EQ(sorted(m.result().protectedIDs),
              (QStringList{QStringLiteral("ad:can"), QStringLiteral("ad:zeynep kaya")}));
    EXPECT_EQ(m.count(Pane::cleanup), 2);
    // The number outside Contacts is counted here although it is also on the cleanup list.
    EXPECT_EQ(m.count(Pane::unknown), 1);
}
