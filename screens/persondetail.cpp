/*
 * Shows one person in a scrolling column: header, info card, a card for each channel with contact,
 * a chart by year, and the action buttons. The constructor builds all of it from its own copy of
 * the person, with static helpers working out the texts. Afterwards only two things are updated in
 * place: setMarks() for the cleanup and protection state, and setNow() for texts that depend on
 * the current time. The buttons don't change that state themselves; they pass the opposite of it
 * to the callbacks, and the new state comes back through setMarks(). shows() tells whether a given
 * person still matches what was built.
 */
#include "screens/persondetail.h"

#include "core/lang.h"
#include "desktop/contactslink.h"
#include "state/datetexts.h"
#include "widgets/avatar.h"
#include "widgets/card.h"
#include "widgets/colors.h"
#include "widgets/elidedlabel.h"
#include "widgets/symbols.h"
#include "widgets/theme.h"
#include "widgets/ui.h"
#include "widgets/wrappinglabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

using Theme::TextStyle;

namespace {

// A value on one line, cut short to the column with the whole text as its tooltip.
ElidedLabel* elided(const QString& text, TextStyle style, std::optional<NamedColor> tone = std::nullopt)
{
    // Without a tone the label keeps its default colour.
    auto* l = new ElidedLabel(text);
    l->setFont(Theme::font(style));
    if (tone)
        Theme::setTone(l, *tone);
    return l;
}

// A card row: the label at the leading edge, the value at the trailing edge.
QWidget* row(const QString& label, QWidget* value, Qt::Alignment align = Qt::AlignTop)
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // The value has the room first: a long label is cut before a short value is.
    ElidedLabel* name = elided(label, TextStyle::callout, NamedColor::secondary);
    name->setShortest(72);
    // Reaches only a value that is itself an ElidedLabel. A value wrapped by column() is a plain
    // widget here, so its caller has to set the shortest width, as the constructor does for phone
    // numbers.
    if (auto* text = qobject_cast<ElidedLabel*>(value))
        text->setShortest(150);
    h->addWidget(name, 0, align | Qt::AlignLeft);
    // Takes up the spare width, which keeps the label and the value at opposite edges.
    h->addStretch(1);
    h->addWidget(value, 0, align | Qt::AlignRight);
    return w;
}

// Stacks the lines of one value, each aligned to the trailing edge, so that row() can place them
// as a single widget. The lines get their parent through the layout.
QWidget* column(const QList<QWidget*>& lines, int spacing)
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    for (QWidget* line : lines)
        v->addWidget(line, 0, Qt::AlignRight);
    return w;
}

Card* card()
{
    auto* c = new Card(nullptr, 10);
    // Callers fetch this layout back with a static_cast to QVBoxLayout, so it has to stay one.
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(8);
    return c;
}

// A small line under a value. Only a sentence wraps: a short caption wrapped in the value's column
// took a second line for which its row had not made room, and was cut off.
QLabel* caption2(const QString& text, NamedColor tone, bool wrap = false)
{
    QLabel* l = Ui::label(text, TextStyle::caption, tone, wrap);
    QFont f = l->font();
    // Set on the finished label, because Ui::label has already given it the caption style's font;
    // the pixel size then replaces that font's size and keeps the rest.
    f.setPixelSize(10);
    l->setFont(f);
    l->setAlignment(Qt::AlignRight);
    return l;
}

