#include "state/model.h"

#include "contacts/contactbackup.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/prefs.h"
#include "core/required.h"
#include "core/workers.h"
#include "engine/archive/archivestore.h"
#include "engine/records/sourcestatus.h"
#include "lock/applock.h"
#include "state/offthread.h"

#include <QMetaObject>
#include <QTimer>

#include <exception>
#include <utility>

namespace {

// The channels with at least one counted contact in the people, the call channel always, in
// channel order.
QList<Channel> channelsWithData(const QList<Person>& people)
{
    quint8 seen = 1u << Channel::call;
    for (const Person& p : people)
        for (const auto& [channel, stat] : p.stats)
            if (stat.count > 0)
                seen |= quint8(1u << channel);
    QList<Channel> out;
    for (Channel c : Channel::allCases)
        if (seen & (1u << c))
            out.append(c);
    return out;
}

// Why a list change was not saved. A failed write says so itself; anything else (an archive that
// cannot be opened) gets the words that nothing was saved.
QString unsaved(const std::exception& e)
{
    if (const auto* a = dynamic_cast<const ArchiveError*>(&e); a && a->kind == ArchiveError::Kind::writeFailed)
        return a->description();
    return L("Değişiklik kaydedilemedi: ", "Couldn't save the change: ") + describe(e);
}

// The owner's queues the models' loads and list writes run on.
QString loadQueueName()
{
    return QStringLiteral("loads");
}

QString listQueueName()
{
    return QStringLiteral("list writes");
}

} // namespace

// What one load hands back to the main thread: the result, worked out further on the loads queue.
struct Model::LoadOutcome {
    std::optional<QString> finishedSave;
    LoadResult result;
    PeopleIndex index;
    QList<Channel> channels;
    std::optional<QSet<QString>> dupIgnored;
};

Model::Model(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), loadQueue_(Workers::current().queue(loadQueueName())),
      listQueue_(Workers::current().queue(listQueueName()))
{
    // Every service but the scan, which may be left out.
    const Services& s = services_;
    Required::services("Model", s.load, s.dupIgnored, s.importTelegram, s.lockIsOn, s.contactsAccess, s.groupCards,
                       s.now, s.listBackups, s.setCleanup, s.setProtected, s.setDuplicateIgnored,
                       s.resetIgnoredDuplicates, s.removeTelegram, s.setBackupIgnored, s.finishSaves,
                       s.archiveLossSeen);
    backupFiles_ = services_.listBackups();
    // Locked until the lock service says whether a lock stands: the question reads the secret store,
    // which may not answer for seconds, so it is asked on the lock's queue and the window shows at
    // once, locked. One answer sets both flags: a lock service that changed its mind between two
    // reads must not leave the application locked with the lock shown as off.
    OffThread::run(
        this, [isOn = services_.lockIsOn] { return isOn(); },
        [this](const LockAnswer& answer) {
            const bool on = answer.on();
            lockKnown_ = true;
            startLockAnswer_ = answer.state;
            setLockEnabled(on);
            if (!on)
                setLocked(false);
            Q_EMIT lockKnownChanged();
        },
        AppLock::queue());
    writeWait_ = new QTimer(this);
    writeWait_->setSingleShot(true);
    writeWait_->setInterval(services_.writeWaitShown);
    connect(writeWait_, &QTimer::timeout, this, [this] { setListWriteWaiting(writesWaiting_ > 0); });
    auto* clock = new QTimer(this);
    clock->setInterval(60 * 1000);
    connect(clock, &QTimer::timeout, this, &Model::tick);
    clock->start();
    // Every stored setting, written on whichever thread, reaches the screens here on this one.
    connect(&Prefs::notifier(), &Prefs::Notifier::changed, this, &Model::preferencesChanged);
}

Model::~Model()
{
    // The loads and list writes hold the archive: they finish before the object goes, and their
    // reports are dropped with it. A scan, an import or a backup list read on the general pool
    // reports to nobody then. (When the window closes, the owner has already waited for them,
    // within its bounds.)
    if (listQueue_)
        listQueue_->waitForDone();
    if (loadQueue_)
        loadQueue_->waitForDone();
}

// ---- Observed fields ---------------------------------------------------------------------------

void Model::setSettingsTab(SettingsTab tab)
{
    if (settingsTab_ == tab)
        return;
    settingsTab_ = tab;
    Q_EMIT settingsTabChanged();
}

void Model::setPaneRequest(std::optional<Pane> pane)
{
    paneRequest_ = pane;
    Q_EMIT paneRequestChanged();
}

