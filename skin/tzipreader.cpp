/*
 * Reads a zip archive held wholly in memory. Open loads the file, then OpenData finds the end
 * record and walks the central directory into a member list. ExtractAt later uses a member's local
 * header to find its data, copies stored data or inflates raw deflate data, and checks its CRC.
 * m_open is set only after the whole directory has been parsed, and Extract and ExtractAt throw
 * while it is false. Faults throw EZipError, most of them prefixed with the archive name.
 */
#include "tzipreader.h"

#include <QFile>
#include <zlib.h>

#include <string>

namespace {

// These are the signatures of the local header, central entry and end record; the sizes are the
// fixed parts of those records, before their variable names, extras and comments.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr qsizetype kEndSize = 22;
constexpr qsizetype kCentralSize = 46;
constexpr qsizetype kLocalSize = 30;

// No bounds check here: callers first make sure that 2 (or 4) bytes exist at `at`.
uint16_t le16(const QByteArray& d, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData()) + at;
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t le32(const QByteArray& d, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData()) + at;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Data opened without a name is reported as "zip archive".
[[noreturn]] void fail(const QString& archive, const std::string& what) {
    throw EZipError((archive.isEmpty() ? std::string("zip archive") : archive.toStdString()) + ": " + what);
}

}  // namespace

void TZipReader::Open(const QString& path) {
    Close();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(path, "cannot be opened: " + file.errorString().toStdString());
    // The size limit is checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > kMaxArchiveSize) fail(path, "the file is too large for a skin package");
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) fail(path, "cannot be read: " + file.errorString().toStdString());
    OpenData(std::move(data), path);
}

void TZipReader::OpenData(QByteArray data, const QString& name) {
    // Closing first means a failed open never leaves a previous archive's members behind.
    Close();
    m_data = std::move(data);
    m_path = name;
    try {
        readDirectory();
    } catch (...) {
        // A half-read member list is cleared before the error is rethrown, so the reader stays
        // closed.
        Close();
        throw;
    }
    m_open = true;
}

void TZipReader::Close() {
    m_data.clear();
    m_members.clear();
    m_path.clear();
    m_open = false;
}

void TZipReader::readDirectory() {
    const qsizetype size = m_data.size();
    if (size < kEndSize) fail(m_path, "not a zip archive (too short)");
    if (size > kMaxArchiveSize) fail(m_path, "the file is too large for a skin package");

    // The end record sits at the end, followed only by the archive comment (at most 64 KiB).
    qsizetype end = -1;
    // The scan goes backward from the last possible start of the end record, across at most 65535
    // comment bytes, and accepts a signature only when its comment length fits the file. A
    // 100-byte archive without a comment is found at offset 78.
    const qsizetype lowest = std::max<qsizetype>(0, size - kEndSize - 0xFFFF);
    for (qsizetype at = size - kEndSize; at >= lowest; --at) {
        if (le32(m_data, at) == kEndSignature && at + kEndSize + le16(m_data, at + 20) <= size) {
            end = at;
            break;
        }
    }
    if (end < 0) fail(m_path, "not a zip archive (no end of central directory)");

    const uint16_t disk = le16(m_data, end + 4), directoryDisk = le16(m_data, end + 6);
    const uint16_t entriesHere = le16(m_data, end + 8), entries = le16(m_data, end + 10);
    const uint32_t directorySize = le32(m_data, end + 12);
    const uint32_t directoryOffset = le32(m_data, end + 16);
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries)
        fail(m_path, "archives split over several disks are not supported");
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        fail(m_path, "64-bit zip archives are not supported");
    if (entries > kMaxMembers) fail(m_path, "too many members");
    // The sum is done in 64 bits so that a huge offset cannot wrap; the directory must end before
    // the end record.
    if (qint64(directoryOffset) + directorySize > end) fail(m_path, "the central directory lies outside the file");

    m_members.reserve(entries);
    qsizetype at = directoryOffset;
    const qsizetype directoryEnd = qsizetype(directoryOffset) + directorySize;
    for (int k = 0; k < entries; ++k) {
        // Each entry and its variable fields must fit inside the declared directory, which lies
        // inside the file, so the reads of this entry stay in bounds.
        if (at + kCentralSize > directoryEnd || le32(m_data, at) != kCentralSignature)
            fail(m_path, "damaged central directory");
        TMember m;
        m.Flags = le16(m_data, at + 8);
        m.Method = le16(m_data, at + 10);
        m.Crc = le32(m_data, at + 16);
        m.CompressedSize = le32(m_data, at + 20);
        m.Size = le32(m_data, at + 24);
        const uint16_t nameLength = le16(m_data, at + 28);
        const uint16_t extraLength = le16(m_data, at + 30);
        const uint16_t commentLength = le16(m_data, at + 32);
        m.LocalOffset = le32(m_data, at + 42);
        const qsizetype next = at + kCentralSize + nameLength + extraLength + commentLength;
        if (next > directoryEnd) fail(m_path, "damaged central directory");
        const QByteArray rawName = m_data.mid(at + kCentralSize, nameLength);
        // Bit 11 marks UTF-8 names; older tools write the OEM code page, of which we keep ASCII.
        m.Name = (m.Flags & 0x800) ? QString::fromUtf8(rawName) : QString::fromLatin1(rawName);
        m_members.push_back(std::move(m));
        at = next;
    }
}

