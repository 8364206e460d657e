#pragma once

#include "contacts/backupfile.h"
#include "contacts/duplicates.h"
#include "core/dates.h"
#include "engine/records/people.h"
#include "engine/records/records.h"
#include "lock/applock.h"
#include "platform/contactstore.h"
#include "state/pane.h"
#include "state/publishedresult.h"
#include "state/settingstab.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

// The application's state and actions, created once and handed to every screen. Every observed
// field has a getter and a change signal; every operation is called on the main thread and returns
// at once, slow work running on the pools of the owner of the background work (core/workers.h)
// and reporting back to the main thread.
//
// Loads run one at a time on the owner's loads queue, in the order they were asked for: a plain
// reload asked for while one runs is folded into the one waiting, a phone-backup import is always
// kept, `loading` stays true until none is left, and a result is published only after every older
// one. The list actions write the archive on the owner's list-writes queue (never on the main
// thread, and never behind a load, so the window never waits behind a load's write), change the
// published sets only once the write has succeeded, and reach a load that was already running when
// its result is published.
class Model : public QObject {
    Q_OBJECT

  public:
    // What the lock service answered when asked whether a lock stands: the record's state, without
    // the record. A bare truth value is an answer that tells nothing more (a lock on, or none).
    struct LockAnswer {
        LockAnswer(bool on = false) : state{on ? AppLock::Status::on : AppLock::Status::off, std::nullopt, {}} {}
        LockAnswer(AppLock::Loaded loaded) : state(std::move(loaded)) { state.config.reset(); }
        bool on() const { return state.status != AppLock::Status::off; }
        AppLock::Loaded state;
    };

    // What the model asks of the rest of the system: the real ones are ModelServices::real, which
    // the application hands the answers it shares with its screens; tests and benchmarks start from
    // them and replace single members with their own.
    struct Services {
        // One load; runs on the loads queue.
        std::function<LoadResult(const std::optional<QString>& importBackup, const std::optional<QString>& password)>
            load;
        // The hidden duplicate groups stored in the archive, or nothing when they cannot be read; runs on
        // the loads queue after each load.
        std::function<std::optional<QSet<QString>>()> dupIgnored;
        // A Telegram export imported into the archive; throws TelegramError or ArchiveError. Runs off
        // the main thread.
        std::function<ChatImportSummary(const QString& path)> importTelegram;
        // Whether the lock service says a lock is on (a record is stored, or it cannot be read), and
        // what it said; runs on the lock's queue, when the model is made and before it locks.
        std::function<LockAnswer()> lockIsOn;
        // Whether Contacts may be read.
        std::function<AuthorizationStatus()> contactsAccess;
        // The summaries of every card of every account; throws on a store that cannot be read. Runs off
        // the main thread. May be empty: the model then runs no scan.
        std::function<QList<DupCard>()> scanCards;
        // The duplicate groups of the cards without the hidden ones.
        std::function<QList<DuplicateGroup>(const QList<DupCard>& cards, const QSet<QString>& hidden)> groupCards;
        std::function<Date()> now;
        // The full contacts backups, newest first; read on the main thread when the model is made,
        // off it afterwards.
        std::function<QList<BackupFile>()> listBackups;
        // The user's lists in the archive, written on the list-writes queue; each throws when the
        // change did not reach the archive.
        std::function<void(const QSet<QString>& ids, bool on)> setCleanup;
        std::function<void(const QSet<QString>& keys, bool on)> setProtected;
        std::function<void(const QString& id, bool on)> setDuplicateIgnored;
        std::function<void()> resetIgnoredDuplicates;
        // Forgets the imported Telegram chats.
        std::function<void()> removeTelegram;
        // Marks a phone backup as not the user's, or takes that back.
        std::function<void(const BackupInfo& backup, bool ignored)> setBackupIgnored;
        // Finishes a change to Contacts that was interrupted (a deletion or a merge that reached
        // only some of its files) and answers the line that tells it, none when there was none;
        // never throws. Runs on the loads queue before the first load reads the store.
        std::function<std::optional<QString>()> finishSaves;
        // Records in the archive that the user has seen the loss of the archive told
        // (ArchiveStore::lossTold); throws when that was not stored. Runs on the list-writes queue.
        std::function<void()> archiveLossSeen;
        // How long a change of the lists the user asked for may wait for the archive before the
        // screens say it is being saved (listWriteWaiting): one that waits behind another
        // connection's write may take up to the archive's busy timeout.
        std::chrono::milliseconds writeWaitShown = std::chrono::milliseconds(600);
        // How long after a change to Contacts (a deletion, a merge) the load starts: the store settles
        // first.
        std::chrono::milliseconds reloadAfterChange = std::chrono::seconds(2);
    };

