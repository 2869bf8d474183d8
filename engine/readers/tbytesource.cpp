/*
 * Byte sources read by position. TMemorySource copies from a memory block. TFileSource opens a
 * regular file read-only, serves small reads from two cached windows that are refilled in turn,
 * and sends larger reads straight to pread. Every ReadAt clips to the end of the data and returns
 * the number of bytes copied, which is 0 when nothing lies there.
 */
#include "tbytesource.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int64_t TMemorySource::ReadAt(int64_t position, void* buffer, int64_t count) {
    if (position < 0 || count <= 0 || static_cast<uint64_t>(position) >= m_size) return 0;
    // For example, size 100, position 90 and count 20 give 10 bytes.
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(m_size) - position);
    std::memcpy(buffer, m_data + position, static_cast<size_t>(n));
    return n;
}

TFileSource::~TFileSource() { Close(); }

bool TFileSource::Open(const QString& fileName) {
    Close();
    if (fileName.isEmpty()) return false;
    const QByteArray path = QFile::encodeName(fileName);
    int fd;
    do {
        // The call is retried when a signal interrupts it, and O_CLOEXEC keeps the descriptor out
        // of child processes.
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    // Only regular files are accepted; for a directory or a pipe the descriptor is closed again
    // and Open fails.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = st.st_size;
    return true;
}

void TFileSource::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    for (TWindow& w : m_windows) {
        // A start of -1 marks a window empty, so data from a previously opened file is never
        // served.
        w.start = -1;
        w.length = 0;
    }
    m_nextWindow = 0;
}

int64_t TFileSource::rawRead(int64_t position, void* buffer, int64_t count) {
    int64_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::pread(m_fd, out + done, static_cast<size_t>(count - done), position + done);
        if (n < 0 && errno == EINTR) continue;
        // The loop stops at end of file or on an error, so it can return fewer bytes than asked.
        if (n <= 0) break;
        done += n;
    }
    return done;
}

// Loads the window that holds `position`. A window near the end of the file is aligned to end
// at the end, so the tag blocks read from the tail share one read.
TFileSource::TWindow* TFileSource::fill(int64_t position) {
    TWindow& w = m_windows[m_nextWindow];
    // The windows are refilled in turn, so the last two regions read, such as a header and the
    // tail, stay cached together.
    m_nextWindow ^= 1;
    int64_t start = position;
    if (start + kWindow > m_size) start = std::max<int64_t>(0, m_size - kWindow);
    if (start > position) start = position;
    w.start = start;
    w.length = rawRead(start, w.data, kWindow);
    return &w;
}

int64_t TFileSource::ReadAt(int64_t position, void* buffer, int64_t count) {
    if (m_fd < 0 || position < 0 || count <= 0 || position >= m_size) return 0;
    count = std::min(count, m_size - position);
    auto inWindow = [&](const TWindow& w) {
        return w.start >= 0 && position >= w.start && position + count <= w.start + w.length;
    };
    for (const TWindow& w : m_windows) {
        if (inWindow(w)) {
            std::memcpy(buffer, w.data + (position - w.start), static_cast<size_t>(count));
            return count;
        }
    }
    // Reads of more than half a window go straight to the file and leave both windows as they are.
    if (count > kWindow / 2) return rawRead(position, buffer, count);
    const TWindow* w = fill(position);
    if (!inWindow(*w)) {
        // Short read (the file shrank): hand out what is there.
        if (position < w->start || position >= w->start + w->length) return 0;
        const int64_t n = w->start + w->length - position;
        std::memcpy(buffer, w->data + (position - w->start), static_cast<size_t>(n));
        return n;
    }
    std::memcpy(buffer, w->data + (position - w->start), static_cast<size_t>(count));
    return count;
}
