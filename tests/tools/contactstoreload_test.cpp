// What the contact store changes is what the next load sees: the load tool runs on the same
// AddressBook files after a deletion and an update through the store.
#include "core/lang.h"
#include "platform/contactstore.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Runs the load tool once and keys its people by their "name". Two people of one name would leave
// just the later one in the map, so the recipe must give each card a name of its own. The exit
// code is checked without stopping: after a failed run the map holds what could be parsed,
// possibly nothing, and the ASSERT_TRUE calls in the test stop it there.
QMap<QString, QJsonObject> loadedPeople()
{
    const Fixtures::ProgramRun run =
        Fixtures::runProgram(QStringLiteral(KORVALO_LOAD_TOOL), {QStringLiteral("--compact")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QMap<QString, QJsonObject> people;
    for (const QJsonValue& p : QJsonDocument::fromJson(run.out).object().value(QStringLiteral("people")).toArray())
        people.insert(p.toObject().value(QStringLiteral("name")).toString(), p.toObject());
    return people;
}

// Sorted, so that the comparison doesn't depend on the order in which the load lists a person's
// numbers: "0212 999 88 77" comes before "0533 222 33 44", though it was added later.
QStringList numbers(const QJsonObject& person)
{
    QStringList out;
    for (const QJsonValue& n : person.value(QStringLiteral("numbers")).toArray())
        out.append(n.toObject().value(QStringLiteral("number")).toString());
    out.sort();
    return out;
}

} // namespace

TEST(ContactStoreAndLoad, TheNextLoadSeesDeletionsAndUpdates)
{
    Lang::set(false);
    Fixtures::RelocatedHome relocated;
    Fixtures::ScopedEnv lang{"KORVALO_LANG", QStringLiteral("en")};
    Fixtures::run(QStringLiteral("addressbook.py"),
                  {relocated.addressBook, QStringLiteral("--recipe-json"), QStringLiteral(R"({"main": [
        {"uid": "A:ABPerson", "first": "Ayşe", "last": "Yılmaz", "phones": ["0532 111 22 33"]},
        {"uid": "B:ABPerson", "first": "Burak", "last": "Kaya", "phones": ["0533 222 33 44"],
         "emails": ["burak@example.com"], "note": "eski not", "image_hex": "ffd8ffd9", "job_title": "Usta"}]})")});
    // The load before any change proves that both cards are readable, so that Ayşe's absence later
    // can come from the deletion alone.
    QMap<QString, QJsonObject> people = loadedPeople();
    ASSERT_TRUE(people.contains(QStringLiteral("Ayşe Yılmaz")));
    ASSERT_TRUE(people.contains(QStringLiteral("Burak Kaya")));

    // Delete Ayşe; give Burak a second number through a fetch of his numbers alone.
    Contact burak =
        ContactStore::contacts({ContactKey::phoneNumbers, QStringList{QStringLiteral("B:ABPerson")}, {}, false})
            .value(0);
    // Appending keeps the fetched number in the list: the contact goes back with two numbers, and
    // both are expected after the update.
    burak.phoneNumbers.append({QStringLiteral("_$!<Work>!$_"), QStringLiteral("0212 999 88 77"), {}});
    Contact ayse;
    // The identifier is all that is set for the deletion; no other field of the card is fetched
    // first.
    ayse.identifier = QStringLiteral("A:ABPerson");
    ContactSaveRequest save;
    save.deleteContact(ayse);
    save.updateContact(burak);
    ContactStore::execute(save);

    // A new process reads the files again, so what it sees can't come from anything the store
    // keeps in this one.
    people = loadedPeople();
    EXPECT_FALSE(people.contains(QStringLiteral("Ayşe Yılmaz")));
    ASSERT_TRUE(people.contains(QStringLiteral("Burak Kaya")));
    const QJsonObject b = people.value(QStringLiteral("Burak Kaya"));
    EXPECT_EQ(numbers(b), (QStringList{QStringLiteral("0212 999 88 77"), QStringLiteral("0533 222 33 44")}));
    EXPECT_EQ(b.value(QStringLiteral("emails")).toArray().size(), 1);
    // The update changes the card in place: the same UID, and no second card joined to the person.
    EXPECT_EQ(b.value(QStringLiteral("cardUIDs")).toArray(), QJsonArray{QStringLiteral("B:ABPerson")});

    // What the update did not fetch is as it was.
    const Contact after =
        ContactStore::contacts({ContactKeySets::all, QStringList{QStringLiteral("B:ABPerson")}, {}, false}).value(0);
    // An empty result would give a default Contact through value(0), so a lost card shows as
    // failed comparisons and not as an access out of range.
    EXPECT_EQ(after.note, QStringLiteral("eski not"));
    EXPECT_EQ(after.imageData, QByteArray::fromHex("ffd8ffd9"));
    EXPECT_EQ(after.jobTitle, QStringLiteral("Usta"));
    EXPECT_EQ(after.emailAddresses.value(0).value, QStringLiteral("burak@example.com"));
}
