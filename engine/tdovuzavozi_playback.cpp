// Playing, pausing, stopping, seeking, volume and mute, the end of a stream, sound effects.
// Everything here runs on the UI thread; waits process pending events between short sleeps.
#include "tdovuzavozi.h"
#include "tenginemessage.h"
#include "tstreamtags.h"
#include "tsynccontext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kFadeMs = 500;
constexpr int32_t kRestart = 1;  // BASS_ChannelPlay: drop what is buffered

// Sleeps `ms` and lets the UI thread handle what is pending.
void sleepProcessing(int ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Length and position

uint32_t TDOVUZavozi::PlayLength() const {
    if (!m_streamKind || !m_decodeChannel) return 0;
    const uint64_t bytes = m_bass.BASS_ChannelGetLength(m_decodeChannel, BASS_POS_BYTE);
    if (bytes == 0 || int64_t(bytes) < 0) return 0;
    const double seconds = m_bass.BASS_ChannelBytes2Seconds(m_decodeChannel, bytes);
    return seconds > 0 ? uint32_t(std::llround(seconds * 1000.0)) : 0;
}

uint32_t TDOVUZavozi::Position() const {
    if (!m_streamKind || !m_decodeChannel) return 0;
    const uint64_t position = m_bass.BASS_ChannelGetPosition(m_decodeChannel, BASS_POS_BYTE);
    if (int64_t(position) <= 0) return 0;
    int64_t bytes = int64_t(position);
    if (!m_singleChannel) bytes -= m_output.BufferedBytes();
    if (bytes <= 0) return 0;
    const double seconds = m_bass.BASS_ChannelBytes2Seconds(m_decodeChannel, uint64_t(bytes));
    return seconds > 0 ? uint32_t(std::llround(seconds * 1000.0)) : 0;
}

bool TDOVUZavozi::CanSeek() const {
    if (!m_streamKind || m_netRadio) return false;
    if (m_netFile) return m_streamKind != skWMA && m_downloadDone;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Volume and mute

void TDOVUZavozi::SetVolume(uint32_t value) {
    if (!m_playerReady) return;
    m_volume = std::min<uint32_t>(value, 255);
    if (!m_muted) {
        m_bass.BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, m_volume * 39);
        m_bass.BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, m_volume * 39);
    }
}

void TDOVUZavozi::SetMute(bool mute, uint32_t fadeMs) {
    if (m_fading || !m_playerReady) return;
    fadeMs = std::min<uint32_t>(fadeMs, 3000);
    if (mute == m_muted) return;
    m_muted = mute;
    const bool slide = m_outputChannel != 0 && fadeMs >= 50;
    if (mute) {
        if (slide) {
            m_fading = true;
            m_bass.BASS_ChannelSlideAttribute(m_outputChannel, BASS_ATTRIB_VOL, 0.0f, kFadeMs);
            m_slideSync = setSync(m_outputChannel, BASS_SYNC_SLIDE, kMsgSlideSync, 0);
            if (!m_slideSync) m_fading = false;
        } else {
            m_bass.BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, 0);
            m_bass.BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 0);
            if (m_outputChannel) m_bass.BASS_ChannelSetAttribute(m_outputChannel, BASS_ATTRIB_VOL, 0.0f);
        }
    } else {
        m_bass.BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, m_volume * 39);
        m_bass.BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, m_volume * 39);
        if (slide) {
            m_fading = true;
            m_bass.BASS_ChannelSetAttribute(m_outputChannel, BASS_ATTRIB_VOL, 0.0f);
            m_bass.BASS_ChannelSlideAttribute(m_outputChannel, BASS_ATTRIB_VOL, 1.0f, kFadeMs);
            m_slideSync = setSync(m_outputChannel, BASS_SYNC_SLIDE, kMsgSlideSync, 1);
            if (!m_slideSync) m_fading = false;
        } else if (m_outputChannel) {
            m_bass.BASS_ChannelSetAttribute(m_outputChannel, BASS_ATTRIB_VOL, 1.0f);
        }
    }
}

void TDOVUZavozi::onSlideEnd(intptr_t target) {
    if (target == 0) {
        m_bass.BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, 0);
        m_bass.BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 0);
    }
    m_fading = false;
    if (m_slideSync && m_outputChannel) m_bass.BASS_ChannelRemoveSync(m_outputChannel, m_slideSync);
    m_slideSync = 0;
}

