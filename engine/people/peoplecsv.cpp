/*
 * Turns a list of people into semicolon-separated text for spreadsheets. Each person becomes a
 * list of plain cells, the personal columns first, then a date and a count per channel. The join
 * step passes every cell through q, which adds the formula guard and the quotes. Header and rows
 * take this same path, so their cell lists have to stay equal in length and order.
 */
#include "core/lang.h"
#include "engine/people/peoplebuilder.h"

#include <QLocale>

namespace PeopleBuilder {
namespace {

// Spreadsheets run a cell that starts with one of these as a formula; a phone number made only
// of harmless characters is left as it is.
bool needsFormulaGuard(const QString& text)
{
    if (text.isEmpty())
        return false;
    const char32_t first = text.toUcs4().first();
    if (first != U'=' && first != U'+' && first != U'-' && first != U'@' && first != U'\t' && first != U'\r')
        return false;
    static const QString harmless = QStringLiteral("0123456789 +(),-./");
    // One character outside the set is enough: "+90 (532) 111" stays as it is, while "+90 ext"
    // gets the guard, and so does any text starting with "=", "@" or a tab, which the set lacks.
    for (QChar c : text)
        if (!harmless.contains(c))
            return true;
    return false;
}

QString q(const QString& text)
{
    QString cell = needsFormulaGuard(text) ? QLatin1Char('\'') + text : text;
    // Doubling comes before the outer quotes are added, since those must stay single: =A"1 ends up
    // as "'=A""1".
    cell.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

} // namespace

QString csv(const QList<Person>& people)
{
    const QLocale locale = QLocale::system();
    const auto date = [&](const std::optional<Date>& d) {
        return d ? locale.toString(Dates::toDateTime(*d).toLocalTime(), QStringLiteral("yyyy-MM-dd")) : QString();
    };
    const auto added = [&](const Person& p) {
        if (!p.inContacts || !p.created)
            return QString();
        const QString day = date(p.created);
        // A bulk date tells only that the contact existed by then, so the cell gives it as an
        // upper bound.
        return p.createdBulk ? L(day + QStringLiteral(" öncesi"), QStringLiteral("before ") + day) : day;
    };
    const auto join = [](const QStringList& cells) {
        QStringList quoted;
        quoted.reserve(cells.size());
        for (const QString& c : cells)
            quoted.append(q(c));
        return quoted.join(QLatin1Char(';'));
    };

    QStringList lines;
    lines.reserve(people.size() + 1);
    lines.append(join({L("Ad", "Name"), L("Şirket", "Company"), L("Numaralar", "Numbers"), L("Rehberde", "In Contacts"),
                       L("Rehbere eklenme", "Added to Contacts"), L("İlk iletişim", "First contact"),
                       L("Son iletişim", "Last contact"), L("Son arama", "Last call"), L("Arama sayısı", "Call count"),
                       L("Son WhatsApp", "Last WhatsApp"), L("WhatsApp mesajı", "WhatsApp messages"),
                       L("Son mesaj", "Last message"), L("Mesaj sayısı", "Message count"),
                       L("Son Telegram", "Last Telegram"), L("Telegram mesajı", "Telegram messages")}));

    for (const Person& p : people) {
        QStringList numbers;
        for (const PersonNumber& n : p.numbers)
            numbers.append(n.number);
        QStringList cells{p.name,
                          p.org,
                          numbers.join(QStringLiteral(", ")),
                          p.inContacts ? L("evet", "yes") : L("hayır", "no"),
                          added(p),
                          date(p.firstContact()),
                          date(p.lastContact())};
        // Two cells per channel in the order of allCases, under the last eight of the fifteen
        // titles above. A channel without a statistic still fills both, with an empty date and 0,
        // so later columns do not shift.
        for (Channel c : Channel::allCases) {
            const ChannelStat* s = p.stat(c);
            cells.append(date(s ? s->last : std::nullopt));
            cells.append(QString::number(s ? s->count : 0));
        }
        lines.append(join(cells));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace PeopleBuilder
