#pragma once
// One playlist entry and the group that owns a run of them.
#include "tstreaminfo.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The start of a title as the sort by title reads it, made once and kept with the record
// (UpdateTitleKey in compareitems.h makes it). Source shares the characters of the title it was
// made from: while the title is unchanged both point to the same characters, and any change to
// the title, assigning or editing in place, gives the title characters of its own (the shared
// ones are copied before a write), so a key whose Source no longer matches is never used.
struct TTitleKey {
    QString Source;
    uint64_t Word[4] = {};  // the first 32 bytes of the upper-cased title, as the sort compares them
    uint32_t More = 0;      // bit w: the title goes on beyond word w

    bool Matches(const QString& title) const {
        return Source.constData() == title.constData() && Source.size() == title.size();
    }
};

struct TMediaInf {
    int32_t OpenIndex = 0;  // position in its group when it entered it (0-based)
    QString GroupCaption;   // name of the group it was loaded into; empty for items added later
    TStreamInfo Info;
    TTitleKey TitleKey;  // a cache for sorting, not part of the record's value

    bool operator==(const TMediaInf& other) const {
        return OpenIndex == other.OpenIndex && GroupCaption == other.GroupCaption && Info == other.Info;
    }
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