    // Where the duplicate scan stands; equal when case and payload are.
    struct DupState {
        enum class Kind { needsAccess, failed, idle, scanning, ready };
        Kind kind = Kind::idle;
        bool denied = false; // needsAccess: asked and refused (or restricted), not just not asked yet
        QString failure;     // failed: the store's description

        static DupState needsAccess(bool denied) { return {Kind::needsAccess, denied, {}}; }
        static DupState failed(const QString& failure) { return {Kind::failed, false, failure}; }
        static DupState of(Kind kind) { return {kind, false, {}}; }
        bool operator==(const DupState&) const = default;
    };

    explicit Model(Services services, QObject* parent = nullptr);
    ~Model() override;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // ---- Observed fields -----------------------------------------------------------------------

    // The result of the last load that finished (empty before the first); list actions change its
    // cleanup and protected sets in place. Its `errors` begin with the line of a change to Contacts
    // that was interrupted and finished before the first load, for as long as the model lives.
    const LoadResult& result() const { return published_.result(); }
    // The published people's index, kept in step with the result.
    const PeopleIndex& peopleIndex() const { return published_.index(); }
    // From the start of a load until no load runs or waits.
    bool loading() const { return loading_; }
    bool loadedOnce() const { return loadedOnce_; }
    // The channels with data in the last load, in channel order; the call channel always.
    const QList<Channel>& activeChannels() const { return activeChannels_; }
    bool telegramBusy() const { return telegramBusy_; }
    // The message of the last Telegram import, success or failure.
    const std::optional<QString>& telegramNote() const { return telegramNote_; }
    // Whether the import that wrote the note succeeded (false while there is no note).
    bool telegramSucceeded() const { return telegramSucceeded_; }
    SettingsTab settingsTab() const { return settingsTab_; }
    // A pane another screen asks the main window to show; the window shows it and clears it.
    const std::optional<Pane>& paneRequest() const { return paneRequest_; }
    // Whether a lock is set up; false until the lock service has answered (lockKnown()).
    bool lockEnabled() const { return lockEnabled_; }
    // Starts true: the application is locked until the lock service answers that no lock stands.
    bool locked() const { return locked_; }
    // The lock service has answered whether a lock stands (asked once, when the model is made).
    bool lockKnown() const { return lockKnown_; }
    // That first answer, as the lock service gave it (why a lock could not be read, a store that
    // gave no answer), so that the unlock screen says it at once rather than asking again.
    const AppLock::Loaded& startLockAnswer() const { return startLockAnswer_; }
    // Why the last list change could not be saved, both languages; empty when there is nothing to
    // tell. The window shows it and clears it; it clears itself once the failure is over: when a
    // later write is stored, and when a load that started after it is published (the lists shown
    // are then those on disk).
    const QString& actionError() const { return actionError_; }
    // A change of the lists the user asked for (a list action, a phone backup's mark, the removal
    // of the Telegram data) has been waiting for the archive longer than `writeWaitShown`: the
    // note where it was asked for says that it is being saved, until no change waits any more.
    bool listWriteWaiting() const { return listWriteWaiting_; }
    // The ids of the duplicate groups the user marked as no duplicates.
    const QSet<QString>& dupIgnored() const { return dupIgnored_; }
    const DupState& dupState() const { return dupState_; }
    // The groups of the last successful scan, without the hidden ones.
    const QList<DuplicateGroup>& dupGroups() const { return dupGroups_; }
    // Not observed: every card summary of the last successful scan.
    const QList<DupCard>& dupCards() const { return dupCards_; }

    // The model's clock: the instant every screen measures dates against.
    Date now() const { return services_.now(); }

    // Not observed: when the application last stopped being the active one.
    const std::optional<Date>& backgroundSince() const { return backgroundSince_; }

    void setSettingsTab(SettingsTab tab);
    void setPaneRequest(std::optional<Pane> pane);
    void setLockEnabled(bool on);
    // The one clock of the screens that measure time: once a minute the sidebar's counts and the
    // open people list are worked out again together, so a person who passes a pane's age limit
    // leaves the list and the badge at once. (Tests call it after moving their clock.)
    void tick() { Q_EMIT ticked(); }
    void clearActionError();