int TZipReader::Find(const QString& name) const {
    for (size_t k = 0; k < m_members.size(); ++k)
        if (m_members[k].Name.compare(name, Qt::CaseInsensitive) == 0) return int(k);
    return -1;
}

int TZipReader::Extract(const QString& name, QByteArray& out) const {
    out.clear();
    if (!m_open) throw EZipError("no skin package is open");
    const int index = Find(name);
    // An absent member answers 0 and leaves out empty; only a closed reader throws.
    if (index < 0) return 0;
    out = ExtractAt(index);
    return 1;
}

QByteArray TZipReader::ExtractAt(int index) const {
    if (!m_open || index < 0 || size_t(index) >= m_members.size()) throw EZipError("no such member");
    const TMember& m = m_members[size_t(index)];
    const std::string member = m.Name.toStdString();
    if (m.Flags & 0x1) fail(m_path, member + " is encrypted");
    if (m.Method != 0 && m.Method != 8)
        fail(m_path, member + " uses an unsupported compression method " + std::to_string(m.Method));
    if (m.Size > kMaxMemberSize) fail(m_path, member + " is too large");

    const qsizetype size = m_data.size();
    const qsizetype local = m.LocalOffset;
    if (local + kLocalSize > size || le32(m_data, local) != kLocalSignature)
        fail(m_path, member + ": damaged local header");
    // The data follows the local header's own name and extra lengths, which can differ from those
    // in the central entry.
    const qsizetype start = local + kLocalSize + le16(m_data, local + 26) + le16(m_data, local + 28);
    if (start + qsizetype(m.CompressedSize) > size)
        fail(m_path, member + ": the data reaches past the end of the file");
    const auto* in = reinterpret_cast<const unsigned char*>(m_data.constData()) + start;

    QByteArray out;
    if (m.Method == 0) {
        if (m.CompressedSize != m.Size) fail(m_path, member + ": stored sizes disagree");
        out = QByteArray(reinterpret_cast<const char*>(in), m.Size);
    } else {
        // One byte more than declared: a stream that fills it inflates beyond its declared size.
        out = QByteArray(qsizetype(m.Size) + 1, Qt::Uninitialized);
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) fail(m_path, "zlib could not start");
        z.next_in = const_cast<unsigned char*>(in);
        z.avail_in = m.CompressedSize;
        z.next_out = reinterpret_cast<unsigned char*>(out.data());
        z.avail_out = m.Size + 1;
        const int rc = inflate(&z, Z_FINISH);
        const uLong produced = z.total_out;
        const std::string message = z.msg ? z.msg : "";
        inflateEnd(&z);
        // This is checked before the return code, so an oversized stream is reported as such even
        // when inflate stopped short of the stream end.
        if (produced > m.Size) fail(m_path, member + " inflates beyond its declared size");
        if (rc != Z_STREAM_END)
            fail(m_path, member
                             + (rc == Z_DATA_ERROR ? ": damaged deflate data (" + message + ")"
                                                   : ": the deflate data is truncated"));
        // A stream that ended early but cleanly is also rejected, so the output always has exactly
        // the declared size.
        if (produced != m.Size) fail(m_path, member + " is shorter than its declared size");
        out.truncate(m.Size);
    }
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION  // the fuzz build lets mutated members through
    // The CRC covers the uncompressed bytes and is compared with the value from the central
    // directory.
    const uint32_t crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size())));
    if (crc != m.Crc) fail(m_path, member + ": CRC mismatch");
#endif
    return out;
}
