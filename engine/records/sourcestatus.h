#pragma once

#include "engine/records/symbol.h"
#include "phonebackups/backupinfo.h"

#include <QString>

// One card of the Sources screen.
struct SourceStatus {
    enum class State { ok, warning, missing, denied };
    enum class Action { fullDiskAccess, iCloud, telegram, none };

    QString id;
    QString title;
    Symbol icon = Symbol::circle;
    State state = State::ok;
    QString detail;
    Action action = Action::none;

    // The sentence a card adds when `count` records (at least one) were left out because their date
    // is none (not a number, before 1995 or after tomorrow): the Turkish noun and the English one in
    // the singular and the plural. Begins with a blank.
    static QString leftOutText(qint64 count, const QString& trNoun, const QString& enSingular, const QString& enPlural);
    // The same for `count` Contacts cards (at least one) read without their creation or change date.
    static QString datesLeftOutText(qint64 count);
};

// One phone backup found on this computer and where it stands with respect to the archive.
struct BackupStatus {
    enum class State { imported, ignored, pending };

    BackupInfo info;
    State state = State::pending;

    QString id() const { return info.dir; }
    // The backup folder's own name: what a load is told to import.
    QString folder() const;
};
