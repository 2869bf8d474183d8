// Ogg Vorbis: identification and comment headers (also across pages), granule, durations.
#include "readerfixtures.h"
#include "testsupport.h"
#include "toggvorbis.h"
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// One Ogg page holding `segments` lacing values and the body; the checksum is not checked.
std::string page(uint8_t type, uint64_t granule, const std::vector<uint8_t>& lacing, const std::string& body) {
    // The page header is "OggS", version 0, the header type, a 64-bit granule, serial 1, sequence
    // 0, a zero checksum and the segment count, followed by the lacing values. The count is one
    // byte, so at most 255 lacing values fit.
    TBytes b;
    b.raw("OggS").u8(0).u8(type).le64(granule).le32(1).le32(0).le32(0).u8(unsigned(lacing.size()));
    for (uint8_t l : lacing) b.u8(l);
    return b.raw(body).data;
}

// The packet is split into full 255-byte segments and a final remainder. For example, 600 gives
// 255, 255, 90, and 510 gives 255, 255, 0. The trailing zero is needed to end the packet, because
// a 255 would continue it.
std::vector<uint8_t> lacingOf(size_t size) {
    std::vector<uint8_t> l(size / 255, 255);
    l.push_back(uint8_t(size % 255));
    return l;
}

// The packet type is 1, then "vorbis", version 0, channels, rate, a maximum rate of 0, the nominal
// rate, a minimum rate of 0, a blocksize byte and the framing bit.
std::string identification(uint8_t channels, uint32_t rate, uint32_t nominal) {
    TBytes b;
    b.u8(1).raw("vorbis").le32(0).u8(channels).le32(rate).le32(0).le32(nominal).le32(0).u8(0xB8).u8(1);
    return b.data;
}

// A declaredCount equal to the 0xFFFFFFFF default means "use the real count". Any other value lets
// a test declare more entries than it writes. The vendor length 7 matches "Vendor!", and the
// packet ends with framing byte 1.
std::string commentPacket(const std::vector<std::string>& comments, uint32_t declaredCount = 0xFFFFFFFF) {
    TBytes b;
    b.u8(3).raw("vorbis").le32(7).raw("Vendor!").le32(declaredCount == 0xFFFFFFFF ? uint32_t(comments.size())
                                                                                  : declaredCount);
    for (const std::string& c : comments) b.le32(uint32_t(c.size())).raw(c);
    return b.u8(1).data;
}

// A stream whose comment packet is split after `firstPart` bytes over two pages.
std::string oggFile(const std::string& comments, size_t firstPart, uint64_t lastGranule) {
    const std::string id = identification(2, 44100, 128000);
    std::string out = page(2, 0, {uint8_t(id.size())}, id);
    if (firstPart >= comments.size()) {
        out += page(0, 0, lacingOf(comments.size()), comments);
    } else {
        // For example, a split of 600 becomes 510. The first page then holds two 255 segments with
        // no terminating value, and the second page, typed 1 as a continuation, holds the
        // remaining bytes.
        firstPart -= firstPart % 255;  // a page may end only after a full 255-byte segment
        out += page(0, 0, std::vector<uint8_t>(firstPart / 255, 255), comments.substr(0, firstPart));
        out += page(1, 0, lacingOf(comments.size() - firstPart), comments.substr(firstPart));
    }
    // A middle audio page has granule 1000. The last page is typed 4 and carries lastGranule,
    // which is what the reader must use for the sample count.
    out += page(0, 1000, {100}, std::string(100, 'a'));
    out += page(4, lastGranule, {200}, std::string(200, 'b'));
    return out;
}

// The return value is ignored here, because the hostile and truncated inputs below are expected to
// fail.
TOggVorbis readOgg(const std::string& file) {
    TMemorySource source(file.data(), file.size());
    TOggVorbis ogg;
    ogg.ReadFromSource(source);
    return ogg;
}

}  // namespace

TEST(OggVorbis, CommentsInOneOrTwoPages) {
    const std::string longArtist = "ARTIST=" + std::string(900, 'A');
    const std::string comments = commentPacket({"title=  Caf\xC3\xA9  ", longArtist, "Album=Record", "TRACKNUMBER=4/10",
                                                "DATE=1987", "GENRE=Pop", "COMMENT=note", "COMPOSER=Writer",
                                                "REPLAYGAIN_TRACK_GAIN=-3 dB", "ENCODER=test", "noequals"});
    // 100000 keeps the comment packet on one page. 300 and 600 split it after 255 and 510 bytes,
    // both inside the 900-character artist.
    for (const size_t split : {size_t(100000), size_t(300), size_t(600)}) {
        SCOPED_TRACE(split);
        const TOggVorbis ogg = readOgg(oggFile(comments, split, 44100 * 3));
        ASSERT_TRUE(ogg.Valid());
        EXPECT_EQ(ogg.Channels, 2);
        EXPECT_EQ(ogg.SampleRate, 44100u);
        EXPECT_EQ(ogg.NominalBitRate, 128);
        EXPECT_EQ(ogg.Vendor, "Vendor!");
        EXPECT_EQ(ogg.Title, QString::fromUtf8("Café"));
        EXPECT_EQ(ogg.Artist, QString(900, 'A'));
        EXPECT_EQ(ogg.Album, "Record");
        EXPECT_EQ(ogg.Track(), 4);
        EXPECT_EQ(ogg.Year(), "1987");
        EXPECT_EQ(ogg.Genre, "Pop");
        EXPECT_EQ(ogg.Comment, "note");
        EXPECT_EQ(ogg.Composer, "Writer");
        // Unknown keys are joined with a NUL character. The entry without '=' does not appear, and
        // the title loses its surrounding blanks.
        EXPECT_EQ(ogg.Extras, QString("REPLAYGAIN_TRACK_GAIN=-3 dB") + QChar(0) + "ENCODER=test");
        EXPECT_EQ(ogg.Samples, 44100 * 3);
        EXPECT_DOUBLE_EQ(ogg.Duration(), 3.0);
        // FileSize / 3 s gives bytes per second, and dividing by 125 turns that into kbit/s, since
        // 8 / 1000 = 1 / 125.
        EXPECT_EQ(ogg.BitRate(), int(std::lround(double(ogg.FileSize) / 3.0 / 125)));
    }
}

