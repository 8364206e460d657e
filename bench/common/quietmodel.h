#pragma once

// The model's services of a window benchmark: no load, no lock, no backups, Contacts readable and
// the real clock. Each benchmark adds what its screen needs.
#include "core/dates.h"
#include "state/model.h"

namespace QuietModel {

inline Model::Services services()
{
    Model::Services s;
    s.load = [](const std::optional<QString>&, const std::optional<QString>&) { return LoadResult(); };
    s.dupIgnored = [] { return std::optional<QSet<QString>>(QSet<QString>()); };
    s.lockIsOn = [] { return false; };
    s.listBackups = [] { return QList<BackupFile>(); };
    s.contactsAccess = [] { return AuthorizationStatus::authorized; };
    s.groupCards = [](const QList<DupCard>&, const QSet<QString>&) { return QList<DuplicateGroup>(); };
    s.now = [] { return Dates::now(); };
    return s;
}

} // namespace QuietModel
