#pragma once

#include "engine/records/records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The matching keys of the contact entries and the index of their last seven characters, by
// which a key written with another prefix (a country code, a trunk zero) still finds its contact.
class ContactKeys {
  public:
    enum class Suffix { none, unique, ambiguous };
    struct SuffixMatch {
        Suffix kind = Suffix::none;
        QString key; // the one contact key, for `unique`
    };

    static constexpr qsizetype suffixLength = 7;

    explicit ContactKeys(const QList<PhoneEntry>& contacts);

    bool contains(const QString& key) const { return keys_.contains(key); }
    const QSet<QString>& keys() const { return keys_; }

    // The contact keys ending in the key's last seven characters. E-mail keys and keys shorter
    // than seven characters never match this way.
    SuffixMatch suffixMatch(const QString& key) const;

    // The key to file a statistic under: a contact key stays, else the one contact key with the
    // same last seven characters, else the key itself.
    QString resolve(const QString& key) const;

  private:
    QSet<QString> keys_;
    // Last seven characters to the one contact key ending in them; an empty value when several do.
    QHash<QString, QString> suffixes_;
};