void Model::setLockEnabled(bool on)
{
    if (lockEnabled_ == on)
        return;
    lockEnabled_ = on;
    Q_EMIT lockEnabledChanged();
}

void Model::clearActionError()
{
    if (actionError_.isEmpty())
        return;
    actionError_.clear();
    Q_EMIT actionErrorChanged();
}

void Model::setLoading(bool on)
{
    if (loading_ == on)
        return;
    loading_ = on;
    Q_EMIT loadingChanged();
}

void Model::setLocked(bool on)
{
    if (locked_ == on)
        return;
    locked_ = on;
    Q_EMIT lockedChanged();
}

void Model::setTelegramBusy(bool on)
{
    if (telegramBusy_ == on)
        return;
    telegramBusy_ = on;
    Q_EMIT telegramBusyChanged();
}

void Model::setTelegramNote(const std::optional<QString>& note, bool succeeded)
{
    succeeded = succeeded && note.has_value();
    if (telegramNote_ == note && telegramSucceeded_ == succeeded)
        return;
    telegramNote_ = note;
    telegramSucceeded_ = succeeded;
    Q_EMIT telegramNoteChanged();
}

// ---- Loads -------------------------------------------------------------------------------------

void Model::reload(const std::optional<QString>& importBackup, const std::optional<QString>& backupPassword)
{
    // A load that has not started yet reads everything afresh after this request: a plain reload
    // adds nothing to it. An import carries its own backup and password and is always kept.
    const bool imports = importBackup.has_value();
    if (imports || waitingLoads_.empty())
        waitingLoads_.push_back(LoadRequest{importBackup, imports ? backupPassword : std::nullopt});
    setLoading(true);
    if (!loadRunning_)
        startNextLoad();
}

void Model::startNextLoad()
{
    const LoadRequest request = std::move(waitingLoads_.front());
    waitingLoads_.pop_front();
    loadRunning_ = true;
    // Changes stored before now are in the archive this load reads.
    changesDuringLoad_.clear();
    failuresAtLoadStart_ = failures_;
    // The first load finishes what an interrupted save left before it reads the store.
    std::function<std::optional<QString>()> finishSaves;
    if (!std::exchange(savesFinishing_, true))
        finishSaves = services_.finishSaves;
    OffThread::run(
        this,
        [request, finishSaves, load = services_.load, ignored = services_.dupIgnored, now = services_.now] {
            auto outcome = std::make_shared<LoadOutcome>();
            if (finishSaves)
                outcome->finishedSave = finishSaves();
            outcome->result = load(request.importBackup, request.password);
            outcome->channels = channelsWithData(outcome->result.people);
            outcome->index =
                PeopleIndex(outcome->result.people, outcome->result.cleanup, outcome->result.protectedIDs, now());
            outcome->dupIgnored = ignored();
            return outcome;
        },
        [this](const std::shared_ptr<LoadOutcome>& outcome) { finishLoad(*outcome); },
        Workers::current().queue(loadQueueName()));
}

void Model::finishLoad(LoadOutcome& outcome)
{
    loadRunning_ = false;
    if (outcome.finishedSave)
        savesFinished_.append(*outcome.finishedSave);
    outcome.result.errors = savesFinished_ + outcome.result.errors;
    PublishedResult published(std::move(outcome.result), std::move(outcome.index));
    // Hidden groups that cannot be read stay as they are shown now.
    QSet<QString> hidden = outcome.dupIgnored.value_or(dupIgnored_);
    // The load may have read the lists before a change that was stored while it ran.
    for (const ListChange& change : changesDuringLoad_)
        applyTo(published, hidden, change);
    changesDuringLoad_.clear();
    // The result this one replaces is let go on the loads queue: freeing tens of thousands of people
    // takes long enough to be felt in the window.
    auto replaced = std::make_shared<PublishedResult>(std::exchange(published_, std::move(published)));
    ++resultsPublished_;
    if (QThreadPool* queue = Workers::current().queue(loadQueueName()))
        queue->start([replaced]() mutable { replaced.reset(); });
    Q_EMIT resultChanged();
    // The lists shown are those on disk now: a failure told before the load started is over. One
    // told while it ran still stands.
    if (failures_ == failuresAtLoadStart_)
        clearActionError();
    if (activeChannels_ != outcome.channels) {
        activeChannels_ = outcome.channels;
        Q_EMIT activeChannelsChanged();
    }
    if (waitingLoads_.empty())
        setLoading(false);
    else
        startNextLoad();
    if (!loadedOnce_) {
        loadedOnce_ = true;
        Q_EMIT loadedOnceChanged();
    }
    setDupIgnored(std::move(hidden));
    if (services_.contactsAccess() == AuthorizationStatus::authorized)
        scanDuplicates();
}

