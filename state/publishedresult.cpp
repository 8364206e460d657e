/*
 * Carries list actions out on the load result and its index together, so that the sets and the
 * index's marks agree. Each action updates both and then calls changed(), which makes members()
 * rebuild a pane's list when it is next asked for. Protection wins over cleanup: addCleanup()
 * leaves protected ids out, and setProtected() takes newly protected ones off.
 */
#include "state/publishedresult.h"

PublishedResult::PublishedResult(LoadResult result, PeopleIndex index)
    : result_(std::move(result)), index_(std::move(index))
{
}

QSet<QString> PublishedResult::cleanupCandidates(const QSet<QString>& ids) const
{
    QSet<QString> out = ids;
    out.subtract(result_.protectedIDs);
    return out;
}

void PublishedResult::addCleanup(const QSet<QString>& ids)
{
    // When every id is protected nothing changes, and the pane lists stay current.
    const QSet<QString> c = cleanupCandidates(ids);
    if (c.isEmpty())
        return;
    result_.cleanup.unite(c);
    index_.setCleanup(c, true);
    changed();
}

void PublishedResult::removeCleanup(const QSet<QString>& ids)
{
    if (ids.isEmpty())
        return;
    result_.cleanup.subtract(ids);
    index_.setCleanup(ids, false);
    changed();
}

PublishedResult::ProtectionStep PublishedResult::protecting(const QSet<QString>& keys, bool on) const
{
    // Works on copies, so the same step can be previewed by cleanupAfterProtecting() and carried
    // out by setProtected().
    ProtectionStep step{result_.protectedKeys, {}, result_.protectedIDs};
    if (on)
        step.keys.unite(keys);
    else
        step.keys.subtract(keys);
    // The index needs the key set as it will be: a person holding a removed key stays protected if
    // another of their keys remains.
    step.change = index_.protectionChange(keys, step.keys, result_.people);
    step.ids.subtract(step.change.lost);
    step.ids.unite(step.change.gained);
    return step;
}

QSet<QString> PublishedResult::cleanupAfterProtecting(const QSet<QString>& keys, bool on) const
{
    return protecting(keys, on).ids.intersect(result_.cleanup);
}

void PublishedResult::setProtected(const QSet<QString>& keys, bool on)
{
    if (keys.isEmpty())
        return;
    ProtectionStep step = protecting(keys, on);
    index_.apply(step.change);
    result_.protectedKeys = std::move(step.keys);
    result_.protectedIDs = std::move(step.ids);
    QSet<QString> both = result_.protectedIDs;
    both.intersect(result_.cleanup);
    if (!both.isEmpty()) {
        result_.cleanup.subtract(both);
        index_.setCleanup(both, false);
    }
    changed();
}

void PublishedResult::changed()
{
    // Only the flags are cleared; the lists keep their room for the next rebuild.
    membersCurrent_.fill(false);
}

const QList<qsizetype>& PublishedResult::members(Pane pane, Date now, int candidateYears) const
{
    PaneMembers& m = members_[size_t(pane.value)];
    // The flag catches changes by actions, holdsAt() those by time or candidate age; either one
    // alone would miss the other.
    if (!membersCurrent_[size_t(pane.value)] || !m.holdsAt(now, candidateYears)) {
        index_.members(pane, now, candidateYears, result_.people, m);
        membersCurrent_[size_t(pane.value)] = true;
    }
    return m.positions;
}
