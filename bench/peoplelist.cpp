// The people list with 50,000 people: a change of filter, search text (per keystroke) or sort
// order must update the list within a frame (16 ms), a screenful of rows must paint in 4 ms, and
// selecting a person must show the detail within a frame. Each figure is printed beside a plain
// pass over the same people doing the least such work could do (one look at every person, the
// names of a screenful drawn as plain text, one walk over the person's statistics).
#include "state/peoplelist.h"
#include "bench/common/run.h"
#include "desktop/contactslink.h"
#include "screens/persondetail.h"
#include "screens/personrowdelegate.h"
#include "state/model.h"
#include "state/modelservices.h"
#include "state/peoplerows.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QListView>
#include <QPainter>

#include <random>

namespace {

constexpr double day = 86400.0;
const Date now = Dates::fromDateTime(QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC));

// A heavy user's people: Turkish names with their capitals, one to three numbers, calls on most,
// chats on many, years of per-year counts, some people outside Contacts.
LoadResult generated(int count)
{
    static const char* given[] = {"Ali",   "Ayşe", "Mehmet", "Fatma", "İsmail", "Zeynep", "Can",  "Elif",
                                  "Burak", "Ece",  "Oğuz",   "Şule",  "Işık",   "Deniz",  "Emre", "Selin"};
    static const char* family[] = {"Yılmaz", "Kaya",  "Demir", "Şahin", "Çelik", "Yıldız", "Aydın", "Öztürk",
                                   "Arslan", "Doğan", "Kılıç", "Aslan", "Çetin", "Kara",   "Koç",   "Kurt"};
    std::mt19937 random(7);
    LoadResult r;
    r.people.reserve(count);
    for (int i = 0; i < count; ++i) {
        Person p;
        p.inContacts = random() % 10 != 0;
        if (p.inContacts || random() % 3 == 0)
            p.name = QString::fromUtf8(given[random() % 16]) + u' ' + QString::fromUtf8(family[random() % 16]);
        p.id = p.inContacts ? QStringLiteral("ad:%1 %2").arg(p.name).arg(i) : QStringLiteral("no:%1").arg(i);
        const int numbers = 1 + int(random() % 3);
        for (int n = 0; n < numbers; ++n)
            p.numbers.append(PersonNumber{QStringLiteral("+90 5%1").arg(5000000u + random() % 4000000u),
                                          {},
                                          now - double(random() % 4000) * day,
                                          random() % 5 == 0});
        if (p.inContacts) {
            p.created = p.numbers.first().created;
            p.createdBulk = p.numbers.first().bulk;
            p.contactUID = QStringLiteral("UID-%1:ABPerson").arg(i);
        }
        for (Channel c : Channel::allCases) {
            if (random() % (c == Channel::call ? 4 : 3) == 0)
                continue;
            ChannelStat s;
            s.count = 1 + qint64(random() % 300);
            s.last = now - double(random() % 3000) * day;
            s.first = *s.last - double(random() % 3000) * day;
            s.lastOutgoing = random() % 2 == 0;
            s.seconds = c == Channel::call ? double(random() % 100000) : 0;
            for (int y = Dates::localYear(*s.first); y <= Dates::localYear(*s.last); ++y)
                s.perYear[y] = 1 + qint64(random() % 40);
            p.stats[c] = s;
        }
        r.people.append(std::move(p));
    }
    return r;
}

// 50,000 people; a quick run takes 500.
int people()
{
    return BenchRun::size(50000, 500);
}

struct Fixture {
    Model model;
    PeopleRows rows{model};
    PersonRowDelegate delegate{model, rows};
    QListView view; // the widget the delegate paints for

