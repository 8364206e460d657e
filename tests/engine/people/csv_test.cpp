/*
 * Checks the text PeopleBuilder::csv makes from a list of people: a header in the language chosen
 * through Lang, then one semicolon-separated record per person with quoted cells. The tests fill
 * Person values by hand and mostly compare whole records, which pins column order, quoting and the
 * form of empty values together. Lang::set stays in force between calls, so each test sets it
 * before asking for text.
 */
#include "core/lang.h"
#include "engine/people/peoplebuilder.h"

#include <gtest/gtest.h>

namespace {

// QDateTime without a zone means local time, and noon is far from midnight, so the expected day
// texts hold in whatever time zone the test runs.
Date localNoon(int y, int m, int d)
{
    return Dates::fromDateTime(QDateTime(QDate(y, m, d), QTime(12, 0)));
}

// Splits at line breaks inside quoted cells too, so it suits only people whose texts have none.
QStringList lines(const QString& text)
{
    return text.split(QLatin1Char('\n'));
}

} // namespace

TEST(Csv, HeaderAndEmptyList)
{
    Lang::set(false);
    const QString text = PeopleBuilder::csv({});
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(text,
              QStringLiteral("\"Name\";\"Company\";\"Numbers\";\"In Contacts\";\"Added to Contacts\";\"First contact\";"
                             "\"Last contact\";\"Last call\";\"Call count\";\"Last WhatsApp\";\"WhatsApp messages\";"
                             "\"Last message\";\"Message count\";\"Last Telegram\";\"Telegram messages\""));
    Lang::set(true);
    EXPECT_TRUE(PeopleBuilder::csv({}).startsWith(QStringLiteral("\"Ad\";\"Şirket\";\"Numaralar\";\"Rehberde\"")));
}

TEST(Csv, Cells)
{
    Person bulk;
    bulk.id = QStringLiteral("ad:x");
    bulk.name = QStringLiteral("Ayşe \"Ayşo\" Yılmaz");
    bulk.inContacts = true;
    bulk.created = localNoon(2021, 3, 4);
    bulk.createdBulk = true;
    bulk.numbers = {PersonNumber{QStringLiteral("+90 (532) 123-45-67"), {}, {}, false},
                    PersonNumber{QStringLiteral("0212 555 00 00"), {}, {}, false}};
    ChannelStat wa;
    wa.first = localNoon(2020, 1, 2);
    wa.last = localNoon(2024, 5, 6);
    wa.count = 12;
    bulk.stats[Channel::whatsapp] = wa;

    Person outside;
    outside.id = QStringLiteral("no:1");
    outside.name = QStringLiteral("=HYPERLINK(\"x\")");

    Lang::set(false);
    QStringList out = lines(PeopleBuilder::csv({bulk, outside}));
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[1],
              QStringLiteral("\"Ayşe \"\"Ayşo\"\" Yılmaz\";\"\";\"+90 (532) 123-45-67, 0212 555 00 00\";\"yes\";"
                             "\"before 2021-03-04\";\"2020-01-02\";\"2024-05-06\";\"\";\"0\";\"2024-05-06\";"
                             "\"12\";\"\";\"0\";\"\";\"0\""));
    // A person without statistics gets empty dates but "0" for the counts.
    EXPECT_EQ(out[2], QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\";\"\";\"\";\"no\";\"\";\"\";\"\";\"\";\"0\";\"\";\"0\";"
                                     "\"\";\"0\";\"\";\"0\""));

    Lang::set(true);
    out = lines(PeopleBuilder::csv({bulk}));
    EXPECT_TRUE(out[1].contains(QStringLiteral("\"evet\";\"2021-03-04 öncesi\"")));
    bulk.createdBulk = false;
    out = lines(PeopleBuilder::csv({bulk}));
    EXPECT_TRUE(out[1].contains(QStringLiteral("\"evet\";\"2021-03-04\";")));
}

TEST(Csv, FormulaGuard)
{
    // A leading + or - stays when only digits and phone punctuation follow; otherwise an
    // apostrophe keeps spreadsheets from reading a formula. An = inside the text is harmless.
    const std::pair<const char*, const char*> cases[] = {
        {"+90 532 123 45 67", "\"+90 532 123 45 67\""},
        {"-(0212) 555/12.3,4", "\"-(0212) 555/12.3,4\""},
        {"-Ali", "\"'-Ali\""},
        {"+90 532 x", "\"'+90 532 x\""},
        {"=1+1", "\"'=1+1\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tTab", "\"'\tTab\""},
        {"\rCR", "\"'\rCR\""},
        {"Line\nbreak", "\"Line\nbreak\""},
        {"Ali=Veli", "\"Ali=Veli\""},
        {"", "\"\""},
    };
    Lang::set(false);
    for (const auto& [name, cell] : cases) {
        Person p;
        p.name = QString::fromUtf8(name);
        // Takes everything after the header, so the name holding a line break stays whole.
        const QString line = PeopleBuilder::csv({p}).section(QLatin1Char('\n'), 1);
        EXPECT_TRUE(line.startsWith(QString::fromUtf8(cell) + QLatin1Char(';')))
            << name << " -> " << line.toStdString();
    }
}
