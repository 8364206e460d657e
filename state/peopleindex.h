#pragma once

#include "core/dates.h"
#include "engine/records/people.h"
#include "state/pane.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// For how long an answer about pane membership holds: it was worked out at `computedAt` with a
// candidate age; until `validUntil` no person can join or leave a pane by the passing of time alone.
struct PaneValidity {
    int candidateYears = 0;
    Date computedAt = 0;
    Date validUntil = 0;

    bool holdsAt(Date now, int years) const { return years == candidateYears && now >= computedAt && now < validUntil; }
};

using PaneCounts = std::array<qsizetype, Pane::count>;

// The members of one pane, as positions in the load's people list, in that order.
struct PaneMembers : PaneValidity {
    QList<qsizetype> positions;
};

// What the panes, filters and sorts of the people list read of each person, worked out once per
// load off the main thread, in the order of the load's people. Membership, counts, filters and sorts
// run over these vectors rather than over Person's computed members, which walk each person's
// per-channel statistics on every call. The cleanup and protected marks are kept in step with the
// published sets by the list actions.
class PeopleIndex {
  public:
    enum Flag : quint8 { inContacts = 1, hasLast = 2, hasAdded = 4, isProtected = 8, onCleanup = 16 };

    // The values every pane test reads, packed so that one pass over all people stays in cache.
    struct Facts {
        Date last = 0;       // the latest contact on any channel, with hasLast
        Date addedExact = 0; // the exact day added to Contacts, with hasAdded
        qint64 recent = 0;   // contacts in the index's calendar year and the one before, all channels
        quint8 flags = 0;

        bool is(Flag f) const { return (flags & f) != 0; }
    };

    // One channel's part in the list's channel filter and last-contact test.
    struct ChannelFacts {
        std::array<Date, 4> last{}; // per Channel::Value, valid where lastMask has its bit
        quint8 lastMask = 0;
        quint8 countedMask = 0; // channels with a count above zero
    };

    PeopleIndex() = default;
    // `now` fixes the calendar year of the recent counts (the user's time zone). Names collate in
    // the user's system locale, whatever language the interface speaks.
    PeopleIndex(const QList<Person>& people, const QSet<QString>& cleanup, const QSet<QString>& protectedIDs, Date now,
                const QLocale& collation = QLocale::system());

    // The search form of a text: lower-cased by the Unicode default mapping (no locale), composed,
    // the dotless "ı" made "i" and the dot above that the mapping leaves after the "i" of "İ"
    // dropped.
    static QString searchForm(const QString& text);
    // The characters of a text that Unicode counts as numeric, in order.
    static QString numericCharacters(const QString& text);

    qsizetype size() const { return qsizetype(facts_.size()); }
    const Facts& facts(qsizetype i) const { return facts_[size_t(i)]; }
    const ChannelFacts& channels(qsizetype i) const { return channels_[size_t(i)]; }
    std::optional<Date> addedSort(qsizetype i) const { return addedSort_[size_t(i)]; }
    qint64 total(qsizetype i) const { return total_[size_t(i)]; }
    // Name and organisation lower-cased (Unicode default mapping) in composed form, and the numeric
    // characters of each number, for the list's search. The numbers' digits stand one after the
    // other with a line feed between them, so a text of digits is found in it exactly when one
    // number holds it.
    const QString& searchName(qsizetype i) const { return searchName_[size_t(i)]; }
    const QString& searchOrg(qsizetype i) const { return searchOrg_[size_t(i)]; }
    const QString& numberDigits(qsizetype i) const { return numberDigits_[size_t(i)]; }
    // The place of the display name in the collation order, ignoring letter case:
    // names that collate alike share a rank. Sorting by it is sorting by name, without collating
    // on every list update.
    qint32 nameRank(qsizetype i) const { return nameRank_[size_t(i)]; }

    // Position of a person id, or -1.
    qsizetype position(const QString& id) const { return positions_.value(id, -1); }
    qsizetype inContactsCount() const { return inContactsCount_; }
    // The calendar years of the exact dates added, newest first, each once.
    const QList<int>& addedYears() const { return addedYears_; }
    // The calendar year the recent counts belong to.
    int year() const { return year_; }

    // Marks or unmarks the people with these ids as on the cleanup list (unknown ids are skipped).
    void setCleanup(const QSet<QString>& ids, bool on);
    // The protection keys of the people in Contacts among `ids`; `people` are the ones the index
    // was built from (as for the two below).
    QSet<QString> protectionKeys(const QSet<QString>& ids, const QList<Person>& people) const;
    // After the protected key set changed in `changedKeys`, decides anew for the people holding one
    // of them whether `protectedKeys` protects them: the ids that become protected and those that
    // stop being so. apply() marks them.
    struct ProtectionChange {
        QSet<QString> gained;
        QSet<QString> lost;
    };
    ProtectionChange protectionChange(const QSet<QString>& changedKeys, const QSet<QString>& protectedKeys,
                                      const QList<Person>& people) const;
    void apply(const ProtectionChange& change);
    // Every pane's count at `now`, the candidates' age being `candidateYears`: from the dates kept
    // in order and the few protected people, without a pass over everyone. And one pane's members,
    // in one pass, filling `out` and reusing the room its list already has. `people` are the ones
    // the index was built from: their recent counts are taken again only when a new calendar year
    // has begun since.
    PaneCounts counts(Date now, int candidateYears, const QList<Person>& people) const;
    void members(Pane pane, Date now, int candidateYears, const QList<Person>& people, PaneMembers& out) const;

  private:
    void mark(qsizetype i, Flag flag, bool on);
    // Calls `visit(position, panes)` for every person with the bit set of each pane (by
    // Pane::Value) the person belongs to; returns the validity of the answer.
    template <typename Visit>
    PaneValidity classify(Date now, int candidateYears, const QList<Person>& people, Visit&& visit) const;

    std::vector<Facts> facts_;
    std::vector<ChannelFacts> channels_;
    std::vector<std::optional<Date>> addedSort_;
    std::vector<qint64> total_;
    std::vector<QString> searchName_;
    std::vector<QString> searchOrg_;
    std::vector<QString> numberDigits_;
    std::vector<qint32> nameRank_;
    QMultiHash<QString, qsizetype> holders_; // protection key -> people in Contacts
    std::vector<QString> ids_;
    QHash<QString, qsizetype> positions_;
    QList<int> addedYears_;
    qsizetype inContactsCount_ = 0;
    // For the counts: the last contacts of the people in Contacts and the exact dates added, both in
    // ascending order; the people in Contacts never contacted, the frequent ones, the protected ones
    // and those shown on the cleanup list (on it and not protected).
    std::vector<Date> lastInContacts_;
    std::vector<Date> addedExact_;
    qsizetype neverContacted_ = 0;
    qsizetype frequent_ = 0;
    QSet<qsizetype> protected_;
    qsizetype cleanupShown_ = 0;
    int year_ = 0;
};
