/*
 * Builds the sentences a source card adds when records or dates were left out, and gives a
 * backup's folder name. Both sentence builders hand L the Turkish text first and the English one
 * second, and both Turkish texts end in the same shared reason.
 */
#include "engine/records/sourcestatus.h"

#include "core/lang.h"

#include <QFileInfo>

QString BackupStatus::folder() const
{
    return info.folderName();
}

namespace {

// Starts with a blank and the verb, so it completes whatever subject precedes it: 3 and "mesaj"
// give " Tarihi okunamayan 3 mesaj sayılmadı: ...".
const QString trWhy = QStringLiteral(" sayılmadı: tarih sayı değil, 1995'ten önce ya da yarından sonra.");

} // namespace

QString SourceStatus::leftOutText(qint64 count, const QString& trNoun, const QString& enSingular,
                                  const QString& enPlural)
{
    // A Turkish noun stays singular after a number, so one form is enough; English changes noun,
    // verb and pronoun.
    return L(QStringLiteral(" Tarihi okunamayan ") + QString::number(count) + QLatin1Char(' ') + trNoun + trWhy,
             QLatin1Char(' ') + enCount(count, enSingular, enPlural) +
                 (count == 1 ? QStringLiteral(" was left out: its date isn't a number, or is before 1995 or after "
                                              "tomorrow.")
                             : QStringLiteral(" were left out: their dates aren't numbers, or are before 1995 or "
                                              "after tomorrow.")));
}

QString SourceStatus::datesLeftOutText(qint64 count)
{
    return L(QLatin1Char(' ') + QString::number(count) + QStringLiteral(" kartın eklenme ya da değişiklik tarihi") +
                 trWhy,
             QLatin1Char(' ') + Lang::num(count) +
                 (count == 1 ? QStringLiteral(" card's creation or change date was left out: it isn't a number, or is "
                                              "before 1995 or after tomorrow.")
                             : QStringLiteral(" cards' creation or change dates were left out: they aren't numbers, "
                                              "or are before 1995 or after tomorrow.")));
}
