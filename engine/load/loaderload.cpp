#include "core/phonekey.h"
#include "engine/load/loader.h"

#include "core/lang.h"
#include "core/paths.h"
#include "engine/archive/archivestore.h"
#include "engine/people/peoplebuilder.h"
#include "engine/records/contactkeys.h"
#include "engine/sources/chatsources.h"
#include "engine/sources/fulldiskaccess.h"
#include "engine/sources/macreaders.h"
#include "phonebackups/backupreader.h"
#include "phonebackups/decrypterror.h"
#include "phonebackups/encryptedbackup.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QVariantList>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {

const QString macSource = QStringLiteral("mac");

// 25 creation dates in one clock hour are a mass synchronisation, not 25 numbers saved by hand.
constexpr qint64 bulkThreshold = 25;

using PhoneKey::isMail;

// A date as the diagnostics and the archive labels write it; "?" for none.
QString dateText(std::optional<Date> date)
{
    return date ? Dates::isoUTC(*date) : QStringLiteral("?");
}

// The clock hour of a date (seconds since 2001 over 3600, toward zero). A date whose hour does not
// fit an integer cannot come from a reader; it belongs to no hour and so is never bulk.
std::optional<qint64> hourNumber(Date date)
{
    const double hour = std::trunc(date / 3600.0);
    if (!std::isfinite(hour) || std::fabs(hour) >= 9.0e18)
        return std::nullopt;
    return qint64(hour);
}

// Entries per clock hour of their creation dates.
template <typename List, typename Created> QHash<qint64, qint64> hourCounts(const List& list, Created created)
{
    QHash<qint64, qint64> counts;
    for (const auto& item : list)
        if (const std::optional<Date> date = created(item))
            if (const auto hour = hourNumber(*date))
                ++counts[*hour];
    return counts;
}

QSet<qint64> bulkHours(const QHash<qint64, qint64>& counts)
{
    QSet<qint64> hours;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() >= bulkThreshold)
            hours.insert(it.key());
    return hours;
}

bool inHours(const QSet<qint64>& hours, std::optional<Date> date)
{
    if (!date)
        return false;
    const auto hour = hourNumber(*date);
    return hour && hours.contains(*hour);
}

// The earliest creation date per key among dates outside the bulk hours; on equal dates the first
// one stays.
template <typename List> QHash<QString, Date> earliestRealDates(const List& list, const QSet<qint64>& bulk)
{
    QHash<QString, Date> dates;
    for (const auto& item : list) {
        if (!item.created || inHours(bulk, item.created))
            continue;
        const auto it = dates.find(item.key);
        if (it == dates.end())
            dates.insert(item.key, *item.created);
        else if (*item.created < *it)
            *it = *item.created;
    }
    return dates;
}

// The call statistics of one row: latest call (the first of the greatest date) with its
// direction, count, summed duration, calls per year; and what an unmatched row shows.
struct CallTally {
    std::optional<Date> last;
    std::optional<bool> lastOutgoing;
    qint64 count = 0;
    double seconds = 0;
    QMap<int, qint64> perYear;
    QString firstRaw;
    std::optional<QString> firstName;

    void add(const CallRecord& call, int year)
    {
        if (count == 0)
            firstRaw = call.raw;
        if (!last || call.date > *last) {
            last = call.date;
            lastOutgoing = call.outgoing;
        }
        ++count;
        seconds += call.duration;
        ++perYear[year];
        if (!firstName && call.callName)
            firstName = call.callName;
    }

    void fill(Row& row) const
    {
        row.lastCall = last;
        row.lastOutgoing = lastOutgoing;
        row.totalCalls = count;
        row.totalSeconds = seconds;
        row.perYear = perYear;
    }
};

QString unmatchedKind(const QString& key)
{
    if (isMail(key))
        return QStringLiteral("e-posta");
    if (key.size() == 10) {
        const QChar first = key.front();
        if (first == QLatin1Char('5'))
            return QStringLiteral("cep (5xx)");
        if (first == QLatin1Char('2') || first == QLatin1Char('3') || first == QLatin1Char('4'))
            return QStringLiteral("sabit hat");
        if (first == QLatin1Char('8'))
            return QStringLiteral("0850/0800");
    }
    if (key.size() < ContactKeys::suffixLength)
        return QStringLiteral("kısa numara");
    return QStringLiteral("yurt dışı/diğer");
}

template <typename Map> QVariantMap variantMap(const Map& counts)
{
    QVariantMap out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.insert(it.key(), qlonglong(it.value()));
    return out;
}

QVariantMap yearMap(const QHash<int, qint64>& counts)
{
    QVariantMap out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.insert(QString::number(it.key()), qlonglong(it.value()));
    return out;
}

