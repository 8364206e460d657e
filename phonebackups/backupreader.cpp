#include "phonebackups/backupreader.h"

#include "core/errors.h"
#include "core/io/folderlist.h"
#include "core/io/foreignfile.h"
#include "core/lang.h"
#include "core/paths.h"
#include "core/phonekey.h"
#include "core/sqlite/sqlitecopy.h"
#include "core/sqlite/sqlitero.h"
#include "phonebackups/plist.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace {

// A property-list file that reads as a dictionary; none for anything else. A file that is there
// but is no property list (damaged, or made to harm) also adds a line: the user is told why a
// backup is missing or taken for an unencrypted one; a missing file or one that is not a regular
// file is no backup's and adds none.
std::optional<PlistValue> readDict(const QString& path, QStringList& errors)
{
    try {
        PlistValue v = Plist::readFile(path);
        if (v.isDict())
            return v;
    } catch (const PlistError& e) {
        errors.append(L(QStringLiteral("iPhone yedeğindeki ") + path + QStringLiteral(" okunamadı: ") + e.detail,
                        QStringLiteral("Couldn't read ") + path + QStringLiteral(" of an iPhone backup: ") + e.detail));
    } catch (const KorvaloError&) {
    }
    return std::nullopt;
}

QString textOr(const PlistValue& v, const QString& fallback)
{
    return v.toString().value_or(fallback);
}

} // namespace

