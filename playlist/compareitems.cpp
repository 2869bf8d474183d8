#include "compareitems.h"

#include <algorithm>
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

inline char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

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

// The first four upper-cased code units packed so that comparing the numbers orders the texts
// as compareText does whenever the numbers differ (a shorter text pads with 0, which sorts
// first as a prefix does). Sorting by these first keeps most comparisons to one integer.
uint64_t prefixKey(const QString& s) {
    const auto* p = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = std::min<qsizetype>(s.size(), 4);
    uint64_t k = 0;
    for (qsizetype i = 0; i < 4; ++i) k = (k << 16) | (i < n ? upper(p[i]) : 0u);
    return k;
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
    struct TEntry {
        uint64_t Prefix;
        uint32_t Index;
    };
    std::vector<TEntry> order(n);
    for (size_t i = 0; i < n; ++i) {
        const TMediaInf& item = *items[i];
        // Open indexes map to unsigned order by flipping the sign bit.
        const uint64_t prefix = key == skOpenIndex ? uint64_t(uint32_t(item.OpenIndex) ^ 0x80000000u)
                                                   : prefixKey(keyText(item, key));
        order[i] = {prefix, static_cast<uint32_t>(i)};
    }
    std::sort(order.begin(), order.end(), [&](const TEntry& x, const TEntry& y) {
        if (x.Prefix != y.Prefix) return x.Prefix < y.Prefix;
        if (key != skOpenIndex) {
            const int c = compareText(keyText(*items[x.Index], key), keyText(*items[y.Index], key));
            if (c != 0) return c < 0;
        }
        return x.Index < y.Index;
    });
    std::vector<std::unique_ptr<TMediaInf>> sorted;
    sorted.reserve(n);
    for (const TEntry& e : order) sorted.push_back(std::move(items[e.Index]));
    items.swap(sorted);
}
