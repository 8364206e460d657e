#pragma once

#include <QList>

#include <algorithm>
#include <initializer_list>
#include <utility>

// A count per calendar year, in year order. A statistic covers a handful of years, so they are
// kept side by side in one list, shared by copies until one of them changes, instead of in a node
// of their own each.
class YearCounts {
  public:
    using Entry = std::pair<int, qint64>;

    class const_iterator {
      public:
        const_iterator() = default;
        explicit const_iterator(const Entry* at) : at_(at) {}
        int key() const { return at_->first; }
        qint64 value() const { return at_->second; }
        const qint64& operator*() const { return at_->second; }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        const_iterator& operator--()
        {
            --at_;
            return *this;
        }
        bool operator==(const const_iterator&) const = default;

      private:
        const Entry* at_ = nullptr;
    };

    YearCounts() = default;
    YearCounts(std::initializer_list<Entry> entries)
    {
        for (const Entry& e : entries)
            insert(e.first, e.second);
    }

    bool isEmpty() const { return entries_.isEmpty(); }
    qsizetype size() const { return entries_.size(); }
    int firstKey() const { return entries_.constFirst().first; }
    int lastKey() const { return entries_.constLast().first; }
    bool contains(int year) const { return find(year) != entries_.cend(); }
    qint64 value(int year, qint64 fallback = 0) const
    {
        const auto it = find(year);
        return it != entries_.cend() ? it->second : fallback;
    }
    // Sets a year's count.
    void insert(int year, qint64 count) { (*this)[year] = count; }
    // A year's count, which a new year starts at 0.
    qint64& operator[](int year)
    {
        auto it =
            std::lower_bound(entries_.begin(), entries_.end(), year, [](const Entry& e, int y) { return e.first < y; });
        if (it == entries_.end() || it->first != year)
            it = entries_.insert(it, Entry{year, 0});
        return it->second;
    }

    const_iterator cbegin() const { return const_iterator(entries_.constData()); }
    const_iterator cend() const { return const_iterator(entries_.constData() + entries_.size()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    const_iterator constBegin() const { return cbegin(); }
    const_iterator constEnd() const { return cend(); }

    bool operator==(const YearCounts& other) const { return entries_ == other.entries_; }

  private:
    QList<Entry>::const_iterator find(int year) const
    {
        const auto it = std::lower_bound(entries_.cbegin(), entries_.cend(), year,
                                         [](const Entry& e, int y) { return e.first < y; });
        return it != entries_.cend() && it->first == year ? it : entries_.cend();
    }

    QList<Entry> entries_; // in ascending years
};
