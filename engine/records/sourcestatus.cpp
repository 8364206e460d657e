#include "engine/records/sourcestatus.h"

#include "core/lang.h"

#include <QFileInfo>

QString BackupStatus::folder() const
{
    return info.folderName();
}

QString SourceStatus::leftOutText(qint64 count, const QString& trNoun, const QString& enSingular,
                                  const QString& enPlural)
{
    return L(QStringLiteral(" Tarihi okunamayan ") + QString::number(count) + QLatin1Char(' ') + trNoun +
                 QStringLiteral(" sayılmadı: tarih sayı değil, 1995'ten önce ya da yarından sonra."),
             QLatin1Char(' ') + enCount(count, enSingular, enPlural) +
                 (count == 1 ? QStringLiteral(" was left out: its date isn't a number, or is before 1995 or after "
                                              "tomorrow.")
                             : QStringLiteral(" were left out: their dates aren't numbers, or are before 1995 or "
                                              "after tomorrow.")));
}