    // ---- Loads ---------------------------------------------------------------------------------

    // Starts a load, or queues it behind the one running. `importBackup` names the phone-backup
    // folder to add to the archive, `backupPassword` unlocks it; the password lives only in the
    // queued request until its load has run.
    void reload(const std::optional<QString>& importBackup = std::nullopt,
                const std::optional<QString>& backupPassword = std::nullopt);

    // ---- Lock ----------------------------------------------------------------------------------

    // Locks when the lock service says a lock is on; otherwise nothing. The service is asked on the
    // lock's queue (it reads the secret store), so the lock comes in a later turn of the event loop.
    void lock();
    // Unlocks; the time away since wentBackground() stays, as the automatic lock counts it.
    void unlock();
    void wentBackground();
    // Locks again when a lock is on, "autoLockMinutes" is above 0 and that many minutes have passed
    // since wentBackground() (asking the service as lock() does); always forgets the time away.
    void cameForeground();

    // Whether to suggest a look at the download page ("updateReminderDays", "updateCheckedAt").
    bool updateReminderDue() const;

    // ---- Contacts backups ----------------------------------------------------------------------

    // The full contacts backups, newest first: read when the model is made, before any window
    // exists, so that the first reminder and banner count from them; then by rereadBackups().
    const QList<BackupFile>& backupFiles() const { return backupFiles_; }
    // Reads the list again off the main thread; reads may answer in any order, and one older than
    // the list shown is dropped. `then` runs on the main thread once a list read no earlier than
    // this call is in backupFiles(), after backupFilesChanged: whatever needs the fresh list
    // follows it, never the call.
    void rereadBackups(std::function<void()> then = {});
    // Whether to remind of a contacts backup with this interval: only once the published result
    // holds someone in Contacts, then when the interval is on and no backup exists or the newest is
    // at least that many days old.
    bool backupDue(int days) const;

    // ---- List actions --------------------------------------------------------------------------

    // Puts people on the cleanup list (never a protected one) or takes them off it.
    void setCleanup(const QSet<QString>& ids, bool on);
    // After cards were deleted from Contacts: the people whose cards went leave the cleanup list,
    // and a load starts later, as contactsChanged() starts it.
    void contactsDeleted(const QSet<QString>& personIDs);
    // After Contacts was changed outside a load (a merge): a load starts `reloadAfterChange` later
    // (the store settles first), on the model's own timer, so closing the screen that asked for it
    // never cancels the load.
    void contactsChanged();
    // The protected list went with a lost archive (result().archiveLost) and a pane of the user's
    // lists has shown that in the active window: recorded in the archive once for each result
    // (ArchiveStore::lossTold), so that deletions and merges go on, and the next load tells it a
    // last time. A sighting that could not be recorded is recorded at the next one; nothing is
    // told of it, as deletions keep refusing with the loss until one is.
    void archiveLossSeen();
    bool isProtected(const Person& person) const;
    // Protects the people in Contacts among `ids` by their matching keys, or takes the protection
    // back; people it protects leave the cleanup list.
    void setProtected(const QSet<QString>& ids, bool on);

    // Scans every card for duplicates when Contacts may be read and no scan runs.
    void scanDuplicates();
    // Hides a duplicate group (no duplicates) or shows it again; forgets every hidden group. The
    // groups are worked out again from the cards of the last scan.
    void setDuplicateIgnored(const QString& id, bool on);
    void resetIgnoredDuplicates();

    // ---- Telegram ------------------------------------------------------------------------------

    void importTelegram(const QString& path);
    void removeTelegram();

    // ---- Phone backups -------------------------------------------------------------------------

    // Marks a phone backup as not the user's, or takes that back, then loads again so that its row
    // shows the new state; a mark that cannot be stored starts no load and is told (actionError).
    void setBackupIgnored(const BackupInfo& backup, bool ignored);

    // ---- Panes ---------------------------------------------------------------------------------

    // The members of a people pane, in the order of the published people (positions in
    // result().people); empty for the panes that show no people. Valid until the next call for the
    // same pane.
    const QList<qsizetype>& members(Pane pane) const;
    qsizetype count(Pane pane) const;
    QList<Person> people(Pane pane) const;
    // The calendar years of the exact dates added, newest first.
    const QList<int>& addedYears() const { return published_.index().addedYears(); }

