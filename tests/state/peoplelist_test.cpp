#include "core/lang.h"
#include "state/peoplelist.h"

#include <gtest/gtest.h>

namespace {

constexpr double day = 86400.0;
const Date now = Dates::fromDateTime(QDateTime(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC));

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

Person person(const char* name, bool inContacts = true)
{
    Person p;
    p.name = u(name);
    p.id = QStringLiteral("ad:") + p.name;
    p.inContacts = inContacts;
    return p;
}

Person& on(Person& p, Channel c, std::optional<double> ago, qint64 count = 1)
{
    ChannelStat s;
    if (ago)
        s.first = s.last = now - *ago;
    s.count = count;
    p.stats[c] = s;
    return p;
}

// The names of the people the pipeline keeps, in its order.
QStringList run(const QList<Person>& people, const PeopleFilter& filter, const QLocale& system = QLocale::system())
{
    const PeopleIndex index(people, {}, {}, now, system);
    QList<qsizetype> all;
    for (qsizetype i = 0; i < people.size(); ++i)
        all.append(i);
    QStringList names;
    for (qsizetype i : PeopleList::compute(index, people, all, filter, now))
        names << people[i].displayName();
    return names;
}

PeopleFilter searching(const char* text)
{
    PeopleFilter f;
    f.search = u(text);
    f.sort = PersonSort::total; // all totals 0: the pane order stays
    return f;
}

} // namespace

