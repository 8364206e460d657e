/*
 * Collects the contact keys once, indexes them by their ending, and answers lookups from both:
 * resolve tries the whole key first and falls back to the ending only when exactly one contact
 * owns it.
 */
#include "engine/records/contactkeys.h"
#include "core/phonekey.h"

namespace {

bool suffixMatchable(const QString& key)
{
    return key.size() >= ContactKeys::suffixLength && !PhoneKey::isMail(key);
}

} // namespace

ContactKeys::ContactKeys(const QList<PhoneEntry>& contacts)
{
    keys_.reserve(contacts.size());
    for (const PhoneEntry& entry : contacts)
        keys_.insert(entry.key);
    suffixes_.reserve(keys_.size());
    // Walks the set rather than the entries: two cards sharing a number give one key, which must
    // not count as a second owner.
    for (const QString& key : keys_) {
        if (!suffixMatchable(key))
            continue;
        const QString suffix = key.right(suffixLength);
        const auto it = suffixes_.find(suffix);
        if (it == suffixes_.end())
            suffixes_.insert(suffix, key);
        else
            it->clear(); // the keys are distinct, so a second owner makes the suffix ambiguous
    }
}

ContactKeys::SuffixMatch ContactKeys::suffixMatch(const QString& key) const
{
    if (!suffixMatchable(key))
        return {};
    const auto it = suffixes_.constFind(key.right(suffixLength));
    if (it == suffixes_.cend())
        return {};
    if (it->isEmpty())
        return {Suffix::ambiguous, {}};
    return {Suffix::unique, *it};
}

QString ContactKeys::resolve(const QString& key) const
{
    if (contains(key))
        return key;
    // With the single contact key 905321234567, the key 05321234567 resolves to it through
    // 1234567.
    const SuffixMatch match = suffixMatch(key);
    return match.kind == Suffix::unique ? match.key : key;
}
