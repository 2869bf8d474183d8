// Tag block readers. Pure functions; any thread.
#include "ttags.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace basscore {

namespace {

// Lets unique_ptr close the file on every return path.
struct TFileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Reads little-endian whatever the host byte order.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint64_t Id3v2Size(const uint8_t* h, size_t size) {
    if (size < 10 || std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF) return 0;
    // The size bytes are syncsafe, 7 bits each. A set top bit means this is not a valid header.
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return 0;
    // For example, size bytes 00 00 02 01 give 2·128 + 1 = 257 body bytes. That makes 267 in all,
    // or 277 when a version 4 or later tag sets the footer flag 0x10.
    const uint64_t body = uint64_t(h[6]) << 21 | uint64_t(h[7]) << 14 | uint64_t(h[8]) << 7 | h[9];
    const bool footer = h[3] >= 4 && (h[5] & 0x10);
    return 10 + body + (footer ? 10 : 0);
}

TFileTags ReadFileTags(const std::string& path, size_t maxId3v2) {
    TFileTags tags;
    std::unique_ptr<FILE, TFileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return tags;
    // If the end cannot be found, the tags come back with every size at 0.
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return tags;
    const long end = std::ftell(f.get());
    if (end < 0) return tags;
    tags.FileSize = uint64_t(end);
    tags.AudioEnd = tags.FileSize;
    uint8_t header[10];
    std::rewind(f.get());
    if (std::fread(header, 1, 10, f.get()) == 10) {
        const uint64_t size = Id3v2Size(header, 10);
        // A block claiming more bytes than the file holds is ignored, and the audio then starts at
        // 0.
        if (size > 0 && size <= tags.FileSize && size <= maxId3v2) {
            tags.Id3v2.resize(size_t(size));
            std::rewind(f.get());
            // On a short read the block is dropped and AudioStart stays 0.
            if (std::fread(tags.Id3v2.data(), 1, size_t(size), f.get()) != size)
                tags.Id3v2.clear();
            else
                tags.AudioStart = size;
        } else if (size > 0 && size <= tags.FileSize) {
            tags.AudioStart = size;  // too large to keep, but still not audio
        }
    }
    // ID3v1 is looked for only when 128 bytes remain after the ID3v2 block, so the two blocks
    // cannot overlap.
    if (tags.FileSize >= tags.AudioStart + 128) {
        char block[128];
        if (std::fseek(f.get(), long(tags.FileSize - 128), SEEK_SET) == 0 && std::fread(block, 1, 128, f.get()) == 128
            && std::memcmp(block, "TAG", 3) == 0) {
            tags.Id3v1.assign(block, 128);
            tags.AudioEnd = tags.FileSize - 128;
        }
    }
    return tags;
}

std::vector<std::string> ParseVorbisComments(const uint8_t* data, size_t size) {
    std::vector<std::string> out;
    // A leading packet type 3 followed by "vorbis" is skipped; without it, the data is taken as
    // the bare comment body.
    if (size >= 7 && data[0] == 3 && std::memcmp(data + 1, "vorbis", 6) == 0) {
        data += 7;
        size -= 7;
    }
    size_t pos = 0;
    // need compares against the bytes left, so pos never passes size and a huge length field
    // cannot make the check wrap.
    auto need = [&](size_t n) { return size - pos >= n; };
    if (!need(4)) return out;
    const uint32_t vendor = le32(data + pos);
    pos += 4;
    if (!need(vendor)) return out;
    pos += vendor;
    if (!need(4)) return out;
    const uint32_t count = le32(data + pos);
    pos += 4;
    // A count larger than the data can hold stops once the bytes run out.
    for (uint32_t i = 0; i < count && need(4); ++i) {
        const uint32_t len = le32(data + pos);
        pos += 4;
        if (!need(len)) break;
        std::string item(reinterpret_cast<const char*>(data + pos), len);
        pos += len;
        // A NUL inside would cut the list short; such an item is dropped.
        if (item.find('\0') == std::string::npos) out.push_back(std::move(item));
    }
    return out;
}

std::vector<std::string> VorbisCommentsFromExtradata(const uint8_t* data, size_t size) {
    // Xiph lacing: a count byte (packets - 1), then the sizes of all but the last packet.
    if (size < 3 || data[0] != 2) return {};
    // sizes holds the laced lengths of the first two packets; the comment packet is the second
    // one. For example, bytes FF 1E give 255 + 30 = 285.
    size_t pos = 1;
    size_t sizes[2] = {0, 0};
    for (size_t& s : sizes) {
        while (pos < size && data[pos] == 0xFF) {
            s += 255;
            ++pos;
        }
        if (pos >= size) return {};
        s += data[pos++];
    }
    // The check subtracts instead of adding, so huge laced sizes cannot overflow the sum.
    if (sizes[0] > size - pos || sizes[1] > size - pos - sizes[0]) return {};
    return ParseVorbisComments(data + pos + sizes[0], sizes[1]);
}

// {"A=1","B=2"} gives "A=1\0B=2\0\0"; an empty list gives a single NUL.
std::string MakeTagList(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) {
        out += s;
        out.push_back('\0');
    }
    out.push_back('\0');
    return out;
}

}  // namespace basscore
