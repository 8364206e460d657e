// A merge, a restore plan and an added file through korvalo-contacts on a fixture store, seen by
// the next load through korvalo-load.
#include "platform/vcard.h"
#include "tests/common/fixtures.h"
#include "tests/tools/contactstoolrun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Both cards carry the name Ayşe Yılmaz but share no number or e-mail address, so after a merge
// each value shows which card it came from.
struct MergeRun : ContactsToolRun {
    void SetUp() override
    {
        buildStore(R"({"main": [
            {"uid": "K:ABPerson", "first": "Ayşe", "last": "Yılmaz", "phones": ["0532 111 22 33"], "note": "kalan"},
            {"uid": "O:ABPerson", "first": "Ayşe", "last": "Yılmaz", "phones": ["0533 444 55 66"],
             "emails": ["ayse@example.com"]}]})");
    }

    // The load's people by name: their numbers and e-mail addresses.
    static QMap<QString, QStringList> loaded()
    {
        // Keyed by name: insert replaces an earlier entry, so two people with the same name count
        // once in size() and only the later one's values remain.
        QMap<QString, QStringList> people;
        for (const QJsonValue& v : loadedPeople()) {
            const QJsonObject p = v.toObject();
            QStringList values;
            for (const QJsonValue& n : p.value(QStringLiteral("numbers")).toArray())
                values.append(n.toObject().value(QStringLiteral("number")).toString());
            for (const QJsonValue& e : p.value(QStringLiteral("emails")).toArray())
                values.append(e.toString());
            // Numbers and addresses share one list; sorting makes comparisons independent of the
            // load's order and puts values starting with a digit before those starting with a
            // letter.
            values.sort();
            people.insert(p.value(QStringLiteral("name")).toString(), values);
        }
        return people;
    }
};

} // namespace

TEST_F(MergeRun, MergesIntoTheKeptCardSeenByTheNextLoad)
{
    const QStringList merge{QStringLiteral("merge"), QStringLiteral("--keep"), QStringLiteral("K:ABPerson"),
                            QStringLiteral("O:ABPerson")};
    // The + builds a new list, so merge itself stays without --dry-run and serves for the real run
    // and the repeat below.
    const QJsonObject dry = json(merge + QStringList{QStringLiteral("--dry-run")});
    const QJsonObject plan = dry.value(QStringLiteral("plan")).toObject();
    EXPECT_EQ(plan.value(QStringLiteral("remove")).toArray(), QJsonArray{QStringLiteral("O:ABPerson")});
    EXPECT_EQ(plan.value(QStringLiteral("addedNumbers")).toArray(), QJsonArray{QStringLiteral("0533 444 55 66")});
    EXPECT_EQ(plan.value(QStringLiteral("addedEmails")).toArray(), QJsonArray{QStringLiteral("ayse@example.com")});
    // Checked before the real merge, since a dry run must not leave even the backup folder behind.
    EXPECT_FALSE(QDir(deleted).exists());

    const QJsonObject done = json(merge);
    EXPECT_EQ(done.value(QStringLiteral("deleted")).toInt(), 1);
    EXPECT_TRUE(QFileInfo(done.value(QStringLiteral("backup")).toString())
                    .fileName()
                    .startsWith(QLatin1String("birlestirilen-kisiler-")));
    const QMap<QString, QStringList> people = loaded();
    EXPECT_EQ(people.size(), 1);
    // K's own 0532 number survives, and O's 0533 number and e-mail address have moved onto it.
    EXPECT_EQ(people.value(QStringLiteral("Ayşe Yılmaz")),
              (QStringList{QStringLiteral("0532 111 22 33"), QStringLiteral("0533 444 55 66"),
                           QStringLiteral("ayse@example.com")}));

    // Nothing left to merge: the tool fails with the merge's own text.
    const Fixtures::ProgramRun again = tool(merge);
    // O is gone by now, so the same command finds only K. That is a failed operation, exit code 2,
    // while the call below without --keep ends with 1.
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_TRUE(again.err.contains("No second card to merge")) << again.err.toStdString();
    EXPECT_EQ(tool({QStringLiteral("merge"), QStringLiteral("K:ABPerson")}).exitCode, 1);
}

TEST_F(MergeRun, RestorePlanAndAddedContactsSeenByTheNextLoad)
{
    Contact known, fresh;
    known.givenName = QStringLiteral("Başka");
    // The stored 0532 111 22 33 with a country prefix and other spacing, under another name: only
    // the number can tell the plan that this person is already there.
    known.phoneNumbers = {{{}, QStringLiteral("+90 532 111 2233"), {}}};
    fresh.givenName = QStringLiteral("Zeynep");
    fresh.familyName = QStringLiteral("Kaya");
    fresh.identifier = QStringLiteral("K:ABPerson"); // a card copied from this store keeps no identifier
    fresh.phoneNumbers = {{QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("0544 777 88 99"), {}}};
    const QString file = home.home.path(QStringLiteral("geri.vcf"));
    {
        // The inner block destroys the QFile, which flushes and closes it before the tool opens
        // the path.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(VCard::serialize({known, fresh}));
    }

    const QJsonObject plan = json({QStringLiteral("restore-plan"), file});
    EXPECT_EQ(plan.value(QStringLiteral("count")).toInt(), 2);
    const QJsonArray missing = plan.value(QStringLiteral("missing")).toArray();
    // Two cards read, one missing: Başka is matched by number, while Zeynep is listed although her
    // card was given K's identifier.
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing[0].toObject().value(QStringLiteral("listedName")).toString(), QStringLiteral("Zeynep Kaya"));

    const QJsonObject added = json({QStringLiteral("add-contacts"), file});
    // Adding takes every card in the file, including the one the plan did not list as missing.
    EXPECT_EQ(added.value(QStringLiteral("added")).toInt(), 2);
    EXPECT_EQ(added.value(QStringLiteral("container")).toString(), QStringLiteral("local"));
    const QMap<QString, QStringList> people = loaded();
    EXPECT_EQ(people.value(QStringLiteral("Zeynep Kaya")), QStringList{QStringLiteral("0544 777 88 99")});
    EXPECT_TRUE(people.contains(QStringLiteral("Ayşe Yılmaz")));

    // A file without cards changes nothing.
    {
        // WriteOnly truncates, so the two earlier cards are gone from the file.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a vcard");
    }
    EXPECT_EQ(tool({QStringLiteral("add-contacts"), file}).exitCode, 2);
    // Ayşe Yılmaz, Başka and Zeynep Kaya: the two Ayşe cards share one key, and the failed command
    // added nobody.
    EXPECT_EQ(loaded().size(), 3);
}
