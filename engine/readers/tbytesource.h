#pragma once
// Where the readers take their bytes from: a file opened by name (read with pread, through two
// small cached windows, one for the head and one for the tail of the file) or a block of memory.
// Readers ask only for the bytes they need; nothing reads a whole file.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual int64_t Size() const = 0;
    // Copies up to `count` bytes from `position`; answers how many were copied (0 at or past
    // the end, and on a read error).
    virtual int64_t ReadAt(int64_t position, void* buffer, int64_t count) = 0;

    // True when all `count` bytes could be read.
    bool ReadExact(int64_t position, void* buffer, int64_t count) {
        return count >= 0 && position >= 0 && ReadAt(position, buffer, count) == count;
    }
};

class TMemorySource final : public TByteSource {
public:
    TMemorySource(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}
    int64_t Size() const override { return static_cast<int64_t>(m_size); }
    int64_t ReadAt(int64_t position, void* buffer, int64_t count) override;

private:
    const uint8_t* m_data;
    size_t m_size;
};

// A regular file opened read-only. The name is a Qt string; on Linux it becomes the local 8-bit
// (UTF-8) path, so names with blanks and non-ASCII characters work. Directories and other
// non-regular files are refused.
class TFileSource final : public TByteSource {
public:
    TFileSource() = default;
    ~TFileSource() override;
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;

    bool Open(const QString& fileName);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int64_t Size() const override { return m_size; }
    int64_t ReadAt(int64_t position, void* buffer, int64_t count) override;

private:
    static constexpr int64_t kWindow = 8192;
    struct TWindow {
        int64_t start = -1;
        int64_t length = 0;
        uint8_t data[kWindow];
    };
    int64_t rawRead(int64_t position, void* buffer, int64_t count);
    TWindow* fill(int64_t position);

    int m_fd = -1;
    int64_t m_size = 0;
    TWindow m_windows[2];
    int m_nextWindow = 0;
};
