/*
 * Words the texts of a person's row and its tooltips, from the arguments alone. Each wording is
 * handed to L() in Turkish and English. Missing data ends in a dash, a sentence saying so or an
 * empty string, so callers need not test for it first.
 */
#include "state/personrow.h"

#include "core/lang.h"
#include "state/datetexts.h"

namespace PersonRow {

QString subtitle(const Person& person)
{
    // Without a name the line says that the person is not in Contacts. With a name it shows the
    // first number, or stays empty when there is none.
    if (!person.inContacts) {
        if (person.name.isEmpty())
            return L("Rehberde kayıtlı değil", "Not in Contacts");
        return person.numbers.isEmpty() ? QString() : person.numbers.first().number;
    }
    QStringList parts;
    if (!person.org.isEmpty())
        parts << person.org;
    if (!person.numbers.isEmpty()) {
        QString first = person.numbers.first().number;
        if (person.numbers.size() > 1)
            first += QStringLiteral(" +") + QString::number(person.numbers.size() - 1);
        parts << first;
    }
    // Joining a list leaves no stray separator: an organisation without numbers stands alone, and
    // a contact with neither gives an empty string.
    return parts.join(QStringLiteral(" · "));
}

QString addedText(const Person& person)
{
    // For the before kind the date is an upper bound, not the day added, so only its month is
    // shown, with wording that says so.
    const AddedInfo a = person.added();
    switch (a.kind) {
    case AddedInfo::exact: return DateTexts::medium(a.date);
    case AddedInfo::before:
        return L(DateTexts::monthShort(a.date) + QStringLiteral(" öncesi"),
                 QStringLiteral("before ") + DateTexts::monthShort(a.date));
    case AddedInfo::unknown: break;
    }
    return QStringLiteral("—");
}

QString addedHelp(const Person& person)
{
    const AddedInfo a = person.added();
    // Worked out ahead of the switch for the two kinds that show it; the unknown kind never reads
    // it.
    const QString d = DateTexts::full(a.date);
    switch (a.kind) {
    case AddedInfo::exact: return L(QStringLiteral("Rehbere eklenme: ") + d, QStringLiteral("Added to Contacts: ") + d);
    case AddedInfo::before:
        return L(QStringLiteral("Kesin gün bilinmiyor; rehber ") + d +
                     QStringLiteral(" tarihinde toplu eşitlenmiş, kişi bundan önce eklenmiş."),
                 QStringLiteral("Exact day unknown: Contacts went through a bulk sync on ") + d +
                     QStringLiteral(", and this contact was added before that."));
    case AddedInfo::unknown: break;
    }
    return L("Rehbere eklenme tarihi bilinmiyor", "Date added to Contacts is unknown");
}

QString chipHelp(Channel channel, const ChannelStat& stat)
{
    // The date and the count are independent, so a channel can read "last —, 3 in total".
    const QString date = stat.last ? DateTexts::full(*stat.last) : QStringLiteral("—");
    const QString count = QString::number(stat.count);
    return L(channel.title() + QStringLiteral(": son ") + date + QStringLiteral(", toplam ") + count,
             channel.title() + QStringLiteral(": last ") + date + QStringLiteral(", ") + count +
                 QStringLiteral(" in total"));
}

} // namespace PersonRow
