// AAC (ADIF and ADTS), WMA/ASF and WAV.
#include "readerfixtures.h"
#include "taacfile.h"
#include "testsupport.h"
#include "twavfile.h"
#include "twmafile.h"
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Parses an in-memory string with the given reader type through ReadFromSource and returns the
// reader by value. The source is local, so it lives only for the duration of that call.
template <class Reader>
Reader readBytes(const std::string& file) {
    TMemorySource source(file.data(), file.size());
    Reader reader;
    reader.ReadFromSource(source);
    return reader;
}

// Writes `value` as `count` bits at bit `offset`, most significant first.
void putBits(std::string& data, size_t offset, int count, uint32_t value) {
    for (int i = 0; i < count; ++i) {
        const size_t bit = offset + size_t(i);
        if (data.size() <= bit / 8) data.resize(bit / 8 + 1, '\0');
        const auto mask = uint8_t(0x80 >> (bit % 8));
        const auto byte = uint8_t(data[bit / 8]);
        data[bit / 8] = char(((value >> (count - 1 - i)) & 1) ? byte | mask : byte & ~mask);
    }
}

// Builds one ADTS frame whose 13-bit length field counts the 7-byte header plus the payload. The
// payload is padded with 0x21 bytes, so length must be at least 7. Setting `variable` stores 0x7FF
// in the 11 bits at offset 43 instead of 0x100. Setting `mpeg2` sets the bit at offset 12.
std::string adtsFrame(size_t length, bool variable, bool mpeg2) {
    std::string h(7, '\0');
    putBits(h, 0, 12, 0xFFF);
    putBits(h, 12, 1, mpeg2);
    putBits(h, 15, 1, 1);  // no CRC
    putBits(h, 16, 2, 1);  // LC
    putBits(h, 18, 4, 4);  // 44100
    putBits(h, 23, 3, 2);  // stereo
    putBits(h, 30, 13, uint32_t(length));
    putBits(h, 43, 11, variable ? 0x7FF : 0x100);
    return h + std::string(length - 7, '\x21');
}

// GUIDs as stored (first three fields little-endian).
const std::string kHeaderGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const std::string kFileGuid("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
const std::string kStreamGuid("\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65", 16);
const std::string kAudioGuid("\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B", 16);
const std::string kContentGuid("\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const std::string kExtendedGuid("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16);

// Wraps a body as an ASF object: the GUID, then a 64-bit little-endian size that counts the
// 24-byte GUID and size fields plus the body.
std::string asfObject(const std::string& guid, const std::string& body) {
    TBytes b;
    return b.raw(guid).le64(24 + body.size()).raw(body).data;
}

std::string wideBytes(const QString& s) {
    TBytes b;
    return b.utf16(s).data;
}

// Assembles a header object with four children (file, stream, content, extended content), followed
// by 50000 zero bytes. The trailing zeros give the file a size from which the reader derives a
// duration. A nonzero countOverride replaces the announced object count of 4.
std::string asfFile(uint32_t maxBitRate, uint16_t channels, uint32_t rate, uint32_t avgBytes,
                    uint32_t countOverride = 0) {
    TBytes file;
    // The field sizes add up to 84; minus 24 plus 16 gives 76 zero bytes. With the 24-byte object
    // header, maxBitRate therefore lands at offset 100 of the object.
    file.zeros(16 + 8 + 8 + 8 + 8 + 8 + 8 + 8 + 4 + 4 + 4 - 24 + 16).le32(maxBitRate);  // 100 bytes in
    TBytes stream;
    stream.raw(kAudioGuid)
        .zeros(16 + 8 + 4 + 4 + 2 + 4)
        .le16(0x161)
        .le16(channels)
        .le32(rate)
        .le32(avgBytes)
        .le16(4)
        .le16(16);
    // The content lengths count size + 1 UTF-16 units, because a zero unit follows each string.
    // For example, "Tïtle" has 5 units, so its length is 12 bytes.
    const QString title = QString::fromUtf8("Tïtle"), author = "Author", copyright = "(c)", description = "Described";
    TBytes content;
    content.le16(2 * (title.size() + 1))
        .le16(2 * (author.size() + 1))
        .le16(2 * (copyright.size() + 1))
        .le16(2 * (description.size() + 1))
        .le16(0);
    for (const QString& s : {title, author, copyright, description}) content.utf16(s).le16(0);
    TBytes extended;
    // Each descriptor is a name length in bytes without a terminator, the UTF-16 name, a type, and
    // the value length followed by the value.
    auto descriptor = [&](const QString& name, int type, const std::string& value) {
        extended.le16(2 * name.size()).utf16(name).le16(type).le16(uint16_t(value.size())).raw(value);
    };
    extended.le16(6);
    // The name carries spaces and the value carries trailing zero bytes, yet the test still
    // expects Album to equal "Album".
    descriptor(" WM/AlbumTitle ", 0, wideBytes("Album") + std::string(2, '\0'));
    descriptor("WM/Year", 0, wideBytes("2009"));
    // Both a text WM/Track of " 4 " and a numeric WM/TrackNumber of 9 are present. The test
    // expects Track to be 4.
    descriptor("WM/Track", 0, wideBytes(" 4 "));
    descriptor("WM/TrackNumber", 3, std::string("\x09\0\0\0", 4));
    descriptor("WM/Genre", 0, wideBytes("Ambient"));
    // A 3000-byte value that the reader has to step over to reach WM/Genre.
    descriptor("WM/Picture", 1, std::string(3000, 'p'));
    const std::string objects = asfObject(kFileGuid, file.data) + asfObject(kStreamGuid, stream.data)
                                + asfObject(kContentGuid, content.data) + asfObject(kExtendedGuid, extended.data);
    TBytes header;
    // The size 30 covers the 16-byte GUID, the 8-byte size, the 4-byte count and two single bytes.
    header.raw(kHeaderGuid).le64(30 + objects.size()).le32(countOverride ? countOverride : 4).u8(1).u8(2).raw(objects);
    return header.raw(std::string(50000, '\0')).data;
}

// Produces only the 44-byte canonical header. The RIFF size, byte rate and block align are derived
// from the arguments, and no sample data follows.
std::string wavHeader(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes) {
    TBytes b;
    b.raw("RIFF")
        .le32(36 + dataBytes)
        .raw("WAVE")
        .raw("fmt ")
        .le32(16)
        .le16(format)
        .le16(channels)
        .le32(rate)
        .le32(rate * channels * bits / 8)
        .le16(channels * bits / 8)
        .le16(bits)
        .raw("data")
        .le32(dataBytes);
    return b.data;
}

}  // namespace