TEST(OggVorbis, LongCommentIsCutAndTheNextStillRead) {
    const std::string comments = commentPacket({"TITLE=" + std::string(6000, 'T'), "ARTIST=After"});
    const TOggVorbis ogg = readOgg(oggFile(comments, 2000, 88200));
    // The entry is cut to 5000 bytes, including the 6-byte "TITLE=" key, so 4994 characters
    // remain. Reading then resumes at the next entry by its declared length.
    EXPECT_EQ(ogg.Title.size(), 5000 - 6);
    EXPECT_EQ(ogg.Artist, "After");
}

TEST(OggVorbis, DurationFromNominalRateWithoutGranule) {
    const TOggVorbis ogg = readOgg(oggFile(commentPacket({}), 100000, 0));
    EXPECT_EQ(ogg.Samples, 0);
    // With a last granule of 0 there is no sample count. The duration then comes from FileSize at
    // the nominal 128 kbit/s.
    EXPECT_DOUBLE_EQ(ogg.Duration(), double(ogg.FileSize) / 128 / 2 / 125 * 2);
}

TEST(OggVorbis, HostileInput) {
    // Lengths past the end of the packet, a huge count, a truncated file, wrong headers.
    TBytes pastEnd;
    // The vendor length is 0 and the count is 3. The first entry of 10 bytes is read, and the
    // second declares 0xFFFFFFF0 bytes, so reading stops there.
    pastEnd.u8(3).raw("vorbis").le32(0).le32(3).le32(10).raw("TITLE=Kept").le32(0xFFFFFFF0).raw("ARTIST=x");
    const TOggVorbis kept = readOgg(oggFile(pastEnd.data, 100000, 44100));
    EXPECT_EQ(kept.Title, "Kept");
    EXPECT_TRUE(kept.Artist.isEmpty());

    const TOggVorbis count = readOgg(oggFile(commentPacket({"TITLE=a"}, 0xFFFFFFFF - 1), 100000, 44100));
    EXPECT_EQ(count.Title, "a");

    TBytes vendor;
    // A vendor length of 0xFFFFFFFF over only 3 bytes must yield no comments.
    vendor.u8(3).raw("vorbis").le32(0xFFFFFFFF).raw("abc");
    EXPECT_TRUE(readOgg(oggFile(vendor.data, 100000, 44100)).Title.isEmpty());

    const std::string good = oggFile(commentPacket({"TITLE=a"}), 100000, 44100);
    for (size_t cut : {size_t(0), size_t(4), size_t(30), size_t(60), size_t(100)})
        EXPECT_FALSE(readOgg(good.substr(0, cut)).Valid()) << cut;
    std::string notVorbis = good;
    // Byte 28 is the first packet byte, after the 27-byte page header and one lacing value.
    // Changing it makes the identification packet type wrong.
    notVorbis[28] = 'x';
    EXPECT_FALSE(readOgg(notVorbis).Valid());
    std::string sixChannels = good, threeChannels = good;
    // 28 + 11 skips the packet type, "vorbis" and the 4-byte version to reach the channel byte.
    // Six channels must be accepted and three rejected.
    sixChannels[28 + 11] = 6, threeChannels[28 + 11] = 3;
    EXPECT_TRUE(readOgg(sixChannels).Valid());
    EXPECT_FALSE(readOgg(threeChannels).Valid());
}

TEST(OggVorbis, EncodedFileBehindAnId3v2Tag) {
    testsupport::TTempDir dir;
    const QString plain = dir.file("plain.ogg");
    if (!Ffmpeg({"-c:a", "libvorbis", "-q:a", "2", "-metadata", "title=Encoded", "-metadata", "artist=Someone"}, plain))
        ORVELLO_TOOL_UNAVAILABLE("ffmpeg unavailable");
    const std::string tag = Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1Text("ignored")));
    const QString tagged = dir.file("tagged one.ogg");
    // The file name contains a blank. An ID3v2 tag is placed before the Ogg data, and the reader
    // must skip it and report its size.
    testsupport::WriteFile(tagged, tag + testsupport::ReadFile(plain));
    for (const QString& file : {plain, tagged}) {
        TOggVorbis ogg;
        ASSERT_TRUE(ogg.ReadFromFile(file));
        ASSERT_TRUE(ogg.Valid());
        // The title comes from the Vorbis comments, not from the "ignored" ID3v2 frame in front.
        EXPECT_EQ(ogg.Title, "Encoded");
        EXPECT_EQ(ogg.Artist, "Someone");
        EXPECT_NEAR(ogg.Duration(), 3.0, 0.01);
        EXPECT_EQ(ogg.ID3v2Size, file == plain ? 0 : int64_t(tag.size()));
    }
}
