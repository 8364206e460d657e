/*
 * Builds people by hand and checks what the detail view makes of them, partly through its static
 * text functions and partly through the finished widgets, found by object name. The present is a
 * fixed moment passed in, so relative dates stay the same on every run. Detail owns the view and
 * records what its two callbacks report. Layout tests call showInColumn() before they measure,
 * because sizes mean nothing until the layout has run. The language is global state, so tests that
 * compare texts set it first. The last test covers the link that opens a card in the address book.
 */
#include "core/lang.h"
#include "desktop/contactslink.h"
#include "screens/persondetail.h"
#include "widgets/elidedlabel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

namespace {

// Dates are counted in seconds, so now - 3 * day is the same time of day three days earlier.
constexpr double day = 86400.0;
const Date now = Dates::fromDateTime(QDateTime(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC));

// Noon UTC falls on the same calendar day from twelve hours behind UTC to just under twelve ahead,
// so at(2019, 3, 4) reads as March 4 in those time zones.
Date at(int year, int month = 6, int dayOfMonth = 1)
{
    return Dates::fromDateTime(QDateTime(QDate(year, month, dayOfMonth), QTime(12, 0), Qt::UTC));
}

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// The starting point for the tests: a person in Contacts with a creation date and a card
// identifier, but no numbers, addresses or contact on any channel. Each test adds what it needs.
Person contact()
{
    Person p;
    p.id = QStringLiteral("ad:ayşe");
    p.name = u("Ayşe Yılmaz");
    p.inContacts = true;
    p.contactUID = QStringLiteral("4F1C-77:ABPerson");
    p.created = at(2019, 3, 4);
    return p;
}

// First and last get the same date, so one argument settles both the headline and the first
// contact. Without a date the channel has counts but no known day.
ChannelStat stat(std::optional<Date> last, qint64 count, YearCounts perYear = {})
{
    ChannelStat s;
    s.first = s.last = last;
    s.count = count;
    s.perYear = std::move(perYear);
    return s;
}

struct Detail {
    // Empty until the matching callback runs, which lets a test tell "not clicked" from "switched
    // off".
    std::optional<bool> marked, protect;
    // Declared after the two results, so it is destroyed before them and its callbacks don't
    // outlive what they write to.
    std::unique_ptr<PersonDetail> view;
    // `linkOpens`: whether the desktop is said to open "addressbook:" links.
    Detail(const Person& p, bool isMarked, bool isProtected, bool linkOpens = false)
    {
        // The callbacks keep the address of this Detail, so it must not be moved after
        // construction. The link opener does nothing; tests look at whether the button exists, not
        // at what it opens.
        view = std::make_unique<PersonDetail>(
            p, isMarked, isProtected, now, [this](bool on) { protect = on; }, [this](bool on) { marked = on; },
            PersonDetail::Services{[linkOpens] { return linkOpens; }, [](const QUrl&) {}});
    }
    // Gives null when no child has both the name and the type, which is how the tests check that a
    // section is absent.
    template <typename T = QWidget> T* find(const char* name) const
    {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    // Shown and laid out in the people screen's detail column.
    void showInColumn(int height)
    {
        view->resize(320, height);
        view->show();
        // Lets the pending layout and show events run, so the sizes read afterwards are final.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(PersonDetail, ChartPointsByYearInChannelOrder)
{
    Person p = contact();
    // Telegram is set first on purpose: in 2024 WhatsApp still comes before it, so the order
    // within a year doesn't follow insertion.
    p.stats[Channel::telegram] = stat(at(2024), 3, {{2024, 3}, {2022, 1}});
    p.stats[Channel::whatsapp] = stat(at(2024), 5, {{2024, 5}});
    p.stats[Channel::call] = stat(std::nullopt, 0, {{2023, 0}}); // no card, but its years chart
    const QList<YearPoint> expected{{2022, Channel::telegram, 1},
                                    {2023, Channel::call, 0},
                                    {2024, Channel::whatsapp, 5},
                                    {2024, Channel::telegram, 3}};
    EXPECT_EQ(PersonDetail::points(p), expected);
    // The step is a round number no larger than the highest value, which leaves a few steps below
    // it: 37 / 10 gives 3 whole steps, 1234 / 500 gives 2.
    EXPECT_EQ(YearChart::step(1), 1);
    EXPECT_EQ(YearChart::step(9), 5);
    EXPECT_EQ(YearChart::step(37), 10);
    EXPECT_EQ(YearChart::step(1234), 500);
}

TEST(PersonDetail, HeadlineAndFirstContact)
{
    Lang::set(false);
    Person p = contact();
    EXPECT_EQ(PersonDetail::headline(p, now), u("No contact on record"));
    // The creation date of the card is not a contact, so a person with that date alone has no
    // first contact.
    EXPECT_FALSE(PersonDetail::firstContactText(p));

    p.stats[Channel::call] = stat(std::nullopt, 4, {{2018, 4}});
    EXPECT_EQ(PersonDetail::firstContactText(p), u("2018")); // no dated contact, counts from 2018
    p.stats[Channel::call] = stat(at(2021), 4, {{2018, 2}, {2021, 2}});
    EXPECT_EQ(PersonDetail::firstContactText(p), u("2018")); // counts reach further back
    // The dated contact and the earliest counted year now agree on 2018, so the exact day and its
    // channel can be named.
    p.stats[Channel::call] = stat(at(2018, 3, 4), 4, {{2018, 4}});
    EXPECT_EQ(PersonDetail::firstContactText(p), u("March 4, 2018 · Calls"));
    // The newest last date over the channels makes the headline: three days before now beats the
    // call of 2018.
    p.stats[Channel::whatsapp] = stat(now - 3 * day, 1);
    EXPECT_EQ(PersonDetail::headline(p, now), u("Last contact 3 days ago · WhatsApp"));
    Lang::set(true);
    EXPECT_EQ(PersonDetail::headline(p, now), u("Son iletişim 3 gün önce · WhatsApp"));
}

TEST(PersonDetail, AddedDateCaptionsOnlyWhenNumbersDiffer)
{
    const auto number = [](std::optional<Date> created, bool bulk) {
        return PersonNumber{QStringLiteral("0532"), {}, created, bulk};
    };
    // d1later is one hour after noon on the same day: a different value, but the same date once
    // written out.
    const Date d1 = at(2020, 1, 1), d1later = d1 + 3600, d2 = at(2021, 1, 1);
    // The second list says for each number, by position, whether its added date is shown. Bulk,
    // missing and NaN dates get no caption and don't count as a difference. In the third case the
    // bulk d2 drops out, d1 has nothing to differ from, and neither shows. In the fourth, d1 and
    // d2 differ, so the three usable dates show and the bulk one stays bare.
    const std::pair<QList<PersonNumber>, QList<bool>> cases[] = {
        {{number(d1, false), number(d2, false)}, {true, true}},
        {{number(d1, false), number(d1later, false)}, {false, false}},
        {{number(d1, false), number(d2, true)}, {false, false}},
        {{number(d1, false), number(d2, false), number(d2, false), number(d1, true)}, {true, true, true, false}},
        {{number(d1, false), number(std::nullopt, false), number(d2, false)}, {true, false, true}},
        {{number(d1, false), number(std::numeric_limits<double>::quiet_NaN(), false)}, {false, false}},
    };
    for (const auto& [numbers, expected] : cases) {
        Person p = contact();
        p.numbers = numbers;
        EXPECT_EQ(PersonDetail::numberCaptions(p), expected);
    }
}

TEST(PersonDetail, NumberLabelsInTheInterfaceLanguage)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Mobile", "cep", "mobile"}, {"iPhone", "iPhone", "iPhone"}, {"HomeFAX", "ev faksı", "home fax"},
        {"Ofis", "ofis", "ofis"},    {"MOBILE", "mobile", "mobile"}, {"", "numara", "number"},
    };
    for (bool turkish : {true, false}) {
        Lang::set(turkish);
        for (const auto& [stored, tr, en] : cases)
            EXPECT_EQ(PersonDetail::numberLabel(u(stored)), u(turkish ? tr : en)) << stored;
    }
    Lang::set(false);
}

TEST(PersonDetail, EveryTextOfTheInfoCardShowsWhole)
{
    Lang::set(false);
    Person p = contact();
    // The two dates are a week apart, so both numbers carry an added-date caption and the card has
    // more text to fit.
    p.numbers = {{QStringLiteral("+905443168505"), QStringLiteral("mobile"), at(2020, 6, 22), false},
                 {QStringLiteral("+90 556 068 09 43"), QStringLiteral("ofis"), at(2020, 6, 22) + 7 * day, false}};
    p.emails = {QStringLiteral("ayse.yilmaz125@example.com")};
    Detail d(p, false, false);
    d.showInColumn(900);
    const QList<QLabel*> labels = d.find("info")->findChildren<QLabel*>();
    // Keeps the loop from passing because too few labels were found.
    ASSERT_GE(labels.size(), 6);
    for (QLabel* l : labels) {
        SCOPED_TRACE(l->text().toStdString());
        // A wrapping label is whole when it is tall enough for its present width; a single-line
        // label when it is as wide as its hint.
        if (l->wordWrap())
            EXPECT_GE(l->height(), l->heightForWidth(l->width()));
        else
            EXPECT_GE(l->width(), l->sizeHint().width());
    }
}

TEST(PersonDetail, TheBulkSyncNoteTakesTheCardsWidthUnderTheDate)
{
    Person p = contact();
    // A card created in bulk has no reliable day, so the row reads "before March 2019" with the
    // note under it.
    p.createdBulk = true;
    for (const bool turkish : {true, false}) {
        SCOPED_TRACE(turkish ? "tr" : "en");
        Lang::set(turkish);
        Detail d(p, false, false);
        d.showInColumn(900);
        auto* note = d.find<QLabel>("addedNote");
        ASSERT_TRUE(note);
        QWidget* added = d.find("added");
        // Measured inside the "added" row, so left 0 and the row's own width mean that the note
        // spans it completely.
        const QRect place(note->mapTo(added, QPoint(0, 0)), note->size());
        EXPECT_EQ(place.left(), 0);
        EXPECT_EQ(place.width(), added->width());
        EXPECT_GE(note->height(), note->heightForWidth(note->width())); // whole
        // At most two lines, with 2 pixels to spare. A note squeezed beside the date would wrap
        // into more.
        EXPECT_LE(note->height(), 2 * QFontMetrics(note->font()).lineSpacing() + 2);
        // Under the date, which stays on its own line at the trailing edge.
        const QString date = turkish ? u("Mart 2019 öncesi") : u("before March 2019");
        QLabel* dateLabel = nullptr;
        for (QLabel* l : added->findChildren<QLabel*>())
            if (l->text() == date)
                dateLabel = l;
        ASSERT_TRUE(dateLabel);
        // The note's top edge must not lie above the date's bottom edge, both measured in the row.
        EXPECT_GE(place.top(), dateLabel->mapTo(added, QPoint(0, dateLabel->height())).y());
    }
    Lang::set(false);
}

TEST(PersonDetail, LongValuesAreCutToTheColumnWithTheirWholeText)
{
    Lang::set(false);
    Person p = contact();
    p.name = u("Ayşegül Karaosmanoğlu-Büyükkahramanoğulları");
    p.org = u("Büyükşehir Belediyesi Ulaşım Planlama ve Raylı Sistemler Daire Başkanlığı");
    p.numbers = {
        {QStringLiteral("+90 212 555 01 01"), u("santral ve çağrı merkezi dahili hattı"), std::nullopt, false}};
    p.emails = {QStringLiteral("satinalma.muhasebe@kuzeyanadolu-lojistik.com.tr")};
    // Gives the view a channel card and a chart, so those are held to the column width as well.
    p.stats[Channel::call] = stat(now - 2 * day, 12, {{2024, 5}, {2025, 7}});
    // The desktop is said to open links, so the button for the card takes part in the layout too.
    Detail d(p, false, false, true);
    d.showInColumn(700);

    QWidget* content = d.view->widget();
    // The viewport is the part left beside a vertical scroll bar, so this is the width the content
    // can really use.
    const int column = d.view->viewport()->width();
    EXPECT_LE(content->width(), column);
    EXPECT_EQ(d.view->horizontalScrollBar()->maximum(), 0);
    // Nothing reaches past the column's right edge: numbers, dates, counts, chart and buttons.
    for (QWidget* w : content->findChildren<QWidget*>()) {
        // A hidden child isn't laid out, so its position proves nothing.
        if (!w->isVisibleTo(content))
            continue;
        const QRect place(w->mapTo(content, QPoint(0, 0)), w->size());
        EXPECT_LE(place.right(), column) << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    const struct {
        const char* name;
        QString whole;
    } values[] = {{"org", p.org}, {"email", p.emails.first()}};
    for (const auto& v : values) {
        SCOPED_TRACE(v.name);
        auto* label = d.find<ElidedLabel>(v.name);
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->elided());
        // U+2026 is the single ellipsis character, not three dots.
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
        EXPECT_EQ(label->toolTip(), v.whole);
        // The shortened text, ellipsis included, has to fit by the label's own font; otherwise it
        // would be clipped a second time when drawn.
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
    }
    // The number's label is cut too; the short number beside it is whole.
    EXPECT_EQ(d.find<ElidedLabel>("number")->text(), p.numbers.first().number);
    bool labelCut = false;
    for (auto* l : d.find("info")->findChildren<ElidedLabel*>())
        labelCut |= l->fullText() == p.numbers.first().label && l->elided() && l->toolTip() == l->fullText();
    EXPECT_TRUE(labelCut);
}

TEST(PersonDetail, TheNameShowsWholeOnAsManyLinesAsItNeeds)
{
    Lang::set(false);
    const struct {
        const char* name;
        int lines; // at least, in the detail column
    } cases[] = {
        {"Ayşe Yılmaz", 1},
        {"Ayşegül Karaosmanoğlu-Büyükkahramanoğulları", 2},
        {"Prof. Dr. Mehmet Ali Büyükkahramanoğulları Karaosmanoğlu", 3},
        // A card without a name shows its address; one word wider than the column.
        {"satinalma.muhasebe@kuzeyanadolu-lojistik.com.tr", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Person p = contact();
        p.name = u(c.name);
        p.org = u("Kuzey Anadolu Lojistik");
        Detail d(p, false, false);
        d.showInColumn(700);
        auto* name = d.find<QLabel>("name");
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text().toStdString(), p.name.toStdString());
        EXPECT_TRUE(name->wordWrap());
        EXPECT_GE(name->height(), name->heightForWidth(name->width()));
        // The height of one line in the label's font turns the label's height into a number of
        // lines.
        const int line = QFontMetrics(name->font()).height();
        EXPECT_GE(name->height(), c.lines * line);
        // The upper bound catches a label stretched with empty space: a one-line name stays under
        // two lines, the longer ones under five.
        EXPECT_LT(name->height(), (c.lines == 1 ? 2 : 5) * line);
        // Inside the column, and the company below the last line.
        QWidget* content = d.view->widget();
        EXPECT_LE(name->mapTo(content, QPoint(name->width(), 0)).x(), d.view->viewport()->width());
        EXPECT_EQ(d.view->horizontalScrollBar()->maximum(), 0);
        auto* org = d.find<QLabel>("org");
        ASSERT_TRUE(org);
        EXPECT_GE(org->mapTo(content, QPoint(0, 0)).y(), name->mapTo(content, QPoint(0, name->height())).y());
        // Every line is drawn: ink in each line's band.
        const QImage picture = name->grab().toImage();
        // The corner pixel is taken as the background, and a pixel of another colour counts as
        // ink.
        const QColor ground = picture.pixelColor(0, 0);
        // Steps down one line height at a time and stops searching a band at its first ink. A
        // strip at the bottom lower than a whole line is left out.
        for (int band = 0; band + line <= picture.height(); band += line) {
            bool ink = false;
            for (int y = band; y < band + line && !ink; ++y)
                for (int x = 0; x < picture.width() && !ink; ++x)
                    ink = picture.pixelColor(x, y) != ground;
            EXPECT_TRUE(ink) << "line at " << band;
        }
    }
}

TEST(PersonDetail, SectionsAndActionsByPerson)
{
    Lang::set(false);
    Person p = contact();
    // The stored "MOBILE" has to appear as "mobile" among the texts below.
    p.numbers.append(PersonNumber{QStringLiteral("0532 111 22 33"), QStringLiteral("MOBILE"), std::nullopt, false});
    p.emails << QStringLiteral("ayse@example.com");
    p.stats[Channel::call] = stat(now - 2 * day, 1, {{2025, 1}});
    // One second short of two hours: 7199 / 3600 gives 1 hour, and the remaining 3599 seconds give
    // 59 whole minutes. The text cuts the seconds off and does not round up to 2 h.
    p.stats[Channel::call].seconds = 7199;
    p.stats[Channel::call].lastOutgoing = true;
    {
        Detail d(p, false, false, true);
        EXPECT_TRUE(d.find("divider") && d.find("added") && d.find("first"));
        EXPECT_TRUE(d.find("channel:call"));
        EXPECT_FALSE(d.find("channel:whatsapp"));
        EXPECT_TRUE(d.find("chart"));
        const QStringList texts = [&] {
            QStringList out;
            for (QLabel* l : d.view->findChildren<QLabel*>())
                out << l->text();
            return out;
        }();
        for (const char* t :
             {"mobile", "email", "1 h 59 min", "call", "· I called", "added to Contacts", "March 4, 2019"})
            EXPECT_TRUE(texts.contains(u(t))) << t;
        ASSERT_TRUE(d.view->openButton());
        EXPECT_EQ(d.view->cleanupButton()->text(), u("Add to cleanup list"));
        EXPECT_TRUE(d.view->cleanupButton()->isEnabled());
        d.view->cleanupButton()->click();
        d.view->protectButton()->click();
        // The view reports the state asked for: both were off, so one click on each button yields
        // true.
        EXPECT_EQ(d.marked, true);
        EXPECT_EQ(d.protect, true);
        // The view isn't shown in this test, so isVisible() would be false for everything in it.
        // isVisibleTo() asks whether the note would appear along with the view.
        EXPECT_FALSE(d.find("protectedNote")->isVisibleTo(d.view.get()));
    }
    {
        Detail d(p, false, true, true); // protected, not marked: cannot be added
        EXPECT_FALSE(d.view->cleanupButton()->isEnabled());
        EXPECT_EQ(d.view->protectButton()->text(), u("Remove protection"));
        EXPECT_TRUE(d.find("protectedNote")->isVisibleTo(d.view.get()));
    }
    {
        Detail d(p, true, true, true); // protected and still marked: can be taken off
        EXPECT_TRUE(d.view->cleanupButton()->isEnabled());
        EXPECT_EQ(d.view->cleanupButton()->text(), u("Remove from cleanup list"));
        d.view->cleanupButton()->click();
        // A stored false, not an empty optional, shows that the callback ran and asked for
        // removal.
        EXPECT_EQ(d.marked, false);
    }
    EXPECT_FALSE(Detail(p, false, false, false).view->openButton()); // nothing on the desktop opens the link
    // The desktop opens links again here, but without a card identifier there is nothing to link
    // to.
    p.contactUID.clear();
    EXPECT_FALSE(Detail(p, false, false, true).view->openButton());

    Person stranger = p;
    stranger.inContacts = false;
    // The identifier is filled in, so the missing open button below is due to inContacts alone.
    stranger.contactUID = QStringLiteral("x");
    Detail s(stranger, false, false, true);
    EXPECT_FALSE(s.find("divider") || s.find("added") || s.find("first"));
    EXPECT_FALSE(s.view->protectButton() || s.view->openButton());
    EXPECT_TRUE(s.view->cleanupButton());

    Person silent = contact();
    Detail n(silent, false, false, true);
    EXPECT_FALSE(n.find("chart"));
    EXPECT_EQ(n.find<QLabel>("headline")->text(), u("No contact on record"));
}

TEST(PersonDetail, DamagedDatesAndDurationsShowWithoutCrashing)
{
    Lang::set(false);
    Person p = contact();
    // NaN, infinity and 1e300 have no calendar date or whole number of minutes, and converting
    // such a double to an integer unchecked is undefined behaviour in C++. They go into the
    // creation date, the numbers, the channel dates and the call duration.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    p.created = nan;
    p.numbers.append(PersonNumber{QStringLiteral("1"), {}, nan, false});
    p.numbers.append(PersonNumber{QStringLiteral("2"), {}, 1e300, false});
    p.stats[Channel::call] = stat(nan, 3, {{2024, 3}});
    p.stats[Channel::call].seconds = std::numeric_limits<double>::infinity();
    p.stats[Channel::whatsapp] = stat(-1e300, 2);
    Detail d(p, false, false);
    EXPECT_TRUE(d.find("channel:call"));
    EXPECT_TRUE(d.find("first"));
}

TEST(ContactsLink, KeepsTheIdentifierWhole)
{
    const QUrl mac = ContactsLink::url(QStringLiteral("4F1C-77:ABPerson"));
    EXPECT_TRUE(mac.isValid());
    EXPECT_EQ(mac.toString(), QStringLiteral("addressbook:4F1C-77:ABPerson"));
    // Unescaped, the question mark would start a query and the hash a fragment, and the identifier
    // would be cut there. path() decodes again, so it must give back the same string.
    const QUrl odd = ContactsLink::url(QStringLiteral("a/b?c#d e"));
    EXPECT_TRUE(odd.isValid());
    EXPECT_EQ(odd.path(), QStringLiteral("a/b?c#d e"));
    EXPECT_FALSE(odd.hasQuery() || odd.hasFragment());
    // An empty identifier yields an invalid URL, not a bare "addressbook:".
    EXPECT_FALSE(ContactsLink::url(QString()).isValid());
}
