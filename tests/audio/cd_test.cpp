// The CD add-on, on disc images the test writes (no drive here): drive list, track lengths and
// their errors, track streams that decode the disc's exact samples, seeking, sample formats,
// and CD_FREEOLD. The images are named in ORVELLO_CD_IMAGES before the add-on first looks.
#include "audiotest.h"

#include <dlfcn.h>

#include <cstring>

using namespace audiotest;

namespace {

// One CD audio sector holds 588 stereo 16-bit frames, so 75 sectors make a second at 44100 Hz, and
// track 1's 2 s are 150 sectors.
constexpr uint32_t kSector = 2352;

// Entry points of the CD add-on, looked up with dlsym once per suite.
struct TCdApi {
    decltype(&BASS_CD_GetInfo) GetInfo = nullptr;
    decltype(&BASS_CD_GetTrackLength) GetTrackLength = nullptr;
    decltype(&BASS_CD_StreamCreateFile) StreamCreateFile = nullptr;
};

// Track 1: 2 s at 440 Hz, track 2: 1 s at 880 Hz, track 3: ten sectors of data.
class CdAddon : public TNoSound {
protected:
    static void SetUpTestSuite() {
        s_dir = new testsupport::TTempDir;
        s_disc.clear();
        // The two tones laid end to end are tracks 1 and 2: 2 s of stereo 16-bit audio is 352800
        // bytes, exactly 150 sectors, which is where the cue sheet's INDEX 00:02:00 places track
        // 2.
        for (const auto& [hz, seconds] : {std::pair{440, 2}, std::pair{880, 1}}) {
            const auto tone = testsupport::Sine16(hz, seconds, 44100, 2, 0.5);
            const auto* bytes = reinterpret_cast<const uint8_t*>(tone.data());
            s_disc.insert(s_disc.end(), bytes, bytes + tone.size() * 2);
        }
        // Track 3 starts at sector 225 (00:03:00) and is filled with a constant byte rather than
        // audio.
        s_disc.resize(s_disc.size() + 10 * kSector, 0x5A);
        const std::string dir = s_dir->path().toStdString();
        testsupport::WriteFile(s_dir->file("disc.bin"), std::string(s_disc.begin(), s_disc.end()));
        testsupport::WriteFile(s_dir->file("disc.cue"),
                               "FILE \"disc.bin\" BINARY\n"
                               "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                               "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"
                               "  TRACK 03 MODE1/2352\n    INDEX 01 00:03:00\n");
        // A drive without a readable disc: the image's data file is missing.
        testsupport::WriteFile(s_dir->file("empty.cue"),
                               "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
        setenv("ORVELLO_CD_IMAGES", (dir + "/disc.cue:" + dir + "/empty.cue").c_str(), 1);

        // RTLD_NOW resolves every symbol at load time, so an add-on with unresolved symbols fails
        // here with dlerror's text instead of inside a test.
        s_library = dlopen((ProgramDir() + "libbasscd.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_library, nullptr) << dlerror();
        s_cd.GetInfo = reinterpret_cast<decltype(s_cd.GetInfo)>(dlsym(s_library, "BASS_CD_GetInfo"));
        s_cd.GetTrackLength =
            reinterpret_cast<decltype(s_cd.GetTrackLength)>(dlsym(s_library, "BASS_CD_GetTrackLength"));
        s_cd.StreamCreateFile =
            reinterpret_cast<decltype(s_cd.StreamCreateFile)>(dlsym(s_library, "BASS_CD_StreamCreateFile"));
        // Real drives, if the machine has any, come first; the two images are the last drives.
        bass_cd_info info{};
        uint32_t count = 0;
        while (count < 26 && s_cd.GetInfo(count, &info)) ++count;
        ASSERT_GE(count, 2u);
        // s_drive is disc.cue and s_drive + 1 is empty.cue; s_drive + 2 is past the last drive,
        // which the tests use as the missing one.
        s_drive = count - 2;
    }
    static void TearDownTestSuite() {
        unsetenv("ORVELLO_CD_IMAGES");
        delete s_dir;
    }
    void SetUp() override {
        TNoSound::SetUp();
        // The last test turns CD_FREEOLD on; each test starts with it off so streams opened
        // earlier in the test stay alive.
        BASS_SetConfig(BASS_CONFIG_CD_FREEOLD, 0);
    }
    // "E:\Track02.cda" for `track` 2 of the image drive plus `driveOffset`.
    static std::string trackName(int track, uint32_t driveOffset = 0) {
        char name[32];
        // Drive letters start at D, matching info.letter == drive + 3 with A as 0; names use
        // 1-based track numbers while GetTrackLength counts from 0.
        std::snprintf(name, sizeof name, "%c:\\Track%02d.cda", char('D' + s_drive + driveOffset), track);
        return name;
    }
    static std::vector<uint8_t> discBytes(uint32_t fromSector, uint32_t sectors) {
        // Byte range of a run of sectors in the image; for example, discBytes(150, 75) is all of
        // track 2.
        return {s_disc.begin() + fromSector * kSector, s_disc.begin() + (fromSector + sectors) * kSector};
    }

    static inline testsupport::TTempDir* s_dir = nullptr;
    static inline std::vector<uint8_t> s_disc;
    static inline void* s_library = nullptr;
    static inline TCdApi s_cd;
    static inline uint32_t s_drive = 0;
};

TEST_F(CdAddon, ListsDrivesAndTrackLengthsWithTheirErrors) {
    bass_cd_info info{};
    ASSERT_TRUE(s_cd.GetInfo(s_drive, &info));
    EXPECT_EQ(info.letter, int32_t(s_drive) + 3);
    ASSERT_NE(info.product, nullptr);
    // s_drive + 2 has no drive at all, so it fails with BASS_ERROR_DEVICE.
    EXPECT_FALSE(s_cd.GetInfo(s_drive + 2, &info));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);

    struct TCase {
        uint32_t drive, track, length;
        int error;
    };
    // Track indexes here are 0-based: 0 and 1 are the 150- and 75-sector tones, 2 is the data
    // track, and 3 does not exist; 0xFFFFFFFF is the failure value.
    const TCase cases[] = {
        {s_drive, 0, 150 * kSector, BASS_OK},           {s_drive, 1, 75 * kSector, BASS_OK},
        {s_drive, 2, 0xFFFFFFFFu, BASS_ERROR_NOTAUDIO}, {s_drive, 3, 0xFFFFFFFFu, BASS_ERROR_CDTRACK},
        {s_drive + 1, 0, 0xFFFFFFFFu, BASS_ERROR_NOCD}, {s_drive + 2, 0, 0xFFFFFFFFu, BASS_ERROR_DEVICE},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "drive " << c.drive << " track " << c.track);
        EXPECT_EQ(s_cd.GetTrackLength(c.drive, c.track), c.length);
        // Each call must also set the error code, BASS_OK included on success.
        EXPECT_EQ(BASS_ErrorGetCode(), c.error);
    }
}

TEST_F(CdAddon, TrackStreamsDecodeTheDiscsSamplesAndSeek) {
    // trackName(2) is the second track, the 1 s tone that starts at sector 150.
    const uint32_t ch = s_cd.StreamCreateFile(trackName(2).c_str(), BASS_STREAM_DECODE);
    ASSERT_NE(ch, 0u) << BASS_ErrorGetCode();
    bass_channel_info info{};
    ASSERT_TRUE(BASS_ChannelGetInfo(ch, &info));
    EXPECT_EQ(info.ctype, BASS_CTYPE_STREAM_CD);
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.chans, 2u);
    EXPECT_EQ(BASS_ChannelGetLength(ch, BASS_POS_BYTE), 75u * kSector);
    // A 10000-byte block is no multiple of a sector, so reads cross sector boundaries.
    EXPECT_EQ(DecodeAll(ch, 10000), discBytes(150, 75));
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);