// Alternating 500- and 300-byte frames total 40000 bytes. That is 3.125 bits per sample per frame,
// and 44100 × 3.125 = 137812.5, which rounds to 137813.
TEST(AACfile, AdtsWalkAndRates) {
    std::string vbr;
    for (int i = 0; i < 100; ++i) vbr += adtsFrame(i % 2 ? 300 : 500, true, false);
    const TAACfile a = readBytes<TAACfile>(vbr);
    ASSERT_TRUE(a.Valid());
    EXPECT_EQ(a.HeaderTypeID, 2);
    EXPECT_EQ(a.MPEGVersionID, 2);
    EXPECT_EQ(a.ProfileID, 2);
    EXPECT_EQ(a.Channels, 2);
    EXPECT_EQ(a.SampleRate, 44100);
    EXPECT_EQ(a.BitRateTypeID, 2);
    EXPECT_EQ(a.Frames, 100);
    EXPECT_EQ(a.BitRate, std::llround(44100 * (40000.0 * 8 / 1024 / 100)));
    EXPECT_DOUBLE_EQ(a.Duration(), 40000.0 * 8 / double(a.BitRate));
    EXPECT_EQ(a.ChannelName(), "Stereo");

    // Constant rate: only the first frame counts; MPEG-2 id bit.
    const TAACfile c = readBytes<TAACfile>(adtsFrame(400, false, true) + adtsFrame(100, false, true));
    EXPECT_EQ(c.Frames, 1);
    EXPECT_EQ(c.MPEGVersionID, 1);
    EXPECT_EQ(c.BitRate, std::llround(44100 * (400.0 * 8 / 1024)));

    // A frame length below a header's size ends the walk instead of looping.
    std::string stuck = adtsFrame(300, true, false) + adtsFrame(300, true, false);
    // Zeroes the length field of the second frame, which starts at byte 300.
    putBits(stuck, 300 * 8 + 30, 13, 0);
    EXPECT_EQ(readBytes<TAACfile>(stuck).Frames, 1);
}