// Title line with the count, then the last contact, then for calls the total time. The last two
// lines are left out when the stat has nothing for them.
QWidget* channelCard(Channel channel, const ChannelStat& stat)
{
    Card* c = card();
    auto* v = static_cast<QVBoxLayout*>(c->layout());

    auto* title = new QWidget;
    auto* th = new QHBoxLayout(title);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(6);
    th->addWidget(Ui::symbol(channel.icon(), 15, Colors::channel(channel)));
    QLabel* name = Ui::label(channel.title(), TextStyle::headline, Colors::channel(channel));
    th->addWidget(name);
    th->addStretch(1);
    QLabel* count = Ui::label(QString::number(stat.count), TextStyle::title3);
    count->setFont(Theme::font(TextStyle::title3, QFont::DemiBold));
    count->setObjectName(QStringLiteral("count"));
    th->addWidget(count);
    // Only English needs the singular: 1 gives "call", 2 gives "calls". The Turkish noun stays the
    // same after a number.
    const bool one = stat.count == 1;
    const QString unit = channel == Channel::call
                             ? L(QStringLiteral("arama"), one ? QStringLiteral("call") : QStringLiteral("calls"))
                             : L(QStringLiteral("mesaj"), one ? QStringLiteral("message") : QStringLiteral("messages"));
    th->addWidget(Ui::label(unit, TextStyle::callout, NamedColor::secondary));
    v->addWidget(title);

    if (stat.last) {
        auto* last = new QWidget;
        auto* lh = new QHBoxLayout(last);
        lh->setContentsMargins(0, 0, 0, 0);
        lh->setSpacing(4);
        lh->addWidget(Ui::label(L("son", "last"), TextStyle::callout, NamedColor::secondary));
        lh->addStretch(1);
        lh->addWidget(Ui::label(DateTexts::full(*stat.last), TextStyle::callout));
        // The direction has three states: outgoing, incoming and not known. When it is not known,
        // the date stands without a direction rather than with a guessed one.
        if (stat.lastOutgoing) {
            const bool call = channel == Channel::call;
            const QString dir = *stat.lastOutgoing
                                    ? (call ? L("· ben aradım", "· I called") : L("· ben yazdım", "· I wrote"))
                                    : (call ? L("· o aradı", "· they called") : L("· o yazdı", "· they wrote"));
            lh->addWidget(Ui::label(dir, TextStyle::callout, NamedColor::secondary));
        }
        v->addWidget(last);
    }
    // A total is shown for calls only, and not when it is zero, for instance when no call has a
    // duration.
    if (channel == Channel::call && stat.seconds > 0)
        v->addWidget(row(L("toplam süre", "total time"),
                         Ui::label(DateTexts::duration(stat.seconds), TextStyle::callout), Qt::AlignVCenter));
    return c;
}

// Part of shows(): a field that the cards or the chart draw has to be compared here, or a change
// in it would go unnoticed and the old panel would count as up to date.
bool sameStat(const ChannelStat& a, const ChannelStat& b)
{
    return a.first == b.first && a.last == b.last && a.lastOutgoing == b.lastOutgoing && a.count == b.count &&
           a.seconds == b.seconds && a.perYear == b.perYear;
}

} // namespace

// Compares content, not just the id, so a person whose name, numbers or statistics changed under
// the same id gives false. Protection and cleanup marks are left out on purpose of the comparison:
// setMarks() changes them without a rebuild. Anything newly drawn from the person has to be added
// here. The four-iterator std::equal also gives false when one person has more channels than the
// other.
bool PersonDetail::shows(const Person& p) const
{
    const Person& q = person_;
    return p.id == q.id && p.name == q.name && p.org == q.org && p.numbers == q.numbers && p.emails == q.emails &&
           p.created == q.created && p.createdBulk == q.createdBulk && p.inContacts == q.inContacts &&
           p.contactUID == q.contactUID && p.cardUIDs == q.cardUIDs &&
           std::equal(p.stats.begin(), p.stats.end(), q.stats.begin(), q.stats.end(),
                      [](const auto& a, const auto& b) { return a.first == b.first && sameStat(a.second, b.second); });
}

// One point for each channel and year that has an entry; a person without yearly counts gives an
// empty list, and the constructor then makes no chart.
QList<YearPoint> PersonDetail::points(const Person& person)
{
    QList<YearPoint> out;
    for (Channel c : Channel::allCases)
        if (const ChannelStat* stat = person.stat(c))
            for (auto it = stat->perYear.cbegin(); it != stat->perYear.cend(); ++it)
                out.append(YearPoint{it.key(), c, it.value()});
    // The points were gathered channel by channel, so the sort has to be stable to keep the order
    // of Channel::allCases within a year. If the first channel has 2021 and 2023 and the second
    // has 2021, the result is first 2021, second 2021, first 2023.
    std::stable_sort(out.begin(), out.end(), [](const YearPoint& a, const YearPoint& b) { return a.year < b.year; });
    return out;
}

