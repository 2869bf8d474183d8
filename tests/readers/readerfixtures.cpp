/*
 * Builds the byte strings that the reader tests feed in: ID3v2 tags and frames around encoded text
 * bodies, 128-byte ID3v1 tags, runs of identical MP3 frames, and audio files made by running
 * ffmpeg on a three-second 440 Hz sine. Each builder appends through TBytes, so the order of calls
 * in a chain is the byte order in the result. The ffmpeg helper reports failure instead of
 * throwing, so tests can skip when the tool is absent.
 */
#include "readerfixtures.h"

#include <QProcess>

namespace fixtures {

std::string Id3v2Tag(int version, const std::string& frames, uint8_t flags, uint32_t declaredSize) {
    TBytes b;
    b.raw("ID3").u8(version).u8(0).u8(flags);
    // The size is sync-safe and excludes the 10-byte header. For example, 300 is written as 0, 0,
    // 2, 44, because 300 >> 7 = 2 and 300 & 0x7F = 44.
    b.syncsafe(declaredSize == 0xFFFFFFFF ? uint32_t(frames.size()) : declaredSize);
    b.raw(frames);
    return b.data;
}

std::string Id3v2Frame(int version, const std::string& id, const std::string& body) {
    TBytes b;
    b.raw(id);
    const auto n = uint32_t(body.size());
    // Version 2 has no flag bytes. Versions 3 and 4 add two zero flag bytes, and any version other
    // than 2 or 3 gets a sync-safe size.
    if (version == 2)
        b.u8(n >> 16).u8(n >> 8).u8(n);
    else if (version == 3)
        b.be32(n).le16(0);
    else
        b.syncsafe(n).le16(0);
    return b.raw(body).data;
}

// Encoding byte 0 is Latin-1 and 3 is UTF-8. Characters that Latin-1 cannot hold do not survive
// toLatin1.
std::string Latin1Text(const QString& s) { return std::string(1, '\0') + s.toLatin1().toStdString(); }
std::string Utf8Text(const QString& s) { return std::string(1, '\3') + s.toUtf8().toStdString(); }

// Encoding 1 takes a byte-order mark, then the text in that order, then a two-byte zero
// terminator.
std::string Utf16Text(const QString& s, bool bigEndian) {
    TBytes b;
    b.u8(1);
    if (bigEndian) {
        b.u8(0xFE).u8(0xFF);
        for (QChar c : s) b.u8(c.unicode() >> 8).u8(c.unicode());
    } else {
        b.u8(0xFF).u8(0xFE).utf16(s);
    }
    return b.le16(0).data;
}

std::string Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
                     const std::string& year, const std::string& comment30, uint8_t genre) {
    // Each field is padded with zeros or cut to n bytes. The total is 3 + 30 + 30 + 30 + 4 + 30 +
    // 1 = 128 bytes.
    auto field = [](std::string s, size_t n) {
        s.resize(n, '\0');
        return s;
    };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + field(comment30, 30)
           + std::string(1, char(genre));
}

std::string Mp3Frames(int count) {
    // Every frame is an identical 417-byte copy with zeros after its header, so each header sits
    // exactly one frame length after the previous one. A count of 0 returns an empty string.
    std::string frame(417, '\0');
    frame[0] = char(0xFF), frame[1] = char(0xFB), frame[2] = char(0x90), frame[3] = char(0x44);
    std::string out;
    for (int i = 0; i < count; ++i) out += frame;
    return out;
}

bool Ffmpeg(const QStringList& arguments, const QString& file) {
    QProcess p;
    // The caller's arguments go between the lavfi input and the output name, so they apply to the
    // output. The fixed input is a 3-second sine at 44100 Hz.
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=3:r=44100"}
                + arguments + QStringList{file});
    if (!p.waitForStarted(10000)) return false;
    // A hung ffmpeg is killed after 60 s. Failing to start within 10 s also counts as unavailable.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace fixtures
