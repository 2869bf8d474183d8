#pragma once
// Our reader of ordinary zip archives: the central directory, stored and deflated members,
// CRC checked. Archives come from outside and are untrusted: every size and offset is checked
// against the file, member sizes and counts are capped, and a member that inflates beyond its
// declared size is refused, so a hostile package fails with an ESkinError and never exhausts
// memory.
#include "skinhelpers.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

class EZipError : public ESkinError {
public:
    using ESkinError::ESkinError;
};

class TZipReader {
public:
    static constexpr qint64 kMaxArchiveSize = 256ll << 20;  // whole package file
    static constexpr uint32_t kMaxMemberSize = 64u << 20;   // one member, uncompressed
    static constexpr int kMaxMembers = 4096;

    struct TMember {
        QString Name;
        uint16_t Flags = 0;
        uint16_t Method = 0;
        uint32_t Crc = 0;
        uint32_t CompressedSize = 0;
        uint32_t Size = 0;
        uint32_t LocalOffset = 0;
    };

    // Opens the package at path and reads its directory; throws EZipError (the reader is then
    // closed). Any package open before is closed first.
    void Open(const QString& path);
    // The same over bytes already in memory; `name` stands in for the path in messages.
    void OpenData(QByteArray data, const QString& name = QString());
    void Close();

    bool IsOpen() const { return m_open; }
    const QString& FileName() const { return m_path; }
    const std::vector<TMember>& Members() const { return m_members; }

    // Index of the member called `name` without regard to letter case, or -1.
    int Find(const QString& name) const;
    // Extracts the member called `name` into `out` and answers how many members it extracted:
    // 1, or 0 when the name is absent (`out` is then empty). A damaged, encrypted or oversized
    // member throws EZipError.
    int Extract(const QString& name, QByteArray& out) const;
    QByteArray ExtractAt(int index) const;

private:
    void readDirectory();

    QByteArray m_data;
    QString m_path;
    std::vector<TMember> m_members;
    bool m_open = false;
};