bool TDOVUZavozi::fadeOut() {
    if (m_muted) return false;
    const uint32_t serial = m_serial;
    SetMute(true, kFadeMs);
    // The slide ends after 500 ms; its message ends the wait. Bounded in case it never comes.
    QElapsedTimer waited;
    waited.start();
    while (m_fading && serial == m_serial && waited.elapsed() < 3000) sleepProcessing(20);
    m_fading = false;
    return true;
}

// Events handled during a fade can close the stream, open the next one or end it: the caller
// goes on only with the same stream in the mode it started from. Otherwise the volume the
// fade took is given back and the caller stops.
bool TDOVUZavozi::fadeOutKeeping(uint32_t serial, std::initializer_list<TPlayerMode> modes, bool* faded) {
    *faded = fadeOut();
    if (serial == m_serial && std::find(modes.begin(), modes.end(), m_mode) != modes.end()) return true;
    if (*faded) restoreVolume();
    return false;
}

void TDOVUZavozi::restoreVolume() {
    m_bass.BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, m_volume * 39);
    m_bass.BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, m_volume * 39);
    if (m_outputChannel) m_bass.BASS_ChannelSetAttribute(m_outputChannel, BASS_ATTRIB_VOL, 1.0f);
    m_muted = false;
}

void TDOVUZavozi::startSpectrumTimer() {
    // While a plug-in's window is open the plug-in shows the music; the bar's spectrum comes
    // back when it closes.
    if (OnNewFFTData && SpectrumTimer && !m_visWindow) SpectrumTimer->start();
}

// The timer is not stopped and started around each tick: a tick runs to its end before the next
// one can come (nothing in it handles events), which is what stopping it would ensure.
void TDOVUZavozi::spectrumTick() {
    if (m_mode != plmPlaying) {
        SpectrumTimer->stop();
        return;
    }
    const uint32_t active = m_outputChannel ? m_bass.BASS_ChannelIsActive(m_outputChannel) : BASS_ACTIVE_STOPPED;
    if (active != BASS_ACTIVE_PLAYING && active != BASS_ACTIVE_STALLED) {
        SpectrumTimer->stop();  // off until playing resumes
        return;
    }
    // 513 floats as the request has always been given; the library fills the first 256.
    float fft[513] = {};
    if (m_bass.BASS_ChannelGetData(m_outputChannel, fft, BASS_DATA_FFT512) == 0xFFFFFFFFu) {
        m_bands.fill(0);
        return;
    }
    UpdateBands(fft, 256, m_bands);
    QCoreApplication::postEvent(MessageWindow(), new TEngineMessage(kMsgNewFFTData));
}

// ---------------------------------------------------------------------------------------------
// Transport

// Waits until a net stream has buffered enough to play: a WMA stream until its own buffering
// reports 100 %, others until more than 75 % of the download buffer is ahead of the decoder.
// The wait also ends when everything has arrived or after kMaxBufferingMs; what came is played.
void TDOVUZavozi::waitNetBuffering(bool* ok) {
    constexpr qint64 kMaxBufferingMs = 10000;
    *ok = true;
    const uint32_t channel = m_decodeChannel;
    const uint32_t serial = m_serial;
    QElapsedTimer waited;
    waited.start();
    const bool wma = m_bass.BASS_StreamGetFilePosition(channel, BASS_FILEPOS_WMA_BUFFER) != UINT64_MAX;
    while (waited.elapsed() < kMaxBufferingMs) {
        if (wma) {
            const uint64_t percent = m_bass.BASS_StreamGetFilePosition(channel, BASS_FILEPOS_WMA_BUFFER);
            if (percent == UINT64_MAX) {
                *ok = false;
                break;
            }
            if (percent >= 100) break;
        } else {
            const uint64_t end = m_bass.BASS_StreamGetFilePosition(channel, BASS_FILEPOS_END);
            if (end == UINT64_MAX || end == 0) {
                *ok = false;
                break;
            }
            const uint64_t downloaded = m_bass.BASS_StreamGetFilePosition(channel, BASS_FILEPOS_DOWNLOAD);
            const uint64_t current = m_bass.BASS_StreamGetFilePosition(channel, BASS_FILEPOS_CURRENT);
            if (downloaded == UINT64_MAX || current == UINT64_MAX) {
                *ok = false;
                break;
            }
            const int64_t percent = (int64_t(downloaded) - int64_t(current)) * 100 / int64_t(end);
            if (percent > 75) break;
            if (m_netFile && downloaded >= end) break;  // all of it is here
        }
        if (m_bass.BASS_ChannelIsActive(channel) == BASS_ACTIVE_STOPPED) break;  // nothing more comes
        sleepProcessing(20);
        if (serial != m_serial) {
            *ok = false;
            return;
        }  // closed or replaced meanwhile
    }
    if (!*ok) {
        ShowEngineMessage(QStringLiteral("Error at buffering process."));
        m_decoderName.clear();
    }
}

