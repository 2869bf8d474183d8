#include "toutputstage.h"

#include "tenginemessage.h"
#include "tmessagebox.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstring>

using namespace std::chrono_literals;

TOutputStage::~TOutputStage() { FreeOutput(); }

bool TOutputStage::InitOutputStage(const TBassApi* bass, QObject* engineWindow) {
    m_bass = bass;
    m_engineWindow = engineWindow;
    try {
        m_ring.assign(kInitialRing, 0);
        m_transfer.assign(kTransferBytes, 0);
        m_silence.assign(kSilenceBytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

uint32_t TOutputStage::BlockFor(uint32_t sampleRate, uint32_t bits, uint32_t channels) {
    uint32_t block = bits <= 8 ? channels * 576 : channels * 1152;
    if (sampleRate > 22050) block *= 2;
    return block;
}

// A tenth of a second of audio: the ring holds two to four of them, prebuffering ends at two.
uint32_t TOutputStage::ChunkFor(uint32_t sampleRate, uint32_t bits, uint32_t channels) {
    return bits / 8 * sampleRate * channels / 10;
}

uint32_t TOutputStage::BlockSize() const { return BlockFor(m_sampleRate, m_bits, m_channels); }

uint32_t TOutputStage::RingSize() const {
    std::lock_guard lock(m_ringLock);
    return uint32_t(m_ring.size());
}

bool TOutputStage::Prebuffering() const {
    std::lock_guard lock(m_ringLock);
    return m_prebuffering;
}

uint64_t TOutputStage::TotalBytes() const {
    std::lock_guard lock(m_ringLock);
    return m_totalBytes;
}

uint32_t TOutputStage::CreateOutput(uint32_t source, uint32_t sampleRate, bool padShortReads, uint32_t bits,
                                    uint32_t channels) {
    if (!m_bass || m_ring.empty() || channels == 0 || sampleRate == 0) return 0;
    // One output stream at a time drains the ring.
    if (m_outputStream) FreeOutput();
    stopFeeder();
    m_closing = false;
    m_padShortReads = padShortReads;
    m_sampleRate = sampleRate;
    m_bits = bits;
    m_channels = channels;

    const uint32_t stream = m_bass->BASS_StreamCreate(sampleRate, channels, bits == 8 ? BASS_SAMPLE_8BITS : 0,
                                                      &TOutputStage::streamProc, this);
    if (!stream) return 0;

    m_chunk = ChunkFor(sampleRate, bits, channels);
    // One read fills a block, which grows with the channel count.
    const uint32_t block = BlockFor(sampleRate, bits, channels);
    try {
        if (m_transfer.size() < block) m_transfer.assign(block, 0);
    } catch (const std::bad_alloc&) {
        m_bass->BASS_StreamFree(stream);
        return 0;
    }
    {
        // Two to four chunks, three when resized; but never less than three blocks: at low
        // rates (three chunks no larger than a block) no fill would fit and prebuffering,
        // which the stream callback waits for, would never end.
        const uint64_t blocks = uint64_t(3) * block;
        const uint64_t least = std::max<uint64_t>(uint64_t(2) * m_chunk, blocks);
        const uint64_t most = std::max<uint64_t>(uint64_t(4) * m_chunk, blocks);
        std::lock_guard lock(m_ringLock);
        if (m_ring.size() < least || m_ring.size() > most) {
            try {
                m_ring.assign(std::max<uint64_t>(uint64_t(3) * m_chunk, blocks), 0);
            } catch (const std::bad_alloc&) {
                m_ring.clear();
            }
        }
    }
    if (RingSize() == 0) {
        m_bass->BASS_StreamFree(stream);
        return 0;
    }
    m_sourceChannel = source;
    {
        std::lock_guard lock(m_ringLock);
        flushLocked();
    }
    m_outputStream = stream;
    try {
        std::lock_guard lock(m_requestLock);
        m_quit = false;
        m_fillRequested = false;
        m_feeder = std::thread(&TOutputStage::feederLoop, this);
    } catch (const std::system_error&) {
        m_outputStream = 0;
        m_bass->BASS_StreamFree(stream);
        ShowMessage(QStringLiteral("Unable to create Play Thread."), QStringLiteral("Error"), TMsgIcon::Error);
        return 0;
    }
    return stream;
}

void TOutputStage::FreeOutput(const std::function<void()>& releaseSource) {
    m_closing = true;
    const uint32_t stream = m_outputStream.exchange(0);
    // The library waits for a running callback of the stream before it returns; the callback
    // itself waits at most kMaxWaitMs, and wakes at once on the source's end set here.
    {
        std::lock_guard lock(m_ringLock);
        m_sourceEnded = true;
    }
    m_ringChanged.notify_all();
    askFeederToQuit();
    if (stream && m_bass && m_bass->BASS_StreamFree) m_bass->BASS_StreamFree(stream);
    if (releaseSource) releaseSource();
    stopFeeder();
}

void TOutputStage::askFeederToQuit() {
    {
        std::lock_guard lock(m_requestLock);
        m_quit = true;
    }
    m_requestSignal.notify_all();
}

void TOutputStage::stopFeeder() {
    askFeederToQuit();
    if (m_feeder.joinable()) m_feeder.join();
}

void TOutputStage::flushLocked() {
    m_readPos = 0;
    m_writePos = 0;
    m_totalBytes = 0;
    m_prebuffering = true;
    m_sourceEnded = false;
}

void TOutputStage::FlushOutput() { Reposition({}); }

bool TOutputStage::Reposition(const std::function<void()>& seek) {
    std::unique_lock fill(m_fillLock, std::defer_lock);
    // A fill holds the lock for one read. A read that does not end in time is stuck in its
    // channel (a net stream waiting for its server): seeking would wait for it as well.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxWaitMs);
    while (!fill.try_lock()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    {
        std::lock_guard lock(m_ringLock);
        flushLocked();
    }
    if (seek) seek();
    m_ringChanged.notify_all();
    return true;
}

uint32_t TOutputStage::bufferedLocked() const {
    if (m_writePos >= m_readPos) return m_writePos - m_readPos;
    return m_writePos + uint32_t(m_ring.size()) - m_readPos;
}

uint32_t TOutputStage::BufferedBytes() const {
    std::lock_guard lock(m_ringLock);
    return bufferedLocked();
}

void TOutputStage::RequestFill() {
    {
        std::lock_guard lock(m_requestLock);
        m_fillRequested = true;
    }
    m_requestSignal.notify_one();
}

void TOutputStage::feederLoop() {
    for (;;) {
        {
            std::unique_lock lock(m_requestLock);
            m_requestSignal.wait(lock, [this] { return m_fillRequested || m_quit; });
            if (m_quit) return;
            m_fillRequested = false;
        }
        if (!m_outputStream) return;
        if (fill() == TFillResult::SourceLost) {
            QCoreApplication::postEvent(m_engineWindow, new TEngineMessage(kMsgDecodeChannelLost));
        }
    }
}

TOutputStage::TFillResult TOutputStage::fill() {
    std::lock_guard fillGuard(m_fillLock);
    const uint32_t block = BlockSize();
    const uint32_t need = block;
    {
        std::lock_guard lock(m_ringLock);
        if (!m_outputStream || m_sourceEnded) return TFillResult::Done;
        if (uint32_t(m_ring.size()) - bufferedLocked() <= need) return TFillResult::Done;
    }
    // Read without the ring lock: decoding may take a while, and the callback keeps draining.
    const uint32_t got = m_bass->BASS_ChannelGetData(m_sourceChannel, m_transfer.data(), block);
    if (got == UINT32_MAX) {  // the library's -1: the end, or an error
        const bool lost = m_bass->BASS_ErrorGetCode() == BASS_ERROR_HANDLE && !m_closing;
        {
            std::lock_guard lock(m_ringLock);
            m_sourceEnded = true;
        }
        m_ringChanged.notify_all();
        return lost ? TFillResult::SourceLost : TFillResult::Done;
    }
    uint32_t bytes = std::min(got, block);
    // A short read is the end, unless the source is a net stream waiting for its server.
    bool stalled = false;
    if (bytes < block) {
        if (m_padShortReads) {
            // A live stream that stalls goes on with silence instead of ending.
            std::memset(m_transfer.data() + bytes, m_bits == 8 ? 0x80 : 0, block - bytes);
            bytes = block;
        } else {
            // A net file that stalls leaves the output starved until data comes again; the
            // stream callback's requests try again.
            stalled = m_bass->BASS_ChannelIsActive(m_sourceChannel) == BASS_ACTIVE_STALLED;
        }
    }
    bool again = false;
    {
        std::lock_guard lock(m_ringLock);
        if (bytes == 0) {
            if (!stalled) m_sourceEnded = true;
        } else {
            m_totalBytes += bytes;
            const uint32_t size = uint32_t(m_ring.size());
            const uint32_t first = std::min(bytes, size - m_writePos);
            std::memcpy(m_ring.data() + m_writePos, m_transfer.data(), first);
            std::memcpy(m_ring.data(), m_transfer.data() + first, bytes - first);
            m_writePos = (m_writePos + bytes) % size;
            if (bytes < block && !stalled) m_sourceEnded = true;
            const uint32_t free = size - bufferedLocked();
            if (m_prebuffering && (free <= need || bufferedLocked() >= 2 * m_chunk)) m_prebuffering = false;
            again = !m_sourceEnded && !stalled && free > need;
        }
    }
    m_ringChanged.notify_all();
    if (again) {
        const uint32_t state = m_bass->BASS_ChannelIsActive(m_outputStream);
        if (state == BASS_ACTIVE_PLAYING || state == BASS_ACTIVE_STALLED || Prebuffering()) RequestFill();
    }
    return TFillResult::Done;
}

uint32_t TOutputStage::streamProc(uint32_t, void* buffer, uint32_t length, void* user) {
    return static_cast<TOutputStage*>(user)->readForOutput(static_cast<uint8_t*>(buffer), length);
}

// Mixing thread. Never holds a lock across a library call.
uint32_t TOutputStage::readForOutput(uint8_t* buffer, uint32_t length) {
    std::unique_lock lock(m_ringLock);
    if (m_prebuffering && !m_sourceEnded) {
        lock.unlock();
        RequestFill();
        lock.lock();
        m_ringChanged.wait_for(lock, std::chrono::milliseconds(kMaxWaitMs),
                               [this] { return !m_prebuffering || m_sourceEnded || m_closing; });
    }
    const uint32_t size = uint32_t(m_ring.size());
    const uint32_t count = std::min(length, bufferedLocked());
    if (size > 0 && count > 0) {
        const uint32_t first = std::min(count, size - m_readPos);
        std::memcpy(buffer, m_ring.data() + m_readPos, first);
        std::memcpy(buffer + first, m_ring.data(), count - first);
        m_readPos = (m_readPos + count) % size;
    }
    const bool ended = m_sourceEnded;
    lock.unlock();
    if (count < length && ended) return count | BASS_STREAMPROC_END;
    if (count < length) ++m_underruns;
    RequestFill();
    return count;
}