// After the 8 skipped bits, the profile is 1, the rate index is 3, and four counts of 1 follow.
// The test expects these to yield ProfileID 2, 48000 Hz and 4 channels.
TEST(AACfile, AdifHeader) {
    std::string adif = "ADIF";
    putBits(adif, 32, 1, 0);       // no copyright id
    putBits(adif, 35, 1, 1);       // variable rate
    putBits(adif, 36, 23, 96000);  // bit rate
    const size_t p = 36 + 23 + 8;  // program config count and element tag
    putBits(adif, p, 2, 1);        // LC
    putBits(adif, p + 2, 4, 3);    // 48000
    putBits(adif, p + 6, 4, 1), putBits(adif, p + 10, 4, 1), putBits(adif, p + 14, 4, 1), putBits(adif, p + 18, 2, 1);
    adif.resize(2000, '\0');
    const TAACfile a = readBytes<TAACfile>(adif);
    ASSERT_TRUE(a.Valid());
    EXPECT_EQ(a.HeaderTypeID, 1);
    EXPECT_EQ(a.BitRateTypeID, 2);
    EXPECT_EQ(a.BitRate, 96000);
    EXPECT_EQ(a.ProfileID, 2);
    EXPECT_EQ(a.SampleRate, 48000);
    EXPECT_EQ(a.Channels, 4);
    EXPECT_EQ(a.MPEGVersionID, 2);
    // A three-byte input and one with no recognizable header are both rejected.
    EXPECT_FALSE(readBytes<TAACfile>("ADI").Valid());
    EXPECT_FALSE(readBytes<TAACfile>(std::string(500, 'x')).Valid());
}

TEST(AACfile, EncodedAdtsBehindAnId3v2Tag) {
    testsupport::TTempDir dir;
    const QString file = dir.file("tagged.aac");
    // The test is skipped when ffmpeg cannot run. The ID3v2 tag comes before the audio, so the
    // reader must locate the ADTS frames behind it.
    if (!Ffmpeg({"-c:a", "aac", "-b:a", "96k", "-f", "adts", "-write_id3v2", "1", "-metadata", "title=Encoded"}, file))
        ORVELLO_TOOL_UNAVAILABLE("ffmpeg unavailable");
    TAACfile aac;
    ASSERT_TRUE(aac.ReadFromFile(file));
    ASSERT_TRUE(aac.Valid());
    EXPECT_TRUE(aac.ID3v2.Exists);
    EXPECT_EQ(aac.ID3v2.Title, "Encoded");
    EXPECT_EQ(aac.HeaderTypeID, 2);
    EXPECT_EQ(aac.SampleRate, 44100);
    EXPECT_EQ(aac.Channels, 1);
    EXPECT_EQ(aac.ProfileID, 2);
    EXPECT_GT(aac.Frames, 100);
    EXPECT_NEAR(aac.Duration(), 3.0, 0.2);
}

// BitRate 128 comes from 16000 average bytes per second × 8 / 1000. Duration uses the maximum bit
// rate, not the average.
TEST(WMAfile, HeaderObjectsAndDescriptions) {
    const TWMAfile w = readBytes<TWMAfile>(asfFile(128000, 2, 44100, 16000));
    ASSERT_TRUE(w.Valid);
    EXPECT_EQ(w.Channels, 2);
    EXPECT_EQ(w.SampleRate, 44100u);
    EXPECT_EQ(w.BitRate, 128);
    EXPECT_DOUBLE_EQ(w.Duration, double(w.FileSize) * 8 / 128000);
    EXPECT_EQ(w.Title, QString::fromUtf8("Tïtle"));
    EXPECT_EQ(w.Artist, "Author");
    EXPECT_EQ(w.Comment, "Described");
    EXPECT_EQ(w.Album, "Album");
    EXPECT_EQ(w.Year, "2009");
    EXPECT_EQ(w.Track, 4);
    EXPECT_EQ(w.Genre, "Ambient");
}

