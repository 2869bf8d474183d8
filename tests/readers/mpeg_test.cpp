// MPEG audio: frame search, header decoding, VBR headers, durations; files made here and by ffmpeg.
#include "readerfixtures.h"
#include "testsupport.h"
#include "tmpegaudio.h"
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Wraps the string in a TMemorySource and reads it. A failed read is recorded by the EXPECT but
// does not stop the test, so callers still get an object whose Valid() they can check.
TMPEGaudio readMpeg(const std::string& file) {
    TMemorySource source(file.data(), file.size());
    TMPEGaudio mpeg;
    EXPECT_TRUE(mpeg.ReadFromSource(source));
    return mpeg;
}

}  // namespace

TEST(MPEGaudio, FrameSizes) {
    struct Case {
        const char* name;
        uint8_t header[4];
        int size;
    } cases[] = {
        {"MPEG 1 Layer III 128k 44100 no padding", {0xFF, 0xFB, 0x90, 0x00}, 417},
        {"same with padding", {0xFF, 0xFB, 0x92, 0x00}, 418},
        {"MPEG 2 Layer III 64k 22050", {0xFF, 0xF3, 0x80, 0xC0}, 208},
        {"MPEG 2.5 Layer III 8k 8000", {0xFF, 0xE3, 0x18, 0xC0}, 72},
        {"MPEG 1 Layer II 192k 44100", {0xFF, 0xFD, 0xA0, 0x00}, 626},
        {"MPEG 1 Layer I 32k 44100 counts four-byte slots", {0xFF, 0xFF, 0x10, 0x00}, 32},
        {"MPEG 1 Layer I 32k 44100 padded", {0xFF, 0xFF, 0x12, 0x00}, 36},
        {"MPEG 2 Layer I 32k 22050", {0xFF, 0xF7, 0x10, 0x00}, 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TMPEGaudio::IsFrameHeader(c.header));
        EXPECT_EQ(TMPEGaudio::DecodeHeader(c.header).Size, c.size);
    }
    // Each row differs from the valid first header {FF FB 90 00} in exactly one byte, so
    // IsFrameHeader has to reject every field it checks on its own. A failing row prints bytes 1
    // and 2.
    const uint8_t invalid[][4] = {{0xFE, 0xFB, 0x90, 0},   {0xFF, 0xEB, 0x90, 0}, {0xFF, 0xF9, 0x90, 0},
                                  {0xFF, 0xFB, 0x00, 0},   {0xFF, 0xFB, 0xF0, 0}, {0xFF, 0xFB, 0x9C, 0},
                                  {0xFF, 0xFB, 0x90, 0x02}};
    for (const auto& h : invalid) EXPECT_FALSE(TMPEGaudio::IsFrameHeader(h)) << int(h[1]) << " " << int(h[2]);
}

// Ten zero bytes sit between the ID3v2 tag and the first frame. The frame is found after them, but
// the audio range is measured from the end of the tag.
TEST(MPEGaudio, ConstantRateFileBehindTags) {
    // The tag carries 100 bytes of zero padding after its one frame, so the reader must skip by
    // the declared size, not stop at the end of the frames.
    const std::string id3v2 = Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1Text("Two")) + std::string(100, '\0'));
    const std::string file =
        id3v2 + std::string(10, '\0') + Mp3Frames(300) + Id3v1Tag("One", "Artist", "Album", "2001", "", 13);
    const TMPEGaudio mpeg = readMpeg(file);
    ASSERT_TRUE(mpeg.Valid());
    EXPECT_EQ(mpeg.Frame.Position, int64_t(id3v2.size() + 10));
    EXPECT_EQ(mpeg.Frame.Size, 417);
    EXPECT_EQ(mpeg.Layer(), "Layer III");
    EXPECT_EQ(mpeg.Version(), "MPEG 1");
    EXPECT_EQ(mpeg.ChannelMode(), "Joint Stereo");
    EXPECT_EQ(mpeg.BitRate(), 128);
    EXPECT_EQ(mpeg.SampleRate(), 44100);
    EXPECT_FALSE(mpeg.VBR.Found);
    EXPECT_EQ(mpeg.AudioStart, int64_t(id3v2.size()));
    // AudioEnd stops before the 128-byte ID3v1 tag at the end of the file.
    EXPECT_EQ(mpeg.AudioEnd, int64_t(file.size() - 128));
    // Duration is the audio bytes at 128 kbit/s. Here 300 × 417 + 10 = 125110 bytes, and 125110 ×
    // 8 / 128000 = 7.819 s.
    EXPECT_DOUBLE_EQ(mpeg.Duration(), double(file.size() - 128 - id3v2.size()) / 128 / 1000 * 8);
    EXPECT_EQ(mpeg.ID3v1.Title, "One");
    EXPECT_EQ(mpeg.ID3v2.Title, "Two");
}