    // Back into the middle of a sector, and past the end.
    ASSERT_TRUE(BASS_ChannelSetPosition(ch, 10 * kSector + 100, BASS_POS_BYTE));
    std::vector<uint8_t> some(4000);
    ASSERT_EQ(BASS_ChannelGetData(ch, some.data(), 4000), 4000u);
    const auto expected = discBytes(150, 75);
    EXPECT_EQ(std::memcmp(some.data(), expected.data() + 10 * kSector + 100, 4000), 0);
    // The track is 75 sectors long, so 76 sectors is past its end.
    EXPECT_FALSE(BASS_ChannelSetPosition(ch, 76 * kSector, BASS_POS_BYTE));
    EXPECT_TRUE(BASS_StreamFree(ch));

    // Float samples as asked: the same audio divided by 32768.
    const uint32_t f = s_cd.StreamCreateFile(trackName(1).c_str(), BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    ASSERT_NE(f, 0u);
    std::vector<float> samples(2000);
    // 8000 bytes are 2000 floats, 1000 stereo frames from the start of track 1; float i matches
    // 16-bit sample i at byte 2 * i of the image, checked at every 97th value.
    ASSERT_EQ(BASS_ChannelGetData(f, samples.data(), 8000), 8000u);
    const auto first = discBytes(0, 4);
    for (size_t i = 0; i < samples.size(); i += 97) {
        int16_t s;
        std::memcpy(&s, first.data() + 2 * i, 2);
        EXPECT_FLOAT_EQ(samples[i], float(s) / 32768.0f);
    }
}

TEST_F(CdAddon, BadNamesFailCleanlyAndFreeOldReplacesTheDrivesStream) {
    struct TCase {
        std::string name;
        int error;
    };
    // A name with no drive-and-track form and track 00 both give BASS_ERROR_FILEOPEN; then come a
    // missing drive, the data track, a track past the last one, and the image whose data file is
    // missing.
    const TCase cases[] = {
        {"nonsense", BASS_ERROR_FILEOPEN},    {"D:\\Track00.cda", BASS_ERROR_FILEOPEN},
        {trackName(1, 2), BASS_ERROR_DEVICE}, {trackName(3), BASS_ERROR_NOTAUDIO},
        {trackName(9), BASS_ERROR_CDTRACK},   {trackName(1, 1), BASS_ERROR_NOCD},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s_cd.StreamCreateFile(c.name.c_str(), BASS_STREAM_DECODE), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), c.error);
    }
    // A null name yields no stream.
    EXPECT_EQ(s_cd.StreamCreateFile(nullptr, 0), 0u);

    bass_channel_info info{};
    const uint32_t a = s_cd.StreamCreateFile(trackName(1).c_str(), BASS_STREAM_DECODE);
    const uint32_t b = s_cd.StreamCreateFile(trackName(2).c_str(), BASS_STREAM_DECODE);
    ASSERT_TRUE(a && b);
    // a and b are on the same drive; with CD_FREEOLD off, opening b left a alive.
    EXPECT_TRUE(BASS_ChannelGetInfo(a, &info)) << "without CD_FREEOLD both stay";
    ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_CD_FREEOLD, 1));
    const uint32_t c = s_cd.StreamCreateFile(trackName(1).c_str(), BASS_STREAM_DECODE);
    ASSERT_NE(c, 0u);
    EXPECT_FALSE(BASS_ChannelGetInfo(b, &info)) << "the drive's last stream is freed";
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_TRUE(BASS_ChannelGetInfo(c, &info));
    BASS_StreamFree(c);
    // The program freed it already: the next stream still opens.
    EXPECT_NE(s_cd.StreamCreateFile(trackName(2).c_str(), BASS_STREAM_DECODE), 0u);
}

}  // namespace
