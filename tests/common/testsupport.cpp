/*
 * Fixtures shared by the test executables: temporary folders, copies of the built program folder,
 * sine samples turned into 16-bit WAV bytes, and whole-file reads and writes. Sine16 feeds
 * WavBytes, whose bytes WriteFile puts on disk. The tool checks read PATH and one environment
 * variable, for the header's skip-or-fail macros.
 */
#include "testsupport.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace testsupport {

QString BuiltProgramFolder() { return QStringLiteral(ORVELLO_PROGRAM_DIR); }

bool HaveTool(const char* program) { return !QStandardPaths::findExecutable(QString::fromUtf8(program)).isEmpty(); }

bool ToolsRequired() { return qEnvironmentVariable("ORVELLO_REQUIRE_TOOLS") == QLatin1String("1"); }

TTempDir::TTempDir() {
    QTemporaryDir dir(QDir::tempPath() + "/orvello-test-XXXXXX");
    // Auto-removal is off so the folder outlives this QTemporaryDir; the destructor removes it
    // with everything in it.
    dir.setAutoRemove(false);
    m_path = dir.path();
}

TTempDir::~TTempDir() { QDir(m_path).removeRecursively(); }

void MakeProgramFolder(const QString& folder, const std::vector<QString>& without) {
    QDir().mkpath(folder);
    const QDir built(BuiltProgramFolder());
    for (const QFileInfo& entry : built.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Names in `without` are matched exactly against the entry's file name, and matches are
        // neither copied nor linked.
        if (std::find(without.begin(), without.end(), entry.fileName()) != without.end()) continue;
        // Files are copied: the program finds its folder through its own resolved path.
        if (entry.isDir())
            QFile::link(entry.absoluteFilePath(), folder + "/" + entry.fileName());
        else
            QFile::copy(entry.absoluteFilePath(), folder + "/" + entry.fileName());
    }
}

std::vector<int16_t> Sine16(double frequency, double seconds, int sampleRate, int channels, double amplitude) {
    // Frames are truncated, then each frame holds one sample per channel: 0.5 s at 44100 Hz gives
    // 22050 frames, 44100 samples in stereo.
    const auto frames = static_cast<size_t>(seconds * sampleRate);
    std::vector<int16_t> out(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const double v = amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * double(i) / sampleRate);
        for (int c = 0; c < channels; ++c) out[i * channels + c] = static_cast<int16_t>(std::lround(v));
    }
    return out;
}

namespace {
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}
void put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xff));
    s.push_back(char(v >> 8));
}
}  // namespace

std::string WavBytes(const std::vector<int16_t>& samples, int sampleRate, int channels) {
    const uint32_t dataSize = uint32_t(samples.size() * 2);
    std::string s = "RIFF";
    // The RIFF size counts everything after its own 8 bytes: the 36 header bytes still to come
    // plus the data.
    put32(s, 36 + dataSize);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, uint16_t(channels));
    put32(s, uint32_t(sampleRate));
    // For 16-bit samples, stereo at 44100 Hz gives a byte rate of 176400 and a block align of 4
    // bytes a frame.
    put32(s, uint32_t(sampleRate * channels * 2));
    put16(s, uint16_t(channels * 2));
    put16(s, 16);
    s += "data";
    put32(s, dataSize);
    const size_t at = s.size();
    s.resize(at + dataSize);
    std::memcpy(s.data() + at, samples.data(), dataSize);  // little-endian host
    return s;
}

void WriteFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    // On failure ASSERT_TRUE returns only from this helper: the test is marked failed while the
    // caller goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(bytes.data(), qint64(bytes.size()));
}

std::string ReadFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = f.readAll();
    return std::string(data.constData(), size_t(data.size()));
}

}  // namespace testsupport