// ---- Lock --------------------------------------------------------------------------------------

void Model::lock()
{
    // A lock known to stand hides the window at once: the lock service's answer may wait behind a
    // password check or a keyring that does not answer. That answer has the last word, so a flag
    // left on after the record went away never shuts out a user who has no password any more.
    const bool early = lockEnabled_;
    if (early)
        setLocked(true);
    OffThread::run(
        this, [isOn = services_.lockIsOn] { return isOn().on(); },
        [this, early](bool on) {
            setLockEnabled(on);
            if (on)
                setLocked(true);
            else if (early)
                setLocked(false);
        },
        AppLock::queue());
}

void Model::unlock()
{
    // The time away stays: an unlock whose check ended while the window was in the background (it
    // runs on the lock's queue) must not cancel the automatic lock when the window comes back.
    setLocked(false);
}

void Model::wentBackground()
{
    backgroundSince_ = services_.now();
}

void Model::cameForeground()
{
    const int minutes = Prefs::read(Prefs::autoLockMinutes);
    // The lock service decides, not the lockEnabled flag: a flag left on after the record went
    // away would lock out a user who has no password any more.
    const bool due =
        !locked_ && minutes > 0 && backgroundSince_ && services_.now() - *backgroundSince_ >= minutes * 60.0;
    backgroundSince_.reset();
    if (due)
        lock();
}

bool Model::updateReminderDue() const
{
    const int days = Prefs::read(Prefs::updateReminderDays);
    const double checkedAt = Prefs::read(Prefs::updateCheckedAt);
    if (days <= 0 || !(checkedAt > 0))
        return false;
    return Dates::toUnix(services_.now()) - checkedAt >= days * 86400.0;
}

// ---- Contacts backups -------------------------------------------------------------------------

void Model::rereadBackups(std::function<void()> then)
{
    const quint64 read = ++backupReadsAsked_;
    if (then)
        backupReadWaiters_.emplace_back(read, std::move(then));
    OffThread::run(
        this, [list = services_.listBackups] { return list(); },
        [this, read](QList<BackupFile> files) { backupsRead(read, std::move(files)); });
}

void Model::backupsRead(quint64 read, QList<BackupFile> files)
{
    // A read asked for later knows of every change this one could have seen.
    if (read <= backupReadShown_)
        return;
    backupReadShown_ = read;
    backupFiles_ = std::move(files);
    Q_EMIT backupFilesChanged();
    // Taken out first: a waiter may ask for another read.
    std::vector<std::function<void()>> heard;
    std::erase_if(backupReadWaiters_, [&](auto& waiter) {
        if (waiter.first > read)
            return false;
        heard.push_back(std::move(waiter.second));
        return true;
    });
    for (const auto& then : heard)
        then();
}

bool Model::backupDue(int days) const
{
    // No reminder before the first load or with an empty address book.
    if (published_.index().inContactsCount() == 0)
        return false;
    const std::optional<Date> last =
        backupFiles_.isEmpty() ? std::nullopt : std::optional<Date>(backupFiles_.first().date);
    return ContactBackup::reminderDue(last, days, services_.now());
}

// ---- List actions ------------------------------------------------------------------------------

void Model::store(std::function<void()> write, std::function<void(const QString& error)> done)
{
    writeAsked();
    OffThread::run(
        this,
        [write = std::move(write)] {
            QString error;
            try {
                write();
            } catch (const std::exception& e) {
                error = unsaved(e);
            }
            return error;
        },
        [this, done = std::move(done)](const QString& error) {
            // A write that reached the archive: an earlier failure is no longer the news.
            if (error.isEmpty())
                clearActionError();
            done(error);
            writeDone();
        },
        Workers::current().queue(listQueueName()));
}

void Model::storeChange(std::function<void()> write, const ListChange& change)
{
    store(std::move(write), [this, change](const QString& error) {
        if (error.isEmpty())
            apply(change);
        else
            failed(error);
    });
}

void Model::writeAsked()
{
    if (writesWaiting_++ == 0)
        writeWait_->start();
}

void Model::writeDone()
{
    // The next change in line has waited only from now.
    setListWriteWaiting(false);
    if (--writesWaiting_ > 0)
        writeWait_->start();
    else
        writeWait_->stop();
}

