#include "contacts/contactbackup.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace ContactBackup {

QString dir()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    if (env.contains(QStringLiteral("KORVALO_CONTACT_BACKUP_DIR")))
        return env.value(QStringLiteral("KORVALO_CONTACT_BACKUP_DIR"));
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/Korvalo/Rehber yedekleri");
}

std::optional<Date> parseStamp(const QString& text)
{
    static const QString format = QStringLiteral("yyyy-MM-dd-HHmmss");
    if (text.size() != format.size())
        return std::nullopt;
    const QDateTime when = QLocale::c().toDateTime(text, format);
    if (!when.isValid())
        return std::nullopt;
    return Dates::fromDateTime(when);
}

QList<BackupFile> list()
{
    QList<BackupFile> out;
    const QFileInfoList entries =
        QDir(dir()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        if (!name.startsWith(prefix) || info.suffix() != QLatin1String("vcf"))
            continue;
        std::optional<Date> date = parseStamp(name.mid(prefix.size(), 17));
        if (!date && info.lastModified().isValid())
            date = Dates::fromDateTime(info.lastModified());
        if (!date)
            continue;
        out.append({info.absoluteFilePath(), *date, info.size()});
    }
    std::stable_sort(out.begin(), out.end(), [](const BackupFile& a, const BackupFile& b) { return a.date > b.date; });
    return out;
}

bool reminderDue(std::optional<Date> last, int intervalDays, Date now)
{
    if (intervalDays <= 0)
        return false;
    if (!last)
        return true;
    return now - *last >= intervalDays * 86400.0;
}

qint64 daysSince(Date date, Date now)
{
    const double days = std::trunc((now - date) / 86400.0);
    return days < 1 ? 0 : qint64(days);
}

} // namespace ContactBackup
