/*
 * Reads an MPEG audio source: its ID3v2, ID3v1 and APE tags, the first frame confirmed by a second
 * one, an optional Xing or VBRI header inside that frame, and an encoder id. ReadFromSource does
 * these in that order and stores the results in public fields. BitRate, Duration and the other
 * queries compute from Frame, VBR and the audio bounds afterwards, and answer zero or an empty
 * string while no frame has been found. The static header helpers work on four raw header bytes
 * and read nothing.
 */
#include "tmpegaudio.h"

#include "readerutils.h"
#include <cmath>
#include <cstring>
#include <vector>

using namespace readers;

namespace {

// Each block starts kCandidates bytes after the previous one, so reads overlap by 1728 bytes.
// Bytes beyond the candidate range are used only to check the header one frame later.
constexpr int kBlock = 3458;       // bytes read at a time while looking for the first frame
constexpr int kCandidates = 1730;  // offsets 0..1729 of a block are tried as frame starts

// Bit rates in kbit/s by [MPEG 1 ? 0 : 1][layer I, II, III][index].
constexpr int kBitRates[2][3][16] = {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
                                      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
                                      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
                                     {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

// Sample rates by version id (0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1) and index.
constexpr int kSampleRates[4][4] = {
    {11025, 12000, 8000, 0}, {0, 0, 0, 0}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};

int tableBitRate(const TMPEGFrame& f) {
    if (f.LayerID < 1 || f.LayerID > 3 || f.BitRateID > 15) return 0;
    // Index 0 of the first dimension is MPEG 1 (version id 3), and MPEG 2 and 2.5 share index 1.
    // Layer id 3 (Layer I) maps to index 0. Bit rate indexes 0 and 15 give 0, which FrameSize
    // treats as unusable.
    return kBitRates[f.VersionID == 3 ? 0 : 1][3 - f.LayerID][f.BitRateID];
}

// Version id 1 and rate index 3 give 0.
int tableSampleRate(const TMPEGFrame& f) { return kSampleRates[f.VersionID & 3][f.SampleRateID & 3]; }

// Bytes per frame per bit/s of bit rate, times the sample rate: 12 × 4 for Layer I (384
// samples), 144 for Layer II and for Layer III of MPEG 1 (1152 samples), 72 for Layer III of
// MPEG 2 and 2.5 (576 samples).
int coefficientOf(const TMPEGFrame& f) {
    if (f.LayerID == 3) return 48;
    if (f.VersionID == 3 || f.LayerID == 2) return 144;
    return 72;
}

int paddingOf(const TMPEGFrame& f) { return f.PaddingBit ? (f.LayerID == 3 ? 4 : 1) : 0; }

bool findBackwards(const uint8_t* data, size_t size, QString& id) {
    // Tries every start from size - 4 down to 0, so the match nearest the end wins; with fewer
    // than four bytes nothing is tried.
    for (size_t i = size >= 4 ? size - 4 + 1 : 0; i-- > 0;) {
        if (std::memcmp(data + i, "LAME", 4) == 0) {
            // The id is "LAME" plus up to four following bytes, fewer if the data ends sooner.
            const size_t n = std::min<size_t>(8, size - i);
            id = QString::fromLatin1(reinterpret_cast<const char*>(data + i), static_cast<qsizetype>(n));
            return true;
        }
        if (std::memcmp(data + i, "GOGO", 4) == 0) {
            id = QStringLiteral("GOGO");
            return true;
        }
    }
    return false;
}

}  // namespace

void TMPEGaudio::ResetData() { *this = TMPEGaudio(); }

bool TMPEGaudio::IsFrameHeader(const uint8_t* h) {
    // Needs 11 sync bits. Rejects the reserved version (1), the reserved layer (0), bit rate
    // indexes 15 and 0 (free format), sample rate index 3 and emphasis 2.
    return h[0] == 0xFF && h[1] >= 0xE0 && ((h[1] >> 3) & 3) != 1 && ((h[1] >> 1) & 3) != 0 && h[2] < 0xF0
           && h[2] > 0x0F && ((h[2] >> 2) & 3) != 3 && (h[3] & 3) != 2;
}

TMPEGFrame TMPEGaudio::DecodeHeader(const uint8_t* h) {
    TMPEGFrame f;
    f.Found = true;
    f.VersionID = (h[1] >> 3) & 3;
    f.LayerID = (h[1] >> 1) & 3;
    // The stored bit is 0 when a CRC follows, hence the inversion.
    f.ProtectionBit = (h[1] & 1) == 0;
    f.BitRateID = h[2] >> 4;
    f.SampleRateID = (h[2] >> 2) & 3;
    f.PaddingBit = (h[2] >> 1) & 1;
    f.PrivateBit = h[2] & 1;
    f.ModeID = h[3] >> 6;
    f.ModeExtensionID = (h[3] >> 4) & 3;
    f.CopyrightBit = (h[3] >> 3) & 1;
    f.OriginalBit = (h[3] >> 2) & 1;
    f.EmphasisID = h[3] & 3;
    f.Size = FrameSize(f);
    return f;
}

int TMPEGaudio::FrameSize(const TMPEGFrame& f) {
    const int bitRate = tableBitRate(f);
    const int sampleRate = tableSampleRate(f);
    if (bitRate == 0 || sampleRate == 0) return 0;
    // Layer I counts in four-byte slots: the slot count is truncated before it is multiplied.
    if (f.LayerID == 3) return static_cast<int>(int64_t(12) * bitRate * 1000 / sampleRate) * 4 + paddingOf(f);
    return static_cast<int>(int64_t(coefficientOf(f)) * bitRate * 1000 / sampleRate) + paddingOf(f);
}

bool TMPEGaudio::ReadFromFile(const QString& FileName) {
    ResetData();
    TFileSource file;
    if (!file.Open(FileName)) return false;
    return ReadFromSource(file);
}

bool TMPEGaudio::ReadFromSource(TByteSource& source) {
    ResetData();
    FileSize = source.Size();
    // When any of the three tag readers answers false, every result is cleared and false is
    // answered.
    if (!ID3v2.ReadFromSource(source) || !ID3v1.ReadFromSource(source) || !APEtag.ReadFromSource(source)) {
        ResetData();
        return false;
    }
    // Audio lies after the ID3v2 tag and before the ID3v1 tag. The APE tag and any Lyrics3 block
    // are not taken off AudioEnd.
    AudioStart = ID3v2.Size;
    AudioEnd = FileSize - ID3v1.Size();

    // Search blocks for a frame header followed by a second one exactly a frame later. The
    // blocks overlap so that every offset is tried as a frame start.
    std::vector<uint8_t> block(kBlock);
    int64_t blockStart = AudioStart;
    int64_t got = 0;
    while (!Frame.Found) {
        got = source.ReadAt(blockStart, block.data(), kBlock);
        for (int64_t i = 0; i < kCandidates && i + 4 <= got; ++i) {
            if (!IsFrameHeader(&block[i])) continue;
            const TMPEGFrame candidate = DecodeHeader(&block[i]);
            const int64_t next = i + candidate.Size;
            // A header counts only when another valid header starts exactly Size bytes later
            // inside the same block, which rejects stray 0xFF bytes in the data.
            if (candidate.Size <= 0 || next + 4 > got || !IsFrameHeader(&block[next])) continue;
            Frame = candidate;
            Frame.Position = blockStart + i;
            break;
        }
        // A short read means the end of the source was reached, and ReadAt answers 0 past the end,
        // so the search always stops.
        if (Frame.Found || got < kBlock) break;
        blockStart += kCandidates;
    }
    if (!Frame.Found) return true;

    // Xing or VBRI header after the side information of the first frame.
    const int64_t inBlock = Frame.Position - blockStart;
    // Offset of a Xing or VBRI tag from the frame start: the four header bytes plus 32 bytes of
    // side information (MPEG 1 stereo), 17 bytes (MPEG 1 mono or MPEG 2/2.5 stereo) or 9 bytes
    // (MPEG 2/2.5 mono).
    const int sideInfo = Frame.VersionID == 3 ? (Frame.ModeID == 3 ? 21 : 36) : (Frame.ModeID == 3 ? 13 : 21);
    auto at = [&](int64_t offset, int64_t length) -> const uint8_t* {
        const int64_t p = inBlock + offset;
        // Offsets are checked against the bytes actually read into the block, not against the
        // file.
        return p >= 0 && p + length <= got ? &block[p] : nullptr;
    };
    if (const uint8_t* x = at(sideInfo, 16); x && std::memcmp(x, "Xing", 4) == 0) {
        // Frames and bytes are present as the flags say; a missing field stays 0.
        const uint32_t flags = be32(x + 4);
        int64_t field = 8;
        if (flags & 1) {
            // Reading at x + 8 needs no check, because at() already vouched for 16 bytes from x.
            VBR.Frames = be32(x + field);
            field += 4;
        }
        if (flags & 2) {
            if (const uint8_t* b = at(sideInfo + field, 4)) VBR.Bytes = be32(b);
            field += 4;
        }
        // Flag 4 marks a 100-byte seek table, which is only stepped over.
        if (flags & 4) field += 100;
        if (flags & 8)
            if (const uint8_t* s = at(sideInfo + field, 4)) VBR.Scale = be32(s);
        VBR.ID = QStringLiteral("Xing");
    } else {
        // VBRI is written 32 bytes after the header; some writers put it where Xing would be.
        for (const int offset : {sideInfo, 36}) {
            const uint8_t* v = at(offset, 18);
            if (!v || std::memcmp(v, "VBRI", 4) != 0) continue;
            VBR.ID = QStringLiteral("VBRI");
            VBR.Bytes = be32(v + 10);
            VBR.Frames = be32(v + 14);
            break;
        }
    }
    // A VBR header with a zero frame count keeps its ID but is not used for bit rate or duration.
    VBR.Found = VBR.Frames > 0;

    // The encoder id is searched first in the block holding the first frame, then in the last
    // kBlock bytes before AudioEnd.
    if (!findBackwards(block.data(), static_cast<size_t>(got), EncoderID) && AudioEnd > 0) {
        const int64_t tailStart = std::max<int64_t>(0, AudioEnd - kBlock);
        std::vector<uint8_t> tail(static_cast<size_t>(AudioEnd - tailStart));
        const int64_t n = source.ReadAt(tailStart, tail.data(), static_cast<int64_t>(tail.size()));
        findBackwards(tail.data(), static_cast<size_t>(std::max<int64_t>(n, 0)), EncoderID);
    }
    return true;
}

int TMPEGaudio::coefficient() const { return coefficientOf(Frame); }
int TMPEGaudio::paddingSize() const { return paddingOf(Frame); }
int TMPEGaudio::SampleRate() const { return Frame.Found ? tableSampleRate(Frame) : 0; }

int TMPEGaudio::BitRate() const {
    if (!Frame.Found) return 0;
    if (VBR.Found) {
        const double perFrame = double(VBR.Bytes) / VBR.Frames - paddingSize();
        // Turns the average frame size into kbit/s, using the padding bit of the first frame only.
        // For example, 4,180,000 bytes in 10,000 unpadded MPEG 1 Layer III frames at 44100 Hz give
        // 418 × 44100 / 144 / 1000 = 128.0, so 128.
        return static_cast<int>(std::lround(perFrame * SampleRate() / coefficient() / 1000.0));
    }
    return tableBitRate(Frame);
}

double TMPEGaudio::Duration() const {
    if (!Frame.Found || SampleRate() == 0) return 0;
    // coefficient() × 8 is the number of samples per frame (1152 for MPEG 1 Layer III), so 10,000
    // frames at 44100 Hz last 261.2 s.
    if (VBR.Found) return double(coefficient()) * VBR.Frames * 8 / SampleRate();
    const int bitRate = tableBitRate(Frame);
    if (bitRate == 0) return 0;
    // At a constant bit rate the duration is audio bytes over bytes per second, so 4,000,000 bytes
    // at 128 kbit/s give 250 s.
    return double(AudioEnd - AudioStart) / bitRate / 1000.0 * 8;
}

QString TMPEGaudio::Version() const {
    switch (Frame.VersionID) {
    case 3:
        return QStringLiteral("MPEG 1");
    case 2:
        return QStringLiteral("MPEG 2");
    case 0:
        return QStringLiteral("MPEG 2.5");
    default:
        return QString();
    }
}

QString TMPEGaudio::Layer() const {
    switch (Frame.LayerID) {
    case 3:
        return QStringLiteral("Layer I");
    case 2:
        return QStringLiteral("Layer II");
    case 1:
        return QStringLiteral("Layer III");
    default:
        return QString();
    }
}

QString TMPEGaudio::ChannelMode() const {
    static const char* const kModes[4] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono"};
    return Frame.Found ? QString::fromLatin1(kModes[Frame.ModeID & 3]) : QString();
}

bool TMPEGaudio::Valid() const {
    const int bitRate = BitRate();
    // Bit rates outside 8..448 kbit/s and durations under 0.1 s are not accepted.
    return Frame.Found && bitRate >= 8 && bitRate <= 448 && Duration() >= 0.1;
}
