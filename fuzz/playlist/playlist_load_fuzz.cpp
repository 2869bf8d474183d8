// libFuzzer target: reading a saved playlist file from arbitrary bytes. Besides the sanitizers'
// checks it asserts what the model relies on: groups and names stay parallel, every record is
// numbered by its position and carries its group's name, and whatever was read completely
// writes back to a document that reads back to the same records and the same bytes. The same
// bytes read through a tiny window, as from a file, must give the same result. The written
// document holds only what XML 1.0 allows: characters it cannot hold come back as U+FFFD.
#include "tplaylistfile.h"

#include <QBuffer>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "playlist fuzz: %s\n", what);
        std::abort();
    }
}

void checkSame(const TPlaylistData& a, const TPlaylistData& b) {
    check(a.Error == b.Error, "errors differ");
    check(a.Ignored == b.Ignored, "what was skipped differs");
    check(a.Names == b.Names, "names differ");
    check(a.Groups.size() == b.Groups.size(), "group counts differ");
    for (size_t g = 0; g < a.Groups.size(); ++g) {
        check(a.Groups[g]->Count() == b.Groups[g]->Count(), "item counts differ");
        for (int i = 0; i < a.Groups[g]->Count(); ++i)
            check(*a.Groups[g]->Item(i) == *b.Groups[g]->Item(i), "records differ");
    }
}

// A text as it comes back from a written file.
QString xmlText(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pair) {
            ++i;
        } else if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c >= 0xFFFE || QChar::isSurrogate(c)) {
            text[i] = QChar(0xFFFD);
        }
    }
    return text;
}

TMediaInf xmlRecord(const TMediaInf& item) {
    TMediaInf out = item;
    out.GroupCaption = xmlText(item.GroupCaption);
    for (QString* t : {&out.Info.FileName, &out.Info.Title, &out.Info.Artist, &out.Info.Album, &out.Info.Year,
                       &out.Info.Genre, &out.Info.Comment})
        *t = xmlText(*t);
    return out;
}

// No raw control character but tab and line feed, no character reference but to tab, line feed
// and carriage return, no U+FFFE or U+FFFF.
void checkXml10(const std::string& doc) {
    for (size_t i = 0; i < doc.size(); ++i) {
        const auto c = static_cast<unsigned char>(doc[i]);
        check(c >= 0x20 || c == '\t' || c == '\n', "a control character is written");
        if (c == '&' && i + 1 < doc.size() && doc[i + 1] == '#') {
            const std::string_view ref(doc.data() + i, std::min<size_t>(5, doc.size() - i));
            check(ref == "&#09;" || ref == "&#10;" || ref == "&#13;", "a reference XML 1.0 does not allow");
        }
        if (c == 0xEF && i + 2 < doc.size() && static_cast<unsigned char>(doc[i + 1]) == 0xBF)
            check(static_cast<unsigned char>(doc[i + 2]) < 0xBE, "U+FFFE or U+FFFF is written");
    }
}

void checkShape(const TPlaylistData& data) {
    check(data.Groups.size() == data.Names.size(), "groups and names differ in number");
    for (size_t g = 0; g < data.Groups.size(); ++g) {
        check(data.Groups[g] != nullptr, "null group");
        for (int i = 0; i < data.Groups[g]->Count(); ++i) {
            const TMediaInf* item = data.Groups[g]->Item(i);
            check(item != nullptr, "null record");
            check(item->OpenIndex == i, "OpenIndex is not the position");
            check(item->GroupCaption == data.Names[g], "GroupCaption is not the group's name");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const TPlaylistData data = TPlaylistFile::ReadBytes(reinterpret_cast<const char*>(bytes), size);
    checkShape(data);

    QByteArray copy(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    checkSame(data, TPlaylistFile::ReadDevice(device, 16 + (size > 0 ? bytes[0] % 32 : 0)));

    const std::string written = TPlaylistFile::WriteBytes(data.Groups, data.Names);
    checkXml10(written);
    const TPlaylistData again = TPlaylistFile::ReadBytes(written.data(), written.size());
    check(again.Error.isEmpty(), "a written document does not read back");
    check(!again.Ignored, "a written document holds content the reader skips");
    checkShape(again);
    TPlaylistData expected;  // what was read, with every fault left behind
    for (const QString& name : data.Names) expected.Names.push_back(xmlText(name));
    for (const auto& g : data.Groups) {
        expected.Groups.push_back(std::make_unique<TMediaGroup>());
        for (const auto& item : g->Items())
            expected.Groups.back()->Append(std::make_unique<TMediaInf>(xmlRecord(*item)));
    }
    checkSame(expected, again);
    check(TPlaylistFile::WriteBytes(again.Groups, again.Names) == written, "writing is not repeatable");
    return 0;
}
