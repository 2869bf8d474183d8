#pragma once
// Small helpers shared by the tag and stream-info readers.
#include <QString>
#include <cstdint>

namespace readers {

inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline uint32_t be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]); }
inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }
// Seven bits per byte, most significant first.
inline uint32_t syncSafe32(const uint8_t* p) {
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7
           | uint32_t(p[3] & 0x7F);
}

// Latin-1 text of a fixed-size field: up to the first zero byte, trailing blanks removed.
QString fixedLatin1(const uint8_t* p, int size);

// The ID3v1 genre name of a number; "Unknown" above 147.
QString GenreName(int id);
constexpr int kGenreCount = 148;

}  // namespace readers
