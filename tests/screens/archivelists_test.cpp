// Deletions and merges while nobody can say who is protected: a table of the archive dropped, or
// the archive emptied or replaced by another program's database, found first by korvalo-contacts
// or by the window's delete or merge sheet. Each refuses with its reason, the protected person's
// cards stay (every Contacts file byte for byte as it was, no backup written), and the next load
// of the window tells what happened to the archive.
#include "screens/deletesheet.h"
#include "screens/mergesheet.h"

#include "engine/load/loader.h"
#include "tests/screens/contactsheettesting.h"
#include "window/application.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <tuple>

using namespace ContactSheetTesting;
using ModelTesting::waitFor;
using Texts::S;

namespace {

// Each case pairs one of these openers with one kind of damage. The fixture first loads two cards
// of a protected person, then the test damages the archive on disk, and the opener is what runs
// into it first. Its refusal text is compared, and a reload must then report the same archive
// line. The numeric value indexes openerNames, so both must keep the same order.
enum class Opener { toolDelete, toolMerge, deleteSheet, mergeSheet };

struct Damage {
    // Becomes the first half of the case name, so it has to stay within letters and digits.
    const char* name;
    // The first argument also selects the expected refusal: anything other than --drop-table
    // counts as a lost archive.
    QStringList how; // damage.py's arguments after the archive's path
    // How the archive's line about it begins, for the archive at `path`.
    QString (*line)(const QString& path);
};

QString tableGone(const QString& path, const char* table)
{
    return S("The archive file is damaged (") + path + S("): its table \"") + QLatin1String(table) +
           S("\" is missing.");
}

// Stops at ".kayip-" because the rest of the kept file's name is not compared; callers match with
// startsWith.
QString archiveLost(const QString& path, const char* reason)
{
    return S("The archive file was lost (") + path + S(": ") + QLatin1String(reason) + S("); it was kept aside as ") +
           path + S(".kayip-");
}

// The first two entries leave a readable archive lacking one table, the last two leave no usable
// archive. The lambdas capture nothing, which is what lets them convert to the plain function
// pointer in Damage.
const Damage damages[] = {
    {"ProtectedTableDropped",
     {S("--drop-table"), S("protected")},
     [](const QString& p) { return tableGone(p, "protected"); }},
    {"CleanupTableDropped",
     {S("--drop-table"), S("cleanup")},
     [](const QString& p) { return tableGone(p, "cleanup"); }},
    {"Emptied", {S("--empty")}, [](const QString& p) { return archiveLost(p, "the file is empty"); }},
    {"Foreign",
     {S("--foreign")},
     [](const QString& p) { return archiveLost(p, "the file is another program's database"); }},
};

const char* const openerNames[] = {"ToolDelete", "ToolMerge", "DeleteSheet", "MergeSheet"};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Damage. Without it a failing case would print the struct's raw bytes.
void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.name;
}

void PrintTo(Opener opener, std::ostream* out)
{
    *out << openerNames[int(opener)];
}

// Every file under `folder` with its bytes.
QMap<QString, QByteArray> files(const QString& folder)
{
    // Keyed and sorted by path, so two snapshots compare equal whatever order the iterator walks
    // the folder in.
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // EXPECT rather than ASSERT, which cannot be used in a function returning a value. A file
        // that won't open is still entered, with empty bytes.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        out.insert(f.fileName(), f.readAll());
    }
    return out;
}

class ArchiveListsTest : public ContactsFixture, public ::testing::WithParamInterface<std::tuple<Damage, Opener>> {
  protected:
    // Korunan Kişi has two cards of the same name, a duplicate group; one card's number is
    // protected, so neither a deletion of that person nor a merge of the group may go on unseen.
    Fixtures::ScopedEnv lang{"KORVALO_LANG", S("en")};

