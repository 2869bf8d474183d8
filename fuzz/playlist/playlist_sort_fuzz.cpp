// libFuzzer target: sorting a group of arbitrary texts. The sort must give CompareItems' order
// by every key and keep equal items in their order, also after titles change behind the title
// keys the records were made with.
//
// Input: a run of texts, each a length byte and that many UTF-16 code units (two bytes each,
// low byte first). A length byte with its top bit set repeats an earlier text instead (the next
// byte picks it), letter case swapped when bit 6 is set too, so that ties are easy to reach.
#include "compareitems.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "playlist sort fuzz: %s\n", what);
        std::abort();
    }
}

void checkSorted(const TMediaGroup& group, int key) {
    for (int i = 1; i < group.Count(); ++i) {
        const TMediaInf& a = *group.Item(i - 1);
        const TMediaInf& b = *group.Item(i);
        const int c = CompareItems(a, b, key);
        check(c <= 0, "items out of order");
        check(c != 0 || a.Info.Duration < b.Info.Duration, "equal items changed their order");
    }
}

QString swapCase(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')) c = QChar(char16_t(u ^ 0x20));
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<QString> texts;
    size_t p = 0;
    while (p < size && texts.size() < 4096) {
        const uint8_t head = data[p++];
        if (head & 0x80) {
            if (texts.empty() || p >= size) break;
            const QString& earlier = texts[data[p++] % texts.size()];
            texts.push_back(head & 0x40 ? swapCase(earlier) : earlier);
            continue;
        }
        const size_t length = std::min<size_t>(head & 0x3F, (size - p) / 2);
        QString text(qsizetype(length), Qt::Uninitialized);
        for (size_t i = 0; i < length; ++i)
            text[qsizetype(i)] = QChar(char16_t(data[p + 2 * i] | (data[p + 2 * i + 1] << 8)));
        p += 2 * length;
        texts.push_back(text);
    }
    if (texts.empty()) return 0;

    TMediaGroup group;
    for (size_t i = 0; i < texts.size(); ++i) {
        auto item = std::make_unique<TMediaInf>();
        item->Info.Title = item->Info.FileName = item->Info.Artist = texts[i];
        item->Info.Album = texts[texts.size() - 1 - i];
        item->OpenIndex = static_cast<int32_t>(texts[i].size()) - 8;
        if (i % 4) UpdateTitleKey(*item);  // as the reader does; the rest are read by the sort
        group.Append(std::move(item));
    }
    const auto numberInOrder = [&] {
        for (int i = 0; i < group.Count(); ++i) group.Item(i)->Info.Duration = i;
    };
    for (const int key : {int(skFileName), int(skArtist), int(skAlbum), int(skOpenIndex), int(skTitle)}) {
        numberInOrder();
        SortGroup(group, key);
        checkSorted(group, key);
    }
    // Change every third title behind its key, in place or by assignment, and sort by title again.
    for (int i = 0; i < group.Count(); i += 3) {
        QString& title = group.Item(i)->Info.Title;
        if (i % 2 && !title.isEmpty())
            title[0] = QChar(char16_t(title[0].unicode() + 1));
        else
            title = swapCase(title) + QChar(u'~');
    }
    numberInOrder();
    SortGroup(group, skTitle);
    checkSorted(group, skTitle);
    return 0;
}