// The sentence under the name. It depends on `now`, which is why setNow() works it out again
// instead of the constructor setting it once.
QString PersonDetail::headline(const Person& person, Date now)
{
    const std::optional<Date> last = person.lastContact();
    if (!last)
        return L("Kayıtlarda hiç iletişim yok", "No contact on record");
    QString text = L("Son iletişim ", "Last contact ") + DateTexts::longText(last, now);
    // The channel is optional even when there is a date; the text then ends after the date.
    if (const auto channel = person.lastChannel())
        text += QStringLiteral(" · ") + channel->title();
    return text;
}

// Gives the most exact text the records support: a full date with its channel, a bare year, or no
// value, in which case the constructor leaves the row out.
std::optional<QString> PersonDetail::firstContactText(const Person& person)
{
    const std::optional<Date> first = person.firstContact();
    const std::optional<int> firstYear = person.firstYear();
    // Without a date, a known year is still worth showing; with neither there is nothing to say.
    if (!first)
        return firstYear ? std::optional<QString>(QString::number(*firstYear)) : std::nullopt;
    // The yearly counts can reach further back than the earliest dated contact. With a first date
    // in March 2021 and a first year of 2019, the answer is "2019", since the 2021 date would not
    // be the first contact. The date is tested as usable before its year is taken.
    if (firstYear && DateTexts::usable(*first) && *firstYear < Dates::localYear(*first))
        return QString::number(*firstYear);
    QString text = DateTexts::full(*first);
    if (const auto channel = person.firstChannel())
        text += QStringLiteral(" · ") + channel->title();
    return text;
}

// Says for each number, at the same index as in person.numbers, whether to show the day it was
// added. The dates are shown only when they tell the numbers apart.
QList<bool> PersonDetail::numberCaptions(const Person& person)
{
    QSet<qint64> days;
    // Collects the distinct days, leaving out numbers marked bulk and numbers without a date.
    // Numbers added on days 100, 100 and 250 give two days, so all three get a caption; if all
    // were added on day 100, none would.
    for (const PersonNumber& n : person.numbers)
        if (!n.bulk && n.created)
            if (const auto day = DateTexts::dayNumber(*n.created))
                days.insert(*day);
    QList<bool> out;
    // The conditions are repeated for each number, because two distinct days among the others say
    // nothing about this one. A true entry therefore means that `created` has a value, which the
    // constructor relies on when it dereferences it.
    for (const PersonNumber& n : person.numbers)
        out.append(days.size() >= 2 && !n.bulk && n.created && DateTexts::usable(*n.created));
    return out;
}

// Turns a stored label into the word shown beside the number: a generic word for an empty label, a
// translation for a standard one, and the label in lower case for the rest.
QString PersonDetail::numberLabel(const QString& label)
{
    // The standard labels are stored in English (the reader has taken off their "_$!<…>!$_"); shown
    // as stored, a Turkish window said "home" and "mobile", and lower case made "iPhone" "iphone".
    static const std::pair<const char*, std::pair<const char*, const char*>> standard[] = {
        {"Mobile", {"cep", "mobile"}},
        {"iPhone", {"iPhone", "iPhone"}},
        {"Home", {"ev", "home"}},
        {"Work", {"iş", "work"}},
        {"Main", {"ana", "main"}},
        {"HomeFAX", {"ev faksı", "home fax"}},
        {"WorkFAX", {"iş faksı", "work fax"}},
        {"OtherFAX", {"diğer faks", "other fax"}},
        {"Pager", {"çağrı cihazı", "pager"}},
        {"Other", {"diğer", "other"}},
    };
    if (label.isEmpty())
        return L("numara", "number");
    // The match is exact, including case: "Home" is translated, while a label stored as "home"
    // falls through and is shown as it is. The table holds both languages and L chooses on each
    // call.
    for (const auto& [stored, shown] : standard)
        if (label == QLatin1String(stored))
            return L(shown.first, shown.second);
    return label.toLower();
}