  Q_SIGNALS:
    void resultChanged();
    void loadingChanged();
    void loadedOnceChanged();
    void activeChannelsChanged();
    void telegramBusyChanged();
    void telegramNoteChanged();
    void settingsTabChanged();
    void paneRequestChanged();
    void lockEnabledChanged();
    void lockedChanged();
    void lockKnownChanged();
    void actionErrorChanged();
    void listWriteWaitingChanged();
    void dupIgnoredChanged();
    void backupFilesChanged();
    // A setting was stored (Prefs::write or Prefs::remove, on any thread), once per stored
    // setting, with its key: the screens that draw from that setting redraw.
    void preferencesChanged(const QString& key);
    void ticked();
    void dupStateChanged();
    void dupGroupsChanged();

  private:
    struct LoadRequest {
        std::optional<QString> importBackup;
        std::optional<QString> password;
    };
    struct LoadOutcome;
    // A change of the user's lists that was stored; kept while a load runs so that its result can
    // be brought up to date.
    struct ListChange {
        enum Kind { cleanup, protection, dupIgnored, dupIgnoredReset };
        Kind kind;
        QSet<QString> values;
        bool on;
    };

    void startNextLoad();
    void finishLoad(LoadOutcome& outcome);
    void apply(const ListChange& change);
    static void applyTo(PublishedResult& published, QSet<QString>& hidden, const ListChange& change);
    void setDupIgnored(QSet<QString> ids);
    void setDupState(const DupState& state);
    void setDupGroups(QList<DuplicateGroup> groups);
    // Runs `write` on the list-writes queue; `done` runs on the main thread with the error text,
    // empty on success.
    void store(std::function<void()> write, std::function<void(const QString& error)> done);
    // store() for a change that is shown once it is stored.
    void storeChange(std::function<void()> write, const ListChange& change);
    void failed(const QString& error);
    // Counts the user's changes waiting for the archive; listWriteWaiting follows.
    void writeAsked();
    void writeDone();
    void setListWriteWaiting(bool on);
    void backupsRead(quint64 read, QList<BackupFile> files);

    void setLoading(bool on);
    void setLocked(bool on);
    void setTelegramBusy(bool on);
    void setTelegramNote(const std::optional<QString>& note, bool succeeded = false);

    Services services_;
    PublishedResult published_;
    bool loading_ = false;
    bool loadedOnce_ = false;
    QList<Channel> activeChannels_{Channel::call};
    bool telegramBusy_ = false;
    std::optional<QString> telegramNote_;
    bool telegramSucceeded_ = false;
    SettingsTab settingsTab_ = SettingsTab::general;
    std::optional<Pane> paneRequest_;
    bool lockEnabled_ = false;
    bool locked_ = true;
    bool lockKnown_ = false;
    AppLock::Loaded startLockAnswer_;
    std::optional<Date> backgroundSince_;
    QString actionError_;
    // The user's changes not yet written, and the clock of how long the oldest has waited.
    int writesWaiting_ = 0;
    QTimer* writeWait_ = nullptr;
    bool listWriteWaiting_ = false;
    // How many results were published, and for which one the loss of the archive was recorded
    // as seen (or is being recorded).
    quint64 resultsPublished_ = 0;
    std::optional<quint64> lossSeenFor_;
    // How many list writes have failed so far, and how many had when the running load started.
    quint64 failures_ = 0;
    quint64 failuresAtLoadStart_ = 0;
    QSet<QString> dupIgnored_;
    QList<BackupFile> backupFiles_;
    // The backup list reads asked for and the one shown (0: the read when the model was made), and
    // who waits for which.
    quint64 backupReadsAsked_ = 0;
    quint64 backupReadShown_ = 0;
    std::vector<std::pair<quint64, std::function<void()>>> backupReadWaiters_;
    DupState dupState_;
    QList<DuplicateGroup> dupGroups_;
    QList<DupCard> dupCards_;

    std::deque<LoadRequest> waitingLoads_;
    bool loadRunning_ = false;
    // Whether the first load has been started (it finishes an interrupted save first), and that
    // save's line, told with every load's errors.
    bool savesFinishing_ = false;
    QStringList savesFinished_;
    std::vector<ListChange> changesDuringLoad_;

    // The loads run one after another on one queue of the owner of the background work, the list
    // writes on another; the scans, imports and backup list reads on its general pool
    // (state/offthread.h). Kept to wait for them when the model goes.
    QThreadPool* const loadQueue_;
    QThreadPool* const listQueue_;
};
