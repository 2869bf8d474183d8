#pragma once
// The output stage of dual channel mode: a feeder thread pulls decoded audio from the decoding
// channel into a ring; the library's mixing thread pulls the output stream's data out of it
// through the stream callback. The ring tells the engine exactly how much decoded audio has
// not been heard yet.
//
// Threads: the UI thread (create, free, flush, buffered bytes), the feeder thread (fill) and
// the library's mixing thread (stream callback).
// Locks: m_ringLock guards the ring positions and every flag below it, held only for copies
// and checks, never across a library call. m_fillLock is held by the feeder for one whole fill
// step (one read from the decoding channel and its copy) and by Reposition, so a flush and the
// seek that goes with it never interleave with a fill. Order: m_fillLock before m_ringLock.
// Waits: the stream callback waits at most kMaxWaitMs for prebuffering; the UI thread waits at
// most kMaxWaitMs for a fill in progress. The feeder is joined only after the read it may be
// in was made to return (the output stream freed, the source freed by FreeOutput's caller), so
// the join is as short as one read of a freed channel.
#include "tbassapi.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TOutputStage {
public:
    static constexpr uint32_t kInitialRing = 88200;
    static constexpr uint32_t kTransferBytes = 36864;
    static constexpr uint32_t kSilenceBytes = 4608;
    static constexpr int kMaxWaitMs = 150 * 20;

    TOutputStage() = default;
    ~TOutputStage();
    TOutputStage(const TOutputStage&) = delete;
    TOutputStage& operator=(const TOutputStage&) = delete;

    // Allocates the ring and blocks; `engineWindow` receives the source-lost message.
    bool InitOutputStage(const TBassApi* bass, QObject* engineWindow);
    // The output stream for `source`, or 0.
    uint32_t CreateOutput(uint32_t source, uint32_t sampleRate, bool padShortReads, uint32_t bits, uint32_t channels);
    // Frees the output stream and stops the feeder. `releaseSource` runs after the feeder was
    // told to quit and before it is joined: freeing the decoding channel there makes a read
    // the feeder waits in (a net stream whose server went silent) return at once.
    void FreeOutput(const std::function<void()>& releaseSource = {});
    // Empties the ring and starts prebuffering again.
    void FlushOutput();
    // Flushes and runs `seek` while no fill can run, so no old audio reaches the new ring. When
    // a fill does not end within kMaxWaitMs (its read is stuck) nothing is flushed or sought,
    // and the answer is false.
    bool Reposition(const std::function<void()>& seek);
    uint32_t BufferedBytes() const;
    // Asks the feeder for one fill step (it goes on by itself while there is room and the
    // output plays or prebuffers).
    void RequestFill();

    uint32_t OutputStream() const { return m_outputStream; }
    uint32_t RingSize() const;
    uint32_t Chunk() const { return m_chunk; }
    uint32_t BlockSize() const;
    bool Prebuffering() const;
    uint64_t TotalBytes() const;
    // Times the output asked for more than the ring held while the source went on.
    uint32_t Underruns() const { return m_underruns; }

    // The block of one fill for a format: channels x 576 bytes for 8-bit, x 1152 otherwise,
    // doubled above 22050 Hz; and 0.1 s of audio.
    static uint32_t BlockFor(uint32_t sampleRate, uint32_t bits, uint32_t channels);
    static uint32_t ChunkFor(uint32_t sampleRate, uint32_t bits, uint32_t channels);

private:
    static uint32_t streamProc(uint32_t handle, void* buffer, uint32_t length, void* user);
    uint32_t readForOutput(uint8_t* buffer, uint32_t length);
    void feederLoop();
    enum class TFillResult { Done, SourceLost };
    TFillResult fill();
    void flushLocked();
    uint32_t bufferedLocked() const;
    void askFeederToQuit();
    void stopFeeder();

    const TBassApi* m_bass = nullptr;
    QObject* m_engineWindow = nullptr;

    mutable std::mutex m_ringLock;
    std::condition_variable m_ringChanged;  // prebuffering ended, source ended, data arrived
    std::vector<uint8_t> m_ring;
    uint32_t m_readPos = 0, m_writePos = 0;
    bool m_prebuffering = false;
    bool m_sourceEnded = false;
    uint64_t m_totalBytes = 0;

    std::mutex m_fillLock;
    std::vector<uint8_t> m_transfer;
    std::vector<uint8_t> m_silence;

    // Set on the UI thread while no feeder runs; read by the feeder and the callback.
    std::atomic<uint32_t> m_sourceChannel{0};
    std::atomic<uint32_t> m_outputStream{0};
    std::atomic<bool> m_closing{false};
    std::atomic<uint32_t> m_underruns{0};
    uint32_t m_sampleRate = 0, m_bits = 16, m_channels = 2, m_chunk = 0;
    bool m_padShortReads = false;

    std::mutex m_requestLock;
    std::condition_variable m_requestSignal;
    bool m_fillRequested = false;
    bool m_quit = false;
    std::thread m_feeder;
};