void TDOVUZavozi::playFromReady() {
    // A Play handled while this one waits for net buffering would make a second output stream
    // on the same ring: it is refused.
    if (m_startingPlay) return;
    m_startingPlay = true;
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done{m_startingPlay};
    clearBands();
    if (m_outputChannel && !m_singleChannel) m_output.FreeOutput();
    m_outputChannel = 0;
    if (m_singleChannel) {
        m_outputChannel = m_decodeChannel;
    } else {
        if (m_netRadio || (m_netFile && m_streamKind == skWMA)) {
            bool ok = false;
            waitNetBuffering(&ok);
            if (!ok) return;
        }
        const uint32_t bits = (m_channelInfo.flags & BASS_SAMPLE_8BITS) ? 8 : 16;
        m_outputChannel =
            m_output.CreateOutput(m_decodeChannel, m_channelInfo.freq, m_netRadio, bits, m_channelInfo.chans);
    }
    if (!m_outputChannel) {
        ShowEngineMessage(QStringLiteral("Could not open the channel for play."));
        return;
    }
    applyEffects();
    if (!m_bass.BASS_ChannelPlay(m_outputChannel, kRestart)) return;
    setSync(m_decodeChannel, BASS_SYNC_END, kMsgEndSync);
    SetMode(plmPlaying);
    startSpectrumTimer();
}

void TDOVUZavozi::restartStream() {
    clearBands();
    if (!m_singleChannel) m_output.FlushOutput();
    if (m_bass.BASS_ChannelPlay(m_outputChannel, kRestart)) {
        SetMode(plmPlaying);
        startSpectrumTimer();
    }
}

void TDOVUZavozi::Play() {
    if (!m_streamKind) return;
    switch (m_mode) {
    case plmPlaying:
        return;
    case plmPaused:
        Pause(false);
        return;
    case plmStopped: {
        const uint32_t serial = m_serial;
        SetPosition(0);
        if (serial != m_serial || m_mode != plmStopped) return;  // closed or started meanwhile
        if (Position() == PlayLength()) {
            ShowEngineMessage(QStringLiteral("Playback reposition of opened stream is not allowed."));
            return;
        }
        if (m_netRadio) {
            SetMute(true, 0);
            const QString name = m_streamName;
            if (Open(name)) playFromReady();
            SetMute(false, kFadeMs);
            return;
        }
        restartStream();
        return;
    }
    case plmReady:
        playFromReady();
        return;
    case plmStandby:
        return;
    }
}

void TDOVUZavozi::Pause(bool pause) {
    if (pause) {
        if (m_mode != plmPlaying) return;
        bool faded = false;
        if (!fadeOutKeeping(m_serial, {plmPlaying}, &faded)) return;
        m_bass.BASS_ChannelPause(m_outputChannel);
        if (faded) restoreVolume();
        SetMode(plmPaused);
        return;
    }
    if (m_mode != plmPaused) return;
    if (!m_muted) SetMute(true, 0);
    if (m_netRadio) {
        const QString name = m_streamName;
        if (Open(name)) playFromReady();
    } else {
        const uint32_t at = Position();
        const uint32_t target = at <= 500 ? 0 : at - 500;
        // The rewind passes the same check as SetPosition: a stream that cannot be repositioned
        // (WMA net files, net files not fully downloaded) goes on where it paused.
        if (CanSeek() && target <= PlayLength()) {
            const uint64_t bytes = m_bass.BASS_ChannelSeconds2Bytes(m_decodeChannel, target / 1000.0);
            if (m_singleChannel)
                m_bass.BASS_ChannelSetPosition(m_decodeChannel, bytes, BASS_POS_BYTE);
            else
                m_output.Reposition([&] { m_bass.BASS_ChannelSetPosition(m_decodeChannel, bytes, BASS_POS_BYTE); });
        }
        clearBands();
        m_bass.BASS_ChannelPlay(m_outputChannel, kRestart);
    }
    SetMute(false, kFadeMs);
    SetMode(plmPlaying);
    startSpectrumTimer();
}

