#pragma once

// The model's services of a window benchmark: the real ones with no load, no lock, no backups, no
// duplicate scan and Contacts readable. Each benchmark replaces what its screen needs.
#include "state/model.h"
#include "state/modelservices.h"

namespace QuietModel {

inline Model::Services services()
{
    Model::Services s = ModelServices::real();
    s.load = [](const std::optional<QString>&, const std::optional<QString>&) { return LoadResult(); };
    s.dupIgnored = [] { return std::optional<QSet<QString>>(QSet<QString>()); };
    s.lockIsOn = [] { return false; };
    s.listBackups = [] { return QList<BackupFile>(); };
    s.contactsAccess = [] { return AuthorizationStatus::authorized; };
    s.scanCards = {};
    return s;
}

} // namespace QuietModel