namespace BackupReader {

QString root()
{
    if (qEnvironmentVariableIsSet("KORVALO_BACKUPDIR"))
        return qEnvironmentVariable("KORVALO_BACKUPDIR");
    return Paths::home() + QStringLiteral("/Library/Application Support/MobileSync/Backup");
}

QList<BackupInfo> list(QStringList& errors)
{
    return list(errors, root());
}

QList<BackupInfo> list(QStringList& errors, const QString& base)
{
    QStringList names;
    try {
        names = FolderList::names(base);
    } catch (const SystemError& e) {
        if (QFileInfo::exists(base)) {
            const QString d = e.description();
            errors.append(L(QStringLiteral("iPhone yedek klasörü okunamadı: ") + d,
                            QStringLiteral("Couldn't read the iPhone backup folder: ") + d));
        }
        return {};
    }

    QList<BackupInfo> backups;
    for (const QString& name : names) {
        const QString dir = base + QLatin1Char('/') + name;
        const auto info = readDict(dir + QStringLiteral("/Info.plist"), errors);
        if (!info)
            continue;
        const auto manifest = readDict(dir + QStringLiteral("/Manifest.plist"), errors);
        const auto date = (*info)["Last Backup Date"].toDate();
        const auto encrypted = manifest ? (*manifest)["IsEncrypted"].toBool() : std::nullopt;
        backups.append(BackupInfo{
            dir,
            textOr((*info)["Device Name"], QStringLiteral("?")),
            textOr((*info)["Product Type"], QStringLiteral("?")),
            date, // never a NaN, which would leave the newest-first order undefined
            encrypted.value_or(false),
        });
    }
    std::stable_sort(backups.begin(), backups.end(), [](const BackupInfo& a, const BackupInfo& b) {
        return a.date.value_or(Dates::distantPast) > b.date.value_or(Dates::distantPast);
    });
    return backups;
}

std::optional<QString> file(const BackupInfo& info, const QString& fileID)
{
    // File IDs may come from a backup's own index: one must never step out of the folder.
    if (fileID.isEmpty() || fileID == QLatin1String(".") || fileID == QLatin1String("..") ||
        fileID.contains(QLatin1Char('/')) || fileID.contains(QChar(0)))
        return std::nullopt;
    const QString folder = info.dir + QLatin1Char('/') + fileID.left(2);
    // A link in place of the two-character folder would lead the read out of the backup: the link
    // itself is given, which every read refuses as no regular file.
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return folder;
    // Whatever is there counts, a link or a pipe included: the read then refuses it aloud rather
    // than the backup seeming to lack the file.
    const QString nested = folder + QLatin1Char('/') + fileID;
    if (ForeignFile::present(nested))
        return nested;
    const QString flat = info.dir + QLatin1Char('/') + fileID;
    if (ForeignFile::present(flat))
        return flat;
    return std::nullopt;
}

std::optional<QString> callHistoryPath(const BackupInfo& info)
{
    if (info.encrypted)
        return std::nullopt;
    return file(info, callHistoryID);
}

bool listedButMissing(const BackupInfo& info, const QString& fileID, QStringList& errors)
{
    const QString index = info.dir + QStringLiteral("/Manifest.db");
    if (!ForeignFile::present(index))
        return false;
    std::optional<QString> listed;
    std::optional<QString> failure; // the index's path and the reason
    try {
        // In place and read only: the index of a whole phone is large, and no one writes it but
        // the backup that made it.
        const SQLiteRO db(index);
        SQLiteStatement lookup;
        failure = db.prepare(lookup, "SELECT relativePath FROM Files WHERE fileID = ?");
        if (!failure) {
            lookup.bind(1, fileID);
            const int rc = lookup.step();
            failure = db.stepFailure(rc);
            if (rc == SQLITE_ROW)
                listed = lookup.text(0).value_or(fileID);
        }
    } catch (const KorvaloError& e) {
        const QString d = e.description();
        failure = d.startsWith(index) ? d : index + QStringLiteral(": ") + d;
    }
    if (failure) {
        errors.append(L(QStringLiteral("Yedeğin dizini okunamadı: ") + *failure,
                        QStringLiteral("Couldn't read the backup's index: ") + *failure));
        return true;
    }
    if (!listed)
        return false;
    const QString place = info.dir + QLatin1Char('/') + fileID.left(2) + QLatin1Char('/') + fileID;
    errors.append(info.shown() + QStringLiteral(", ") + *listed + QStringLiteral(": ") +
                  SystemError::fromErrno(ENOENT, place).description());
    return true;
}

std::optional<QList<BackupContact>> contacts(const QString& path, QStringList& errors)
{
    std::optional<SQLiteCopy> copy;
    try {
        copy.emplace(path);
    } catch (const KorvaloError& e) {
        const QString d = e.description();
        errors.append(L(QStringLiteral("Yedekteki rehber açılamadı: ") + d,
                        QStringLiteral("Couldn't open the contacts in the backup: ") + d));
        return std::nullopt;
    }

    const auto cannotRead = [&](const QString& failure) {
        errors.append(L(QStringLiteral("Yedekteki rehber okunamadı: ") + failure,
                        QStringLiteral("Couldn't read the contacts in the backup: ") + failure));
    };
    // An emptied address book has no tables: it is damaged, not an address book without people.
    if (const auto missing = copy->missingCardTable(QStringLiteral("ABPerson"))) {
        cannotRead(*missing);
        return std::nullopt;
    }
    QList<BackupContact> records;
    const auto failure = copy->query("SELECT mv.value, p.First, p.Last, p.Organization, p.CreationDate\n"
                                     "FROM ABMultiValue mv JOIN ABPerson p ON mv.record_id = p.ROWID\n"
                                     "WHERE mv.property IN (3, 4)",
                                     [&](SQLiteStatement& row) {
                                         const auto value = row.text(0);
                                         if (!value)
                                             return;
                                         QString key = PhoneKey::make(*value);
                                         if (key.isEmpty())
                                             return;
                                         QStringList parts;
                                         for (int column : {1, 2}) {
                                             const QString part = row.text(column).value_or(QString());
                                             if (!part.isEmpty())
                                                 parts.append(part);
                                         }
                                         QString name = parts.join(QLatin1Char(' '));
                                         if (name.isEmpty())
                                             name = row.text(3).value_or(QString());
                                         records.append(BackupContact{std::move(key), std::move(name), row.date(4)});
                                     });
    if (failure) {
        cannotRead(*failure);
        return std::nullopt;
    }
    return records;
}

QList<BackupContact> contacts(const BackupInfo& info, QStringList& errors)
{
    if (info.encrypted)
        return {};
    const auto path = file(info, addressBookID);
    if (!path) {
        errors.append(L("Yedekte rehber dosyası bulunamadı.", "The contacts file wasn't found in the backup."));
        return {};
    }
    return contacts(*path, errors).value_or(QList<BackupContact>());
}

} // namespace BackupReader
