/*
 * Pins the texts and stored names that the sidebar panes, the age filter and the people sorts give
 * out, by walking expected tables beside each type's list of cases. Position matters: row i of a
 * full table must match case i, so adding, dropping or reordering a case means changing its table
 * too. Titles and hints follow a process-wide language switch, true for Turkish and false for
 * English, so each check sets it before reading a text. The candidates hint also depends on a
 * stored preference, which its test writes and then empties.
 */
#include "core/lang.h"
#include "core/prefs.h"
#include "state/agefilter.h"
#include "state/pane.h"
#include "state/personsort.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

// Raw values must survive a round trip: case i gives raw[i], and raw[i] gives case i back.
TEST(Pane, RawValuesInOrderAndExact)
{
    const char* raw[] = {"all",     "recent",  "frequent",   "added",    "candidates",
                         "never",   "silent",  "duplicates", "cleanup",  "protected",
                         "unknown", "sources", "backups",    "settings", "about"};
    // Stops the test on a mismatch, since the loop would otherwise index past the end of a shorter
    // list.
    ASSERT_EQ(Pane::allCases.size(), std::size(raw));
    for (size_t i = 0; i < std::size(raw); ++i) {
        EXPECT_EQ(Pane::allCases[i].rawValue(), QString::fromUtf8(raw[i]));
        EXPECT_EQ(Pane::fromRaw(QString::fromUtf8(raw[i])), Pane::allCases[i]);
    }
    // Lookup is an exact match: no case folding, no trimming, and the enumerator's name is not
    // accepted where it differs from the raw value, as protectedPane does from "protected".
    EXPECT_FALSE(Pane::fromRaw(QStringLiteral("All")));
    EXPECT_FALSE(Pane::fromRaw(QStringLiteral("protectedPane")));
    EXPECT_FALSE(Pane::fromRaw(QStringLiteral(" all")));
    // Panes compare in list order, here the first against the last.
    EXPECT_LT(Pane(Pane::all), Pane(Pane::about));
}

TEST(Pane, TitlesIconsAndHints)
{
    // The hint field says only whether the pane has a hint at all, and it must hold in both
    // languages.
    struct Case {
        Pane pane;
        const char* tr;
        const char* en;
        const char* icon;
        bool hint;
    };
    // Rows name their pane, so unlike the raw value table this one may leave panes out and needs
    // no order.
    const Case cases[] = {
        {Pane::all, "Tüm kişiler", "All contacts", "person.2.fill", false},
        {Pane::recent, "Son 30 gün", "Last 30 days", "clock.fill", false},
        {Pane::added, "Yeni eklenenler", "Recently added", "person.crop.circle.badge.plus", true},
        {Pane::silent, "1 yıldan uzun sessiz", "Silent for over a year", "hourglass", true},
        {Pane::protectedPane, "Korunanlar", "Protected", "lock.shield.fill", true},
        {Pane::unknown, "Rehberde olmayanlar", "Not in Contacts", "questionmark.circle.fill", true},
        {Pane::sources, "Kaynaklar", "Sources", "externaldrive.fill", false},
        {Pane::backups, "Rehber yedeği", "Contacts backup", "arrow.down.doc.fill", false},
        {Pane::settings, "Ayarlar", "Settings", "gearshape.fill", false},
        {Pane::about, "Hakkında", "About", "info.circle.fill", false},
    };
    for (const Case& c : cases) {
        Lang::set(true);
        EXPECT_EQ(c.pane.title(), QString::fromUtf8(c.tr));
        EXPECT_EQ(symbolName(c.pane.icon()), QString::fromUtf8(c.icon));
        EXPECT_EQ(c.pane.hint().isEmpty(), !c.hint) << c.en;
        Lang::set(false);
        EXPECT_EQ(c.pane.title(), QString::fromUtf8(c.en));
        EXPECT_EQ(c.pane.hint().isEmpty(), !c.hint) << c.en;
    }
    Lang::set(false);
    EXPECT_EQ(Pane(Pane::frequent).hint(),
              QStringLiteral("More than 20 calls or messages in total this year and last year."));
    Lang::set(true);
    EXPECT_EQ(Pane(Pane::never).hint(),
              QStringLiteral("Arama, WhatsApp ve Mesajlar kayıtlarında hiç görünmeyen kişiler."));
}