TEST(MPEGaudio, XingAndVbriHeaders) {
    // Xing after the 32 bytes of MPEG 1 stereo side information; flags: frames and bytes.
    std::string xing = Mp3Frames(40);
    TBytes x;
    // Flags 3 declare both the frame count and the byte count. Only the first eight characters of
    // the encoder string are expected back as EncoderID.
    x.raw("Xing").be32(3).be32(1000).be32(1000 * 313).raw("LAME3.99r");
    // Offset 36 is the 4-byte frame header plus the 32 bytes of side information. The patch
    // overwrites the zeros of the first frame only.
    xing.replace(36, x.size(), x.data);
    const TMPEGaudio a = readMpeg(xing);
    ASSERT_TRUE(a.VBR.Found);
    EXPECT_EQ(a.VBR.ID, "Xing");
    EXPECT_EQ(a.VBR.Frames, 1000u);
    EXPECT_EQ(a.BitRate(), 96);  // round(313 × 44100 / 144 / 1000)
    // 1000 frames of 144 × 8 = 1152 samples at 44100 Hz last 26.12 s, whatever the byte count.
    EXPECT_NEAR(a.Duration(), 144.0 * 1000 * 8 / 44100, 1e-9);
    EXPECT_EQ(a.EncoderID, "LAME3.99");

    // Flags without the byte count: the frames are still taken, the bytes stay 0.
    std::string framesOnly = Mp3Frames(40);
    TBytes f;
    // Flags 1 declare only the frame count. The reader must not take the next field as a byte
    // count.
    f.raw("Xing").be32(1).be32(500);
    framesOnly.replace(36, f.size(), f.data);
    EXPECT_EQ(readMpeg(framesOnly).VBR.Frames, 500u);
    EXPECT_EQ(readMpeg(framesOnly).VBR.Bytes, 0u);

    std::string vbri = Mp3Frames(40);
    TBytes v;
    // After the id come three 16-bit fields, then the byte count and the frame count, both
    // big-endian. 800000 bytes over 2000 frames is 400 bytes per frame.
    v.raw("VBRI").le16(0x100).le16(0).le16(0).be32(2000 * 400).be32(2000);
    vbri.replace(36, v.size(), v.data);
    const TMPEGaudio b = readMpeg(vbri);
    ASSERT_TRUE(b.VBR.Found);
    EXPECT_EQ(b.VBR.ID, "VBRI");
    EXPECT_EQ(b.VBR.Frames, 2000u);
    EXPECT_EQ(b.BitRate(), 123);  // round(400 × 44100 / 144 / 1000)

    // A header that counts no frames does not count.
    std::string zero = Mp3Frames(40);
    // The explicit length keeps the embedded NULs, which would otherwise end the literal after
    // "Xing". Flags 3 are set, but both counts are zero.
    zero.replace(36, 16, std::string("Xing\0\0\0\3\0\0\0\0\0\0\0\0", 16));
    EXPECT_FALSE(readMpeg(zero).VBR.Found);
}

