#pragma once
// Tag blocks of files: raw ID3v1/ID3v2 blocks and Vorbis comment lists. Pure functions over
// untrusted bytes; every size is checked against the data. Any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace basscore {

struct TFileTags {
    std::string Id3v1;  // 128 bytes from "TAG", or empty
    std::string Id3v2;  // whole block from "ID3" (header, frames, footer), or empty
    uint64_t FileSize = 0;
    uint64_t AudioStart = 0;  // after the ID3v2 block
    uint64_t AudioEnd = 0;    // before the ID3v1 block
};

// Reads the ID3 blocks of a file (at most `maxId3v2` bytes of ID3v2).
TFileTags ReadFileTags(const std::string& path, size_t maxId3v2 = 16u << 20);
// Size of an ID3v2 block from its 10-byte header (0 when it is not one).
uint64_t Id3v2Size(const uint8_t* header, size_t size);
// "NAME=value" strings of a Vorbis comment packet (with or without the 7-byte packet header).
std::vector<std::string> ParseVorbisComments(const uint8_t* data, size_t size);
// The comment packet of Vorbis extradata (three Xiph-laced header packets).
std::vector<std::string> VorbisCommentsFromExtradata(const uint8_t* data, size_t size);
// NUL-terminated strings followed by an empty one.
std::string MakeTagList(const std::vector<std::string>& items);

}  // namespace basscore