    void SetUp() override
    {
        start(S(R"({"main": [
            {"uid": "P1:ABPerson", "first": "Korunan", "last": "Kişi", "created": 600000000,
             "phones": ["0532 111 22 33"]},
            {"uid": "P2:ABPerson", "first": "Korunan", "last": "Kişi", "created": 600000000,
             "phones": ["0533 444 55 66"], "emails": ["korunan@example.com"]}]})"));
        // Duplicates are worked out after the load; the merge sheet takes dupGroups().first(),
        // which needs a finished, non-empty list.
        ASSERT_TRUE(waitFor([&] { return model->dupState().kind == Model::DupState::Kind::ready; }));
        ASSERT_EQ(model->dupGroups().size(), 1);
        // The number is given without spaces and leading zero: 0532 111 22 33 becomes 5321112233.
        // That protects card P1 and leaves P2 unprotected.
        Loader::setProtected({S("5321112233")}, true);
    }

    Person protectedPerson() const
    {
        for (const Person& p : model->result().people)
            if (p.name == S("Korunan Kişi"))
                return p;
        ADD_FAILURE() << "no person Korunan Kişi";
        return {};
    }

    // What the opener says when it refuses.
    QString refusal(Opener opener)
    {
        switch (opener) {
        case Opener::toolDelete:
        case Opener::toolMerge: {
            // Deletion names a person by id, while a merge names the cards by uid, the kept one
            // first.
            const QStringList args = opener == Opener::toolDelete
                                         ? QStringList{S("delete"), protectedPerson().id}
                                         : QStringList{S("merge"), S("--keep"), S("P1:ABPerson"), S("P2:ABPerson")};
            const Fixtures::ProgramRun run = Fixtures::runProgram(QStringLiteral(KORVALO_CONTACTS_TOOL), args);
            EXPECT_EQ(run.exitCode, 2) << run.out.toStdString();
            // Cuts the 18 characters of the program's prefix by length, without checking them. A
            // message with another beginning would be cut too and then fail the caller's
            // comparison.
            return QString::fromUtf8(run.err).trimmed().remove(0, qsizetype(std::strlen("korvalo-contacts: ")));
        }
        case Opener::deleteSheet: {
            // The QPointer turns null when the sheet is destroyed. Waiting for that below keeps
            // the sheet from outliving the model it refers to.
            QPointer<DeleteSheet> sheet =
                new DeleteSheet(*model, {protectedPerson()}, KorvaloApp::services().deleteSheet);
            Sheet::present(sheet);
            // No confirmation is given here: presenting the sheet is enough to reach the failure.
            EXPECT_TRUE(waitFor([&] { return sheet->phase() == DeleteSheet::Phase::failed; }));
            const QString said = text(sheet, "failure");
            sheet->close();
            EXPECT_TRUE(waitFor([&] { return !sheet; }));
            return said;
        }
        case Opener::mergeSheet: {
            QPointer<MergeSheet> sheet =
                new MergeSheet(*model, model->dupGroups().first(), KorvaloApp::services().mergeSheet);
            Sheet::present(sheet);
            // Unlike the deletion, the merge sheet gets as far as ready and refuses once the merge
            // is confirmed.
            EXPECT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::ready; }));
            confirm(sheet, "merge");
            EXPECT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::failed; }));
            const QString said = text(sheet, "failure");
            sheet->close();
            EXPECT_TRUE(waitFor([&] { return !sheet; }));
            return said;
        }
        }
        return {};
    }
};

TEST_P(ArchiveListsTest, DeletionAndMergeWaitAndTheNextLoadTellsTheArchive)
{
    const auto& [damage, opener] = GetParam();
    // Taken before the damage and checked to be non-empty, since comparing two empty snapshots
    // would prove nothing.
    const QMap<QString, QByteArray> contacts = files(relocated.addressBook);
    ASSERT_FALSE(contacts.isEmpty());
    Fixtures::run(S("damage.py"), QStringList{relocated.archive} + damage.how);

    const QString said = refusal(opener);
    const bool merging = opener == Opener::toolMerge || opener == Opener::mergeSheet;
    const bool lost = damage.how.first() != S("--drop-table");
    // Two questions choose among four sentences: was the archive lost or just unreadable, and was
    // it a merge or a deletion.
    const QString refused =
        lost ? (merging ? S("Nothing was merged: the archive was lost, so no one can say who was protected. ")
                        : S("No contact was deleted: the archive was lost, so no one can say who was protected. "))
             : (merging ? S("Nothing was merged because the protected list couldn't be read: ")
                        : S("No contact was deleted because the protected list couldn't be read: "));
    EXPECT_TRUE(said.startsWith(refused + damage.line(relocated.archive))) << said.toStdString();
    EXPECT_EQ(files(relocated.addressBook), contacts);
    EXPECT_TRUE(QDir(deleted).entryList(QDir::Files).isEmpty());

    model->reload();
    ASSERT_TRUE(waitFor([&] { return !model->loading(); }));
    const QStringList errors = model->result().errors;
    // Exactly one such line: the opener's earlier encounter must neither swallow the report nor
    // double it.
    EXPECT_EQ(std::count_if(errors.cbegin(), errors.cend(),
                            [&](const QString& e) { return e.startsWith(damage.line(relocated.archive)); }),
              1)
        << errors.join(QLatin1Char('\n')).toStdString();
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Damage, Opener>>& param)
{
    // Joins both halves, as in "EmptiedMergeSheet"; the sixteen combinations of four damages and
    // four openers need distinct names.
    return std::string(std::get<0>(param.param).name) + openerNames[int(std::get<1>(param.param))];
}

INSTANTIATE_TEST_SUITE_P(FoundFirstBy, ArchiveListsTest,
                         ::testing::Combine(::testing::ValuesIn(damages),
                                            ::testing::Values(Opener::toolDelete, Opener::toolMerge,
                                                              Opener::deleteSheet, Opener::mergeSheet)),
                         caseName);

} // namespace
