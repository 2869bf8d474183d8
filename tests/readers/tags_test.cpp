// ID3v1 (with Lyrics3), ID3v2 and APE tags.
#include "readerfixtures.h"
#include "tapetag.h"
#include "tid3v1.h"
#include "tid3v2.h"
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

TID3v1 readV1(const std::string& file) {
    TMemorySource source(file.data(), file.size());
    TID3v1 tag;
    // EXPECT_TRUE checks that reading a source succeeds even when no tag is found; the Exists
    // field tells whether one was.
    EXPECT_TRUE(tag.ReadFromSource(source));
    return tag;
}

TID3v2 readV2(const std::string& file) {
    TMemorySource source(file.data(), file.size());
    TID3v2 tag;
    EXPECT_TRUE(tag.ReadFromSource(source));
    return tag;
}

}  // namespace

TEST(ID3v1, VersionTrackAndComment) {
    struct Case {
        const char* name;
        std::string comment;
        int version, track;
        QString text;
    } cases[] = {
        {"zero then track byte is 1.1", std::string("Nice one") + std::string(20, '\0') + '\0' + '\5', 2, 5,
         "Nice one"},
        {"blank then track byte is 1.1", std::string(28, 'c') + ' ' + '\7', 2, 7, QString(28, 'c')},
        {"full 30-byte comment is 1.0", std::string(29, 'x') + 'y', 1, 0, QString(29, 'x') + 'y'},
        {"zero then zero is 1.0", std::string("short"), 1, 0, "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TID3v1 tag =
            readV1(std::string(500, 'a') + Id3v1Tag("Title  ", "Artist", "Album", "1999", c.comment, 17));
        EXPECT_TRUE(tag.Exists);
        EXPECT_EQ(tag.Version, c.version);
        EXPECT_EQ(tag.Track, c.track);
        EXPECT_EQ(tag.Comment, c.text);
        EXPECT_EQ(tag.Title, "Title");
        EXPECT_EQ(tag.Year, "1999");
        EXPECT_EQ(tag.Genre, "Rock");
    }
}

TEST(ID3v1, GenreNamesAndMissingTag) {
    for (auto [id, name] : std::initializer_list<std::pair<int, const char*>>{
             {0, "Blues"}, {67, "Psychadelic"}, {147, "Synthpop"}, {148, "Unknown"}, {255, "Unknown"}}) {
        const TID3v1 tag = readV1(Id3v1Tag("t", "a", "b", "2000", "", uint8_t(id)));
        EXPECT_EQ(tag.GenreID, id);
        EXPECT_EQ(tag.Genre, name);
    }
    EXPECT_FALSE(readV1(std::string(300, 'x')).Exists);
    EXPECT_FALSE(readV1("TAG").Exists);  // shorter than a tag
    // Without a tag, Size is 0, so callers can subtract it from the file length unconditionally.
    EXPECT_EQ(readV1(std::string(300, 'x')).Size(), 0);
}

TEST(ID3v1, FromMemoryBlockAndLatin1) {
    TID3v1 tag;
    const std::string block = Id3v1Tag("Caf\xE9", "A", "B", "2001", "", 1);
    ASSERT_TRUE(tag.ReadFromMemory(block.data(), int64_t(block.size())));
    EXPECT_EQ(tag.Title, QString::fromUtf8("Café"));
    EXPECT_EQ(tag.Genre, "Classic Rock");
    // A 100-byte block is shorter than a tag, and 128 bytes without "TAG" are not one. Both reads
    // must fail.
    EXPECT_FALSE(tag.ReadFromMemory(block.data(), 100));
    EXPECT_FALSE(tag.ReadFromMemory(std::string(128, 'x').data(), 128));
}

TEST(ID3v1, Lyrics3Version2Block) {
    // Each field is a 3-letter id, a 5-digit length and that many bytes. The unknown ZZZ field
    // must be skipped by its length.
    const std::string fields =
        "IND00002"
        "11"
        "LYR00011"
        "Hello world"
        "ETT00005"
        "Title"
        "ZZZ00003"
        "abc";
    const std::string block = "LYRICSBEGIN" + fields;
    char size[7];
    std::snprintf(size, sizeof size, "%06zu", block.size());
    // After the block come its 6-digit size and "LYRICS200", then the ID3v1 tag. Here the block is
    // 11 + 53 = 64 bytes, so Lyrics3Size is 64 + 15 = 79.
    const std::string file = std::string(200, 'm') + block + size + "LYRICS200" + Id3v1Tag("T", "A", "B", "", "", 0);
    const TID3v1 tag = readV1(file);
    ASSERT_TRUE(tag.Lyrics3Exists);
    EXPECT_EQ(tag.Lyrics3Lyrics, "Hello world");
    EXPECT_EQ(tag.Lyrics3Title, "Title");
    EXPECT_EQ(tag.Lyrics3Indications, "11");
    EXPECT_EQ(tag.Lyrics3Size, int64_t(block.size() + 15));
    EXPECT_EQ(tag.Title, "T");

    // A size that points before the start of the file, and a field running past the block.
    EXPECT_FALSE(readV1("999999LYRICS200" + Id3v1Tag("T", "", "", "", "", 0)).Lyrics3Exists);
    const std::string bad = "LYRICSBEGINLYR99999abc";
    std::snprintf(size, sizeof size, "%06zu", bad.size());
    // The block is found, but its LYR field declares 99999 bytes where only 3 follow, so the
    // lyrics stay empty instead of reading past the block.
    const TID3v1 cut = readV1(bad + size + "LYRICS200" + Id3v1Tag("T", "", "", "", "", 0));
    EXPECT_TRUE(cut.Lyrics3Exists);
    EXPECT_TRUE(cut.Lyrics3Lyrics.isEmpty());
}

TEST(ID3v2, TextEncodingsAcrossVersions) {
    const QString title = QString::fromUtf8("Ünïcödé ☃ title");
    struct Case {
        const char* name;
        int version;
        std::string body;
        QString expected;
    } cases[] = {
        {"2.3 UTF-16 little-endian BOM", 3, Utf16Text(title), title},
        {"2.3 UTF-16 big-endian BOM", 3, Utf16Text(title, true), title},
        {"2.4 UTF-8", 4, Utf8Text(title), title},
        {"2.4 UTF-8, first of several values", 4, Utf8Text("One") + std::string(1, '\0') + "Two", "One"},
        {"2.3 Latin-1", 3, Latin1Text(QString::fromUtf8("Café  ")), QString::fromUtf8("Café")},
        {"2.2 three-letter ids", 2, Latin1Text("Old"), "Old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string frames = Id3v2Frame(c.version, c.version == 2 ? "TT2" : "TIT2", c.body)
                                   + Id3v2Frame(c.version, c.version == 2 ? "TP1" : "TPE1", Latin1Text("Band"));
        // 64 bytes of zero padding follow the frames, and the MP3 frames after the tag are not
        // part of it. Size is frames + padding + the 10-byte header.
        const TID3v2 tag = readV2(Id3v2Tag(c.version, frames + std::string(64, '\0')) + Mp3Frames(2));
        EXPECT_TRUE(tag.Exists);
        EXPECT_EQ(tag.VersionID, c.version);
        EXPECT_EQ(tag.Title, c.expected);
        EXPECT_EQ(tag.Artist, "Band");
        EXPECT_EQ(tag.Size, int64_t(frames.size() + 64 + 10));
    }
}

TEST(ID3v2, SyncSafeFrameSizesOfVersion4) {
    // A 300-byte frame: its sync-safe size differs from the plain one.
    const QString longText(299, 'L');
    const std::string frames = Id3v2Frame(4, "TIT2", Latin1Text(longText)) + Id3v2Frame(4, "TALB", Utf8Text("After"));
    const TID3v2 tag = readV2(Id3v2Tag(4, frames));
    EXPECT_EQ(tag.Title, longText);
    EXPECT_EQ(tag.Album, "After");
}

TEST(ID3v2, DerivedFields) {
    struct Case {
        const char* name;
        std::string frames;
        QString genre, year;
        int64_t track;
    } cases[] = {
        {"numbered genre with refinement", Id3v2Frame(3, "TCON", Latin1Text("(17)Rock")), "Rock", "", 0},
        {"numbered genre alone names it", Id3v2Frame(3, "TCON", Latin1Text("(17)")), "Rock", "", 0},
        {"out-of-range number alone", Id3v2Frame(3, "TCON", Latin1Text("(200)")), "", "", 0},
        {"plain genre unchanged", Id3v2Frame(3, "TCON", Latin1Text("Jazz Fusion")), "Jazz Fusion", "", 0},
        {"TDRC without TYER", Id3v2Frame(4, "TDRC", Utf8Text("2004-05-06")), "", "2004", 0},
        {"TYER before TDRC", Id3v2Frame(4, "TDRC", Utf8Text("2004")) + Id3v2Frame(4, "TYER", Utf8Text("1999")), "",
         "1999", 0},
        {"track of total", Id3v2Frame(3, "TRCK", Latin1Text("7/12")), "", "", 7},
        {"track not a number", Id3v2Frame(3, "TRCK", Latin1Text("x")), "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tags holding TDRC are built as version 4 and all others as version 3. The frames were
        // encoded for the same version.
        const TID3v2 tag = readV2(Id3v2Tag(c.frames.find("TDRC") != std::string::npos ? 4 : 3, c.frames));
        EXPECT_EQ(tag.Genre, c.genre);
        EXPECT_EQ(tag.Year, c.year);
        EXPECT_EQ(tag.Track, c.track);
    }
}

TEST(ID3v2, CommentLyricsLinkAndFallbacks) {
    // The body is UTF-16, language "eng", and an empty description written as a byte-order mark
    // plus a terminator. It is followed by "hi" with its own byte-order mark.
    const std::string comm = std::string(1, '\1') + "eng" + std::string("\xFF\xFE\0\0", 4)
                             + std::string(
                                 "\xFF\xFE"
                                 "h\0i\0\0\0",
                                 8);
    const std::string frames =
        Id3v2Frame(3, "COMM", std::string(1, '\0') + "eng" + "iTunNORM" + '\0' + "junk") + Id3v2Frame(3, "COMM", comm)
        + Id3v2Frame(3, "USLT", std::string(1, '\0') + "eng" + '\0' + "la la")
        + Id3v2Frame(3, "WXXX", std::string(1, '\0') + "home" + '\0' + "http://example.org/")
        + Id3v2Frame(3, "TIT1", Latin1Text("Group")) + Id3v2Frame(3, "TOPE", Latin1Text("Original"))
        + Id3v2Frame(3, "TOAL", Latin1Text("First album")) + Id3v2Frame(3, "TCOM", Latin1Text("Composer"))
        + Id3v2Frame(3, "APIC", std::string(5000, 'p')) + Id3v2Frame(3, "TENC", Latin1Text("Enc"));
    const TID3v2 tag = readV2(Id3v2Tag(3, frames));
    EXPECT_EQ(tag.Comment, "hi");  // a comment without description beats one with
    EXPECT_EQ(tag.Lyrics, "la la");
    EXPECT_EQ(tag.Link, "http://example.org/");
    // No TIT2, TPE1 or TALB frames are present. Title, Artist and Album fall back to TIT1, TOPE
    // and TOAL, and TOPE also fills OriginalArtist.
    EXPECT_EQ(tag.Title, "Group");
    EXPECT_EQ(tag.Artist, "Original");
    EXPECT_EQ(tag.Album, "First album");
    EXPECT_EQ(tag.Composer, "Composer");
    EXPECT_EQ(tag.Encoder, "Enc");
    EXPECT_EQ(tag.OriginalArtist, "Original");
}

TEST(ID3v2, FooterAndExtendedHeader) {
    const std::string frames = Id3v2Frame(4, "TIT2", Utf8Text("With footer"));
    // Flag 0x10 announces a 10-byte footer starting "3DI", so Size is frames plus 20.
    const TID3v2 footer = readV2(Id3v2Tag(4, frames, 0x10) + "3DI" + std::string(7, '\0'));
    EXPECT_EQ(footer.Size, int64_t(frames.size() + 20));
    EXPECT_EQ(footer.Title, "With footer");

    TBytes ext;
    ext.be32(6).zeros(6);  // version 3: size without its own four bytes
    // Flag 0x40 announces the extended header. Its version-3 size of 6 excludes its own four
    // bytes, so 10 bytes must be skipped before the first frame.
    const TID3v2 extended = readV2(Id3v2Tag(3, ext.data + Id3v2Frame(3, "TIT2", Latin1Text("Ext")), 0x40));
    EXPECT_EQ(extended.Title, "Ext");
}

TEST(ID3v2, HostileSizes) {
    // A 256 MB tag in a 1 KB file: the frames that are there are read, nothing past the end.
    std::string file = Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1Text("Big")), 0, 0x0FFFFFFF);
    file.resize(1024, '\0');
    TID3v2 big = readV2(file);
    // Size reports the declared length plus the header, even though the source holds only 1024
    // bytes.
    EXPECT_EQ(big.Size, 0x0FFFFFFF + 10);
    EXPECT_EQ(big.Title, "Big");

    // A frame whose size runs past the tag: earlier frames stay, the walk stops.
    TBytes broken;
    // The TIT2 frame declares 0x7FFFFFF0 bytes but holds two. The walk must stop there, keeping
    // the TALB value read before it.
    broken.raw(Id3v2Frame(3, "TALB", Latin1Text("Kept"))).raw("TIT2").be32(0x7FFFFFF0).le16(0).raw("xx");
    const TID3v2 cut = readV2(Id3v2Tag(3, broken.data));
    EXPECT_EQ(cut.Album, "Kept");
    EXPECT_TRUE(cut.Title.isEmpty());

    // Truncated headers, a bad version, empty frames and frames of only an encoding byte.
    EXPECT_FALSE(readV2("ID3\3\0").Exists);
    // The version byte 5 must be rejected even though the header is complete.
    EXPECT_FALSE(readV2(std::string("ID3\x05\0\0\0\0\0\0", 10)).Exists);
    const TID3v2 empty =
        readV2(Id3v2Tag(3, Id3v2Frame(3, "TIT2", "") + Id3v2Frame(3, "COMM", "\1") + Id3v2Frame(3, "TPE1", "\1")));
    EXPECT_TRUE(empty.Exists);
    EXPECT_TRUE(empty.Title.isEmpty() && empty.Comment.isEmpty() && empty.Artist.isEmpty());

    TID3v2 fromMemory;
    EXPECT_FALSE(fromMemory.ReadFromMemory("ID3", 3));
}

TEST(APETag, FoundSizeAndPlace) {
    TBytes items;
    // One item: a 5-byte value, zero flags, the key "Title" ended by a NUL, then the value.
    items.le32(5).le32(0).raw("Title").u8(0).raw("Hello");
    auto footer = [&](uint32_t flags) {
        TBytes f;
        // Header and footer share this layout. The size counts the items plus the 32-byte footer
        // but not the header, and the two flag values differ in the bit that marks the header.
        f.raw("APETAGEX").le32(2000).le32(uint32_t(items.size() + 32)).le32(1).le32(flags).zeros(8);
        return f.data;
    };
    const std::string tag = footer(0xA0000000) + items.data + footer(0x80000000);
    for (const bool withId3v1 : {false, true}) {
        const std::string file = std::string(100, 'a') + tag + (withId3v1 ? Id3v1Tag("t", "", "", "", "", 0) : "");
        TMemorySource source(file.data(), file.size());
        TAPETag ape;
        ASSERT_TRUE(ape.ReadFromSource(source));
        EXPECT_TRUE(ape.Exists);
        EXPECT_EQ(ape.Version, 2000);
        // Size covers the header as well, and Position is where the header starts, after the 100
        // bytes. A following ID3v1 tag must not hide the APE tag.
        EXPECT_EQ(ape.Size, int64_t(tag.size()));
        EXPECT_EQ(ape.Position, 100);
        EXPECT_EQ(ape.ItemCount, 1u);
    }
    // A footer claiming more than the file holds is not a tag.
    TBytes liar;
    liar.raw("APETAGEX").le32(2000).le32(0x7FFFFFFF).le32(1).le32(0).zeros(8);
    TMemorySource source(liar.data.data(), liar.size());
    TAPETag ape;
    // The read itself succeeds. Only Exists shows that a size of 0x7FFFFFFF larger than the file
    // was refused.
    EXPECT_TRUE(ape.ReadFromSource(source));
    EXPECT_FALSE(ape.Exists);
}
