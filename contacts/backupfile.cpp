/*
 * Names, finds and dates vCard backup files. stamp and stampedDate share one format, so the time
 * written into a name can be read back from it, and listed relies on this before it turns to the
 * modification time.
 */
#include "contacts/backupfile.h"

#include "core/errors.h"
#include "core/io/folderlist.h"

#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString stampFormat = QStringLiteral("yyyy-MM-dd-HHmmss");
// Length of a stamp in stampFormat: 10 for the date, 1 for the dash, 6 for the time. Change both
// together.
constexpr qsizetype stampLength = 17;

} // namespace

QString BackupFile::folder(const char* variable, const QString& name)
{
    if (qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable);
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Korvalo/") + name;
}

QString BackupFile::stamp(Date when)
{
    return QLocale::c().toString(Dates::toDateTime(when).toLocalTime(), stampFormat);
}

std::optional<Date> BackupFile::stampedDate(const QString& text)
{
    const QDateTime when = QLocale::c().toDateTime(text, stampFormat);
    if (!when.isValid())
        return std::nullopt;
    return Dates::fromDateTime(when);
}

QList<BackupFile> BackupFile::listed(const QString& folder, const QStringList& prefixes)
{
    QList<BackupFile> files;
    if (folder.isEmpty())
        return files;
    QStringList names;
    try {
        names = FolderList::names(folder);
    } catch (const SystemError&) {
        return files;
    }
    for (const QString& name : names) {
        // The first matching prefix wins, and the stamp is expected right after it. With "a-"
        // listed before "a-b-", the text cut from "a-b-2024-01-05-093000.vcf" would start at "b-"
        // and not parse.
        const auto prefix =
            std::find_if(prefixes.cbegin(), prefixes.cend(), [&](const QString& p) { return name.startsWith(p); });
        if (prefix == prefixes.cend() || !name.endsWith(QLatin1String(".vcf")))
            continue;
        const QFileInfo info(folder + QLatin1Char('/') + name);
        // Drops folders that carry a matching name. A dangling link does not exist, so it passes
        // here and is listed with size 0 if its name holds a stamp.
        if (info.exists() && !info.isFile())
            continue;
        std::optional<Date> date = stampedDate(name.mid(prefix->size(), stampLength));
        if (!date) {
            const QDateTime modified = info.lastModified();
            if (!modified.isValid())
                continue;
            date = Dates::fromDateTime(modified);
        }
        files.append({info.absoluteFilePath(), *date, info.exists() ? info.size() : 0});
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const BackupFile& a, const BackupFile& b) { return a.date > b.date; });
    return files;
}
