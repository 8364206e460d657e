/*
 * Checks how cards are matched as duplicates, on cards built in memory with no Contacts file.
 * Names are reduced to a comparable form, and numbers and e-mails to keys. Cards that share a name
 * or a long enough key are linked, and links chain into one group. Each group gets an id from its
 * cards' ids, by which it can be hidden, and its cards, reason, shared values and title are
 * compared exactly, order included.
 */
#include "contacts/duplicates.h"

#include "core/lang.h"
#include "tests/common/texts.h"

#include <gtest/gtest.h>

using Texts::list;
using Texts::S;

namespace {

using Reason = DuplicateGroup::Reason;

// The organisation stays empty; tests that need one set it afterwards.
DupCard card(const char* id, const char* name, QStringList numbers = {}, QStringList emails = {})
{
    DupCard c;
    c.id = S(id);
    c.name = S(name);
    c.numbers = std::move(numbers);
    c.emails = std::move(emails);
    return c;
}

// Keeps the group's own order, so a comparison also checks how the cards were ranked.
QStringList ids(const DuplicateGroup& group)
{
    QStringList out;
    for (const DupCard& c : group.cards)
        out.append(c.id);
    return out;
}

TEST(Duplicates, NormalNameLowerCasesForIdentityAndSplitsOnlyAtSpaceTabAndLineFeed)
{
    // Runs of the three separators become one space and those at the ends vanish. The result
    // serves comparison only: dotted and dotless i fall together in it, so it is not fit for
    // display.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Ali Veli", "ali veli"},
        {"  ALI \t VELI\n", "ali veli"},
        {"", ""},
        {" \t\n", ""},
        // Turkish capitals and the dotless i are one letter with their lower-case forms.
        {"İSMAİL YILMAZ", "ismail yilmaz"},
        {"Yılmaz", "yilmaz"},
        {"ISIK", "isik"},
        // A no-break space, a carriage return and a CR LF line break stay inside the piece; a line
        // feed before a carriage return still separates.
        {"Ali\u00a0Veli", "ali\u00a0veli"},
        {"Ali\rVeli", "ali\rveli"},
        {"Ali\r\nVeli", "ali\r\nveli"},
        {"Ali \r\n", "ali \r\n"},
        {"Ali\n\rVeli", "ali \rveli"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Duplicates::normalName(S(c.in)), S(c.out)) << c.in;
}

TEST(Duplicates, MatchableKeysGroupIdsAndCardSummaries)
{
    // Seven digits are enough and six are not. A key that starts with "mail:" is judged by no such
    // length.
    EXPECT_TRUE(Duplicates::matchable(QStringLiteral("5321234567")));
    EXPECT_TRUE(Duplicates::matchable(QStringLiteral("1234567")));
    EXPECT_FALSE(Duplicates::matchable(QStringLiteral("123456")));
    EXPECT_FALSE(Duplicates::matchable(QString()));
    EXPECT_TRUE(Duplicates::matchable(QStringLiteral("mail:a@b")));

    // The ids are sorted before they are joined, so a group keeps its id when its cards are ranked
    // differently.
    EXPECT_EQ(Duplicates::groupID(list({"c", "a", "b"})), QStringLiteral("a|b|c"));
    EXPECT_EQ(Duplicates::groupID(list({"b", "a"})), Duplicates::groupID(list({"a", "b"})));

    DupCard full = card("1", "Ali", list({"0532 123 45 67", "+90 532 123 45 67", "12"}), list({"A@x.com"}));
    full.org = QStringLiteral("Acme");
    // Both long numbers reduce to 5321234567, so three numbers and one e-mail give three keys.
    // "12" is a key as well, though too short to link cards.
    EXPECT_EQ(full.keys(),
              (QSet<QString>{QStringLiteral("5321234567"), QStringLiteral("12"), QStringLiteral("mail:a@x.com")}));
    // The card holds six values as written: a name, an organisation, three numbers and one e-mail.
    // The two forms of one number are not merged here.
    EXPECT_EQ(full.weight(), 6);
    EXPECT_EQ(full.displayName(), QStringLiteral("Ali"));
    // Without a name the card shows its number, then its e-mail, and last a placeholder in the
    // interface language.
    EXPECT_EQ(card("2", "", list({"555"}), list({"a@x"})).displayName(), QStringLiteral("555"));
    EXPECT_EQ(card("3", "", {}, list({"a@x"})).displayName(), QStringLiteral("a@x"));
    EXPECT_EQ(card("4", "").displayName(), L("(adsız)", "(no name)"));
    EXPECT_EQ(card("4", "").weight(), 0);
    EXPECT_TRUE(card("5", "", list({"abc"})).keys().isEmpty());
}

TEST(Duplicates, GroupsByNameAndSharedKeys)
{
    // The lists run in parallel, with one entry for each expected group. In the number case Veli
    // has two numbers and comes before Ali, so the shared number appears as Veli wrote it. In the
    // chain each card has a name and at most one value, so ids decide the order; the reason is the
    // number although B and C are linked by name, and "VELI" adds nothing to the title after
    // "Veli".
    const struct {
        const char* what;
        QList<DupCard> cards;
        QList<QStringList> groupIds; // each group's cards in their order
        QList<Reason> reasons;
        QList<QStringList> shared;
        QStringList titles;
    } cases[] = {
        {"same name in another case: the first written form titles the group",
         {card("b", "ALI VELI"), card("a", "Ali Veli")},
         {list({"a", "b"})},
         {Reason::sameName},
         {{}},
         list({"Ali Veli"})},
        {"blanks are normalised for the link, not for the title",
         {card("a", "Ali Veli"), card("b", "ali  veli")},
         {list({"a", "b"})},
         {Reason::sameName},
         {{}},
         list({"Ali Veli · ali  veli"})},
        {"Turkish capitals and dotless i link",
         {card("a", "İsmail Yılmaz"), card("b", "ISMAIL YILMAZ"), card("c", "ismail yilmaz")},
         {list({"a", "b", "c"})},
         {Reason::sameName},
         {{}},
         list({"İsmail Yılmaz"})},
        {"one number in two forms, shared as written on the first card",
         {card("a", "Ali", list({"0532 123 45 67"})), card("b", "Veli", list({"+90 532 123 45 67", "0212 000 00 00"}))},
         {list({"b", "a"})},
         {Reason::sameNumber},
         {list({"+90 532 123 45 67"})},
         list({"Veli · Ali"})},
        {"six digits never link, an e-mail always does",
         {card("a", "A", list({"123456"})), card("b", "B", list({"123456"})), card("c", "", {}, list({"x@y"})),
          card("d", "", {}, list({"X@Y"}))},
         {list({"c", "d"})},
         {Reason::sameNumber},
         {list({"x@y"})},
         list({"x@y"})},
        {"cards without a name or keys never link",
         {card("a", ""), card("b", ""), card("c", " ", list({"12"}))},
         {},
         {},
         {},
         {}},
        {"chains: A-B by number, B-C by name, C-D by e-mail",
         {card("a", "Anne", list({"5321234567"})), card("b", "Veli", list({"0532 123 4567"})),
          card("c", "VELI", {}, list({"v@x"})), card("d", "Dede", {}, list({"v@x"})), card("e", "Other")},
         {list({"a", "b", "c", "d"})},
         {Reason::sameNumber},
         {list({"5321234567", "v@x"})},
         list({"Anne · Veli · Dede"})},
        {"a single card and no cards give nothing", {card("a", "Ali", list({"5321234567"}))}, {}, {}, {}, {}},
        {"groups sorted by title, case-insensitively",
         {card("1", "zeynep"), card("2", "Zeynep"), card("3", "ahmet"), card("4", "Ahmet"), card("5", "Bora"),
          card("6", "bora")},
         {list({"3", "4"}), list({"5", "6"}), list({"1", "2"})},
         {Reason::sameName, Reason::sameName, Reason::sameName},
         {{}, {}, {}},
         list({"ahmet", "Bora", "zeynep"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<DuplicateGroup> got = Duplicates::groups(c.cards, {});
        // Stops this test on a wrong count, because the loop below indexes the expected lists by
        // the groups found.
        ASSERT_EQ(got.size(), c.groupIds.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(ids(got[i]), c.groupIds[i]);
            EXPECT_EQ(got[i].id, Duplicates::groupID(c.groupIds[i]));
            EXPECT_EQ(got[i].reason, c.reasons[i]);
            EXPECT_EQ(got[i].shared, c.shared[i]);
            EXPECT_EQ(got[i].title(), c.titles[i]);
        }
    }
}

TEST(Duplicates, HiddenGroupComesBackWhenACardJoinsIt)
{
    const QList<DupCard> two = {card("a", "Ali"), card("b", "ali"), card("x", "Can"), card("y", "CAN")};
    // Hiding goes by the exact group id. Once card c joins, the id is a|b|c, which is not in the
    // set, so the group is shown again.
    const QSet<QString> hidden = {QStringLiteral("a|b")};
    const QList<DuplicateGroup> shown = Duplicates::groups(two, hidden);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].id, QStringLiteral("x|y"));

    QList<DupCard> three = two;
    three.append(card("c", "ALI"));
    const QList<DuplicateGroup> again = Duplicates::groups(three, hidden);
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[0].id, QStringLiteral("a|b|c"));
    // These cards have names only, so a group linked by name can have no keys at all.
    EXPECT_EQ(again[0].keys(), QSet<QString>());
}

TEST(Duplicates, RichestCardFirstAndGroupKeysAreTheUnion)
{
    // Four values against one put z first although its id sorts last; a and b are equal and follow
    // by id.
    DupCard org = card("z", "Acme", list({"5321234567", "1"}));
    org.org = QStringLiteral("Acme Ltd");
    const QList<DuplicateGroup> got = Duplicates::groups({card("b", "acme"), card("a", "ACME"), org}, {});
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(ids(got[0]), list({"z", "a", "b"}));
    EXPECT_EQ(got[0].reason, Reason::sameName);
    // The union keeps "1" too, although a key that short links nothing. Only z has numbers, so
    // nothing is shared and the reason stays the name.
    EXPECT_EQ(got[0].keys(), (QSet<QString>{QStringLiteral("5321234567"), QStringLiteral("1")}));
    EXPECT_TRUE(got[0].shared.isEmpty());
}

} // namespace
