#pragma once

#include "core/dates.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One vCard backup file: a full contacts backup, or the backup written before a deletion or a
// merge. Two values with the same path are the same item in lists.
struct BackupFile {
    // The file's absolute path.
    QString path;
    // The backup's time: from the stamp in the file name, else the file's modification time.
    Date date = 0;
    // Bytes; 0 when the file system does not tell.
    qint64 size = 0;

    const QString& id() const { return path; }
    bool operator==(const BackupFile&) const = default;

    // The files directly in `folder` whose names begin with one of `prefixes` and end in ".vcf"
    // (exactly, in lower case), newest first (a stable sort: equal dates keep the listing's
    // order). The date is the stamp of at most 17 characters after the prefix when they parse
    // (`stampedDate`), else the modification time; an entry with neither is left out. A folder
    // that cannot be listed gives an empty list; nothing fails.
    static QList<BackupFile> listed(const QString& folder, const QStringList& prefixes);

    // The folder named by the environment variable `variable` when it is set (even empty, which
    // no backup can use), else "Korvalo/<name>" in the user's documents folder.
    static QString folder(const char* variable, const QString& name);

    // The time stamp of backup names: local time as "yyyy-MM-dd-HHmmss", Western digits and a
    // 24-hour clock whatever the user's locale.
    static QString stamp(Date when);
    // The time of a stamp in local time; none when the text is not one.
    static std::optional<Date> stampedDate(const QString& text);
};
