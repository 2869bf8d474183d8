/*
 * Builds a zip archive in memory. add deflates one member, records its CRC, sizes and offset, and
 * appends its local header and data to a growing body. finish copies that body, then appends a
 * central directory of the recorded entries in add order and the end record that locates it; being
 * const, it can be called again after more adds.
 */
#include "tzipwriter.h"

#include <zlib.h>

#include <cstdint>

namespace {
// 2024-01-01 12:00:00 in the DOS date and time fields.
constexpr uint16_t kDosTime = (12 << 11);
constexpr uint16_t kDosDate = ((2024 - 1980) << 9) | (1 << 5) | 1;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kVersionNeeded = 20;

void put16(std::string& out, uint32_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Raw deflate (no zlib header), as zip members carry it.
bool deflateRaw(const std::string& in, std::string& out) {
    z_stream z{};
    // Negative window bits make zlib emit raw deflate with no header or trailer; the output is
    // sized past deflateBound so one Z_FINISH call must complete the stream, and anything short of
    // Z_STREAM_END counts as failure.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&z, uLong(in.size())) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}
}  // namespace

bool TZipWriter::add(const std::string& name, const std::string& data) {
    std::string packed;
    if (!deflateRaw(data, packed)) return false;
    TEntry e;
    e.Name = name;
    // The CRC and both sizes are known before the header is written because flags 0 mean no data
    // descriptor follows, so the local header must already hold the final values.
    e.Crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    e.CompressedSize = uint32_t(packed.size());
    e.Size = uint32_t(data.size());
    // Taken before the header is appended, so it points at this member's local header, where the
    // central directory sends readers.
    e.Offset = uint32_t(m_body.size());

    put32(m_body, 0x04034b50);
    put16(m_body, kVersionNeeded);
    put16(m_body, 0);  // flags
    put16(m_body, kMethodDeflate);
    put16(m_body, kDosTime);
    put16(m_body, kDosDate);
    put32(m_body, e.Crc);
    put32(m_body, e.CompressedSize);
    put32(m_body, e.Size);
    put16(m_body, uint32_t(name.size()));
    put16(m_body, 0);  // extra field
    m_body += name;
    m_body += packed;
    m_entries.push_back(e);
    return true;
}

std::string TZipWriter::finish() const {
    std::string out = m_body;
    const uint32_t directoryStart = uint32_t(out.size());
    for (const TEntry& e : m_entries) {
        put32(out, 0x02014b50);
        // Version made by Unix in the high byte lets readers interpret the external attributes
        // below as a Unix file mode.
        put16(out, (3 << 8) | kVersionNeeded);  // made by: Unix
        put16(out, kVersionNeeded);
        put16(out, 0);
        put16(out, kMethodDeflate);
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, e.Crc);
        put32(out, e.CompressedSize);
        put32(out, e.Size);
        put16(out, uint32_t(e.Name.size()));
        put16(out, 0);               // extra
        put16(out, 0);               // comment
        put16(out, 0);               // disk
        put16(out, 0);               // internal attributes
        put32(out, 0100644u << 16);  // external attributes: a regular file, rw-r--r--
        put32(out, e.Offset);
        out += e.Name;
    }
    const uint32_t directorySize = uint32_t(out.size()) - directoryStart;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Entries on this disk and entries in total are the same count because every disk number
    // written is zero.
    put16(out, uint32_t(m_entries.size()));
    put16(out, uint32_t(m_entries.size()));
    put32(out, directorySize);
    put32(out, directoryStart);
    put16(out, 0);
    return out;
}
