// libFuzzer target: reading a saved playlist file from arbitrary bytes. Besides the sanitizers'
// checks it asserts what the model relies on: groups and names stay parallel, every record is
// numbered by its position and carries its group's name, and whatever was read completely
// writes back to a document that reads back to the same records and the same bytes.
#include "tplaylistfile.h"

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

    const std::string written = TPlaylistFile::WriteBytes(data.Groups, data.Names);
    const TPlaylistData again = TPlaylistFile::ReadBytes(written.data(), written.size());
    check(again.Error.isEmpty(), "a written document does not read back");
    checkShape(again);
    check(again.Names == data.Names, "names changed in a round trip");
    for (size_t g = 0; g < data.Groups.size(); ++g) {
        check(again.Groups[g]->Count() == data.Groups[g]->Count(), "item count changed in a round trip");
        for (int i = 0; i < data.Groups[g]->Count(); ++i)
            check(again.Groups[g]->Item(i)->Info == data.Groups[g]->Item(i)->Info, "a record changed in a round trip");
    }
    check(TPlaylistFile::WriteBytes(again.Groups, again.Names) == written, "writing is not repeatable");
    return 0;
}