void Model::setListWriteWaiting(bool on)
{
    if (listWriteWaiting_ == on)
        return;
    listWriteWaiting_ = on;
    Q_EMIT listWriteWaitingChanged();
}

void Model::failed(const QString& error)
{
    ++failures_;
    actionError_ = error;
    Q_EMIT actionErrorChanged();
}

void Model::applyTo(PublishedResult& published, QSet<QString>& hidden, const ListChange& change)
{
    switch (change.kind) {
    case ListChange::cleanup:
        if (change.on)
            published.addCleanup(change.values);
        else
            published.removeCleanup(change.values);
        break;
    case ListChange::protection: published.setProtected(change.values, change.on); break;
    case ListChange::dupIgnored:
        if (change.on)
            hidden.unite(change.values);
        else
            hidden.subtract(change.values);
        break;
    case ListChange::dupIgnoredReset: hidden.clear(); break;
    }
}

void Model::apply(const ListChange& change)
{
    QSet<QString> hidden = dupIgnored_;
    applyTo(published_, hidden, change);
    if (loadRunning_)
        changesDuringLoad_.push_back(change);
    if (change.kind == ListChange::cleanup || change.kind == ListChange::protection)
        Q_EMIT resultChanged();
    else
        setDupIgnored(std::move(hidden));
}

void Model::setDupIgnored(QSet<QString> ids)
{
    if (dupIgnored_ == ids)
        return;
    dupIgnored_ = std::move(ids);
    Q_EMIT dupIgnoredChanged();
    // From the cards of the last scan; no new scan.
    setDupGroups(services_.groupCards(dupCards_, dupIgnored_));
}

void Model::setDupState(const DupState& state)
{
    if (dupState_ == state)
        return;
    dupState_ = state;
    Q_EMIT dupStateChanged();
}

void Model::setDupGroups(QList<DuplicateGroup> groups)
{
    if (dupGroups_ == groups)
        return;
    dupGroups_ = std::move(groups);
    Q_EMIT dupGroupsChanged();
}

void Model::scanDuplicates()
{
    const AuthorizationStatus access = services_.contactsAccess();
    if (access != AuthorizationStatus::authorized) {
        setDupState(DupState::needsAccess(access != AuthorizationStatus::notDetermined));
        return;
    }
    if (dupState_.kind == DupState::Kind::scanning || !services_.scanCards)
        return;
    setDupState(DupState::of(DupState::Kind::scanning));
    struct Scanned {
        std::shared_ptr<QList<DupCard>> cards = std::make_shared<QList<DupCard>>();
        std::shared_ptr<QList<DuplicateGroup>> groups = std::make_shared<QList<DuplicateGroup>>();
        std::optional<QString> failure;
    };
    OffThread::run(
        this,
        [hidden = dupIgnored_, scan = services_.scanCards, group = services_.groupCards] {
            Scanned s;
            try {
                *s.cards = scan();
                *s.groups = group(*s.cards, hidden);
            } catch (const std::exception& e) {
                s.failure = describe(e);
            }
            return s;
        },
        [this, hidden = dupIgnored_](const Scanned& s) {
            if (s.failure) {
                setDupState(DupState::failed(*s.failure));
                return;
            }
            dupCards_ = std::move(*s.cards);
            // A group hidden or shown while the scan ran counts too.
            setDupGroups(hidden == dupIgnored_ ? std::move(*s.groups) : services_.groupCards(dupCards_, dupIgnored_));
            setDupState(DupState::of(DupState::Kind::ready));
        });
}

void Model::setCleanup(const QSet<QString>& ids, bool on)
{
    const QSet<QString> c = on ? published_.cleanupCandidates(ids) : ids;
    if (c.isEmpty())
        return;
    storeChange([write = services_.setCleanup, c, on] { write(c, on); }, ListChange{ListChange::cleanup, c, on});
}

void Model::contactsDeleted(const QSet<QString>& personIDs)
{
    if (!personIDs.isEmpty())
        storeChange([write = services_.setCleanup, personIDs] { write(personIDs, false); },
                    ListChange{ListChange::cleanup, personIDs, false});
    contactsChanged();
}

void Model::contactsChanged()
{
    QTimer::singleShot(services_.reloadAfterChange, this, [this] { reload(); });
}

