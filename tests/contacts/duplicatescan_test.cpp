#include "contacts/duplicates.h"
#include "core/lang.h"
#include "platform/contactstore.h"
#include "tests/common/fixtures.h"
#include "tests/common/texts.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

using Fixtures::ScopedEnv;

using Texts::S;

namespace {

struct ScanTest : ::testing::Test {
    Fixtures::Scratch scratch;
    QString book = scratch.path(QStringLiteral("AddressBook"));
    ScopedEnv abdir{"KORVALO_ABDIR", book};
    ScopedEnv tmpdir{"TMPDIR", scratch.path()};

    void SetUp() override
    {
        Lang::set(false);
        Fixtures::runWithRecipe(QStringLiteral("addressbook.py"), book, R"({
            "main": [{"uid": "A", "first": "İsmail", "last": "Kılıç", "phones": ["0532 111 22 33"], "link": "L"},
                     {"uid": "B", "prefix": " ", "first": "Acme", "org": "Acme"},
                     {"uid": "E", "org": "Boğaziçi Ltd", "emails": ["info@bogazici.com"]}],
            "sources": {
              "1-ICLOUD": {"name": "iCloud", "cards": [
                     {"uid": "C", "first": "ISMAIL", "last": "KILIÇ", "emails": ["ik@example.com"], "link": "L"}]},
              "2-CARD": {"name": "Card", "cards": [{"uid": "D", "emails": ["IK@example.com"]}]},
              "3-WORK": {"name": "Şirket", "cards": [{"uid": "F"}]}}})",
                                scratch);
    }
};

TEST_F(ScanTest, ReadsEveryCardOfEveryAccountUnjoinedAndGroupsThem)
{
    const QList<DupCard> cards = Duplicates::scan();
    ASSERT_EQ(cards.size(), 6);
    // Linked cards of two accounts come as two cards, each with its own account.
    const auto at = [&](const char* id) {
        for (const DupCard& c : cards)
            if (c.id == S(id))
                return c;
        ADD_FAILURE() << id;
        return DupCard();
    };
    EXPECT_EQ(at("A").account, S("On this computer"));
    EXPECT_EQ(at("C").account, S("iCloud"));
    EXPECT_EQ(at("D").account, S("iCloud")); // "Card" is no account name
    EXPECT_EQ(at("F").account, S("Şirket"));
    EXPECT_EQ(at("A"),
              (DupCard{S("A"), S("İsmail Kılıç"), {}, {S("0532 111 22 33")}, {}, S("On this computer"), S("local")}));
    // Each card with the file that holds it: with the identifier, what names the card.
    EXPECT_EQ(at("C").container, S("1-ICLOUD"));
    // A full name equal to the organisation: the organisation only as the name.
    EXPECT_EQ(at("B").name, S("Acme"));
    EXPECT_TRUE(at("B").org.isEmpty());
    // No full name: the organisation in both fields, both weighed.
    EXPECT_EQ(at("E").name, S("Boğaziçi Ltd"));
    EXPECT_EQ(at("E").org, S("Boğaziçi Ltd"));
    EXPECT_EQ(at("E").weight(), 3);
    EXPECT_EQ(at("F").displayName(), S("(no name)"));

    // Turkish capitals join A and C by name, the address joins D to C.
    const QList<DuplicateGroup> groups = Duplicates::groups(cards, {});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].id, S("A|C|D"));
    EXPECT_EQ(groups[0].reason, DuplicateGroup::Reason::sameNumber);
    EXPECT_EQ(groups[0].title(), S("İsmail Kılıç · IK@example.com"));
    EXPECT_EQ(groups[0].shared, QStringList{S("ik@example.com")});
}

TEST_F(ScanTest, AnAccountThatCannotBeReadFailsTheWholeScan)
{
    QFile damaged(book + QStringLiteral("/Sources/2-CARD/AddressBook-v22.abcddb"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    EXPECT_THROW(Duplicates::scan(), ContactStoreError);
}

TEST_F(ScanTest, RefusedAccountsFolderFailsTheScanInsteadOfHidingItsCards)
{
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "root reads every folder";
    const QByteArray sources = QFile::encodeName(book + QStringLiteral("/Sources"));
    ASSERT_EQ(::chmod(sources.constData(), 0), 0);
    try {
        Duplicates::scan();
        ADD_FAILURE() << "the main file passed for the whole store";
    } catch (const ContactStoreError& e) {
        EXPECT_TRUE(e.isPermissionProblem()) << e.description().toStdString();
    }
    ::chmod(sources.constData(), 0700);
}

} // namespace
