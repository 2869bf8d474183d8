#include "compareitems.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const QString& keyText(const TMediaInf& item, int key) {
    switch (key) {
    case skTitle:
        return item.Info.Title;
    case skArtist:
        return item.Info.Artist;
    case skAlbum:
        return item.Info.Album;
    default:
        return item.Info.FileName;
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

// ---------------------------------------------------------------------------------------------
// Sorting by text
//
// Each upper-cased text is read as a string of bytes: every code unit written the way UTF-8
// writes a code point (one byte below 0x80, two below 0x800, else three; surrogates alike).
// Comparing two such strings byte by byte, a prefix first, gives exactly the order of comparing
// their code units, and ASCII takes one byte a unit, so eight units of a typical text fit one
// 64-bit number that compares as the text does.
//
// The first 32 bytes of every string go into a table. A record keeps those of its title
// (TTitleKey), so a sort by title copies them from the records; other texts, and titles whose
// keys no longer match, are read once, in item order. Equal texts are then gathered, so that only
// distinct texts are sorted: the sort settles the first eight bytes of every text, then the
// next eight bytes of the texts that still tie, and so on, reading the table and going back to
// a text only beyond its first 32 bytes. Every sort of a run of entries is stable, so equal
// texts keep their order.

// Where the next byte of a text's string comes from: code unit Unit, of whose bytes the first
// Skip were already taken.
struct TPos {
    uint32_t Unit = 0;
    uint32_t Skip = 0;
};

constexpr size_t kWords = 4;  // eight-byte words of every string kept in the table

struct TText {
    uint64_t Word[kWords];  // the first 8 * kWords bytes of the string, zeros past its end
    const char16_t* Data;
    uint32_t Length;  // in code units
    uint32_t More;    // bit w: the string goes on beyond word w
};

struct TEntry {
    uint64_t Key;    // eight bytes of the string from the current position, the first one highest
    uint32_t Index;  // of the text (the item) in the group
    uint32_t More;   // the string goes on beyond these eight bytes
};

bool entryLess(const TEntry& x, const TEntry& y) { return x.Key != y.Key ? x.Key < y.Key : x.Index < y.Index; }

int encode(char16_t c, uint8_t* out) {
    if (c < 0x80) {
        out[0] = uint8_t(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = uint8_t(0xC0 | (c >> 6));
        out[1] = uint8_t(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = uint8_t(0xE0 | (c >> 12));
    out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
    out[2] = uint8_t(0x80 | (c & 0x3F));
    return 3;
}

constexpr uint64_t kNonAscii = 0xFF80FF80FF80FF80ull;  // bits of four code units that ASCII leaves clear

// Four ASCII code units (the first in the low bits) as four bytes, the first lowest, upper-cased.
uint32_t packAscii(uint64_t x) {
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
    x = (x | (x >> 16)) & 0xFFFFFFFFull;
    // A byte below 0x80 plus 0x1F reaches bit 7 from 'a' on, plus 0x05 from 'z' + 1 on.
    const uint64_t lower = (x + 0x1F1F1F1Full) & ~(x + 0x05050505ull) & 0x80808080ull;
    return uint32_t(x ^ (lower >> 2));
}

// Eight bytes of t's string from pos (zeros past its end) and whether more follow; with next,
// also the position after them.
uint64_t key8(const TText& t, TPos pos, bool& more, TPos* next = nullptr) {
    if (pos.Skip == 0 && size_t(pos.Unit) + 8 <= t.Length) {
        uint64_t a, b;
        std::memcpy(&a, t.Data + pos.Unit, sizeof a);
        std::memcpy(&b, t.Data + pos.Unit + 4, sizeof b);
        if (((a | b) & kNonAscii) == 0) {
            more = size_t(pos.Unit) + 8 < t.Length;
            if (next) *next = {pos.Unit + 8, 0};
            return __builtin_bswap64(uint64_t(packAscii(a)) | (uint64_t(packAscii(b)) << 32));
        }
    }
    uint64_t key = 0;
    int n = 0;
    uint32_t i = pos.Unit, skip = pos.Skip;
    more = false;
    while (i < t.Length) {
        uint8_t bytes[3];
        const int m = encode(upper(t.Data[i]), bytes);
        int k = int(skip);
        for (; k < m && n < 8; ++k, ++n) key = (key << 8) | bytes[k];
        if (k < m) {  // the unit's bytes go on in the next eight
            more = true;
            skip = uint32_t(k);
            break;
        }
        skip = 0;
        ++i;
        if (n == 8) {
            more = i < t.Length;
            break;
        }
    }
    if (next) *next = {i, skip};
    return n == 0 ? 0 : key << (8 * (8 - n));
}

// Fills Word and More of t from its text, four ASCII units at a time.
void prefixWords(TText& t) {
    constexpr size_t kBytes = 8 * kWords;
    uint8_t bytes[kBytes + 8] = {};  // room for the last unit to spill over
    const char16_t* const s = t.Data;
    const size_t length = t.Length;
    size_t p = 0, i = 0;
    while (p < kBytes && i < length) {
        if (i + 4 <= length) {
            uint64_t x;
            std::memcpy(&x, s + i, sizeof x);
            if ((x & kNonAscii) == 0) {
                const uint32_t four = packAscii(x);
                std::memcpy(bytes + p, &four, sizeof four);
                p += 4;
                i += 4;
                continue;
            }
        }
        p += size_t(encode(upper(s[i]), bytes + p));
        ++i;
    }
    t.More = 0;
    for (size_t w = 0; w < kWords; ++w) {
        uint64_t x;
        std::memcpy(&x, bytes + 8 * w, sizeof x);
        t.Word[w] = __builtin_bswap64(x);
        const bool more = w + 1 < kWords ? p > 8 * (w + 1) : (p > kBytes || i < length);
        t.More |= uint32_t(more) << w;
    }
}

static_assert(sizeof(TTitleKey::Word) == kWords * sizeof(uint64_t));

// Equal as CompareItems sees them.
bool sameText(const TText& a, const TText& b) {
    if (a.Length != b.Length || std::memcmp(a.Word, b.Word, sizeof a.Word) != 0) return false;
    if (!(a.More >> (kWords - 1))) return true;  // the words hold the whole of both
    for (uint32_t i = 0; i < a.Length; ++i)
        if (upper(a.Data[i]) != upper(b.Data[i])) return false;
    return true;
}

uint64_t textHash(const TText& t) {
    uint64_t h = (t.Length * 0x9E3779B97F4A7C15ull) ^ (t.Word[0] * 0xFF51AFD7ED558CCDull)
                 ^ (t.Word[1] * 0xC4CEB9FE1A85EC53ull) ^ (t.Word[2] * 0x2545F4914F6CDD1Dull)
                 ^ (t.Word[3] * 0xD6E8FEB86659FD93ull);
    if (t.More >> (kWords - 1))
        // The words hold at least the first ten units; the rest is mixed in.
        for (uint32_t i = kWords * 8 / 3; i < t.Length; ++i) h = (h ^ upper(t.Data[i])) * 0x100000001B3ull;
    return h ^ (h >> 29);
}

// Buffers the sorts of runs reuse from one run to the next.
struct TScratch {
    std::vector<TEntry> Spare;
    struct TSlot {
        uint64_t Key;
        uint32_t Id;  // 1 + the number of the distinct key; 0 for a free slot
    };
    std::vector<TSlot> Table;
    std::vector<uint32_t> Ids;     // per entry, the number of its key
    std::vector<TEntry> Distinct;  // a key and its number (in Index)
    std::vector<uint32_t> Offset;  // per key number, how many entries have it, then where the next goes
};

// Stable sort of entries by Key: least significant byte first, skipping the bytes in which every
// entry agrees.
void radixSort(TEntry* first, size_t n, std::vector<TEntry>& spare) {
    uint32_t counts[8][256] = {};
    for (size_t i = 0; i < n; ++i) {
        const uint64_t k = first[i].Key;
        for (int b = 0; b < 8; ++b) ++counts[b][(k >> (8 * b)) & 0xFF];
    }
    if (spare.size() < n) spare.resize(n);
    TEntry* from = first;
    TEntry* to = spare.data();
    for (int b = 0; b < 8; ++b) {
        uint32_t* const count = counts[b];
        const int shift = 8 * b;
        if (count[(first[0].Key >> shift) & 0xFF] == n) continue;
        uint32_t offset = 0;
        for (int v = 0; v < 256; ++v) {
            const uint32_t here = count[v];
            count[v] = offset;
            offset += here;
        }
        for (size_t i = 0; i < n; ++i) to[count[(from[i].Key >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != first) std::copy(from, from + n, first);
}

void smallSort(TEntry* first, size_t n) {
    if (n > 16) {
        std::sort(first, first + n, entryLess);
        return;
    }
    for (size_t i = 1; i < n; ++i) {  // insertion sort: few entries, often in order already
        const TEntry e = first[i];
        size_t j = i;
        for (; j > 0 && entryLess(e, first[j - 1]); --j) first[j] = first[j - 1];
        first[j] = e;
    }
}

// Stable sort of entries by Key for when few distinct keys occur among many entries (sorting by
// artist or album, or the texts that agree so far): the distinct keys are found through a hash
// table and sorted alone, then every entry goes after those of smaller keys. Gives up, returning
// false, as soon as the keys turn out to be mostly different.
bool sortFewKeys(TEntry* first, size_t n, TScratch& s) {
    const size_t limit = n / 4;
    size_t bits = 4;
    while ((size_t(1) << bits) < 2 * limit) ++bits;
    const size_t mask = (size_t(1) << bits) - 1;
    s.Table.assign(mask + 1, {0, 0});
    s.Ids.resize(n);
    s.Distinct.clear();
    s.Offset.clear();
    for (size_t i = 0; i < n; ++i) {
        const uint64_t key = first[i].Key;
        size_t h = size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
        while (s.Table[h].Id != 0 && s.Table[h].Key != key) h = (h + 1) & mask;
        TScratch::TSlot& slot = s.Table[h];
        if (slot.Id == 0) {
            if (s.Distinct.size() == limit || (i == 1024 && s.Distinct.size() > 256)) return false;
            slot = {key, uint32_t(s.Distinct.size() + 1)};
            s.Distinct.push_back({key, uint32_t(s.Distinct.size()), 0});
            s.Offset.push_back(0);
        }
        s.Ids[i] = slot.Id - 1;
        ++s.Offset[slot.Id - 1];
    }
    std::sort(s.Distinct.begin(), s.Distinct.end(), entryLess);
    uint32_t offset = 0;
    for (const TEntry& d : s.Distinct) {
        const uint32_t count = s.Offset[d.Index];
        s.Offset[d.Index] = offset;
        offset += count;
    }
    if (s.Spare.size() < n) s.Spare.resize(n);
    for (size_t i = 0; i < n; ++i) s.Spare[s.Offset[s.Ids[i]]++] = first[i];
    std::copy(s.Spare.begin(), s.Spare.begin() + std::ptrdiff_t(n), first);
    return true;
}

// Stable sort of entries by Key.
void sortEntries(TEntry* first, size_t n, TScratch& s) {
    if (n < 64)
        smallSort(first, n);
    else if (!sortFewKeys(first, n, s)) {
        if (n >= 192)
            radixSort(first, n, s.Spare);
        else
            smallSort(first, n);
    }
}

// A run of texts that ended within the same bytes and tie on them differ only by trailing NULs
// of the longer ones, which sort after the shorter. The run comes in index order.
void sortEndedRun(TEntry* first, TEntry* last, const TText* texts) {
    const auto length = [&](const TEntry& e) { return texts[e.Index].Length; };
    for (TEntry* i = first + 1; i < last; ++i) {
        const TEntry e = *i;
        TEntry* j = i;
        for (; j > first && length(e) < length(j[-1]); --j) *j = j[-1];
        *j = e;
    }
}

// Sorts entries keyed with the first word of their texts' strings, in index order, by text.
void sortTexts(std::vector<TEntry>& order, const TText* texts, TScratch& scratch) {
    // A run of entries whose strings agree on the first Depth words; beyond the table, their keys
    // are read from Pos of the texts that go on.
    struct TRange {
        uint32_t Begin, End, Depth;
        TPos Pos;
    };
    std::vector<TRange> todo;
    const auto split = [&](const TRange& r) {
        for (TEntry *b = order.data() + r.Begin, *last = order.data() + r.End; b != last;) {
            TEntry* e = b + 1;
            uint32_t more = b->More;
            for (; e != last && e->Key == b->Key; ++e) more |= e->More;
            if (e - b > 1) {
                const uint32_t begin = uint32_t(b - order.data()), end = uint32_t(e - order.data());
                if (!more) {
                    sortEndedRun(b, e, texts);
                } else if (r.Depth + 1 < kWords) {
                    todo.push_back({begin, end, r.Depth + 1, {}});
                } else {
                    // The strings that go on share the position after these bytes; those that
                    // ended read as zeros from there and so come first, as prefixes do.
                    const TText& lead = texts[std::find_if(b, e, [](const TEntry& x) { return x.More != 0; })->Index];
                    TPos next = r.Pos;
                    bool ignored;
                    for (size_t w = 0; w < (r.Depth + 1 == kWords ? kWords : 1); ++w) key8(lead, next, ignored, &next);
                    todo.push_back({begin, end, r.Depth + 1, next});
                }
            }
            b = e;
        }
    };
    sortEntries(order.data(), order.size(), scratch);
    split({0, uint32_t(order.size()), 0, {}});
    while (!todo.empty()) {
        const TRange r = todo.back();
        todo.pop_back();
        TEntry* const first = order.data() + r.Begin;
        TEntry* const last = order.data() + r.End;
        if (r.Depth < kWords) {
            for (TEntry* e = first; e != last; ++e) {
                const TText& t = texts[e->Index];
                e->Key = t.Word[r.Depth];
                e->More = (t.More >> r.Depth) & 1;
            }
        } else {
            for (TEntry* e = first; e != last; ++e) {
                bool more;
                e->Key = key8(texts[e->Index], r.Pos, more);
                e->More = more;
            }
        }
        sortEntries(first, size_t(last - first), scratch);
        split(r);
    }
}

// Numbers the distinct texts in order of their first item. Gives up, returning false, when
// they turn out to be mostly different, where gathering them would not pay.
class TDistinct {
public:
    explicit TDistinct(size_t n) : m_ids(n) { grow(); }

    // Adds the text i, whose hash is textHash(texts[i]).
    bool Add(const TText* texts, uint32_t i, uint64_t hash) {
        const TText& t = texts[i];
        const uint32_t check = uint32_t(hash >> 32);
        size_t h = size_t(hash) & m_mask;
        for (;; h = (h + 1) & m_mask) {
            const TSlot& slot = m_table[h];
            if (slot.Id == 0) break;
            if (slot.Check == check && same(m_kinds[slot.Id - 1], t, texts)) {
                m_ids[i] = slot.Id - 1;
                return true;
            }
        }
        const size_t count = m_kinds.size();
        if (count >= m_ids.size() / 2 || (i == 1024 && count > 896) || (i == 4096 && count > 3072)) return false;
        m_table[h] = {check, uint32_t(count + 1)};
        m_ids[i] = uint32_t(count);
        m_kinds.push_back({{t.Word[0], t.Word[1], t.Word[2], t.Word[3]}, uint64_t(hash), t.Length, i});
        if (2 * m_kinds.size() > m_table.size()) grow();
        return true;
    }

    // The table and the distinct texts are too large to stay close to the processor: a text's
    // slot is fetched a few texts ahead, the distinct text it names a little later.
    void FetchSlot(uint64_t hash) const { __builtin_prefetch(&m_table[size_t(hash) & m_mask]); }
    void FetchKind(uint64_t hash) const {
        const TSlot& slot = m_table[size_t(hash) & m_mask];
        if (slot.Id != 0) __builtin_prefetch(&m_kinds[slot.Id - 1]);
    }

    const std::vector<uint32_t>& Ids() const { return m_ids; }  // per text, its number
    size_t Count() const { return m_kinds.size(); }
    uint32_t First(size_t id) const { return m_kinds[id].First; }  // the first text of a number

private:
    struct TSlot {
        uint32_t Check;  // the high half of the hash
        uint32_t Id;     // 1 + the number of the text; 0 for a free slot
    };
    struct TKind {
        uint64_t Word[kWords];
        uint64_t Hash;
        uint32_t Length;
        uint32_t First;
    };

    static bool same(const TKind& k, const TText& t, const TText* texts) {
        if (k.Length != t.Length || std::memcmp(k.Word, t.Word, sizeof k.Word) != 0) return false;
        return !(t.More >> (kWords - 1)) || sameText(texts[k.First], t);
    }

    void grow() {
        m_table.assign(std::max<size_t>(1024, 2 * m_table.size()), TSlot{0, 0});
        m_mask = m_table.size() - 1;
        for (size_t id = 0; id < m_kinds.size(); ++id) {
            size_t h = size_t(m_kinds[id].Hash) & m_mask;
            while (m_table[h].Id != 0) h = (h + 1) & m_mask;
            m_table[h] = {uint32_t(m_kinds[id].Hash >> 32), uint32_t(id + 1)};
        }
    }

    std::vector<uint32_t> m_ids;
    std::vector<TKind> m_kinds;
    std::vector<TSlot> m_table;
    size_t m_mask = 0;
};

// The indices of the items in their order by the text key.
std::vector<uint32_t> sortByText(const std::vector<std::unique_ptr<TMediaInf>>& items, int key) {
    const size_t n = items.size();
    const std::unique_ptr<TText[]> table(new TText[n]);  // every field is set below
    TText* const texts = table.get();
    // Records and texts lie all over the heap. Reading the records first, in order, lets the
    // processor stream them; the texts still to be read are then fetched a little ahead of use.
    // Titles come with their keys made, but for titles changed outside the model, which are read
    // like any other text (the sort leaves the records as they are).
    std::vector<uint32_t> unread;
    const bool kept = key == skTitle;
    for (size_t i = 0; i < n; ++i) {
        const TMediaInf& item = *items[i];
        const QString& s = keyText(item, key);
        TText& t = texts[i];
        t.Data = reinterpret_cast<const char16_t*>(s.constData());
        t.Length = uint32_t(s.size());
        if (kept && item.TitleKey.Matches(s)) {
            std::memcpy(t.Word, item.TitleKey.Word, sizeof t.Word);
            t.More = item.TitleKey.More;
        } else {
            unread.push_back(uint32_t(i));
        }
    }
    constexpr size_t kAhead = 16;
    for (size_t u = 0; u < unread.size(); ++u) {
        if (u + kAhead < unread.size()) {
            const TText& ahead = texts[unread[u + kAhead]];
            __builtin_prefetch(ahead.Data);
            __builtin_prefetch(ahead.Data + 24);
        }
        prefixWords(texts[unread[u]]);
    }
    TDistinct distinct(n);
    bool gathered = true;
    constexpr size_t kSlotAhead = 8, kKindAhead = 4;
    uint64_t hashes[16];  // of texts i .. i + kSlotAhead
    for (size_t i = 0; i < std::min(n, kSlotAhead); ++i) hashes[i] = textHash(texts[i]);
    for (size_t i = 0; i < n && gathered; ++i) {
        if (i + kSlotAhead < n) {
            const uint64_t hash = textHash(texts[i + kSlotAhead]);
            hashes[(i + kSlotAhead) % 16] = hash;
            distinct.FetchSlot(hash);
        }
        if (i + kKindAhead < n) distinct.FetchKind(hashes[(i + kKindAhead) % 16]);
        gathered = distinct.Add(texts, uint32_t(i), hashes[i % 16]);
    }

    TScratch scratch;
    std::vector<uint32_t> sorted(n);
    if (!gathered) {
        std::vector<TEntry> order(n);
        for (size_t i = 0; i < n; ++i) order[i] = {texts[i].Word[0], uint32_t(i), texts[i].More & 1};
        sortTexts(order, texts, scratch);
        for (size_t i = 0; i < n; ++i) sorted[i] = order[i].Index;
        return sorted;
    }
    // Sort one text of each kind, then place every item after the items of smaller texts.
    std::vector<TEntry> kinds(distinct.Count());
    for (size_t k = 0; k < kinds.size(); ++k) {
        const TText& t = texts[distinct.First(k)];
        kinds[k] = {t.Word[0], distinct.First(k), t.More & 1};
    }
    sortTexts(kinds, texts, scratch);
    const std::vector<uint32_t>& ids = distinct.Ids();
    std::vector<uint32_t> offset(kinds.size(), 0);
    for (uint32_t id : ids) ++offset[id];
    uint32_t at = 0;
    for (const TEntry& k : kinds) {
        const uint32_t id = ids[k.Index];
        const uint32_t count = offset[id];
        offset[id] = at;
        at += count;
    }
    for (size_t i = 0; i < n; ++i) sorted[offset[ids[i]]++] = uint32_t(i);
    return sorted;
}

}  // namespace

int CompareItems(const TMediaInf& a, const TMediaInf& b, int key) {
    if (key == skOpenIndex) {
        const int64_t d = int64_t(a.OpenIndex) - int64_t(b.OpenIndex);
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
    return compareText(keyText(a, key), keyText(b, key));
}

void UpdateTitleKey(TMediaInf& item) {
    if (item.TitleKey.Matches(item.Info.Title)) return;
    TText t;
    t.Data = reinterpret_cast<const char16_t*>(item.Info.Title.constData());
    t.Length = uint32_t(item.Info.Title.size());
    prefixWords(t);
    item.TitleKey.Source = item.Info.Title;
    std::memcpy(item.TitleKey.Word, t.Word, sizeof t.Word);
    item.TitleKey.More = t.More;
}

void SortGroup(TMediaGroup& group, int key) {
    auto& items = group.Items();
    const size_t n = items.size();
    if (n < 2) return;
    std::vector<uint32_t> sorted;
    if (key == skOpenIndex) {
        // Flipping the sign bit orders the numbers as unsigned keys.
        std::vector<TEntry> order(n);
        for (size_t i = 0; i < n; ++i) order[i] = {uint32_t(items[i]->OpenIndex) ^ 0x80000000u, uint32_t(i), 0};
        TScratch scratch;
        sortEntries(order.data(), n, scratch);
        sorted.resize(n);
        for (size_t i = 0; i < n; ++i) sorted[i] = order[i].Index;
    } else {
        sorted = sortByText(items, key);
    }
    // Only the pointers move; the records stay where they are.
    const std::unique_ptr<TMediaInf*[]> records(new TMediaInf*[n]);
    for (size_t i = 0; i < n; ++i) records[i] = items[sorted[i]].release();
    for (size_t i = 0; i < n; ++i) items[i].reset(records[i]);
}