void Model::archiveLossSeen()
{
    if (published_.result().archiveLost.isEmpty() || lossSeenFor_ == resultsPublished_)
        return;
    const quint64 seen = resultsPublished_;
    lossSeenFor_ = seen;
    // Not one of the user's changes: it waits for the archive without a word.
    OffThread::run(
        this,
        [record = services_.archiveLossSeen] {
            try {
                record();
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        [this, seen](bool recorded) {
            if (!recorded && lossSeenFor_ == seen)
                lossSeenFor_.reset();
        },
        Workers::current().queue(listQueueName()));
}

bool Model::isProtected(const Person& person) const
{
    return published_.result().protectedIDs.contains(person.id);
}

void Model::setProtected(const QSet<QString>& ids, bool on)
{
    const QSet<QString> keys = published_.protectionKeys(ids);
    if (keys.isEmpty())
        return;
    const QSet<QString> leaving = published_.cleanupAfterProtecting(keys, on);
    // Two writes: when only the second fails, the protection is stored and shown, and the people it
    // protects stay on the stored cleanup list, where the next load leaves them out anyway.
    auto protectedStored = std::make_shared<bool>(false);
    store(
        [protect = services_.setProtected, cleanup = services_.setCleanup, keys, on, leaving, protectedStored] {
            protect(keys, on);
            *protectedStored = true;
            if (!leaving.isEmpty())
                cleanup(leaving, false);
        },
        [this, change = ListChange{ListChange::protection, keys, on}, protectedStored](const QString& error) {
            if (*protectedStored)
                apply(change);
            if (!error.isEmpty())
                failed(error);
        });
}

void Model::setDuplicateIgnored(const QString& id, bool on)
{
    storeChange([write = services_.setDuplicateIgnored, id, on] { write(id, on); },
                ListChange{ListChange::dupIgnored, {id}, on});
}

void Model::resetIgnoredDuplicates()
{
    storeChange(services_.resetIgnoredDuplicates, ListChange{ListChange::dupIgnoredReset, {}, false});
}

// ---- Telegram ----------------------------------------------------------------------------------

void Model::importTelegram(const QString& path)
{
    setTelegramBusy(true);
    setTelegramNote(std::nullopt);
    struct Imported {
        QString note;
        bool succeeded = false;
    };
    OffThread::run(
        this,
        [path, import = services_.importTelegram] {
            QString note;
            bool succeeded = false;
            try {
                const ChatImportSummary s = import(path);
                note =
                    L(QStringLiteral("İçe aktarıldı: ") + QString::number(s.matched) + QStringLiteral(" sohbet, ") +
                          QString::number(s.messages) + QStringLiteral(" mesaj."),
                      QStringLiteral("Imported: ") +
                          enCount(s.matched, QStringLiteral("chat"), QStringLiteral("chats")) + QStringLiteral(", ") +
                          enCount(s.messages, QStringLiteral("message"), QStringLiteral("messages")) +
                          QStringLiteral("."));
                if (s.leftOut > 0)
                    note += SourceStatus::leftOutText(s.leftOut, QStringLiteral("mesaj"), QStringLiteral("message"),
                                                      QStringLiteral("messages"));
                succeeded = true;
            } catch (const std::exception& e) {
                note = describe(e);
            }
            return Imported{note, succeeded};
        },
        [this](const Imported& i) {
            setTelegramBusy(false);
            setTelegramNote(i.note, i.succeeded);
            reload();
        });
}

void Model::removeTelegram()
{
    store(services_.removeTelegram, [this](const QString& error) {
        if (!error.isEmpty()) {
            failed(error);
            return;
        }
        setTelegramNote(std::nullopt);
        reload();
    });
}

// ---- Phone backups -----------------------------------------------------------------------------

void Model::setBackupIgnored(const BackupInfo& backup, bool ignored)
{
    // The mark is stored before the load starts, so the load sees it.
    store([write = services_.setBackupIgnored, backup, ignored] { write(backup, ignored); },
          [this](const QString& error) {
              if (error.isEmpty())
                  reload();
              else
                  failed(error);
          });
}

// ---- Panes -------------------------------------------------------------------------------------

const QList<qsizetype>& Model::members(Pane pane) const
{
    return published_.members(pane, services_.now(), Prefs::read(Prefs::candidateYears));
}

qsizetype Model::count(Pane pane) const
{
    return published_.counts(services_.now(), Prefs::read(Prefs::candidateYears))[size_t(pane.value)];
}

QList<Person> Model::people(Pane pane) const
{
    const QList<qsizetype>& positions = members(pane);
    QList<Person> out;
    out.reserve(positions.size());
    for (qsizetype i : positions)
        out.append(result().people[i]);
    return out;
}