// The candidates hint quotes the stored age as the panes read it: any value not offered reads as 2.
TEST(Pane, CandidatesHintFollowsTheStoredAge)
{
    // The two texts are fragments of the hint, not the whole of it.
    struct Case {
        QVariant stored;
        const char* tr;
        const char* en;
    };
    // An empty setting and 4 both fall back to 2, so 4 gives "for 2 years,". One year has its own
    // English wording, "for a year,", while Turkish keeps the digit. The closing comma pins where
    // the English phrase ends.
    const Case cases[] = {
        {QVariant(), "2 yıldır", "for 2 years,"}, {2, "2 yıldır", "for 2 years,"}, {4, "2 yıldır", "for 2 years,"},
        {1, "1 yıldır", "for a year,"},           {5, "5 yıldır", "for 5 years,"},
    };
    for (const Case& c : cases) {
        Fixtures::storeSetting(Prefs::candidateYears, c.stored);
        Lang::set(true);
        EXPECT_TRUE(Pane(Pane::candidates).hint().contains(QString::fromUtf8(c.tr))) << c.tr;
        Lang::set(false);
        EXPECT_TRUE(Pane(Pane::candidates).hint().contains(QString::fromUtf8(c.en))) << c.en;
    }
    // The last row left 5 stored, and the full sentences below are those for 2 years.
    Fixtures::storeSetting(Prefs::candidateYears, 2);
    Lang::set(true);
    EXPECT_EQ(Pane(Pane::candidates).hint(),
              QStringLiteral("Rehberde olup 2 yıldır hiçbir kanaldan iletişim kurmadığın ya da hiç iletişim kaydı "
                             "olmayan kişiler."));
    Lang::set(false);
    EXPECT_EQ(Pane(Pane::candidates).hint(),
              QStringLiteral("Contacts you haven't been in touch with on any channel for 2 years, or who have no "
                             "contact history at all."));
    // Back to the empty value of the first row, so that no later test in this process reads the 2.
    Fixtures::storeSetting(Prefs::candidateYears, {});
}

// The raw value of the two choice lists is their Turkish title, shown in both languages.
TEST(PeopleListChoices, RawValuesAndTitles)
{
    const std::pair<const char*, const char*> ages[] = {{"Tüm zamanlar", "All time"},
                                                        {"6 aydan eski", "Older than 6 months"},
                                                        {"1 yıldan eski", "Older than 1 year"},
                                                        {"2 yıldan eski", "Older than 2 years"},
                                                        {"Hiç iletişim yok", "Never contacted"}};
    ASSERT_EQ(AgeFilter::allCases.size(), std::size(ages));
    for (size_t i = 0; i < std::size(ages); ++i) {
        const AgeFilter f = AgeFilter::allCases[i];
        EXPECT_EQ(f.rawValue(), QString::fromUtf8(ages[i].first));
        Lang::set(false);
        EXPECT_EQ(f.title(), QString::fromUtf8(ages[i].second));
        Lang::set(true);
        EXPECT_EQ(f.title(), QString::fromUtf8(ages[i].first));
    }

    // The flag marks the sorts that go by the date added, in either direction.
    const std::tuple<const char*, const char*, bool> sorts[] = {
        {"Son iletişim (yeni \u2192 eski)", "Last contact (newest first)", false},
        {"En uzun süredir sessiz", "Longest silent", false},
        {"Ada göre", "By name", false},
        {"Eklenme tarihi (yeni \u2192 eski)", "Date added (newest first)", true},
        {"Eklenme tarihi (eski \u2192 yeni)", "Date added (oldest first)", true},
        {"En çok iletişim", "Most contacted", false}};
    ASSERT_EQ(PersonSort::allCases.size(), std::size(sorts));
    for (size_t i = 0; i < std::size(sorts); ++i) {
        const PersonSort s = PersonSort::allCases[i];
        const auto& [raw, en, byAdded] = sorts[i];
        // From the second pass on English is set here, so this also shows that the raw value stays
        // Turkish.
        EXPECT_EQ(s.rawValue(), QString::fromUtf8(raw));
        EXPECT_EQ(s.byAdded(), byAdded);
        Lang::set(false);
        EXPECT_EQ(s.title(), QString::fromUtf8(en));
    }
}
