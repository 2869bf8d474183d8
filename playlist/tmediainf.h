#pragma once
// One playlist entry and the group that owns a run of them.
#include "tstreaminfo.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct TMediaInf {
    int32_t OpenIndex = 0;   // position in its group when it entered it (0-based)
    QString GroupCaption;    // name of the group it was loaded into; empty for items added later
    TStreamInfo Info;

    bool operator==(const TMediaInf&) const = default;
};

// An ordered list of records in display order. The group owns its records; a record's address
// stays the same while it lives, so the properties dialog and the window may hold a pointer to it
// across edits of other items.
class TMediaGroup {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    bool ValidIndex(int i) const { return i >= 0 && i < Count(); }
    TMediaInf* Item(int i) const { return ValidIndex(i) ? m_items[static_cast<size_t>(i)].get() : nullptr; }

    // Appends and returns the new position.
    int Append(std::unique_ptr<TMediaInf> item) {
        m_items.push_back(std::move(item));
        return Count() - 1;
    }
    // Removes the record at i from the group and hands it to the caller.
    std::unique_ptr<TMediaInf> Take(int i) {
        if (!ValidIndex(i)) return nullptr;
        auto item = std::move(m_items[static_cast<size_t>(i)]);
        m_items.erase(m_items.begin() + i);
        return item;
    }
    void Remove(int i) { Take(i); }
    void Clear() { m_items.clear(); }
    void Reserve(size_t n) { m_items.reserve(n); }

    // Direct access for sorting and for reading every item; records are never null.
    std::vector<std::unique_ptr<TMediaInf>>& Items() { return m_items; }
    const std::vector<std::unique_ptr<TMediaInf>>& Items() const { return m_items; }

private:
    std::vector<std::unique_ptr<TMediaInf>> m_items;
};
