// The About window's facts: versions as each library packs them, read at run time.
#include "qtprinters.h"
#include "aboutinfo.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <dlfcn.h>
#include <gtest/gtest.h>

// The audio library packs one byte per part, so 0x02040103 gives 2.4.1.3. The av value is
// major<<16 | minor<<8 | micro. Openmpt keeps major and minor in the top two bytes and the patch
// in the low 16 bits, so 0x01020304 gives 1.2.772, since 0x0304 is 772.
TEST(AboutInfo, VersionNumbersAsEachLibraryPacksThem) {
    EXPECT_EQ(AudioLibraryVersionText(0x02040103u), "2.4.1.3");
    EXPECT_EQ(AudioLibraryVersionText(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_EQ(AvVersionText((59u << 16) | (37u << 8) | 100u), "59.37.100");
    EXPECT_EQ(OpenmptVersionText((0u << 24) | (6u << 16) | 9u), "0.6.9");
    EXPECT_EQ(OpenmptVersionText(0x01020304u), "1.2.772");
}

TEST(AboutInfo, ReadsTheProgramAndItsLibraries) {
    // The second argument comes back unchanged as the audio output text.
    const TAboutInfo info = ReadAboutInfo(testsupport::BuiltProgramFolder(), "PulseAudio (null sink)");
    EXPECT_EQ(info.ProgramName, "Orvello");
    EXPECT_EQ(info.Version, "2.10.0");
    EXPECT_TRUE(info.Qt.startsWith(QString::fromLatin1(qVersion()))) << info.Qt.toStdString();
    EXPECT_EQ(info.AudioLibrary, "2.4.1.3");
    // Either the shared libavcodec the audio library uses, or the one linked into it.
    static const QRegularExpression ffmpeg(R"(^(libavcodec \d+\.\d+\.\d+|built in( \(libavcodec \d+\.\d+\.\d+\))?)$)");
    EXPECT_TRUE(ffmpeg.match(info.FFmpeg).hasMatch()) << info.FFmpeg.toStdString();
    // Probes libopenmpt at run time to choose which text to expect, closing the handle at once.
    void* openmpt = dlopen("libopenmpt.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (openmpt) {
        dlclose(openmpt);
        EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d+\.\d+$)").match(info.Libopenmpt).hasMatch())
            << info.Libopenmpt.toStdString();
    } else {
        EXPECT_EQ(info.Libopenmpt, "not installed");
    }
    EXPECT_EQ(info.AudioOutput, "PulseAudio (null sink)");

    const auto rows = AboutRows(info);
    // Five rows; only the labels of the first, second and last are checked here.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], qMakePair(QString("Qt"), info.Qt));
    EXPECT_EQ(rows[1], qMakePair(QString("Audio library"), info.AudioLibrary));
    EXPECT_EQ(rows[4], qMakePair(QString("Audio output"), info.AudioOutput));
}

TEST(AboutInfo, AFolderWithoutTheAudioLibrarySaysSo) {
    testsupport::TTempDir empty;
    // A folder without the audio library, and an empty output text, which is shown as "none".
    const TAboutInfo info = ReadAboutInfo(empty.path() + "/", "");
    EXPECT_EQ(info.AudioLibrary, "not loaded");
    EXPECT_EQ(info.AudioOutput, "none");
}