void TDOVUZavozi::Stop() {
    if (m_mode != plmPlaying && m_mode != plmPaused) return;
    bool faded = false;
    if (!fadeOutKeeping(m_serial, {plmPlaying, plmPaused}, &faded)) return;
    m_bass.BASS_ChannelStop(m_outputChannel);
    if (faded) restoreVolume();
    SetMode(plmStopped);
}

void TDOVUZavozi::SetPosition(uint32_t ms) {
    if (!CanSeek() || ms > PlayLength()) return;
    bool faded = false;
    if (!fadeOutKeeping(m_serial, {m_mode}, &faded)) return;
    const bool wasPlaying = m_outputChannel && m_bass.BASS_ChannelIsActive(m_outputChannel) == BASS_ACTIVE_PLAYING;
    const uint64_t bytes = m_bass.BASS_ChannelSeconds2Bytes(m_decodeChannel, ms / 1000.0);
    if (!m_singleChannel) {
        if (wasPlaying) m_bass.BASS_ChannelStop(m_outputChannel);
        m_output.Reposition([&] { m_bass.BASS_ChannelSetPosition(m_decodeChannel, bytes, BASS_POS_BYTE); });
        if (wasPlaying) {
            m_bass.BASS_ChannelPlay(m_outputChannel, kRestart);
            startSpectrumTimer();
        }
    } else {
        m_bass.BASS_ChannelSetPosition(m_decodeChannel, bytes, BASS_POS_BYTE);
    }
    if (faded) SetMute(false, kFadeMs);
}

void TDOVUZavozi::freeStream() {
    const uint32_t channel = m_decodeChannel;
    const uint8_t kind = m_streamKind;
    auto freeChannel = [&] {
        if (kind == skMusic)
            m_bass.BASS_MusicFree(channel);
        else
            m_bass.BASS_StreamFree(channel);
    };
    // The decoding channel goes before the feeder is joined: that ends a read the feeder may
    // wait in.
    if (!m_singleChannel)
        m_output.FreeOutput(freeChannel);
    else
        freeChannel();
    // Freeing waits for callbacks still running, and none comes later: the contexts can go.
    m_syncContexts.clear();
    m_decodeChannel = 0;
    m_outputChannel = 0;
}

void TDOVUZavozi::Close() {
    if (!m_streamKind) return;
    ++m_serial;  // what is still posted about this stream, and waits on it, see it is gone
    freeStream();
    m_slideSync = 0;
    m_fading = false;
    m_streamKind = skNone;
    m_streamName.clear();
    m_streamInfo.FileName.clear();
    m_streamInfo.FileSize = 0;
    m_streamInfo.SampleRate = 0;
    m_eqHandles.fill(0);
    m_echoHandle = m_reverbHandle = m_flangerHandle = m_rotateHandle = 0;
    clearNetState();
    if (m_mode != plmStandby) SetMode(plmStandby);
}

void TDOVUZavozi::clearNetState() {
    m_decoderName.clear();
    m_downloadDone = false;
    m_netFile = false;
    m_netRadio = false;
    m_netHeaders.clear();
}

// ---------------------------------------------------------------------------------------------
// End of stream

void TDOVUZavozi::onEndOfStream() {
    const uint32_t serial = m_serial;
    // The tail still in the output is heard first: at most the ring's audio and what the
    // library holds, so the wait ends in that time and a few seconds more.
    const uint64_t bytesPerSecond = uint64_t(m_channelInfo.freq) * std::max<uint32_t>(m_channelInfo.chans, 1)
                                    * ((m_channelInfo.flags & BASS_SAMPLE_8BITS) ? 1 : 2);
    const qint64 boundMs = 5000 + (bytesPerSecond ? qint64(uint64_t(m_output.RingSize()) * 1000 / bytesPerSecond) : 0);
    QElapsedTimer waited;
    waited.start();
    while (m_outputChannel && m_bass.BASS_ChannelIsActive(m_outputChannel) == BASS_ACTIVE_PLAYING
           && waited.elapsed() < boundMs) {
        sleepProcessing(50);
        if (serial != m_serial) return;  // closed or replaced meanwhile
    }
    if (serial != m_serial || !m_streamKind || m_mode != plmPlaying) return;
    SetMode(plmStopped);
    if (OnPlayEnd) OnPlayEnd(this);
}

