#pragma once

#include "core/dates.h"

#include <QString>

// One vCard backup file with its point in time and size.
struct BackupFile {
    QString path;
    Date date = 0;
    qint64 size = 0;

    // Two values with the same path are the same item in lists.
    const QString& id() const { return path; }
    bool operator==(const BackupFile&) const = default;
};
