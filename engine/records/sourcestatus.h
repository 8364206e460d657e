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
