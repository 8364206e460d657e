#pragma once

#include "core/dates.h"
#include "engine/records/people.h"
#include "engine/records/sourcestatus.h"
#include "phonebackups/backupinfo.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

// One call of a call history.
struct CallRecord {
    QString key; // matching key of the other party, never empty
    QString raw; // as the source stored it; may be empty when read back from the archive
    Date date = 0;
    double duration = 0;
    bool outgoing = false;
    bool answered = false;
    bool facetime = false;
    std::optional<QString> callName; // never stored in the archive
};

// One phone number or e-mail address of one contact card.
struct PhoneEntry {
    QString key;
    QString number;
    QString label;
    QString name;
    std::optional<Date> created;
    std::optional<Date> modified;
    QString uid;
    QString org;

    // The name of a card that has neither a name nor an organisation, in the language of the
    // process as it was at first use.
    static const QString& unnamed();

    // The id of the person a card belongs to: "ad:" + the lower-cased name, so cards whose names
    // differ only in letter case are one person; "uid:" + the card id for a card without a name,
    // so each of those stands alone. Contacts' card lists and the cleanup list use the same ids.
    static QString personID(const QString& name, const QString& uid);
    QString personID() const { return personID(name, uid); }
};

// One line per contact number or unmatched call key.
struct Row {
    QString id;
    QString name;
    QString number;
    QString label;
    std::optional<Date> created;
    std::optional<Date> lastCall;
    std::optional<bool> lastOutgoing;
    qint64 totalCalls = 0;
    double totalSeconds = 0;
    QMap<int, qint64> perYear;
    bool inContacts = false;
    bool createdBulk = false;

    Date lastCallSort() const { return lastCall.value_or(Dates::distantPast); }
    qint64 thisYear() const;
    qint64 lastYear() const;
};

// Everything one load produces.
struct LoadResult {
    QList<Row> rows;
    qint64 callCount = 0;
    std::optional<Date> oldestCall;
    std::optional<Date> newestCall;
    qint64 contactNumbers = 0;
    qint64 contactsWithDate = 0;
    std::optional<Date> oldestCreated;
    QMap<int, qint64> callsPerYear;
    QStringList errors;
    // The line of `errors` that tells why the Mac's call history, or one of its Contacts files,
    // could not be read whole (a damaged file, one that does not open); empty when it was. Their
    // source cards then say so instead of "ok". The call history's is also the line of the
    // archive's calls table (ArchiveStore::tableDamage) when the Mac's file was read whole but the
    // archive's calls, which its card counts, were not.
    QString callHistoryProblem;
    QString contactsProblem;
    // Calls a call history held whose date is none (not a number, before 1995 or after tomorrow):
    // left out, and counted for the call history's card.
    qint64 callsLeftOut = 0;
    // Contacts cards whose creation or change date is none (the same rule): read without that date,
    // and counted for the Contacts card.
    qint64 cardDatesLeftOut = 0;
    // The call-history file the calls were read from, and the Contacts folder the cards were read
    // from, for their cards to name.
    QString callHistoryFile;
    QString contactsFolder;
    bool needsAccess = false;
    QVariantMap matchStats;
    std::optional<Date> usedBackup;
    std::optional<BackupInfo> pendingBackup;
    bool wrongPassword = false;
    qint64 archivedBackups = 0;
    QList<Person> people;
    QList<SourceStatus> sources;
    QList<BackupStatus> backups;
    QSet<QString> cleanup;
    QSet<QString> protectedKeys; // "protected" is a C++ keyword
    QSet<QString> protectedIDs;
    QHash<QString, QSet<QString>> cardUIDs;
    // The line of a lost archive (ArchiveStore::lost, also among `errors`) while its record stands,
    // else empty: the protected list went with it, which the screens of the user's lists tell.
    QString archiveLost;
};

// Messages exchanged with one key in one calendar year.
struct ChatYearRow {
    QString key;
    int year = 0;
    qint64 count = 0;
    Date last = 0;
    bool lastOut = false;
};

// The result of one chat-export import.
struct ChatImportSummary {
    qint64 chats = 0;
    qint64 matched = 0;
    qint64 unmatched = 0;
    qint64 messages = 0;
    // Messages of one-to-one chats left out because their date is none; not stored.
    qint64 leftOut = 0;
    std::optional<int> firstYear;
    std::optional<int> lastYear;
    Date imported = Dates::now();
};
