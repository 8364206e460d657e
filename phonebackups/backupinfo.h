#pragma once

#include "core/dates.h"

#include <QString>

#include <optional>

// One phone-backup folder as the backup reader found it.
struct BackupInfo {
    QString dir; // backup root + "/" + folder name
    QString deviceName;
    QString productType; // "Product Type" of Info.plist, "?" when missing
    std::optional<Date> date;
    bool encrypted = false;

    // The backup's folder name, by which the user's choice and the ignore list name it.
    QString folderName() const;
    // The backup as a line names it: its folder and the device it is of.
    QString shown() const;
};

// One phone number or e-mail address of a phone backup's address book.
struct BackupContact {
    QString key; // matching key, never empty
    QString name;
    std::optional<Date> created;
};