// Builds the column from top to bottom and leaves empty the texts that depend on the marks or the
// time. Optional parts stay unbuilt rather than hidden, so protect_, note_, open_, chart_ and
// addedAgo_ each exist only for some people.
PersonDetail::PersonDetail(const Person& person, bool marked, bool isProtected, Date now,
                           std::function<void(bool)> setProtected, std::function<void(bool)> setMarked,
                           const Services& services, QWidget* parent)
    : QScrollArea(parent), person_(person), setProtected_(std::move(setProtected)), setMarked_(std::move(setMarked))
{
    setFrameShape(QFrame::NoFrame);
    // The content follows the width of the column, and with the horizontal bar off, long texts
    // have to wrap or be cut short instead of scrolling sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(16);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    header->setContentsMargins(0, 8, 0, 0);
    header->addWidget(new Avatar(person.name, 76, person.inContacts), 0, Qt::AlignHCenter);
    // The heading is read in full: on as many lines as it needs, never cut.
    auto* name = new WrappingLabel(person.displayName());
    name->setFont(Theme::font(TextStyle::title2, QFont::DemiBold));
    name->setAlignment(Qt::AlignHCenter);
    name->setObjectName(QStringLiteral("name"));
    header->addWidget(name);
    if (!person.org.isEmpty()) {
        ElidedLabel* org = elided(person.org, TextStyle::body, NamedColor::secondary);
        org->setAlignment(Qt::AlignHCenter);
        org->setObjectName(QStringLiteral("org"));
        header->addWidget(org);
    }
    // Empty until setNow() at the end of the constructor gives it its text and colour.
    headline_ = Ui::label(QString(), TextStyle::callout, std::nullopt, true);
    headline_->setAlignment(Qt::AlignHCenter);
    headline_->setObjectName(QStringLiteral("headline"));
    header->addWidget(headline_);
    v->addLayout(header);

    // Info card.
    Card* info = card();
    info->setObjectName(QStringLiteral("info"));
    auto* iv = static_cast<QVBoxLayout*>(info->layout());
    const QList<bool> captions = numberCaptions(person);
    // Runs by index because captions runs parallel to the numbers.
    for (qsizetype i = 0; i < person.numbers.size(); ++i) {
        const PersonNumber& n = person.numbers[i];
        ElidedLabel* number = elided(n.number, TextStyle::callout);
        number->setObjectName(QStringLiteral("number"));
        // row() receives the column around this label and can't set this on the label itself, so
        // it is done here.
        number->setShortest(150);
        Ui::makeSelectable(number);
        number->setAlignment(Qt::AlignRight);
        QList<QWidget*> lines{number};
        if (captions[i])
            lines << caption2(L("eklenme ", "added ") + DateTexts::full(*n.created), NamedColor::secondary);
        iv->addWidget(row(numberLabel(n.label), column(lines, 1)));
    }
    for (const QString& mail : person.emails) {
        ElidedLabel* address = elided(mail, TextStyle::callout);
        address->setObjectName(QStringLiteral("email"));
        Ui::makeSelectable(address);
        iv->addWidget(row(L("e-posta", "email"), address, Qt::AlignVCenter));
    }
    // The date added and the first contact are shown for people in Contacts only. For others the
    // card ends with the numbers and addresses, and the headline still tells of the last contact.
    if (person.inContacts) {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setObjectName(QStringLiteral("divider"));
        iv->addWidget(line);
        const AddedInfo added = person.added();
        QList<QWidget*> lines;
        QLabel* note = nullptr;
        switch (added.kind) {
        case AddedInfo::exact:
            // Only an exact date gets the "how long ago" line. It is kept in addedAgo_ so that
            // setNow() can fill it now and refresh it later; for the other two kinds the pointer
            // is not set.
            addedAgo_ = caption2(QString(), NamedColor::secondary);
            lines << Ui::label(DateTexts::full(added.date), TextStyle::callout) << addedAgo_;
            break;
        case AddedInfo::before:
            lines << Ui::label(L(DateTexts::monthYear(added.date) + QStringLiteral(" öncesi"),
                                 QStringLiteral("before ") + DateTexts::monthYear(added.date)),
                               TextStyle::callout);
            // A sentence, not a value: it takes the card's width under the date, not the value's
            // narrow column.
            note = caption2(L("Kesin gün bilinmiyor: rehber o tarihte toplu eşitlenmiş.",
                              "Exact day unknown: Contacts went through a bulk sync on that date."),
                            NamedColor::orange, true);
            note->setObjectName(QStringLiteral("addedNote"));
            break;
        case AddedInfo::unknown: lines << Ui::label(L("bilinmiyor", "unknown"), TextStyle::callout); break;
        }
        QWidget* addedRow = row(L("rehbere eklenme", "added to Contacts"), column(lines, 2));
        // With a note, the row and the note go into one more widget, so the info card treats them
        // as a single entry with their own small spacing.
        if (note) {
            auto* withNote = new QWidget;
            auto* nv = new QVBoxLayout(withNote);
            nv->setContentsMargins(0, 0, 0, 0);
            nv->setSpacing(2);
            nv->addWidget(addedRow);
            nv->addWidget(note);
            addedRow = withNote;
        }
        // Set after the wrapping, so the name "added" stands for the whole entry, including the
        // note when there is one.
        addedRow->setObjectName(QStringLiteral("added"));
        iv->addWidget(addedRow);
        if (const auto first = firstContactText(person)) {
            QLabel* value = Ui::label(*first, TextStyle::callout, std::nullopt, true);
            value->setAlignment(Qt::AlignRight);
            QWidget* firstRow = row(L("ilk iletişim", "first contact"), value);
            firstRow->setObjectName(QStringLiteral("first"));
            firstRow->setToolTip(
                L("Kayıtlarda bu kişiyle görünen en eski arama ya da mesaj. Kayıtlar yalnızca listenin "
                  "üstündeki \"kayıt derinliği\" kadar geriye gider.",
                  "The earliest call or message with this contact in the records. Records only go "
                  "back as far as the \"record depth\" shown above the list."));
            iv->addWidget(firstRow);
        }
    }
    v->addWidget(info);

    // Channel cards.
    for (Channel c : Channel::allCases)
        if (const ChannelStat* stat = person.stat(c); stat && stat->count >= 1) {
            // A channel may have a stat with a count of zero; it gets no card. The cards follow
            // the order of Channel::allCases.
            QWidget* w = channelCard(c, *stat);
            w->setObjectName(QStringLiteral("channel:") + c.rawValue());
            v->addWidget(w);
        }

    // Chart.
    const QList<YearPoint> pts = points(person);
    if (!pts.isEmpty()) {
        Card* chartCard = card();
        chartCard->setObjectName(QStringLiteral("chart"));
        chartCard->layout()->addWidget(Ui::label(L("Yıllara göre", "By year"), TextStyle::headline));
        chart_ = new YearChart(pts);
        chartCard->layout()->addWidget(chart_);
        v->addWidget(chartCard);
    }

    // Actions.
    auto* actions = new QVBoxLayout;
    actions->setSpacing(8);
    cleanup_ = new QPushButton;
    cleanup_->setObjectName(QStringLiteral("cleanup"));
    cleanup_->setMinimumHeight(32);
    // Reads marked_ at the moment of the click, so one connection serves both directions. The
    // button's look changes only when setMarks() is called with the new state.
    connect(cleanup_, &QPushButton::clicked, this, [this] { setMarked_(!marked_); });
    actions->addWidget(cleanup_);
    // Protection and the link to Contacts make sense only for someone in Contacts. protect_ and
    // note_ are made together, so setMarks() needs to test only protect_.
    if (person.inContacts) {
        protect_ = new QPushButton;
        protect_->setObjectName(QStringLiteral("protect"));
        protect_->setMinimumHeight(32);
        connect(protect_, &QPushButton::clicked, this, [this] { setProtected_(!protected_); });
        actions->addWidget(protect_);
        note_ = Ui::label(L("Bu kişi korunuyor: temizlik listesine eklenemez ve bu uygulama onu rehberden "
                            "silmez.",
                            "This contact is protected: it can't be added to the cleanup list and this app "
                            "won't delete it from Contacts."),
                          TextStyle::caption, NamedColor::secondary, true);
        note_->setAlignment(Qt::AlignHCenter);
        note_->setObjectName(QStringLiteral("protectedNote"));
        actions->addWidget(note_);
        const QUrl link = ContactsLink::url(person.contactUID);
        // Both have to hold for the button to exist: a valid link for this person, and a desktop
        // that can open it. The desktop is asked only once the link is valid.
        if (link.isValid() && services.contactsLinkOpens()) {
            open_ = new QPushButton(L("Kişiler'de aç", "Open in Contacts"));
            Symbols::setIcon(open_, Symbol::personCropCircle, NamedColor::primary);
            open_->setMinimumHeight(32);
            // `services` is a reference that may be gone by the time of a click, so the function
            // and the link are copied into the handler.
            connect(open_, &QPushButton::clicked, this,
                    [link, openLink = services.openContactsLink] { openLink(link); });
            actions->addWidget(open_);
        }
    }
    v->addLayout(actions);
    v->addStretch(1);
    setWidget(content);
    // These two calls complete the panel: the cleanup button has no text or icon before
    // setMarks(), and the headline is blank before setNow(). Both need the widgets made above.
    setMarks(marked, isProtected);
    setNow(now);
}