TEST(MPEGaudio, FrameSearchAcrossBlocks) {
    // The first frame sits past the candidates of the first block read.
    for (const size_t junk : {size_t(0), size_t(1729), size_t(1730), size_t(3000), size_t(7000)}) {
        // Zero junk of 0 to 7000 bytes comes before the frames. Each first frame must be reported
        // at exactly the junk length, so the search has to carry on through later reads of the
        // source.
        const TMPEGaudio mpeg = readMpeg(std::string(junk, '\0') + Mp3Frames(50));
        EXPECT_TRUE(mpeg.Valid()) << junk;
        EXPECT_EQ(mpeg.Frame.Position, int64_t(junk));
    }
    // A lone header not followed by a second one a frame later is no frame.
    const TMPEGaudio lone = readMpeg(Mp3Frames(1) + std::string(5000, '\0'));
    EXPECT_FALSE(lone.Frame.Found);
    EXPECT_FALSE(lone.Valid());
}

TEST(MPEGaudio, HostileAndShortInput) {
    // The inputs are: nothing, a bare "ID3", 2000 bytes where every position looks like a sync,
    // zeros only, a tag that claims to run far past the file and so hides the frames after it, and
    // a second frame cut to 3 bytes.
    const std::string inputs[] = {"",
                                  "ID3",
                                  std::string(2000, '\xFF'),
                                  std::string(10000, '\0'),
                                  Id3v2Tag(3, "", 0, 0x0FFFFFFF) + Mp3Frames(3),
                                  Mp3Frames(2).substr(0, 420)};
    for (const std::string& input : inputs) {
        const TMPEGaudio mpeg = readMpeg(input);
        EXPECT_FALSE(mpeg.Valid()) << input.size();
    }
    // Too short to last 0.1 s.
    EXPECT_FALSE(readMpeg(Mp3Frames(3)).Valid());
}

// Each case encodes the 3-second sine from Ffmpeg with a different codec setting. The test skips
// when ffmpeg cannot produce the file.
TEST(MPEGaudio, FilesMadeByAnEncoder) {
    testsupport::TTempDir dir;
    struct Case {
        const char* name;
        QStringList args;
        QString layer, version;
        int sampleRate, bitRate;
        bool vbr;
    } cases[] = {
        {"cbr.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, "Layer III", "MPEG 1", 44100, 128, false},
        {"vbr.mp3", {"-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "1"}, "Layer III", "MPEG 1", 44100, 0, true},
        {"mpeg2.mp3", {"-ar", "22050", "-c:a", "libmp3lame", "-b:a", "64k"}, "Layer III", "MPEG 2", 22050, 64, false},
        {"layer2.mp2", {"-c:a", "mp2", "-b:a", "192k"}, "Layer II", "MPEG 1", 44100, 192, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(c.name);
        if (!Ffmpeg(c.args + QStringList{"-metadata", "title=Encoded"}, file))
            ORVELLO_TOOL_UNAVAILABLE("ffmpeg unavailable");
        TMPEGaudio mpeg;
        ASSERT_TRUE(mpeg.ReadFromFile(file));
        ASSERT_TRUE(mpeg.Valid());
        EXPECT_EQ(mpeg.Layer(), c.layer);
        EXPECT_EQ(mpeg.Version(), c.version);
        EXPECT_EQ(mpeg.SampleRate(), c.sampleRate);
        EXPECT_EQ(mpeg.VBR.Found, c.vbr);
        // A bitRate of 0 marks the VBR case, whose average rate depends on the encoder. It is only
        // checked to be above 32.
        if (c.bitRate)
            EXPECT_EQ(mpeg.BitRate(), c.bitRate);
        else
            EXPECT_GT(mpeg.BitRate(), 32);
        EXPECT_NEAR(mpeg.Duration(), 3.0, 0.15);
        // Only the Layer III cases are checked for the ID3v2 title and the LAME encoder id. The
        // mp2 case is not.
        if (c.layer == "Layer III") EXPECT_EQ(mpeg.ID3v2.Title, "Encoded");
        if (c.layer == "Layer III") EXPECT_TRUE(mpeg.EncoderID.startsWith("LAME")) << qPrintable(mpeg.EncoderID);
    }
}
