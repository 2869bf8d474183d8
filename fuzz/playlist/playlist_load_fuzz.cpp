// libFuzzer target: reading a saved playlist file from arbitrary bytes. Besides the sanitizers'
// checks it asserts what the model relies on: groups and names stay parallel, every record is
// numbered by its position and carries its group's name, and whatever was read completely
// writes back to a document that reads back to the same records and the same bytes. The same
// bytes read through a tiny window, as from a file, must give the same result.
#include "tplaylistfile.h"

#include <QBuffer>

#include <cstdint>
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
    const TPlaylistData again = TPlaylistFile::ReadBytes(written.data(), written.size());
    check(again.Error.isEmpty(), "a written document does not read back");
    check(!again.Ignored, "a written document holds content the reader skips");
    checkShape(again);
    TPlaylistData expected;  // what was read, with every fault left behind
    expected.Names = data.Names;
    for (const auto& g : data.Groups) {
        expected.Groups.push_back(std::make_unique<TMediaGroup>());
        for (const auto& item : g->Items()) expected.Groups.back()->Append(std::make_unique<TMediaInf>(*item));
    }
    checkSame(expected, again);
    check(TPlaylistFile::WriteBytes(again.Groups, again.Names) == written, "writing is not repeatable");
    return 0;
}
