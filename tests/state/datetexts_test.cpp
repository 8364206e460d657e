/*
 * Checks the texts made from dates, durations and people, in Turkish and English. The relative
 * texts are measured against one fixed `now`, so the results don't depend on the day the tests
 * run. The language is shared state that Lang::set() changes, so a test sets it before it compares
 * translated texts. Expected strings with Turkish letters or symbols go through u(), which reads
 * them as UTF-8.
 */
#include "core/lang.h"
#include "state/datetexts.h"
#include "state/personrow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double day = 86400.0;
const Date now = Dates::fromDateTime(QDateTime(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC));

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(DateTexts, DaysCountWholeCalendarDays)
{
    // 23 hours before noon is 13:00 on the previous date and still counts as 0, so a full day has
    // to pass, not just midnight. A date in the future also counts as 0.
    EXPECT_EQ(DateTexts::days(now - 23 * 3600.0, now), 0);
    EXPECT_EQ(DateTexts::days(now - 25 * 3600.0, now), 1);
    EXPECT_EQ(DateTexts::days(now + 5 * day, now), 0);
    EXPECT_EQ(DateTexts::days(now - 400 * day, now), 400);
}

TEST(DateTexts, RelativeTextsAtTheirBoundariesInBothLanguages)
{
    struct Case {
        qint64 d;
        const char *longTR, *longEN, *shortTR, *shortEN;
    };
    // The expected values fit years of 365 days and months of 30, both rounded down. 454 days
    // leave 89 after one year, which is 2 months and isn't mentioned; 455 leave 90, which is 3
    // months and is. That is also how 725 gives 12 months beside the year: 360 / 30. 30 days are
    // still told in days, and 4000 days give years alone although 350 days are left over.
    const Case cases[] = {
        {0, "bugün", "today", "bugün", "today"},
        {1, "dün", "yesterday", "1 gün", "1d"},
        {30, "30 gün önce", "30 days ago", "30 gün", "30d"},
        {31, "1 ay önce", "1 month ago", "1 ay", "1mo"},
        {59, "1 ay önce", "1 month ago", "1 ay", "1mo"},
        {60, "2 ay önce", "2 months ago", "2 ay", "2mo"},
        {364, "12 ay önce", "12 months ago", "12 ay", "12mo"},
        {365, "1 yıl önce", "1 year ago", "1 yıl", "1y"},
        {454, "1 yıl önce", "1 year ago", "1 yıl", "1y"},
        {455, "1 yıl 3 ay önce", "1 yr 3 mo ago", "1 yıl", "1y"},
        {725, "1 yıl 12 ay önce", "1 yr 12 mo ago", "1 yıl", "1y"},
        {729, "1 yıl 12 ay önce", "1 yr 12 mo ago", "1 yıl", "1y"},
        {730, "2 yıl önce", "2 years ago", "2 yıl", "2y"},
        {1824, "4 yıl 12 ay önce", "4 yr 12 mo ago", "4 yıl", "4y"},
        {1825, "5 yıl önce", "5 years ago", "5 yıl", "5y"},
        {4000, "10 yıl önce", "10 years ago", "10 yıl", "10y"},
    };
    for (bool tr : {true, false}) {
        Lang::set(tr);
        for (const Case& c : cases) {
            const Date date = now - double(c.d) * day;
            // The day count is printed on failure, as the loop alone wouldn't tell which row
            // broke.
            EXPECT_EQ(DateTexts::longText(date, now), u(tr ? c.longTR : c.longEN)) << c.d;
            EXPECT_EQ(DateTexts::shortText(date, now), u(tr ? c.shortTR : c.shortEN)) << c.d;
        }
        // No date at all reads "never", unlike a damaged one, which the test of damaged values
        // expects as "today".
        EXPECT_EQ(DateTexts::longText(std::nullopt, now), u(tr ? "hiç" : "never"));
    }
}

TEST(DateTexts, DurationText)
{
    // Minutes are rounded down but never below 1: 20 seconds give 1 min, and 7199 seconds give 1 h
    // 59 min. Hours don't turn into days, so 90000 seconds stay 25 h.
    const std::tuple<double, const char*, const char*> cases[] = {
        {20, "1 dk", "1 min"},
        {59, "1 dk", "1 min"},
        {600, "10 dk", "10 min"},
        {3600, "1 sa 0 dk", "1 h 0 min"},
        {7199, "1 sa 59 dk", "1 h 59 min"},
        {90000, "25 sa 0 dk", "25 h 0 min"},
    };
    for (bool tr : {true, false}) {
        Lang::set(tr);
        for (const auto& [seconds, t, e] : cases)
            EXPECT_EQ(DateTexts::duration(seconds), u(tr ? t : e)) << seconds;
    }
}

