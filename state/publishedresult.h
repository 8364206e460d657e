#pragma once

#include "engine/records/records.h"
#include "state/pane.h"
#include "state/peopleindex.h"

#include <QList>
#include <QSet>
#include <QString>

#include <array>

// The load result the model publishes, with its people index kept in step through the list
// actions, and the pane membership worked out from both. Lives on the main thread.
class PublishedResult {
  public:
    PublishedResult() = default;
    // `index` was built from `result`.
    PublishedResult(LoadResult result, PeopleIndex index);

    const LoadResult& result() const { return result_; }
    const PeopleIndex& index() const { return index_; }

    // The ids among `ids` that may go on the cleanup list: those not protected.
    QSet<QString> cleanupCandidates(const QSet<QString>& ids) const;
    // Adds the ids that are not protected to the cleanup set; removes ids from it.
    void addCleanup(const QSet<QString>& ids);
    void removeCleanup(const QSet<QString>& ids);

    // The protection keys of the people in Contacts among `ids`.
    QSet<QString> protectionKeys(const QSet<QString>& ids) const { return index_.protectionKeys(ids, result_.people); }
    // The ids that would be both protected and on the cleanup list once `keys` were protected (on)
    // or no longer protected (off).
    QSet<QString> cleanupAfterProtecting(const QSet<QString>& keys, bool on) const;
    // Adds the keys to the protected set or removes them, works out the protected ids again and
    // takes every protected id off the cleanup set.
    void setProtected(const QSet<QString>& keys, bool on);

    // Every pane's count at `now`, and one pane's members (positions in the people list), the
    // latter worked out again only when the result, a list or the candidate age changed or time
    // moved a person across a boundary. A list stays valid until the next call for the same pane.
    PaneCounts counts(Date now, int candidateYears) const { return index_.counts(now, candidateYears, result_.people); }
    const QList<qsizetype>& members(Pane pane, Date now, int candidateYears) const;

  private:
    // The protected key set, the change of the index and the protected ids after a protection step.
    struct ProtectionStep {
        QSet<QString> keys;
        PeopleIndex::ProtectionChange change;
        QSet<QString> ids;
    };
    ProtectionStep protecting(const QSet<QString>& keys, bool on) const;
    void changed();

    LoadResult result_;
    PeopleIndex index_;
    // Kept between changes: a list worked out again reuses its room.
    mutable std::array<PaneMembers, Pane::count> members_;
    mutable std::array<bool, Pane::count> membersCurrent_{};
};