    Fixture() : model(services())
    {
        model.reload();
        while (model.loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QList<qsizetype> all;
        for (qsizetype i = 0; i < model.result().people.size(); ++i)
            all.append(i);
        rows.setPositions(all);
        delegate.setChannels(model.activeChannels());
        view.resize(900, 800);
    }
    static Model::Services services()
    {
        Model::Services s = ModelServices::real();
        s.contactsAccess = [] { return AuthorizationStatus::denied; }; // no duplicate scan
        s.load = [](const std::optional<QString>&, const std::optional<QString>&) { return generated(people()); };
        s.dupIgnored = [] { return std::optional<QSet<QString>>(QSet<QString>()); };
        s.lockIsOn = [] { return false; };
        s.now = [] { return now; };
        s.listBackups = [] { return QList<BackupFile>(); };
        return s;
    }
};

Fixture& fixture()
{
    return BenchRun::shared<Fixture>();
}

const char* const filters[] = {"all contacts, newest first",  "search \"ay\" (keystroke)", "search \"532 12\" (digits)",
                               "WhatsApp, older than 1 year", "added in a year",           "sorted by name"};

PeopleFilter filterOf(int which)
{
    PeopleFilter f;
    switch (which) {
    case 1: f.search = QStringLiteral("ay"); break;
    case 2: f.search = QStringLiteral("532 12"); break;
    case 3:
        f.channel = Channel::whatsapp;
        f.age = AgeFilter::y1;
        break;
    case 4: f.added = AddedFilter::ofYear(2022); break;
    case 5: f.sort = PersonSort::name; break;
    default: break;
    }
    return f;
}

void BM_ListUpdate(benchmark::State& state)
{
    Fixture& f = fixture();
    const PeopleFilter filter = filterOf(int(state.range(0)));
    const QList<qsizetype>& members = f.model.members(Pane::all);
    qsizetype kept = 0;
    for (auto _ : state) {
        const QList<qsizetype> list =
            PeopleList::compute(f.model.peopleIndex(), f.model.result().people, members, filter, now);
        kept = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.SetLabel(
        QStringLiteral("%1 (%2 kept)").arg(QString::fromUtf8(filters[state.range(0)])).arg(kept).toStdString());
}

// The floor of any list update: one look at each member and a copy of the kept positions.
void BM_ListUpdatePlainPass(benchmark::State& state)
{
    Fixture& f = fixture();
    const QList<qsizetype>& members = f.model.members(Pane::all);
    for (auto _ : state) {
        QList<qsizetype> list;
        list.reserve(members.size());
        for (qsizetype i : members)
            if (f.model.peopleIndex().facts(i).flags != 0xff)
                list.append(i);
        benchmark::DoNotOptimize(list.data());
    }
}

constexpr int screenful = 18; // rows of 50 pixels in a tall window

void BM_PaintScreenful(benchmark::State& state)
{
    Fixture& f = fixture();
    QImage image(900, screenful * PersonRowDelegate::rowHeight, QImage::Format_ARGB32_Premultiplied);
    int first = 0;
    for (auto _ : state) {
        QPainter p(&image);
        for (int r = 0; r < screenful; ++r) {
            QStyleOptionViewItem option;
            option.rect = QRect(0, r * PersonRowDelegate::rowHeight, 900, PersonRowDelegate::rowHeight);
            option.widget = &f.view;
            f.delegate.paint(&p, option, f.rows.index(first + r));
        }
        first = (first + screenful) % (people() - screenful); // a new screenful each time, as when scrolling
    }
}

// The floor: the same rows with only their names drawn.
void BM_PaintScreenfulPlainPass(benchmark::State& state)
{
    Fixture& f = fixture();
    QImage image(900, screenful * PersonRowDelegate::rowHeight, QImage::Format_ARGB32_Premultiplied);
    int first = 0;
    for (auto _ : state) {
        QPainter p(&image);
        for (int r = 0; r < screenful; ++r)
            p.drawText(QRect(0, r * PersonRowDelegate::rowHeight, 900, PersonRowDelegate::rowHeight), Qt::AlignVCenter,
                       f.rows.person(first + r).displayName());
        first = (first + screenful) % (people() - screenful);
    }
}

void BM_ShowDetail(benchmark::State& state)
{
    Fixture& f = fixture();
    int i = 0;
    for (auto _ : state) {
        const Person& p = f.model.result().people[i++ % f.model.result().people.size()];
        // As the application asks: whether the desktop opens the card's link.
        PersonDetail detail(
            p, false, false, now, [](bool) {}, [](bool) {},
            {[] { return ContactsLink::handlerExists(); }, [](const QUrl&) {}});
        detail.resize(320, 800);
        QImage image(320, 800, QImage::Format_ARGB32_Premultiplied);
        detail.render(&image);
    }
}

// The floor: one walk over the person's statistics, as any detail must read them.
void BM_ShowDetailPlainPass(benchmark::State& state)
{
    Fixture& f = fixture();
    int i = 0;
    for (auto _ : state) {
        const Person& p = f.model.result().people[i++ % f.model.result().people.size()];
        qint64 sum = 0;
        for (const auto& [c, s] : p.stats)
            for (qint64 v : s.perYear)
                sum += v;
        benchmark::DoNotOptimize(sum);
    }
}

[[maybe_unused]] const bool registered = BenchRun::add({
    {"BM_ListUpdate", BM_ListUpdate, [](auto* b) { b->DenseRange(0, 5)->Unit(benchmark::kMillisecond); }},
    {"BM_ListUpdatePlainPass", BM_ListUpdatePlainPass, [](auto* b) { b->Unit(benchmark::kMillisecond); }},
    {"BM_PaintScreenful", BM_PaintScreenful, [](auto* b) { b->Unit(benchmark::kMicrosecond); }},
    {"BM_PaintScreenfulPlainPass", BM_PaintScreenfulPlainPass, [](auto* b) { b->Unit(benchmark::kMicrosecond); }},
    {"BM_ShowDetail", BM_ShowDetail, [](auto* b) { b->Unit(benchmark::kMillisecond); }},
    {"BM_ShowDetailPlainPass", BM_ShowDetailPlainPass, [](auto* b) { b->Unit(benchmark::kMicrosecond); }},
});

} // namespace