// Dates and durations come from other programs' databases; damaged values must give a text, not
// undefined behaviour (the sanitizer build checks the conversions).
TEST(DateTexts, DamagedValuesGiveTextsNotCrashes)
{
    Lang::set(false);
    // 9.3e18 is finite but just above the largest 64-bit signed integer, about 9.22e18, so a check
    // for NaN and infinity alone would let it through to an undefined conversion.
    const double damaged[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              1e300,
                              -1e300,
                              9.3e18};
    // The relative texts fall back to a count of 0 days, hence "today", while the full date and
    // the duration show a dash and the day number is empty.
    for (double d : damaged) {
        EXPECT_EQ(DateTexts::days(d, now), 0) << d;
        EXPECT_EQ(DateTexts::longText(d, now), QStringLiteral("today")) << d;
        EXPECT_EQ(DateTexts::shortText(d, now), QStringLiteral("today")) << d;
        EXPECT_EQ(DateTexts::full(d), QStringLiteral("—")) << d;
        EXPECT_EQ(DateTexts::duration(d), QStringLiteral("—")) << d;
        EXPECT_FALSE(DateTexts::dayNumber(d)) << d;
        EXPECT_FALSE(Dates::toDateTime(d).isValid()) << d;
    }
    EXPECT_EQ(DateTexts::duration(-5), QStringLiteral("—"));
    EXPECT_EQ(DateTexts::dayNumber(86400.0 * 3 + 5), 3);
    // -1.5 days give -1, so the day number is cut towards zero and not rounded down to -2.
    EXPECT_EQ(DateTexts::dayNumber(-86400.0 * 1.5), -1);

    // A creation date that is present but not a number has to read like an unknown one, even for
    // someone in Contacts.
    Person p;
    p.inContacts = true;
    p.created = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(PersonRow::addedText(p), QStringLiteral("—"));
}

TEST(PersonRow, Subtitle)
{
    Lang::set(false);
    // Only the number's text matters to the subtitle, so the other fields stay empty.
    const auto numbers = [](std::initializer_list<const char*> list) {
        QList<PersonNumber> out;
        for (const char* n : list)
            out.append(PersonNumber{QString::fromUtf8(n), {}, std::nullopt, false});
        return out;
    };
    Person acme;
    acme.inContacts = true;
    acme.org = QStringLiteral("Acme");
    acme.numbers = numbers({"0532 111 22 33", "0533", "0534"});
    // The first of the three numbers is shown and the other two are counted as +2.
    EXPECT_EQ(PersonRow::subtitle(acme), u("Acme · 0532 111 22 33 +2"));
    acme.org.clear();
    // With a single number and no organisation, neither the separator nor a count may appear.
    acme.numbers = numbers({"0532 111 22 33"});
    EXPECT_EQ(PersonRow::subtitle(acme), QStringLiteral("0532 111 22 33"));
    acme.numbers.clear();
    EXPECT_EQ(PersonRow::subtitle(acme), QString());

    // inContacts is left unset here. Without a name the subtitle says that the person isn't in
    // Contacts; once there is a name, it shows the number instead.
    Person stranger;
    stranger.numbers = numbers({"+90 555 000 11 22"});
    EXPECT_EQ(PersonRow::subtitle(stranger), QStringLiteral("Not in Contacts"));
    stranger.name = QStringLiteral("Kurye");
    EXPECT_EQ(PersonRow::subtitle(stranger), QStringLiteral("+90 555 000 11 22"));
    Lang::set(true);
    stranger.name.clear();
    EXPECT_EQ(PersonRow::subtitle(stranger), u("Rehberde kayıtlı değil"));
}

TEST(PersonRow, AddedTextsAndChipTooltip)
{
    Person p;
    p.inContacts = true;
    // Noon UTC stays on 4 March in any zone less than 12 hours away, so the expected day doesn't
    // hang on the machine's zone.
    p.created = Dates::fromDateTime(QDateTime(QDate(2019, 3, 4), QTime(12, 0), Qt::UTC));
    Lang::set(true);
    EXPECT_EQ(PersonRow::addedText(p), u("4 Mar 2019"));
    EXPECT_EQ(PersonRow::addedHelp(p), u("Rehbere eklenme: 4 Mart 2019"));
    // After a bulk sync the stored date is only an upper bound, so the text says "before" and
    // drops the day.
    p.createdBulk = true;
    EXPECT_EQ(PersonRow::addedText(p), u("Mar 2019 öncesi"));
    Lang::set(false);
    EXPECT_EQ(PersonRow::addedText(p), u("before Mar 2019"));
    EXPECT_EQ(PersonRow::addedHelp(p), u("Exact day unknown: Contacts went through a bulk sync on March 4, 2019, and "
                                         "this contact was added before that."));
    // The creation date and the bulk flag are still set, yet outside Contacts neither is shown.
    p.inContacts = false;
    EXPECT_EQ(PersonRow::addedText(p), u("—"));
    EXPECT_EQ(PersonRow::addedHelp(p), u("Date added to Contacts is unknown"));

    ChannelStat stat;
    stat.last = Dates::fromDateTime(QDateTime(QDate(2025, 3, 4), QTime(12, 0), Qt::UTC));
    // Four digits show that the count is written without a thousands separator in both languages.
    stat.count = 1234;
    EXPECT_EQ(PersonRow::chipHelp(Channel::call, stat), u("Calls: last March 4, 2025, 1234 in total"));
    Lang::set(true);
    EXPECT_EQ(PersonRow::chipHelp(Channel::call, stat), u("Arama: son 4 Mart 2025, toplam 1234"));
}
