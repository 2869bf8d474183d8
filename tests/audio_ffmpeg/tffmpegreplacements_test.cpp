// What libbass replaces inside FFmpeg's static archives, held against FFmpeg's own code from the
// same archives: the vectorised loops bit for bit against FFmpeg's C functions on random blocks
// (in place where decoders call them in place), the slots our set-up fills, and the stub
// records that must refuse rather than call through a null pointer.
#include <gtest/gtest.h>

#include <string>

#include "tffmpegcheck.h"

namespace {

using namespace basscore::ffmpegcheck;

std::string Lines(const TReport& report) {
    std::string s;
    for (const std::string& line : report) s += line + "\n";
    return s;
}

TEST(TFfmpegReplacements, SetUpFillsOurSlotsAndNoOthers) {
    const TReport report = CheckSetUp();
    EXPECT_TRUE(report.empty()) << Lines(report);
}

class TFfmpegLoops : public ::testing::TestWithParam<int> {};

TEST_P(TFfmpegLoops, FloatVectorHelpersMatchFfmpegBitForBit) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const TReport report = CheckFloatDsp(GetParam(), seed);
        EXPECT_TRUE(report.empty()) << "seed " << seed << "\n" << Lines(report);
    }
}

TEST_P(TFfmpegLoops, VorbisCouplingMatchesFfmpegBitForBit) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const TReport report = CheckVorbisCoupling(GetParam(), seed);
        EXPECT_TRUE(report.empty()) << "seed " << seed << "\n" << Lines(report);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, TFfmpegLoops, ::testing::ValuesIn(kLengths));

TEST(TFfmpegReplacements, MpegWindowMatchesFfmpegBitForBit) {
    const TReport report = CheckMpegWindow(2000, 7);
    EXPECT_TRUE(report.empty()) << Lines(report);
}

TEST(TFfmpegReplacements, SoxResamplerAndHardwareDevicesAreRefused) {
    const TReport report = CheckStubRecords();
    EXPECT_TRUE(report.empty()) << Lines(report);
}

}  // namespace
