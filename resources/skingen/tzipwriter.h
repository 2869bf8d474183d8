#pragma once
// Writes a plain zip archive: members without folders, each compressed with deflate, a fixed
// time stamp so the same sources always give the same bytes.
#include <string>
#include <vector>

class TZipWriter {
public:
    // Compresses `data` and appends it as member `name`. Returns false when zlib fails.
    bool add(const std::string& name, const std::string& data);
    // The whole archive: local headers with data, central directory, end record.
    std::string finish() const;

private:
    struct TEntry {
        std::string Name;
        uint32_t Crc = 0;
        uint32_t CompressedSize = 0;
        uint32_t Size = 0;
        uint32_t Offset = 0;
    };
    std::vector<TEntry> m_entries;
    std::string m_body;
};