// The working values of one load, step by step.
class Run {
  public:
    Run(const std::optional<QString>& importBackup, const std::optional<QString>& backupPassword,
        const Loader::Surroundings& surroundings)
        : importBackup_(importBackup), password_(backupPassword), around_(surroundings)
    {
    }

    LoadResult run()
    {
        // Declared after everything its tasks use, so it waits for them before any of that goes.
        std::optional<QThreadPool> pool;
        if (!around_.sequential) {
            // One core stays with the window; two threads at least, so that a small machine gains too.
            pool.emplace();
            pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount() - 1));
            parallel_ = {&*pool, around_.parts};
            startSideReads(*pool);
        }
        readMac();
        openArchive();
        startTelegramRead();
        storeMacCalls();
        importBackups();
        workOnArchive();
        r_.errors += deferred_;
        callStatistics();
        contactStatistics();
        match();
        diagnostics();
        bulkSync();
        rows();
        years_ = std::vector<int>();
        // The calls go as soon as the builder has counted them, before it waits for the chat reads.
        PeopleBuilder::build(
            r_, entries_, std::move(calls_), resolved_,
            [this](const std::optional<Date>& date) { return inHours(contactBulk_, date); },
            archive_ ? &*archive_ : nullptr,
            PeopleBuilder::Surroundings{[this] { return chatLoad(whatsApp_, [this] { return readWhatsApp(); }); },
                                        [this] { return chatLoad(messages_, [this] { return readMessages(); }); },
                                        around_.now, [this] { return storedTelegram(); }});

        // What the archive could not read whole: the load shows what it read, and says so.
        for (const std::optional<QString>& failure :
             {archive_ ? archive_->readFailure() : std::optional<QString>(), telegramFailure_})
            if (failure && !r_.errors.contains(archiveReadLine(*failure)))
                r_.errors.append(archiveReadLine(*failure));

        if (!around_.summary.isEmpty())
            Loader::writeSummary(r_, around_.summary);
        return std::move(r_);
    }

  private:
    static QString archiveReadLine(const QString& failure)
    {
        return L(QStringLiteral("Arşiv tam okunamadı, yalnızca okunabilen kısmı gösteriliyor: ") + failure,
                 QStringLiteral("The archive couldn't be read whole; only the part that could be read is shown: ") +
                     failure);
    }

    ChatLoad readWhatsApp() const { return ChatSources::loadWhatsApp(around_.whatsAppDir, around_.now, parallel_); }
    ChatLoad readMessages() const { return ChatSources::loadMessages(around_.messagesDB, around_.now, parallel_); }

    // A chat source read beside the rest, or now when it was not started.
    template <typename Read> static ChatLoad chatLoad(QFuture<ChatLoad>& started, Read read)
    {
        if (!started.isValid())
            return read();
        started.waitForFinished();
        return started.takeResult();
    }

    // A read on the pool ends by giving back the memory its thread freed.
    template <typename T> static T givingBack(T&& read)
    {
        ChatSources::Split::giveBack();
        return std::move(read);
    }

    // Reads that need nothing of the load's steps start at once on the pool: the chat databases
    // (read ahead of the access check on the call history; unused when it fails), the Contacts
    // files and the unlocking of the chosen phone backup. Their results are taken in the order
    // the steps take them, so the load goes as it does one step after another.
    void startSideReads(QThreadPool& pool)
    {
        if (!around_.fullDiskAccess)
            return;
        // The longest first.
        messages_ = QtConcurrent::run(&pool, [this] { return givingBack(readMessages()); });
        whatsApp_ = QtConcurrent::run(&pool, [this] { return givingBack(readWhatsApp()); });
        contacts_ = QtConcurrent::run(&pool, [this] {
            ContactsRead read;
            read.entries = Loader::loadContacts(read.result, around_.addressBookDir, around_.now);
            return givingBack(std::move(read));
        });
        if (importBackup_ && password_ && !password_->isEmpty()) {
            QStringList ignored; // the load lists the backups again in its turn and reports then
            for (const BackupInfo& b : BackupReader::list(ignored, around_.backupRoot))
                if (b.encrypted && b.folderName() == *importBackup_ &&
                    b.productType.startsWith(QLatin1String("iPhone"))) {
                    unlocking_ = QtConcurrent::run(&pool, [this, b] { return unlock(b); });
                    break;
                }
        }
    }

    // The stored Telegram statistics, read beside the rest on a connection of their own once the
    // load's own has opened the archive (and made it current). They are read only with access.
    void startTelegramRead()
    {
        if (!parallel_.pool || !around_.fullDiskAccess || !archive_)
            return;
        telegram_ = QtConcurrent::run(parallel_.pool, [path = archive_->path()] {
            std::optional<PeopleBuilder::StoredChats> stored;
            try {
                const ArchiveStore side(path);
                stored = PeopleBuilder::storedTelegram(&side);
            } catch (const std::exception&) {
                // Read on the load's own connection instead.
            }
            return stored;
        });
    }

    PeopleBuilder::StoredChats storedTelegram()
    {
        if (telegram_.isValid()) {
            telegram_.waitForFinished();
            if (std::optional<PeopleBuilder::StoredChats> stored = telegram_.takeResult()) {
                telegramFailure_ = stored->failure;
                return std::move(*stored);
            }
        }
        return PeopleBuilder::storedTelegram(archive_ ? &*archive_ : nullptr);
    }

    // Full Disk Access, then the Mac's call history and Contacts.
    void readMac()
    {
        if (!around_.fullDiskAccess)
            r_.needsAccess = true;
        if (!r_.needsAccess) {
            macCalls_ = Loader::loadCalls(r_, around_.callDB, around_.now);
            // A refused call history means Contacts would be refused as well.
            if (!r_.needsAccess)
                takeContacts();
        }
    }

    // What the Contacts reader gives: its entries and what it notes in a result.
    struct ContactsRead {
        LoadResult result;
        QList<PhoneEntry> entries;
    };

    void takeContacts()
    {
        if (!contacts_.isValid()) {
            entries_ = Loader::loadContacts(r_, around_.addressBookDir, around_.now);
            return;
        }
        contacts_.waitForFinished();
        ContactsRead read = contacts_.takeResult();
        entries_ = std::move(read.entries);
        // Everything the reader notes, as it would have noted it in the load's own result.
        r_.errors += read.result.errors;
        r_.needsAccess = r_.needsAccess || read.result.needsAccess;
        r_.cardUIDs = std::move(read.result.cardUIDs);
        r_.contactsProblem = read.result.contactsProblem;
        r_.cardDatesLeftOut = read.result.cardDatesLeftOut;
        r_.contactsFolder = read.result.contactsFolder;
        r_.matchStats.insert(read.result.matchStats);
    }

    void openArchive()
    {
        try {
            archive_.emplace(around_.archive);
            if (archive_->damage())
                deferred_.append(*archive_->damage());
        } catch (const std::exception& e) {
            // The archive's error names the file and the reason.
            deferred_.append(describe(e) + L("; yalnızca bu bilgisayardaki güncel kayıtlar gösteriliyor.",
                                             "; only the current records on this computer are shown."));
            return;
        }
        if (!archive_->lost())
            return;
        deferred_.append(*archive_->lost());
        r_.archiveLost = *archive_->lost();
        if (around_.shown)
            try {
                archive_->lossTold();
            } catch (const std::exception& e) {
                // Told again by the next load, and deletions wait until one has told it.
                writeFailed(e);
            }
    }

    // A write that did not reach the archive: one line, and the caller carries on without it.
    void writeFailed(const std::exception& error) { deferred_.append(describe(error)); }

    void storeMacCalls()
    {
        for (const CallRecord& call : std::as_const(macCalls_))
            if (call.callName && !callNames_.contains(call.key))
                callNames_.insert(call.key, *call.callName);
        r_.matchStats[QStringLiteral("mac_arama_kaydi")] = qlonglong(macCalls_.size());
        qint64 added = 0;
        if (archive_) {
            try {
                added = archive_->add(macCalls_, macSource);
                macCallsStored_ = true;
                // From here on the load works on the archive's calls: these would only double the
                // memory while those are read.
                macCalls_ = {};
            } catch (const std::exception& e) {
                writeFailed(e);
            }
        }
        r_.matchStats[QStringLiteral("arsive_macten_eklenen")] = qlonglong(added);
    }

    // --- phone backups ---

    static QString importID(const BackupInfo& b) { return b.folderName() + QLatin1Char('|') + dateText(b.date); }
    static QString sourceLabel(const BackupInfo& b)
    {
        return QStringLiteral("yedek ") + b.productType + QLatin1Char(' ') + dateText(b.date);
    }

    void markPending(const BackupInfo& b)
    {
        if (!r_.pendingBackup)
            r_.pendingBackup = b;
    }

    bool isImported(const BackupInfo& b) const { return archive_ && archive_->isImported(importID(b)); }
    bool isIgnored(const BackupInfo& b) const { return archive_ && archive_->isIgnored(b.folderName()); }

    void importBackups()
    {
        for (BackupInfo& b : BackupReader::list(deferred_, around_.backupRoot))
            if (b.productType.startsWith(QLatin1String("iPhone")))
                backups_.append(std::move(b));
        QStringList descriptions;
        for (const BackupInfo& b : std::as_const(backups_))
            descriptions.append(b.productType + QLatin1Char(' ') + dateText(b.date) + QLatin1Char(' ') +
                                (b.encrypted ? QStringLiteral("şifreli") : QStringLiteral("şifresiz")));
        r_.matchStats[QStringLiteral("iphone_yedekleri")] = descriptions;

        for (const BackupInfo& b : std::as_const(backups_)) {
            if (isImported(b) || isIgnored(b))
                continue;
            if (!importBackup_ || *importBackup_ != b.folderName()) {
                markPending(b);
                continue;
            }
            importBackup(b);
        }
        r_.matchStats[QStringLiteral("bu_acilista_alinan_yedekler")] = notes_;

        for (const BackupInfo& b : std::as_const(backups_)) {
            BackupStatus status{b, BackupStatus::State::pending};
            if (isImported(b))
                status.state = BackupStatus::State::imported;
            else if (isIgnored(b))
                status.state = BackupStatus::State::ignored;
            r_.backups.append(status);
        }
    }

    // The chosen backup's two databases, readable for this backup's turn: an encrypted backup's
    // are deciphered into the private folder of `unlocked`, which goes away with it.
    struct BackupFiles {
        std::optional<EncryptedBackup> unlocked;
        std::optional<QString> contacts;
        std::optional<QString> calls;
        // A deciphered copy's path and what a line says in its place: the copy's folder is gone
        // by the time the user reads the line, the backup is not.
        QList<std::pair<QString, QString>> shownAs;
    };

    // The line of a backup that could not be imported for `problem`: it says what happened first.
    static QString notImported(const QString& problem)
    {
        return L(QStringLiteral("iPhone yedeği alınamadı, yedek bekliyor: ") + problem,
                 QStringLiteral("Couldn't import the iPhone backup; it stays pending: ") + problem);
    }

    // What the chosen backup holds, as the import stores it.
    struct BackupRecords {
        QList<BackupContact> contacts;
        QSet<qint64> bulk;         // the bulk-sync hours of the contacts' creation dates
        QHash<QString, Date> kept; // the earliest real creation date per key
        QList<CallRecord> calls;
        qint64 callsLeftOut = 0;      // for a date that is none
        std::optional<Date> earliest; // of the calls
    };

    // The chosen backup: unlock it when encrypted, read its contacts and calls, store their
    // creation dates and calls, and record the import only when every database the backup has
    // was read whole and everything reached the archive. Otherwise it stays pending, with a line
    // for each database that failed, and nothing of it is stored: an import is all or nothing.
    void importBackup(const BackupInfo& b)
    {
        BackupFiles files;
        QStringList problems;
        if (!locateFiles(b, files, problems))
            return;
        if (!files.contacts && !files.calls && problems.isEmpty())
            return; // the backup truly has neither database
        const BackupRecords records = readBackup(files, problems);
        for (QString& problem : problems)
            for (const auto& [copy, shown] : std::as_const(files.shownAs)) {
                problem.replace(copy, shown);
                problem.replace(QFileInfo(copy).fileName(), shown); // a line that names the file alone
            }
        if (!problems.isEmpty()) {
            for (const QString& problem : std::as_const(problems))
                deferred_.append(notImported(problem));
            markPending(b);
            return;
        }
        const std::optional<qint64> added = storeBackup(b, records);
        notes_.append(importNote(b, records, added.value_or(0)));
        if (archive_ && !added)
            return;
        r_.callsLeftOut += records.callsLeftOut;
        const Date date = b.date.value_or(Dates::distantPast);
        r_.usedBackup = std::max(r_.usedBackup.value_or(Dates::distantPast), date);
    }

    // An encrypted backup unlocked and its databases deciphered, or why not.
    struct Unlocked {
        std::optional<EncryptedBackup> backup;
        std::optional<QString> contacts;
        std::optional<QString> calls;
        QList<std::pair<QString, QString>> shownAs; // as BackupFiles::shownAs
        QStringList problems;                       // databases it has that could not be deciphered
        bool wrongPassword = false;
        std::optional<QString> error; // it could not be unlocked for another reason
    };

    Unlocked unlock(const BackupInfo& b) const
    {
        Unlocked out;
        const auto cannotOpen = [&](const QString& reason) {
            out.error =
                L(QStringLiteral("Şifreli iPhone yedeği açılamadı: ") + b.shown() + QStringLiteral(": ") + reason,
                  QStringLiteral("Couldn't open the encrypted iPhone backup ") + b.shown() + QStringLiteral(": ") +
                      reason);
        };
        try {
            out.backup.emplace(b.dir, *password_);
        } catch (const DecryptError& e) {
            if (e.kind == DecryptError::Kind::wrongPassword)
                out.wrongPassword = true;
            else
                cannotOpen(e.description());
            return out;
        } catch (const std::exception& e) {
            cannotOpen(describe(e));
            return out;
        }
        const auto decrypted = [&](const char* relativePath) -> std::optional<QString> {
            const QString path = QString::fromLatin1(relativePath);
            const QString shown = b.shown() + QStringLiteral(", ") + path;
            try {
                QString copy = out.backup->decryptFile(QStringLiteral("HomeDomain"), path);
                out.shownAs.append({copy, shown});
                return copy;
            } catch (const DecryptError& e) {
                if (e.kind != DecryptError::Kind::missingFile)
                    out.problems.append(b.shown() + QStringLiteral(": ") + e.description());
            } catch (const std::exception& e) {
                out.problems.append(shown + QStringLiteral(": ") + describe(e));
            }
            return std::nullopt;
        };
        out.contacts = decrypted("Library/AddressBook/AddressBook.sqlitedb");
        out.calls = decrypted("Library/CallHistoryDB/CallHistory.storedata");
        return out;
    }

    // Unlocked beside the readers when the load began, or now.
    Unlocked takeUnlocked(const BackupInfo& b)
    {
        if (!unlocking_.isValid())
            return unlock(b);
        unlocking_.waitForFinished();
        return unlocking_.takeResult();
    }

    // Unlocks an encrypted backup and deciphers its databases, or finds a plain backup's. False
    // when the backup stays pending (it is marked so). A database the backup has but that cannot
    // be deciphered, or that its index lists but that is not there, adds its reason to `problems`;
    // one it lacks is simply absent.
    bool locateFiles(const BackupInfo& b, BackupFiles& files, QStringList& problems)
    {
        if (!b.encrypted) {
            files.contacts = BackupReader::file(b, BackupReader::addressBookID);
            files.calls = BackupReader::callHistoryPath(b);
            // A database the backup's index lists but that is not there is damage, not a phone
            // without it: imported without it, the backup would never be offered again.
            for (const auto& [path, id] : {std::pair{files.contacts, BackupReader::addressBookID},
                                           std::pair{files.calls, BackupReader::callHistoryID}})
                if (!path)
                    BackupReader::listedButMissing(b, id, problems);
            return true;
        }
        if (!password_ || password_->isEmpty()) {
            markPending(b);
            return false;
        }
        Unlocked unlocked = takeUnlocked(b);
        if (!unlocked.backup) {
            if (unlocked.wrongPassword)
                r_.wrongPassword = true;
            else if (unlocked.error)
                deferred_.append(notImported(*unlocked.error));
            markPending(b);
            return false;
        }
        files.unlocked.emplace(std::move(*unlocked.backup));
        files.contacts = std::move(unlocked.contacts);
        files.calls = std::move(unlocked.calls);
        files.shownAs = std::move(unlocked.shownAs);
        problems += unlocked.problems;
        return true;
    }

    // Reads the backup's databases; the reason why one was not read whole goes to `problems`.
    BackupRecords readBackup(const BackupFiles& files, QStringList& problems)
    {
        BackupRecords records;
        if (files.contacts) {
            if (auto contacts = BackupReader::contacts(*files.contacts, problems))
                records.contacts = std::move(*contacts);
        }
        records.bulk = bulkHours(hourCounts(records.contacts, [](const BackupContact& c) { return c.created; }));
        records.kept = earliestRealDates(records.contacts, records.bulk);
        if (files.calls) {
            LoadResult read; // the backup's access problems are not the Mac's
            records.calls = Loader::loadCalls(read, *files.calls, around_.now);
            problems += read.errors;
            records.callsLeftOut = read.callsLeftOut;
        }
        for (const CallRecord& call : std::as_const(records.calls))
            if (!records.earliest || call.date < *records.earliest)
                records.earliest = call.date;
        return records;
    }

    // Stores the creation dates and the calls and records the import. The number of calls newly
    // stored; none when the archive is absent or a write failed (the backup then stays pending,
    // with a line when a write failed).
    std::optional<qint64> storeBackup(const BackupInfo& b, const BackupRecords& records)
    {
        if (!archive_)
            return std::nullopt;
        const QString label = sourceLabel(b);
        try {
            archive_->add(records.kept, label);
            const qint64 added = archive_->add(records.calls, label);
            archive_->markImported(importID(b), b.productType, b.date, added, records.kept.size());
            return added;
        } catch (const std::exception& e) {
            // Recorded as imported only when its records are really stored; otherwise it is
            // offered again.
            deferred_.append(
                L(QStringLiteral("iPhone yedeği arşive eklenemedi, yedek bekliyor: ") + describe(e),
                  QStringLiteral("Couldn't add the iPhone backup to the archive; it stays pending: ") + describe(e)));
            markPending(b);
            return std::nullopt;
        }
    }

    static QString importNote(const BackupInfo& b, const BackupRecords& records, qint64 added)
    {
        return sourceLabel(b) + QStringLiteral(": rehber ") + QString::number(records.contacts.size()) +
               QStringLiteral(", gerçek tarihli ") + QString::number(records.kept.size()) +
               QStringLiteral(", toplu saatler ") + QString::number(records.bulk.size()) + QStringLiteral(", arama ") +
               QString::number(records.calls.size()) + QStringLiteral(", arşive yeni eklenen ") +
               QString::number(added) + QStringLiteral(", en eski arama ") +
               (records.earliest ? Dates::isoUTC(*records.earliest) : QStringLiteral("yok"));
    }

    // --- the archive's calls and creation dates ---

    void workOnArchive()
    {
        if (!archive_) {
            calls_ = std::move(macCalls_);
            return;
        }
        calls_ = archive_->allCalls();
        if (archive_->readFailure() && macCallsStored_ && !r_.needsAccess) {
            // The archive's calls were read only in part: the Mac's own, let go once stored, are
            // read again so that they still count beside what was read.
            LoadResult again;
            macCalls_ = Loader::loadCalls(again, around_.callDB, around_.now);
            macCallsStored_ = false;
        }
        if (!callNames_.isEmpty())
            for (CallRecord& call : calls_)
                if (const auto it = callNames_.constFind(call.key); it != callNames_.cend())
                    call.callName = *it;
        if (!macCallsStored_)
            addUnstoredMacCalls();

        const QSet<qint64> macBulk = bulkHours(hourCounts(entries_, [](const PhoneEntry& e) { return e.created; }));
        const QHash<QString, Date> macDates = earliestRealDates(entries_, macBulk);
        try {
            archive_->add(macDates, macSource);
        } catch (const std::exception& e) {
            writeFailed(e);
        }
        r_.matchStats[QStringLiteral("arsive_macten_yazilan_tarih")] = qlonglong(macDates.size());

        const QHash<QString, Date> archived = archive_->createdDates();
        qint64 repaired = 0;
        for (PhoneEntry& entry : entries_) {
            const auto it = archived.constFind(entry.key);
            if (it != archived.cend() && (!entry.created || *it < *entry.created)) {
                entry.created = *it;
                ++repaired;
            }
        }
        const qint64 imported = archive_->importedCount();
        r_.matchStats[QStringLiteral("arsiv_arama_kaydi")] = qlonglong(calls_.size());
        r_.matchStats[QStringLiteral("arsiv_kaynaklari")] = variantMap(archive_->sourceCounts());
        r_.matchStats[QStringLiteral("arsiv_gercek_tarih")] = qlonglong(archived.size());
        r_.matchStats[QStringLiteral("arsivden_duzelen_tarih")] = qlonglong(repaired);
        r_.matchStats[QStringLiteral("arsive_alinmis_yedek")] = qlonglong(imported);
        r_.matchStats[QStringLiteral("yok_sayilan_yedek")] = qlonglong(archive_->ignoredCount());
        r_.matchStats[QStringLiteral("karar_bekleyen_yedek")] = r_.pendingBackup.has_value();
        r_.archivedBackups = imported;
        // The call history's card counts the archive's calls: a calls table not read whole is its damage.
        if (const auto damage = archive_->tableDamage("calls"); damage && r_.callHistoryProblem.isEmpty())
            r_.callHistoryProblem = *damage;
    }

    // The Mac's calls could not be stored: they still count, once each, beside the stored ones
    // (a stored call is the same call when its key and whole second agree).
    void addUnstoredMacCalls()
    {
        QSet<std::pair<QString, qint64>> stored;
        stored.reserve(calls_.size());
        for (const CallRecord& call : std::as_const(calls_))
            stored.insert({call.key, std::llround(call.date)});
        for (CallRecord& call : macCalls_) {
            if (stored.contains({call.key, std::llround(call.date)}))
                continue;
            stored.insert({call.key, std::llround(call.date)});
            if (const auto it = callNames_.constFind(call.key); it != callNames_.cend())
                call.callName = *it;
            calls_.append(std::move(call));
        }
        macCalls_.clear();
    }

    // --- statistics, matching, rows ---

    void callStatistics()
    {
        r_.callCount = calls_.size();
        years_.reserve(calls_.size());
        for (const CallRecord& call : std::as_const(calls_)) {
            if (!r_.oldestCall || call.date < *r_.oldestCall)
                r_.oldestCall = call.date;
            if (!r_.newestCall || call.date > *r_.newestCall)
                r_.newestCall = call.date;
            const int year = localYear_.of(call.date);
            years_.push_back(year);
            ++r_.callsPerYear[year];
        }
    }

    void contactStatistics()
    {
        for (const PhoneEntry& entry : std::as_const(entries_)) {
            if (!isMail(entry.key))
                ++r_.contactNumbers;
            if (entry.created) {
                ++r_.contactsWithDate;
                if (!r_.oldestCreated || *entry.created < *r_.oldestCreated)
                    r_.oldestCreated = entry.created;
            }
        }
    }

    void match()
    {
        const ContactKeys contactKeys(entries_);
        QSet<QString> named;
        QList<QString> callKeys;
        {
            QSet<QString> seen;
            for (const CallRecord& call : std::as_const(calls_)) {
                if (call.callName)
                    named.insert(call.key);
                if (!seen.contains(call.key)) {
                    seen.insert(call.key);
                    callKeys.append(call.key);
                }
            }
        }

        qint64 exact = 0, suffix = 0, ambiguous = 0, namedUnmatched = 0;
        QHash<QString, qint64> kinds, lengths, contactLengths;
        for (const QString& key : std::as_const(callKeys)) {
            if (contactKeys.contains(key)) {
                resolved_.insert(key, key);
                ++exact;
                continue;
            }
            const ContactKeys::SuffixMatch byEnd = contactKeys.suffixMatch(key);
            if (byEnd.kind == ContactKeys::Suffix::unique) {
                resolved_.insert(key, byEnd.key);
                ++suffix;
                continue;
            }
            if (byEnd.kind == ContactKeys::Suffix::ambiguous)
                ++ambiguous;
            ++kinds[unmatchedKind(key)];
            ++lengths[QString::number(key.size())];
            if (named.contains(key))
                ++namedUnmatched;
        }
        for (const QString& key : contactKeys.keys())
            ++contactLengths[isMail(key) ? QStringLiteral("e-posta") : QString::number(key.size())];

        auto& m = r_.matchStats;
        m[QStringLiteral("birebir_eslesen_numara")] = qlonglong(exact);
        m[QStringLiteral("son7_ile_eslesen_numara")] = qlonglong(suffix);
        m[QStringLiteral("son7_birden_cok_kisiye_uyan")] = qlonglong(ambiguous);
        m[QStringLiteral("eslesmeyen_turleri")] = variantMap(kinds);
        m[QStringLiteral("eslesmeyen_hane_sayisi")] = variantMap(lengths);
        m[QStringLiteral("eslesmeyen_ama_aramada_adi_olan")] = qlonglong(namedUnmatched);
        m[QStringLiteral("rehber_hane_sayisi")] = variantMap(contactLengths);
    }

    void diagnostics()
    {
        std::optional<Date> newestCreated, newestModified;
        QHash<int, qint64> createdYears, unmatchedYears;
        for (const PhoneEntry& entry : std::as_const(entries_)) {
            if (entry.created && (!newestCreated || *entry.created > *newestCreated))
                newestCreated = entry.created;
            if (entry.modified && (!newestModified || *entry.modified > *newestModified))
                newestModified = entry.modified;
            if (entry.created && !isMail(entry.key))
                ++createdYears[localYear_.of(*entry.created)];
        }
        for (qsizetype i = 0; i < calls_.size(); ++i)
            if (!resolved_.contains(calls_[i].key))
                ++unmatchedYears[years_[size_t(i)]];
        const auto text = [](std::optional<Date> d) { return d ? Dates::isoUTC(*d) : QStringLiteral("yok"); };
        auto& m = r_.matchStats;
        m[QStringLiteral("rehber_en_yeni_kayit")] = text(newestCreated);
        m[QStringLiteral("rehber_en_yeni_degisiklik")] = text(newestModified);
        m[QStringLiteral("rehber_kayit_yili")] = yearMap(createdYears);
        m[QStringLiteral("eslesmeyen_arama_yili")] = yearMap(unmatchedYears);
    }

    void bulkSync()
    {
        const QHash<qint64, qint64> counts = hourCounts(entries_, [](const PhoneEntry& e) { return e.created; });
        contactBulk_ = bulkHours(counts);
        QList<qint64> hours = contactBulk_.values();
        std::sort(hours.begin(), hours.end());
        QStringList texts;
        for (qint64 hour : std::as_const(hours))
            texts.append(Dates::isoUTC(Date(hour) * 3600.0) + QStringLiteral(": ") +
                         QString::number(counts.value(hour)));
        qint64 real = 0;
        for (const PhoneEntry& entry : std::as_const(entries_))
            if (!isMail(entry.key) && entry.created && !inHours(contactBulk_, entry.created))
                ++real;
        r_.matchStats[QStringLiteral("toplu_kayit_saatleri")] = texts;
        r_.matchStats[QStringLiteral("gercek_tarihli_numara")] = qlonglong(real);
    }

    void rows()
    {
        // One tally per resolved key, in call-list order within each.
        QHash<QString, qsizetype> groupOf;
        QList<QString> groupKeys;
        std::vector<CallTally> tallies;
        for (qsizetype i = 0; i < calls_.size(); ++i) {
            const CallRecord& call = calls_[i];
            const auto match = resolved_.constFind(call.key);
            const QString& key = match == resolved_.cend() ? call.key : *match;
            auto it = groupOf.constFind(key);
            if (it == groupOf.cend()) {
                it = groupOf.insert(key, qsizetype(tallies.size()));
                groupKeys.append(key);
                tallies.emplace_back();
            }
            tallies[size_t(*it)].add(call, years_[size_t(i)]);
        }

        const CallTally none;
        QSet<QString> seen;
        for (const PhoneEntry& entry : std::as_const(entries_)) {
            seen.insert(entry.key);
            const auto it = groupOf.constFind(entry.key);
            const CallTally& tally = it == groupOf.cend() ? none : tallies[size_t(*it)];
            if (isMail(entry.key) && tally.count == 0)
                continue;
            Row row;
            row.id = QStringLiteral("c|") + QString::number(r_.rows.size()) + QLatin1Char('|') + entry.key;
            row.name = entry.name;
            row.number = entry.number;
            row.label = entry.label;
            row.created = entry.created;
            tally.fill(row);
            row.inContacts = true;
            row.createdBulk = inHours(contactBulk_, entry.created);
            r_.rows.append(std::move(row));
        }
        for (const QString& key : std::as_const(groupKeys)) {
            if (seen.contains(key))
                continue;
            const CallTally& tally = tallies[size_t(groupOf.value(key))];
            Row row;
            row.id = QStringLiteral("n|") + key;
            row.name = tally.firstName
                           ? L(QStringLiteral("— rehberde yok — (") + *tally.firstName + QLatin1Char(')'),
                               QStringLiteral("— not in Contacts — (") + *tally.firstName + QLatin1Char(')'))
                           : L("— rehberde yok —", "— not in Contacts —");
            row.number = tally.firstRaw;
            tally.fill(row);
            r_.rows.append(std::move(row));
        }
    }

    const std::optional<QString>& importBackup_;
    const std::optional<QString>& password_; // the caller's; never copied
    const Loader::Surroundings& around_;

    LoadResult r_;
    QList<CallRecord> macCalls_;
    QList<PhoneEntry> entries_;
    QStringList deferred_;
    std::optional<ArchiveStore> archive_;
    std::optional<QString> telegramFailure_; // of the Telegram statistics read on a side connection
    bool macCallsStored_ = false;
    QHash<QString, QString> callNames_;
    QList<BackupInfo> backups_;
    QStringList notes_;
    QList<CallRecord> calls_;
    std::vector<int> years_; // the local year of each call of calls_
    Dates::LocalYears localYear_;
    QHash<QString, QString> resolved_;
    QSet<qint64> contactBulk_;

    ChatSources::Parallel parallel_;
    QFuture<ChatLoad> whatsApp_;
    QFuture<ChatLoad> messages_;
    QFuture<ContactsRead> contacts_;
    QFuture<Unlocked> unlocking_;
    QFuture<std::optional<PeopleBuilder::StoredChats>> telegram_;
};

} // namespace

namespace Loader {

Surroundings Surroundings::fromEnvironment(std::optional<bool> fullDiskAccess)
{
    Surroundings s;
    s.fullDiskAccess = fullDiskAccess ? *fullDiskAccess : FullDiskAccess::granted();
    s.callDB = Paths::callDB();
    s.addressBookDir = Paths::addressBookDir();
    s.backupRoot = BackupReader::root();
    const ChatSources::Env environment = ChatSources::env();
    s.whatsAppDir = ChatSources::whatsAppDir(environment);
    s.messagesDB = ChatSources::messagesPath(environment);
    s.archive = ArchiveStore::defaultPath();
    s.summary = Paths::summaryFile();
    s.now = Dates::now();
    return s;
}

LoadResult load(const std::optional<QString>& importBackup, const std::optional<QString>& backupPassword)
{
    return load(importBackup, backupPassword, Surroundings::fromEnvironment());
}

LoadResult load(const std::optional<QString>& importBackup, const std::optional<QString>& backupPassword,
                const Surroundings& surroundings)
{
    return Run(importBackup, backupPassword, surroundings).run();
}

} // namespace Loader