// Bounds exercised: a maximum rate of 0 or 320000, 7 channels, 7999 Hz and 40000 bytes/s are
// rejected, while 96000 Hz is accepted.
TEST(WMAfile, Validity) {
    struct Case {
        const char* name;
        uint32_t maxBitRate;
        uint16_t channels;
        uint32_t rate, avg;
        bool valid;
    } cases[] = {
        {"maximum bit rate 0", 0, 2, 44100, 16000, false},  {"maximum bit rate 320000", 320000, 2, 44100, 16000, false},
        {"seven channels", 128000, 7, 44100, 16000, false}, {"7999 Hz", 128000, 2, 7999, 16000, false},
        {"96000 Hz", 128000, 2, 96000, 16000, true},        {"40000 bytes/s", 128000, 2, 44100, 40000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readBytes<TWMAfile>(asfFile(c.maxBitRate, c.channels, c.rate, c.avg)).Valid, c.valid) << c.name;
}

TEST(WMAfile, HostileObjects) {
    // 2^32-1 objects announced, an object of size 0 after the real ones.
    std::string file = asfFile(128000, 2, 44100, 16000, 0xFFFFFFFF);
    EXPECT_TRUE(readBytes<TWMAfile>(file).Valid);
    TBytes zero;
    // A file object declaring size 0 makes the result invalid rather than stalling the walk.
    zero.raw(kHeaderGuid).le64(1000).le32(0xFFFFFFFF).u8(1).u8(2).raw(kFileGuid).le64(0).zeros(500);
    EXPECT_FALSE(readBytes<TWMAfile>(zero.data).Valid);
    // Sizes past the end, a content description with lengths past its object, a cut file.
    TBytes past;
    past.raw(kHeaderGuid)
        .le64(1000)
        .le32(3)
        .u8(1)
        .u8(2)
        .raw(kContentGuid)
        .le64(0xFFFFFFFFFFFFull)
        .le16(60000)
        .zeros(20);
    EXPECT_FALSE(readBytes<TWMAfile>(past.data).Valid);
    // Cutting at 31 bytes leaves one byte past the 30-byte header. Every truncation point is
    // expected to give an invalid result.
    for (size_t cut : {size_t(0), size_t(20), size_t(31), size_t(150), size_t(200)})
        EXPECT_FALSE(readBytes<TWMAfile>(file.substr(0, cut)).Valid) << cut;
}

TEST(WMAfile, EncodedFile) {
    testsupport::TTempDir dir;
    const QString file = dir.file("encoded.wma");
    if (!Ffmpeg({"-c:a", "wmav2", "-b:a", "64k", "-metadata", "title=Encoded", "-metadata", "artist=Someone"}, file))
        ORVELLO_TOOL_UNAVAILABLE("ffmpeg unavailable");
    TWMAfile wma;
    ASSERT_TRUE(wma.ReadFromFile(file));
    ASSERT_TRUE(wma.Valid);
    EXPECT_EQ(wma.Title, "Encoded");
    EXPECT_EQ(wma.Artist, "Someone");
    EXPECT_EQ(wma.SampleRate, 44100u);
    EXPECT_EQ(wma.Channels, 1);
    EXPECT_EQ(wma.BitRate, 64);
    // The length is estimated from the file size at the maximum bit rate.
    EXPECT_DOUBLE_EQ(wma.Duration, double(wma.FileSize) * 8 / wma.MaxBitRate);
    EXPECT_GT(wma.Duration, 2.9);
    EXPECT_LT(wma.Duration, 4.5);
}

// Every rejected case expects channels, rate and bits to stay 0.
TEST(WAVfile, HeaderFields) {
    struct Case {
        const char* name;
        std::string file;
        bool valid;
        int channels;
        uint32_t rate;
        int bits;
    } cases[] = {
        {"PCM", wavHeader(1, 2, 44100, 16, 176400), true, 2, 44100, 16},
        {"ADPCM tag 2", wavHeader(2, 1, 22050, 4, 1000), true, 1, 22050, 4},
        {"floating point tag 3", wavHeader(3, 2, 44100, 32, 1000), false, 0, 0, 0},
        {"96000 Hz keeps all 32 bits", wavHeader(1, 2, 96000, 24, 576000), true, 2, 96000, 24},
        {"not RIFF", "RIFX" + wavHeader(1, 2, 44100, 16, 0).substr(4), false, 0, 0, 0},
        {"no fmt chunk first", wavHeader(1, 2, 44100, 16, 0).replace(12, 4, "LIST"), false, 0, 0, 0},
        {"43 bytes", wavHeader(1, 2, 44100, 16, 0).substr(0, 43), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TWAVfile w = readBytes<TWAVfile>(c.file);
        EXPECT_EQ(w.Valid, c.valid);
        EXPECT_EQ(w.Channels, c.channels);
        EXPECT_EQ(w.SampleRate, c.rate);
        EXPECT_EQ(w.BitsPerSample, c.bits);
    }
    const TWAVfile pcm = readBytes<TWAVfile>(wavHeader(1, 2, 44100, 16, 176400));
    // The input is only 44 bytes, yet FileSize follows the declared data size. Duration is 176400
    // / (44100 × 2 × 2) = 1.0.
    EXPECT_EQ(pcm.FileSize, 176400 + 44);
    EXPECT_DOUBLE_EQ(pcm.Duration(), 1.0);
    // Zero channels, rate or bits give no duration rather than a division by zero.
    EXPECT_EQ(readBytes<TWAVfile>(wavHeader(1, 0, 0, 0, 1000)).Duration(), 0.0);
}

TEST(WAVfile, GeneratedFile) {
    testsupport::TTempDir dir;
    const QString file = dir.file("tone.wav");
    // A mono 22050 Hz sine lasting 0.5 s is written to disk so that ReadFromFile is exercised. Its
    // duration must match within 1 ms.
    testsupport::WriteFile(file, testsupport::WavBytes(testsupport::Sine16(440, 0.5, 22050, 1), 22050, 1));
    TWAVfile wav;
    ASSERT_TRUE(wav.ReadFromFile(file));
    ASSERT_TRUE(wav.Valid);
    EXPECT_EQ(wav.SampleRate, 22050u);
    EXPECT_NEAR(wav.Duration(), 0.5, 0.001);
}