// Stores the new state for the click handlers and brings the buttons into line with it. It calls
// neither callback, so it can be used to pass on a change made elsewhere without starting another
// one.
void PersonDetail::setMarks(bool marked, bool isProtected)
{
    marked_ = marked;
    protected_ = isProtected;
    Ui::setButtonText(cleanup_, marked ? L("Temizlik listesinden çıkar", "Remove from cleanup list")
                                       : L("Temizlik listesine ekle", "Add to cleanup list"));
    Symbols::setIcon(cleanup_, marked ? Symbol::arrowUturnBackward : Symbol::trash, NamedColor::white);
    Ui::makeProminent(cleanup_);
    Theme::setTone(cleanup_, marked ? NamedColor::gray : NamedColor::red, QPalette::Button);
    // Protection blocks adding, not removing. Protected and not on the list: off. Protected but
    // already on the list: still on, so the person can be taken off it.
    cleanup_->setEnabled(!(isProtected && !marked));
    // Null for a person who is not in Contacts; note_ is missing in that case too.
    if (protect_) {
        Ui::setButtonText(protect_, isProtected ? L("Korumayı kaldır", "Remove protection")
                                                : L("Koru: asla silinmesin", "Protect: never delete"));
        Symbols::setIcon(protect_, isProtected ? Symbol::lockOpen : Symbol::lockShield, NamedColor::primary);
        note_->setVisible(isProtected);
    }
}

// Refreshes what ages as time passes: the headline, its colour by how recent the last contact is,
// and the "how long ago" line. Everything else in the panel stays as built, so this can be called
// for each new time without a rebuild.
void PersonDetail::setNow(Date now)
{
    headline_->setText(headline(person_, now));
    Theme::setTone(headline_, Colors::recency(person_.lastContact(), now));
    // The label exists only when the added date is exact, so a "before" or unknown date never gets
    // an elapsed time here.
    if (addedAgo_)
        addedAgo_->setText(DateTexts::longText(person_.added().date, now));
}
