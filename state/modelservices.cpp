/*
 * Builds the table of callables through which the model reaches the engine. Building it starts no
 * load and asks no permission: the lambdas do their work when the model calls them. The overload
 * that takes two functions does the wiring, and the one without arguments calls it with questions
 * put to the system.
 */
#include "state/modelservices.h"

#include "contacts/contactbackup.h"
#include "contacts/contactsaccess.h"
#include "contacts/duplicates.h"
#include "contacts/savejournal.h"
#include "core/dates.h"
#include "engine/archive/archivestore.h"
#include "engine/load/loader.h"
#include "engine/sources/fulldiskaccess.h"
#include "lock/applock.h"

#include <utility>

namespace ModelServices {

Model::Services real(std::function<bool()> recordAccess, std::function<AuthorizationStatus()> contactsAccess)
{
    Model::Services s;
    // `access` is moved into the closure, which outlives this call. It is called while the
    // arguments of Loader::load are being worked out, so one load sees one answer from start to
    // end.
    s.load = [access = std::move(recordAccess)](const std::optional<QString>& importBackup,
                                                const std::optional<QString>& password) {
        // A lost archive counts as told once a pane of the user's lists has shown it
        // (archiveLossSeen), not when the load tells it at the foot of the Sources screen.
        return Loader::load(importBackup, password, Loader::Surroundings::fromEnvironment(access()));
    };
    s.dupIgnored = []() -> std::optional<QSet<QString>> { return Loader::dupIgnored(); };
    s.importTelegram = [](const QString& path) { return Loader::importTelegram(path); };
    s.lockIsOn = [] { return Model::LockAnswer(AppLock::load()); };
    s.contactsAccess = std::move(contactsAccess);
    s.scanCards = [] { return Duplicates::scan(); };
    s.groupCards = [](const QList<DupCard>& cards, const QSet<QString>& hidden) {
        return Duplicates::groups(cards, hidden);
    };
    s.now = [] { return Dates::now(); };
    s.listBackups = [] { return ContactBackup::list(); };
    s.setCleanup = [](const QSet<QString>& ids, bool on) { Loader::setCleanup(ids, on); };
    s.setProtected = [](const QSet<QString>& keys, bool on) { Loader::setProtected(keys, on); };
    s.setDuplicateIgnored = [](const QString& id, bool on) { Loader::setDuplicateIgnored(id, on); };
    s.resetIgnoredDuplicates = [] { Loader::resetIgnoredDuplicates(); };
    s.removeTelegram = [] { Loader::removeTelegram(); };
    // One service serves both directions, with the flag choosing between two separate loader
    // calls.
    s.setBackupIgnored = [](const BackupInfo& backup, bool ignored) {
        if (ignored)
            Loader::ignoreBackup(backup);
        else
            Loader::unignoreBackup(backup);
    };
    s.finishSaves = [] { return SaveJournal::finish(); };
    // The store is a temporary made for this call, so the closure holds no archive open between
    // calls.
    s.archiveLossSeen = [] { ArchiveStore().lossTold(); };
    return s;
}

Model::Services real()
{
    // Only the status is passed on from what ContactsAccess::access() returns.
    return real([] { return FullDiskAccess::granted(); }, [] { return ContactsAccess::access().status; });
}

} // namespace ModelServices
