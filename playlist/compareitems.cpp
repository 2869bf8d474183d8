#include "compareitems.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

namespace {

const QString& keyText(const TMediaInf& item, int key) {
    switch (key) {
    case skTitle: return item.Info.Title;
    case skArtist: return item.Info.Artist;
    case skAlbum: return item.Info.Album;
    default: return item.Info.FileName;
    }
}

char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

int compareText(const QString& a, const QString& b) {
    const auto* pa = reinterpret_cast<const char16_t*>(a.utf16());
    const auto* pb = reinterpret_cast<const char16_t*>(b.utf16());
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = upper(pa[i]), cb = upper(pb[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

struct TEntry {
    uint64_t Key;     // code units [8 * depth, 8 * depth + 4) of the text
    uint64_t Key2;    // code units [8 * depth + 4, 8 * depth + 8)
    uint32_t Index;   // of the item in the group
    uint32_t Length;  // of the text, in code units
    size_t Start;     // of the text in the block of upper-cased texts
};

bool keyLess(const TEntry& x, const TEntry& y) {
    if (x.Key != y.Key) return x.Key < y.Key;
    if (x.Key2 != y.Key2) return x.Key2 < y.Key2;
    return x.Index < y.Index;
}

// Stable sort of entries by (Key, Key2): least significant byte first, skipping the bytes in
// which every entry agrees (the high byte of every ASCII code unit, for one).
void radixSort(TEntry* first, size_t n, std::vector<TEntry>& spare) {
    auto byteOf = [](const TEntry& e, int b) -> size_t {
        return b < 8 ? (e.Key2 >> (8 * b)) & 0xFF : (e.Key >> (8 * (b - 8))) & 0xFF;
    };
    std::vector<std::array<size_t, 256>> counts(16);
    for (auto& c : counts) c.fill(0);
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 16; ++b) ++counts[size_t(b)][byteOf(first[i], b)];
    spare.resize(std::max(spare.size(), n));
    TEntry* from = first;
    TEntry* to = spare.data();
    for (int b = 0; b < 16; ++b) {
        auto& count = counts[size_t(b)];
        if (std::any_of(count.begin(), count.end(), [n](size_t c) { return c == n; })) continue;
        size_t offset = 0;
        for (size_t& c : count) {
            const size_t here = c;
            c = offset;
            offset += here;
        }
        for (size_t i = 0; i < n; ++i) to[count[byteOf(from[i], b)]++] = from[i];
        std::swap(from, to);
    }
    if (from != first) std::copy(from, from + n, first);
}

// Sorts by text, eight code units at a time. The upper-cased texts are first copied into one
// block, so that the sort touches a few megabytes instead of chasing pointers per item and
// comparison. The first pass reads the block in order and settles most items with a radix sort
// of their first eight code units; deeper passes run only over the items that still tie.
// Equal texts keep their order.
void sortByText(std::vector<TEntry>& order, const std::vector<std::unique_ptr<TMediaInf>>& items, int key) {
    const size_t n = items.size();
    // Records and texts lie all over the heap: gather where each text is first, fetching a few
    // items ahead, then copy the texts upper-cased into one block.
    // Each text is padded with zeros to a whole number of eight code units, so that any four
    // units at a multiple of four within the padding can be read at once.
    const auto padded = [](size_t length) { return (length + 7) & ~size_t(7); };
    std::vector<const char16_t*> text(n);
    std::vector<size_t> start(n + 1);
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(items[i + kAhead].get());
        const QString& t = keyText(*items[i], key);
        text[i] = reinterpret_cast<const char16_t*>(t.constData());
        order[i].Length = static_cast<uint32_t>(t.size());
        start[i + 1] = start[i] + padded(static_cast<size_t>(t.size()));
    }
    std::vector<char16_t> block(start[n]);  // zero-filled
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(text[i + kAhead]);
        char16_t* out = block.data() + start[i];
        for (uint32_t c = 0; c < order[i].Length; ++c) out[c] = upper(text[i][c]);
        order[i].Start = start[i];
    }
    // Four code units from `from` packed so that comparing the numbers orders the texts
    // whenever the numbers differ (a text that has ended pads with 0, which sorts first as a
    // prefix does).
    const auto pack = [&](const TEntry& e, size_t from) -> uint64_t {
        if (from >= padded(e.Length)) return 0;
        uint64_t x;
        std::memcpy(&x, block.data() + e.Start + from, sizeof x);  // unit `from` in the low bits
        return (x << 48) | ((x & 0xFFFF0000ull) << 16) | ((x >> 16) & 0xFFFF0000ull) | (x >> 48);
    };

    struct TRange {
        size_t Begin, End, Depth;
    };
    std::vector<TRange> todo{{0, order.size(), 0}};
    std::vector<TEntry> spare;
    while (!todo.empty()) {
        const TRange r = todo.back();
        todo.pop_back();
        const auto first = order.begin() + static_cast<std::ptrdiff_t>(r.Begin);
        const auto last = order.begin() + static_cast<std::ptrdiff_t>(r.End);
        bool longer = false;  // some text goes on beyond these eight code units
        for (auto e = first; e != last; ++e) {
            e->Key = pack(*e, r.Depth * 8);
            e->Key2 = pack(*e, r.Depth * 8 + 4);
            longer = longer || e->Length > (r.Depth + 1) * 8;
        }
        if (!longer) {
            // Every text ends here: equal keys are equal texts but for NULs, which only a longer
            // text can hold, so length decides after the keys.
            std::sort(first, last, [](const TEntry& x, const TEntry& y) {
                if (x.Key != y.Key) return x.Key < y.Key;
                if (x.Key2 != y.Key2) return x.Key2 < y.Key2;
                return x.Length != y.Length ? x.Length < y.Length : x.Index < y.Index;
            });
            continue;
        }
        // Entries of a run are in index order (the radix sort is stable), so ties keep it.
        if (r.End - r.Begin >= 256)
            radixSort(&*first, r.End - r.Begin, spare);
        else
            std::sort(first, last, keyLess);
        for (size_t b = r.Begin; b < r.End;) {
            size_t e = b + 1;
            while (e < r.End && order[e].Key == order[b].Key && order[e].Key2 == order[b].Key2) ++e;
            if (e - b > 1) todo.push_back({b, e, r.Depth + 1});
            b = e;
        }
    }
}

}  // namespace

int CompareItems(const TMediaInf& a, const TMediaInf& b, int key) {
    if (key == skOpenIndex) {
        const int64_t d = int64_t(a.OpenIndex) - int64_t(b.OpenIndex);
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
    return compareText(keyText(a, key), keyText(b, key));
}

void SortGroup(TMediaGroup& group, int key) {
    auto& items = group.Items();
    const size_t n = items.size();
    if (n < 2) return;
    std::vector<TEntry> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = {0, 0, static_cast<uint32_t>(i), 0, 0};
    if (key == skOpenIndex) {
        // Flipping the sign bit orders the numbers as unsigned keys.
        for (TEntry& e : order) e.Key = uint32_t(items[e.Index]->OpenIndex) ^ 0x80000000u;
        std::sort(order.begin(), order.end(), keyLess);
    } else {
        sortByText(order, items, key);
    }
    std::vector<std::unique_ptr<TMediaInf>> sorted;
    sorted.reserve(n);
    for (const TEntry& e : order) sorted.push_back(std::move(items[e.Index]));
    items.swap(sorted);
}