// ---------------------------------------------------------------------------------------------
// Sound effects

void TDOVUZavozi::rotateDsp(uint32_t, uint32_t, void* buffer, uint32_t length, void* user) {
    auto* phase = static_cast<double*>(user);
    auto* samples = static_cast<int16_t*>(buffer);
    for (uint32_t i = 0; i + 1 < length / 2; i += 2) {
        samples[i] = int16_t(std::lround(samples[i] * std::fabs(std::sin(*phase))));
        samples[i + 1] = int16_t(std::lround(samples[i + 1] * std::fabs(std::cos(*phase))));
        *phase = std::fmod(*phase + 0.00003, M_PI);
    }
}

void TDOVUZavozi::SetEffectFlags(uint8_t flags) {
    m_effectFlags = flags;
    if (m_outputChannel) applyEffects();
}

void TDOVUZavozi::applyEffects() {
    const uint32_t ch = m_outputChannel;
    if (!ch) return;
    auto removeFx = [&](uint32_t& handle) {
        if (handle) m_bass.BASS_ChannelRemoveFX(ch, handle);
        handle = 0;
    };
    if (m_dx8EffectReady && (m_effectFlags & efEqualizer)) {
        for (int band = 0; band < 10; ++band) {
            if (m_eqHandles[band]) continue;
            m_eqHandles[band] = m_bass.BASS_ChannelSetFX(ch, BASS_FX_DX8_PARAMEQ, band + 1);
            bass_fx_parameq eq{m_eqCenters[band], m_eqBandwidths[band], 0.0f};
            if (m_eqHandles[band]) m_bass.BASS_FXSetParameters(m_eqHandles[band], &eq);
        }
    } else {
        for (uint32_t& handle : m_eqHandles) removeFx(handle);
    }
    if (m_dx8EffectReady && (m_effectFlags & efEcho)) {
        if (!m_echoHandle) m_echoHandle = m_bass.BASS_ChannelSetFX(ch, BASS_FX_DX8_ECHO, 0);
        bass_fx_echo echo{};
        if (m_echoHandle && m_bass.BASS_FXGetParameters(m_echoHandle, &echo)) {
            echo.wet_dry = m_echoLevel * 1.2f;
            echo.feedback = 30;
            m_bass.BASS_FXSetParameters(m_echoHandle, &echo);
        }
    } else {
        removeFx(m_echoHandle);
    }
    if (m_dx8EffectReady && (m_effectFlags & efReverb)) {
        if (!m_reverbHandle) m_reverbHandle = m_bass.BASS_ChannelSetFX(ch, BASS_FX_DX8_REVERB, 0);
        bass_fx_reverb reverb{0.0f, m_reverbLevel * 1.5f - 16.0f, 1000.0f, 0.1f};
        if (m_reverbHandle) m_bass.BASS_FXSetParameters(m_reverbHandle, &reverb);
    } else {
        removeFx(m_reverbHandle);
    }
    if (m_dx8EffectReady && (m_effectFlags & efFlanger)) {
        if (!m_flangerHandle) m_flangerHandle = m_bass.BASS_ChannelSetFX(ch, BASS_FX_DX8_FLANGER, 0);
        bass_fx_flanger flanger{m_flangerLevel * 1.5f, 75.0f, -60.0f, 5.0f, 0, 3.0f, 0};
        if (m_flangerHandle) m_bass.BASS_FXSetParameters(m_flangerHandle, &flanger);
    } else {
        removeFx(m_flangerHandle);
    }
    const bool stereo16 = !(m_channelInfo.flags & (BASS_SAMPLE_8BITS | BASS_SAMPLE_FLOAT)) && m_channelInfo.chans == 2;
    if ((m_effectFlags & efRotate) && stereo16) {
        if (!m_rotateHandle) {
            m_rotatePhase = M_PI / 4;
            m_rotateHandle = m_bass.BASS_ChannelSetDSP(ch, &TDOVUZavozi::rotateDsp, &m_rotatePhase, 0);
        }
    } else if (m_rotateHandle) {
        m_bass.BASS_ChannelRemoveDSP(ch, m_rotateHandle);
        m_rotateHandle = 0;
    }
}
