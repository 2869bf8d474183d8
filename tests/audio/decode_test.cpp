// Decoding channels: exact PCM, lengths of compressed formats, seeking, module music, tags,
// the WMA add-on rule, and bad input (run under ASan/UBSan).
#include "audiotest.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace audiotest;

namespace {

// Each test gets an initialised library and its own temporary directory from TNoSound.
class Decode : public TNoSound {};

// Offset and length 0 open the whole file; BASS_STREAM_DECODE is always added, so the channel is
// read with BASS_ChannelGetData rather than played.
uint32_t openDecode(const std::string& path, uint32_t flags = 0) {
    return BASS_StreamCreateFile(0, path.c_str(), 0, 0, BASS_STREAM_DECODE | flags);
}

// The file as the ffmpeg tool decodes it (its own libraries, its own assembly), 16-bit stereo.
std::vector<int16_t> DecodeWithTool(const std::string& path, const std::string& pcmPath) {
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -i '" + path + "' -f s16le -ac 2 '" + pcmPath + "'";
    // An empty result means the tool failed; the division drops a trailing odd byte.
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(pcmPath, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The largest difference between our samples and the tool's over the middle of the file, at
// the best alignment within a frame (decoders may start at another priming offset).
int LargestDifference(const std::vector<uint8_t>& oursBytes, const std::vector<int16_t>& theirs) {
    std::vector<int16_t> ours(oursBytes.size() / 2);
    std::memcpy(ours.data(), oursBytes.data(), ours.size() * 2);
    const long n = long(std::min(ours.size(), theirs.size()));
    // Only the second quarter of the shorter input is compared, away from priming and padding at
    // the edges.
    const long from = n / 4, to = n / 2;
    int best = 65536;
    // Shifts move by 2 values, one stereo frame, so left is always compared with left; the search
    // covers up to 2048 frames each way.
    for (long shift = -4096; shift <= 4096; shift += 2) {
        int largest = 0;
        // A shift stops early once it is already no better than the best found so far.
        for (long i = from; i < to && largest < best; ++i)
            largest = std::max(largest, std::abs(int(ours[size_t(i)]) - int(theirs[size_t(i + shift)])));
        best = std::min(best, largest);
    }
    return best;
}

}  // namespace

TEST_F(Decode, SixteenBitWavDecodesBitExactWithItsLengthTypeAndPosition) {
    // 1 s of stereo at 22050 Hz is 44100 values, or 88200 bytes.
    const auto samples = testsupport::Sine16(1000, 1.0, 22050, 2, 0.8);
    WriteWav(file("a.wav"), samples, 22050, 2);
    const uint32_t ch = openDecode(file("a.wav"));
    ASSERT_NE(ch, 0u) << BASS_ErrorGetCode();
    bass_channel_info info{};
    ASSERT_TRUE(BASS_ChannelGetInfo(ch, &info));
    EXPECT_EQ(info.freq, 22050u);
    EXPECT_EQ(info.chans, 2u);
    EXPECT_EQ(info.flags & (BASS_SAMPLE_8BITS | BASS_SAMPLE_FLOAT), 0u);
    EXPECT_EQ(info.ctype, BASS_CTYPE_STREAM_WAV_PCM);
    EXPECT_EQ(BASS_ChannelGetLength(ch, BASS_POS_BYTE), samples.size() * 2);

    // Odd-sized reads still hand out whole frames and fill the request until the end.
    std::vector<uint8_t> all;
    // 4001 bytes is one byte over 1000 frames, so every read but the last must return exactly
    // 4000.
    std::vector<uint8_t> buf(4001);
    uint32_t n;
    while ((n = BASS_ChannelGetData(ch, buf.data(), uint32_t(buf.size()))) != 0xFFFFFFFFu) {
        ASSERT_EQ(n % 4, 0u);
        all.insert(all.end(), buf.begin(), buf.begin() + n);
        if (all.size() < samples.size() * 2) {
            ASSERT_EQ(n, 4000u);
        }
    }
    // The loop ends on 0xFFFFFFFF, which must come with BASS_ERROR_ENDED rather than another
    // error.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    ASSERT_EQ(all.size(), samples.size() * 2);
    EXPECT_EQ(std::memcmp(all.data(), samples.data(), all.size()), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(ch, BASS_POS_BYTE), all.size());
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);

    // Position 0 after the end makes the channel decodable again.
    ASSERT_TRUE(BASS_ChannelSetPosition(ch, 0, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(DecodeAll(ch), all);

    // A seek lands on the exact sample, rounded down to a frame.
    ASSERT_TRUE(BASS_ChannelSetPosition(ch, 40001, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(ch, BASS_POS_BYTE), 40000u);
    std::vector<uint8_t> some(400);
    ASSERT_EQ(BASS_ChannelGetData(ch, some.data(), 400), 400u);
    EXPECT_EQ(std::memcmp(some.data(), all.data() + 40000, 400), 0);
    // One frame past the end is refused with BASS_ERROR_POSITION.
    EXPECT_FALSE(BASS_ChannelSetPosition(ch, all.size() + 4, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);

    // 22050 Hz times 4 bytes per frame is 88200 bytes per second, so 0.5 s is 44100 bytes; 0.00003
    // s is about 2.6 bytes, less than one frame, which gives 0.
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(ch, 88200), 1.0);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(ch, 0.5), 44100u);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(ch, 0.00003), 0u);
    EXPECT_TRUE(BASS_StreamFree(ch));
}

TEST_F(Decode, SampleFormatFlagsConvertAndFloatWavIsAFloatChannel) {
    // 0.2 s of mono at 44100 Hz is 8820 values.
    const auto samples = testsupport::Sine16(440, 0.2, 44100, 1, 0.5);
    WriteWav(file("m.wav"), samples, 44100, 1);
    const uint32_t f = openDecode(file("m.wav"), BASS_SAMPLE_FLOAT);
    ASSERT_NE(f, 0u);
    bass_channel_info info{};
    BASS_ChannelGetInfo(f, &info);
    EXPECT_EQ(info.flags & BASS_SAMPLE_FLOAT, BASS_SAMPLE_FLOAT);
    const auto fl = DecodeAll(f);
    // Float output takes 4 bytes per value, twice the 16-bit source.
    ASSERT_EQ(fl.size(), samples.size() * 4);
    float v;
    std::memcpy(&v, fl.data() + 4 * 100, 4);
    EXPECT_NEAR(v, samples[100] / 32768.0, 1e-4);

    const uint32_t b = openDecode(file("m.wav"), BASS_SAMPLE_8BITS);
    ASSERT_NE(b, 0u);
    const auto bytes = DecodeAll(b);
    ASSERT_EQ(bytes.size(), samples.size());
    // 8-bit output is unsigned around 128, so each value is within 1 of the sample divided by 256.
    EXPECT_NEAR(int(bytes[100]) - 128, samples[100] / 256, 1);

    // A WAV whose samples are 32-bit floats must report the float WAV type even without
    // BASS_SAMPLE_FLOAT.
    if (!Encode(file("f.wav"), "-c:a pcm_f32le", 0.2)) ORVELLO_TOOL_UNAVAILABLE("ffmpeg tool missing");
    const uint32_t w = openDecode(file("f.wav"));
    ASSERT_NE(w, 0u);
    BASS_ChannelGetInfo(w, &info);
    EXPECT_EQ(info.ctype, BASS_CTYPE_STREAM_WAV_FLOAT);
}

TEST_F(Decode, CompressedFormatsDecodeToTheirLengthWithinOneFrame) {
    struct TCase {
        const char* name;
        const char* args;
        uint32_t ctype;
        uint64_t frameTolerance;
        uint32_t rate = 44100;
    };
    // Opus always decodes at 48 kHz and has no channel type of its own.
    const TCase cases[] = {
        {"a.mp3", "-c:a libmp3lame -b:a 128k", BASS_CTYPE_STREAM_MP3, 1152},
        {"a.mp2", "-c:a mp2 -b:a 192k", BASS_CTYPE_STREAM_MP2, 1152},
        {"a.ogg", "-c:a libvorbis -q:a 3", BASS_CTYPE_STREAM_OGG, 2048},
        {"a.flac", "-c:a flac", BASS_CTYPE_STREAM_FLAC, 0},
        {"a.aiff", "-c:a pcm_s16be", BASS_CTYPE_STREAM_AIFF, 0},
        {"a.m4a", "-c:a aac -b:a 128k", BASS_CTYPE_STREAM_MP4, 2048},
        {"a.opus", "-c:a libopus -b:a 96k", BASS_CTYPE_STREAM, 960, 48000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // If the tool lacks an encoder, only that case fails, and the rest still run.
        if (!Encode(file(c.name), c.args, 3.0)) {
            ADD_FAILURE() << "could not encode " << c.name;
            continue;
        }
        const uint32_t ch = openDecode(file(c.name));
        ASSERT_NE(ch, 0u) << BASS_ErrorGetCode();
        bass_channel_info info{};
        BASS_ChannelGetInfo(ch, &info);
        EXPECT_EQ(info.ctype, c.ctype);
        EXPECT_EQ(info.freq, c.rate);
        const auto decoded = DecodeAll(ch);
        const uint64_t frames = decoded.size() / 4;
        // Decoded data is 16-bit stereo at 4 bytes per frame; for example, MP3 must give 132300
        // frames, give or take 1153.
        EXPECT_NEAR(double(frames), 3.0 * c.rate, double(c.frameTolerance) + 1);
        // The same audio as FFmpeg's own build decodes, up to rounding.
        const auto reference = DecodeWithTool(file(c.name), file((std::string(c.name) + ".pcm").c_str()));
        // reference counts values, two per frame, and is compared with our frame count, so this
        // only requires the tool to have produced more than half as many frames.
        ASSERT_GT(reference.size(), decoded.size() / 4);
        EXPECT_LE(LargestDifference(decoded, reference), 2);
        const uint64_t len = BASS_ChannelGetLength(ch, BASS_POS_BYTE) / 4;
        // The reported length must agree with the frames actually decoded, within the same
        // tolerance.
        EXPECT_NEAR(double(len), double(frames), double(c.frameTolerance) + 1);
        BASS_StreamFree(ch);
    }
}

TEST_F(Decode, TagBlocksAreHandedOutRaw) {
    if (!Encode(file("t.mp3"),
                "-c:a libmp3lame -metadata title=Hello -metadata artist=World -write_id3v1 1 -id3v2_version 3", 1.0))
        ORVELLO_TOOL_UNAVAILABLE("ffmpeg tool missing");
    const uint32_t ch = openDecode(file("t.mp3"));
    ASSERT_NE(ch, 0u);
    // An ID3v1 block is the last 128 bytes of the file: it starts with TAG, and the 30-byte title
    // follows.
    const char* v1 = BASS_ChannelGetTags(ch, BASS_TAG_ID3);
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(std::string(v1, 3), "TAG");
    EXPECT_EQ(std::string(v1 + 3, 5), "Hello");
    const char* v2 = BASS_ChannelGetTags(ch, BASS_TAG_ID3V2);
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(std::string(v2, 3), "ID3");
    EXPECT_EQ(BASS_ChannelGetTags(ch, BASS_TAG_OGG), nullptr);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    // A WMA-only position asked of an MP3 stream returns the failure value.
    EXPECT_EQ(BASS_StreamGetFilePosition(ch, BASS_FILEPOS_WMA_BUFFER), UINT64_MAX);
    const uint64_t end = BASS_StreamGetFilePosition(ch, BASS_FILEPOS_END);
    const uint64_t size = uint64_t(QFile(QString::fromStdString(file("t.mp3"))).size());
    // FILEPOS_END is the size of the audio: the file less the 128-byte ID3v1 tag and the ID3v2
    // tag, whose body size sits in header bytes 6 to 9 as four 7-bit groups, plus its 10-byte
    // header.
    EXPECT_EQ(end, size - 128
                       - (uint64_t(uint8_t(v2[6])) << 21 | uint8_t(v2[7]) << 14 | uint8_t(v2[8]) << 7 | uint8_t(v2[9]))
                       - 10);

    ASSERT_TRUE(Encode(file("t.ogg"), "-c:a libvorbis -metadata TITLE=Song -metadata ARTIST=Band", 1.0));
    const uint32_t og = openDecode(file("t.ogg"));
    ASSERT_NE(og, 0u);
    const char* list = BASS_ChannelGetTags(og, BASS_TAG_OGG);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> items;
    // The Ogg list is a run of NUL-terminated strings ending with an empty string.
    for (const char* p = list; *p; p += std::strlen(p) + 1) items.push_back(p);
    EXPECT_NE(std::find(items.begin(), items.end(), "TITLE=Song"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "ARTIST=Band"), items.end());
}

TEST_F(Decode, WmaOpensOnlyWithTheAddOn) {
    if (!Encode(file("a.wma"), "-c:a wmav2 -b:a 128k -metadata title=Win", 1.0))
        ORVELLO_TOOL_UNAVAILABLE("no WMA encoder");
    // Without the add-on, the file is not recognised at all.
    EXPECT_EQ(openDecode(file("a.wma")), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);

    EXPECT_EQ(BASS_PluginLoad((ProgramDir() + "missing.so").c_str(), 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    // A library that exists but is no plug-in fails differently from a missing file.
    EXPECT_EQ(BASS_PluginLoad((ProgramDir() + "libbassmix.so").c_str(), 0), 0u);  // not a plug-in
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    const uint32_t plugin = BASS_PluginLoad((ProgramDir() + "libbasswma.so").c_str(), 0);
    ASSERT_NE(plugin, 0u) << BASS_ErrorGetCode();
    EXPECT_EQ(BASS_PluginLoad((ProgramDir() + "libbasswma.so").c_str(), 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);

    const uint32_t ch = openDecode(file("a.wma"));
    ASSERT_NE(ch, 0u) << BASS_ErrorGetCode();
    bass_channel_info info{};
    BASS_ChannelGetInfo(ch, &info);
    EXPECT_EQ(info.ctype, BASS_CTYPE_STREAM_WMA);
    const char* tags = BASS_ChannelGetTags(ch, BASS_TAG_WMA);
    ASSERT_NE(tags, nullptr);
    EXPECT_STREQ(tags, "Title=Win");
    // The 1 s file must decode to more than 40000 frames.
    EXPECT_GT(DecodeAll(ch).size(), 40000u * 4);

    // Freeing the plug-ins frees the streams they opened.
    EXPECT_TRUE(BASS_PluginFree(0));
    EXPECT_EQ(BASS_ChannelIsActive(ch), 0u);
    EXPECT_EQ(BASS_ChannelGetData(ch, &info, 4), 0xFFFFFFFFu);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_EQ(openDecode(file("a.wma")), 0u);
}

TEST_F(Decode, ModuleMusicRendersWithPrescannedLength) {
    const std::string mod = TinyMod();
    testsupport::WriteFile(QString::fromStdString(file("t.mod")), mod);
    // PRESCAN walks the song to learn its length: 64 rows at the MOD default speed 6 and tempo
    // 125, at 0.02 s per tick, give 64 x 6 x 0.02 = 7.68 s.
    const uint32_t info = BASS_MusicLoad(0, file("t.mod").c_str(), 0, 0, BASS_MUSIC_PRESCAN, 0);
    ASSERT_NE(info, 0u) << BASS_ErrorGetCode();
    bass_channel_info ci{};
    BASS_ChannelGetInfo(info, &ci);
    EXPECT_EQ(ci.ctype, BASS_CTYPE_MUSIC_MOD);
    EXPECT_EQ(ci.freq, 44100u);
    const uint64_t len = BASS_ChannelGetLength(info, BASS_POS_BYTE);
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(info, len), 7.68, 0.05);
    EXPECT_FALSE(BASS_StreamFree(info));  // music is freed with BASS_MusicFree
    EXPECT_TRUE(BASS_MusicFree(info));

    // This second handle decodes, and its output must match the prescanned length within 441
    // four-byte frames.
    const uint32_t ch = BASS_MusicLoad(0, file("t.mod").c_str(), 0, 0, 0x228400, 0);
    ASSERT_NE(ch, 0u);
    const auto pcm = DecodeAll(ch);
    EXPECT_NEAR(double(pcm.size()), double(len), 4 * 441.0);
    int peak = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2)
        peak = std::max(peak, std::abs(int(int16_t(pcm[i] | pcm[i + 1] << 8))));
    EXPECT_GT(peak, 1000);
    // Without PRESCAN the length is not known.
    const uint32_t np = BASS_MusicLoad(0, file("t.mod").c_str(), 0, 0, BASS_MUSIC_DECODE, 0);
    EXPECT_EQ(BASS_ChannelGetLength(np, BASS_POS_BYTE), UINT64_MAX);
}

TEST_F(Decode, SixteenBitSamplesOfAFloatDecoderAreItsFloatsRoundedAndClipped) {
    // A Vorbis file louder than full scale: its decoder gives float planes, some samples beyond
    // 1.0. Every 16-bit sample must be the float one x 32768, rounded to nearest and clipped, in
    // the same place (odd read sizes exercise the tail after the four-frame steps).
    const std::string loud = file("loud.ogg");
    const std::string cmd =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"aevalsrc=1.3*sin(2*PI*1000*t)|0.7*sin(2*PI*1500*t)"
        ":s=44100:d=0.5\" -c:a libvorbis -q:a 6 '"
        + loud + "'";
    if (std::system(cmd.c_str()) != 0) ORVELLO_TOOL_UNAVAILABLE("ffmpeg tool missing");
    // Both decodes come from the same file, so value i of each describes the same sample; the
    // float decode uses 4 bytes per value, hence twice the size.
    const auto s16 = DecodeAll(openDecode(loud), 4098);
    const auto f32 = DecodeAll(openDecode(loud, BASS_SAMPLE_FLOAT), 8196);
    ASSERT_GT(s16.size(), 10000u);
    ASSERT_EQ(f32.size(), s16.size() * 2);
    size_t clipped = 0, wrong = 0;
    for (size_t i = 0; i < s16.size() / 2; ++i) {
        int16_t s;
        float f;
        std::memcpy(&s, s16.data() + 2 * i, 2);
        std::memcpy(&f, f32.data() + 4 * i, 4);
        // lrint rounds to nearest under the default rounding mode, ties to even; for example, 1.3
        // x 32768 = 42598.4 clamps to 32767.
        const long want = std::clamp(std::lrint(double(f) * 32768.0), -32768L, 32767L);
        if (std::fabs(f) >= 1.0f) ++clipped;
        if (s != want) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    // More than 100 samples at or past full scale show that clipping was actually exercised.
    EXPECT_GT(clipped, 100u);
}

TEST_F(Decode, ModuleRampsOnlyWithTheRampingFlag) {
    // The tiny module's square sample starts at full level on the first frame; with ramping the
    // note fades in over the first frames instead.
    testsupport::WriteFile(QString::fromStdString(file("r.mod")), TinyMod());
    auto onset = [&](uint32_t flags) {
        const uint32_t ch = BASS_MusicLoad(0, file("r.mod").c_str(), 0, 0, BASS_MUSIC_DECODE | flags, 0);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void and this lambda returns a pair.
        EXPECT_NE(ch, 0u) << BASS_ErrorGetCode();
        int16_t pcm[2 * 64] = {};
        // 64 stereo frames make 256 bytes; firstPeak covers only the first 4 frames.
        EXPECT_EQ(BASS_ChannelGetData(ch, pcm, sizeof pcm), sizeof pcm);
        BASS_MusicFree(ch);
        int firstPeak = 0, peak = 0;
        for (int i = 0; i < 2 * 64; ++i) {
            if (i < 2 * 4) firstPeak = std::max(firstPeak, std::abs(int(pcm[i])));
            peak = std::max(peak, std::abs(int(pcm[i])));
        }
        return std::pair{firstPeak, peak};
    };
    const auto [hardFirst, hardPeak] = onset(0);
    const auto [rampFirst, rampPeak] = onset(BASS_MUSIC_RAMPS);
    ASSERT_GT(hardPeak, 1000);
    ASSERT_GT(rampPeak, 1000);
    EXPECT_GT(hardFirst, hardPeak / 2);  // full level at once
    EXPECT_LT(rampFirst, rampPeak / 2);  // still fading in
}

TEST_F(Decode, BadInputFailsCleanly) {
    std::string random(70000, '\0');
    uint32_t x = 12345;
    // A fixed linear congruential generator gives the same bytes on every run, so a failure
    // reproduces; each byte comes from bits 16 and up of the state.
    for (char& c : random) c = char((x = x * 1103515245 + 12345) >> 16);
    const auto wav = testsupport::WavBytes(testsupport::Sine16(440, 0.5, 44100, 2), 44100, 2);
    std::string bogusHeader = wav;
    // Offset 40 is the data chunk's size field and offset 22 the channel count, in the standard
    // 44-byte WAV header.
    bogusHeader.replace(40, 4, "\xff\xff\xff\x7f");  // data size far past the end
    std::string bogusId3 = "ID3\x04\x00\x00\x7f\x7f\x7f\x7f" + random;
    std::string hugeWavFormat = wav;
    hugeWavFormat.replace(22, 2, "\xff\xff");  // 65535 channels
    struct TCase {
        const char* name;
        std::string bytes;
        bool mayOpen;
    };
    // mayOpen marks inputs a decoder may accept; those must then survive decoding to the end, a
    // tag lookup, a seek and a free.
    const std::vector<TCase> cases = {
        {"empty.mp3", "", false},
        {"random.mp3", random, true},
        {"truncated.wav", wav.substr(0, 30), false},
        {"cut.wav", wav.substr(0, wav.size() / 2 + 1), true},
        {"bogus.wav", bogusHeader, true},
        {"bogusid3.mp3", bogusId3, true},
        {"channels.wav", hugeWavFormat, true},
        {"random.mod", random, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(QString::fromStdString(file(c.name)), c.bytes);
        const uint32_t ch = openDecode(file(c.name));
        if (ch) {
            EXPECT_TRUE(c.mayOpen);
            DecodeAll(ch);
            BASS_ChannelGetTags(ch, BASS_TAG_ID3V2);
            BASS_ChannelSetPosition(ch, 0, BASS_POS_BYTE);
            BASS_StreamFree(ch);
        } else {
            const int e = BASS_ErrorGetCode();
            // A refused file must fail with one of these three format errors.
            EXPECT_TRUE(e == BASS_ERROR_FILEFORM || e == BASS_ERROR_CODEC || e == BASS_ERROR_FORMAT) << e;
        }
        // Every input is also offered to the module loader with PRESCAN, which walks a whole song.
        const uint32_t mus = BASS_MusicLoad(0, file(c.name).c_str(), 0, 0, BASS_MUSIC_DECODE | BASS_MUSIC_PRESCAN, 0);
        if (mus) {
            DecodeAll(mus);
            BASS_MusicFree(mus);
        }
    }
    EXPECT_EQ(openDecode(file("none.mp3")), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    // A directory opens as neither a stream nor music, and both calls report BASS_ERROR_FILEOPEN,
    // as for a missing file.
    EXPECT_EQ(openDecode(m_dir.path().toStdString()), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    EXPECT_EQ(BASS_MusicLoad(0, m_dir.path().toStdString().c_str(), 0, 0, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

// A plain TEST without the fixture, so the first half runs before any BASS_Init.
TEST(Library, StartUpCallsAndFreedHandles) {
    EXPECT_EQ(BASS_GetVersion() >> 16, 0x0204u);
    EXPECT_GE(BASS_GetVersion() & 0xFFFF, 1u);
    EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_BUFFER, 3000));
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_BUFFER), 3000u);
    EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 20000));
    // 20000 is out of range and is stored as the maximum, 10000.
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 10000u);
    EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_WMA_PREBUF, 1));
    EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_CD_FREEOLD, 1));
    EXPECT_FALSE(BASS_SetConfig(77, 1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);

    bass_info info{};
    // Before BASS_Init, calls that need a device fail with BASS_ERROR_INIT; a device index beyond
    // the available ones fails with BASS_ERROR_DEVICE instead.
    EXPECT_FALSE(BASS_GetInfo(&info));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_FALSE(BASS_Free());
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_FALSE(BASS_Init(5, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    EXPECT_EQ(BASS_StreamCreateFile(0, "/nonexistent", 0, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);

    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_FALSE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_EQ(info.dsver, 9u);
    EXPECT_EQ(info.freq, 44100u);

    testsupport::TTempDir dir;
    const std::string wav = dir.file("a.wav").toStdString();
    WriteWav(wav, testsupport::Sine16(440, 0.1, 44100, 2), 44100, 2);
    const uint32_t ch = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, BASS_STREAM_DECODE);
    ASSERT_NE(ch, 0u);
    // A decoding channel can be read but not played, and it has no playback buffer for
    // BASS_DATA_AVAILABLE to report on.
    EXPECT_FALSE(BASS_ChannelPlay(ch, 1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DECODE);
    EXPECT_EQ(BASS_ChannelGetData(ch, nullptr, BASS_DATA_AVAILABLE), 0xFFFFFFFFu);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    // Sync type 99 is unknown, so no sync is set.
    EXPECT_EQ(BASS_ChannelSetSync(
                  ch, 99, 0, [](uint32_t, uint32_t, uint32_t, void*) {}, nullptr),
              0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);
    ASSERT_TRUE(BASS_StreamFree(ch));
    char buf[16];
    // After the free, the handle is dead: each following call on it fails with BASS_ERROR_HANDLE,
    // as does a call on a handle never issued.
    EXPECT_EQ(BASS_ChannelIsActive(ch), 0u);
    EXPECT_EQ(BASS_ChannelGetData(ch, buf, 16), 0xFFFFFFFFu);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_FALSE(BASS_StreamFree(ch));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_FALSE(BASS_ChannelPlay(ch, 1));
    EXPECT_EQ(BASS_ChannelGetLength(0xDEAD, 0), UINT64_MAX);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    // Only the return value is checked: opening a URL on port 1 of the loopback address must give
    // no handle.
    EXPECT_EQ(BASS_StreamCreateURL("http://127.0.0.1:1/", 0, 0, nullptr, nullptr) == 0, true);
    EXPECT_TRUE(BASS_Free());
}