TEST(PeopleList, SearchOverNamesOrganisationsAndNumbers)
{
    Person ali = person("Ali Veli");
    Person kalite = person("Zeki");
    kalite.org = QStringLiteral("Kalite Ltd.");
    Person numbered = person("Deniz");
    numbered.numbers.append(PersonNumber{u("+90 (532) 123 45 67"), {}, std::nullopt, false});
    Person mailOnly = person("Ece");
    mailOnly.emails << QStringLiteral("ali@example.com");
    Person sule = person("Şule Şahin");
    Person ismail = person("İsmail Çelik");
    Person digitsInName = person("Oda 53");
    const QList<Person> people{ali, kalite, numbered, mailOnly, sule, ismail, digitsInName};

    const std::pair<const char*, QStringList> cases[] = {
        {"ALI ", {u("Ali Veli"), u("Zeki")}}, // by name, and by the organisation "Kalite Ltd."
        {"\t lik \t", {u("İsmail Çelik")}},   // blanks and tabs trimmed at both ends
        {"532 12", {u("Deniz")}},             // digits 53212 in the number's digits
        {"53", {u("Oda 53")}},                // two digits: names and organisations only
        {"ali9999", {}},                      // no name holds it, nor any number 9999
        {"ali4567", {u("Deniz")}},            // falls through to the digits 4567
        {"example", {}},                      // e-mail addresses are never searched
        // "İ" lower-cases to "i" and a dot above; the search drops that dot on both sides.
        {"ŞAHİN", {u("Şule Şahin")}},
        {"ismail", {u("İsmail Çelik")}},
        {"İSMAİL ÇELİK", {u("İsmail Çelik")}},
        {"şahin", {u("Şule Şahin")}},
        {"ŞULE", {u("Şule Şahin")}},
        {"İsm", {u("İsmail Çelik")}},
        {"ÇEL", {u("İsmail Çelik")}},
        {"   ", {u("Ali Veli"), u("Zeki"), u("Deniz"), u("Ece"), u("Şule Şahin"), u("İsmail Çelik"), u("Oda 53")}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(run(people, searching(text)), expected) << text;

    // "I" is the capital of "ı", and "İ" that of "i": the four are one letter on both sides, as
    // in the ids, whichever way a name was typed.
    const QList<Person> dotless{person("Ayşe Yılmaz"), person("Kadir Yilmaz"), person("Işık Ilgaz")};
    const QStringList yilmaz{u("Ayşe Yılmaz"), u("Kadir Yilmaz")};
    const std::pair<const char*, QStringList> capitals[] = {
        {"YILMAZ", yilmaz},           {"yılmaz", yilmaz},          {"Yilmaz", yilmaz},
        {"YİLMAZ", yilmaz},           {"IŞIK", {u("Işık Ilgaz")}}, {"ışık ılgaz", {u("Işık Ilgaz")}},
        {"İLGAZ", {u("Işık Ilgaz")}},
    };
    for (const auto& [text, expected] : capitals)
        EXPECT_EQ(run(dotless, searching(text)), expected) << text;

    // A precomposed letter matches the same letter written with a combining mark.
    Person composed = person("Müge");
    EXPECT_EQ(run({composed}, searching("mu\xcc\x88ge")), QStringList{u("Müge")});
    // Only the dot after an "i" goes: "ż" (z and a dot above, composed) is still no "z".
    Person zofia = person("Żofia");
    EXPECT_EQ(run({zofia}, searching("z\xcc\x87of")), QStringList{u("Żofia")});
    EXPECT_EQ(run({zofia}, searching("zof")), QStringList{});
}

TEST(PeopleList, ChannelAndLastContactFilters)
{
    Person wa = person("WhatsApp yesterday");
    on(wa, Channel::whatsapp, day);
    Person calledLongAgo = person("Called 2y, WhatsApp 1d");
    on(on(calledLongAgo, Channel::call, 730 * day), Channel::whatsapp, day);
    Person never = person("Never");
    Person zero = person("WhatsApp count 0");
    on(zero, Channel::whatsapp, std::nullopt, 0);
    Person edge = person("Exactly 182 days");
    on(edge, Channel::call, 182 * day);
    Person older = person("183 days");
    on(older, Channel::call, 183 * day);
    const QList<Person> people{wa, calledLongAgo, never, zero, edge, older};

    struct Case {
        std::optional<Channel> channel;
        AgeFilter age;
        QStringList expected;
    };
    const Case cases[] = {
        {Channel::whatsapp, AgeFilter::any, {u("WhatsApp yesterday"), u("Called 2y, WhatsApp 1d")}},
        {Channel::whatsapp,
         AgeFilter::never,
         {u("Never"), u("WhatsApp count 0"), u("Exactly 182 days"), u("183 days")}},
        {Channel::call, AgeFilter::y1, {u("Called 2y, WhatsApp 1d")}},
        {std::nullopt, AgeFilter::y1, {u("Never"), u("WhatsApp count 0")}},
        {std::nullopt, AgeFilter::m6, {u("Never"), u("WhatsApp count 0"), u("183 days")}},
        {std::nullopt, AgeFilter::never, {u("Never"), u("WhatsApp count 0")}},
        {std::nullopt, AgeFilter::y2, {u("Never"), u("WhatsApp count 0")}},
    };
    for (const Case& c : cases) {
        PeopleFilter f = searching("");
        f.channel = c.channel;
        f.age = c.age;
        QStringList kept = run(people, f);
        kept.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(kept, expected) << (c.channel ? c.channel->rawValue() : QStringLiteral("all")).toStdString() << " "
                                  << c.age.rawValue().toStdString();
    }
}

TEST(PeopleList, DateAddedFilter)
{
    Person exact = person("Exact 2019");
    exact.created = Dates::fromDateTime(QDateTime(QDate(2019, 5, 1), QTime(12, 0), Qt::UTC));
    Person recent = person("Exact 10 days");
    recent.created = now - 10 * day;
    Person bulk = person("Bulk");
    bulk.created = now - 10 * day;
    bulk.createdBulk = true;
    Person undated = person("Undated");
    Person stranger = person("Stranger", false);
    const QList<Person> people{exact, recent, bulk, undated, stranger};
    const std::pair<AddedFilter, QStringList> cases[] = {
        {AddedFilter{AddedFilter::d30, 0}, {u("Exact 10 days")}},
        {AddedFilter{AddedFilter::y1, 0}, {u("Exact 10 days")}},
        {AddedFilter::ofYear(2019), {u("Exact 2019")}},
        {AddedFilter{AddedFilter::uncertain, 0}, {u("Bulk"), u("Undated")}},
    };
    for (const auto& [added, expected] : cases) {
        PeopleFilter f = searching("");
        f.added = added;
        EXPECT_EQ(run(people, f), expected) << added.kind;
    }
}

TEST(PeopleList, SortOrdersKeepTiesAndPlaceMissingKeys)
{
    Person a = person("A never");
    Person b = person("B 10d");
    on(b, Channel::call, 10 * day, 5);
    Person c = person("C 100d");
    on(c, Channel::call, 100 * day, 5);
    Person d = person("D never");
    Person e = person("E 1d");
    on(e, Channel::message, day, 9);
    a.created = now - 50 * day;
    c.created = now - 5 * day;
    c.createdBulk = true; // a bulk date still sorts by date added
    e.created = now - 500 * day;
    const QList<Person> people{a, b, c, d, e};
    const std::pair<PersonSort, QStringList> cases[] = {
        {PersonSort::last, {u("E 1d"), u("B 10d"), u("C 100d"), u("A never"), u("D never")}},
        {PersonSort::oldest, {u("A never"), u("D never"), u("C 100d"), u("B 10d"), u("E 1d")}},
        {PersonSort::createdNew, {u("C 100d"), u("A never"), u("E 1d"), u("B 10d"), u("D never")}},
        {PersonSort::created, {u("E 1d"), u("A never"), u("C 100d"), u("B 10d"), u("D never")}},
        {PersonSort::total, {u("E 1d"), u("B 10d"), u("C 100d"), u("A never"), u("D never")}},
    };
    for (const auto& [sort, expected] : cases) {
        PeopleFilter f;
        f.sort = sort;
        EXPECT_EQ(run(people, f), expected) << sort.rawValue().toStdString();
    }
    // The recently-added pane sorts its default order by date added; other orders as chosen.
    PeopleFilter f;
    f.pane = Pane::added;
    EXPECT_EQ(run(people, f), cases[2].second);
    f.sort = PersonSort::oldest;
    EXPECT_EQ(run(people, f), cases[1].second);
    EXPECT_TRUE(run({}, f).isEmpty());
}

TEST(PeopleList, NamesInTheSystemLocalesOrderCaseIgnored)
{
    // The interface speaks English here: the user's system locale orders the names all the same.
    Lang::set(false);
    QList<Person> people;
    for (const char* n : {"Zeynep", "Ümit", "Uğur", "şule", "Selin", "Ömer", "oya", "İpek", "Irmak", "çiğdem", "Cem",
                          "ali", "Ali", "Gül", "Ğ"})
        people.append(person(n));
    Person stranger = person("", false);
    stranger.numbers.append(PersonNumber{QStringLiteral("0555"), {}, std::nullopt, false});
    stranger.id = QStringLiteral("no:0555");
    people.append(stranger);
    PeopleFilter f;
    f.sort = PersonSort::name;
    const QStringList expected{u("0555"), u("ali"),   u("Ali"),  u("Cem"),   u("çiğdem"), u("Gül"),
                               u("Ğ"),    u("Irmak"), u("İpek"), u("oya"),   u("Ömer"),   u("Selin"),
                               u("şule"), u("Uğur"),  u("Ümit"), u("Zeynep")};
    EXPECT_EQ(run(people, f, QLocale(QLocale::Turkish, QLocale::Turkey)), expected);

    // And the other way round: a Turkish interface on an English system sorts Ç with C.
    Lang::set(true);
    const QList<Person> three{person("Ceyda"), person("Çağla"), person("Cem")};
    EXPECT_EQ(run(three, f, QLocale(QLocale::English, QLocale::UnitedStates)),
              (QStringList{u("Çağla"), u("Cem"), u("Ceyda")}));
    EXPECT_EQ(run(three, f, QLocale(QLocale::Turkish, QLocale::Turkey)),
              (QStringList{u("Cem"), u("Ceyda"), u("Çağla")}));
    Lang::set(false);
}

TEST(PeopleList, APaneWithoutTheDateAddedPickerIgnoresItsChoice)
{
    Person recent = person("Added last week");
    recent.created = now - 7 * day;
    Person stranger = person("Stranger", false);
    const QList<Person> people{recent, stranger};
    PeopleFilter f = searching("");
    f.added = AddedFilter{AddedFilter::d30, 0};
    f.pane = Pane::unknown;
    EXPECT_FALSE(PeopleList::offersAddedFilter(f.pane));
    EXPECT_EQ(PeopleList::appliedAdded(f), AddedFilter{});
    EXPECT_EQ(run(people, f), (QStringList{u("Added last week"), u("Stranger")}));
    // The choice itself stays and applies again where the picker is shown.
    for (Pane pane : {Pane::all, Pane::added, Pane::protectedPane}) {
        f.pane = pane;
        EXPECT_TRUE(PeopleList::offersAddedFilter(pane));
        EXPECT_EQ(run(people, f), QStringList{u("Added last week")}) << pane.rawValue().toStdString();
    }
}
