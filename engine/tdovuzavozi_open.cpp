// Opening streams and reading the stream information of files.
#include "tdovuzavozi.h"
#include "tenginemessage.h"
#include "tstreamtags.h"
#include "tsynccontext.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace {

// Channels opened only to read their length and format are decoding channels, so the library never
// plays them.
constexpr uint32_t kDecodeFlag = BASS_STREAM_DECODE;
// Module music: the exact length, notes stopped on a seek, ramping.
constexpr uint32_t kMusicFlags = BASS_MUSIC_PRESCAN | BASS_MUSIC_POSRESET | BASS_MUSIC_RAMPS;
// Extensions are held upper-case with the leading dot, the form callers pass after toUpper.
const QStringList kModuleExts = {".MO3", ".IT", ".XM", ".S3M", ".MTM", ".MOD", ".UMX"};
const QStringList kMidiExts = {".MID", ".MIDI", ".RMI", ".KAR"};

uint32_t bytesToMs(const TBassApi& bass, uint32_t channel, uint64_t bytes) {
    // A value with its top bit set, such as the library's -1 error result from a length query, is
    // treated like zero and gives 0.
    if (bytes == 0 || int64_t(bytes) < 0) return 0;
    const double seconds = bass.BASS_ChannelBytes2Seconds(channel, bytes);
    // Also catches a NaN or negative seconds value, which would otherwise make the conversion
    // meaningless.
    if (!(seconds > 0)) return 0;
    return uint32_t(std::llround(seconds * 1000.0));
}

// Text of `length` bytes at `offset` of a file, trailing blanks removed (module titles).
QString fileText(const QString& name, qint64 offset, qint64 length) {
    // Any open or seek failure yields an empty title, so the caller falls back to the file name.
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) return {};
    QByteArray bytes = file.read(length);
    // The field is cut at its first NUL byte, then trailing spaces and NULs are trimmed; e.g.
    // "Song\0junk" becomes "Song".
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0) bytes.truncate(zero);
    while (!bytes.isEmpty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.chop(1);
    // Bytes are read as Latin-1, so every byte maps to one character and no decoding step can
    // fail.
    return QString::fromLatin1(bytes);
}

// Overwrites every tag field of the info, including empty ones, with the ID3v1 values.
void copyId3v1(const TID3v1& tag, TStreamInfo& info) {
    info.Title = tag.Title;
    info.Artist = tag.Artist;
    info.Album = tag.Album;
    info.Year = tag.Year;
    info.Genre = tag.Genre;
    info.GenreID = tag.GenreID;
    info.Track = tag.Track;
    info.Comment = tag.Comment;
}

// GenreID is not touched here; it keeps whatever the info already held.
void copyId3v2(const TID3v2& tag, TStreamInfo& info) {
    info.Title = tag.Title;
    info.Artist = tag.Artist;
    info.Album = tag.Album;
    info.Year = tag.Year;
    info.Genre = tag.Genre;
    // The ID3v2 track number is narrowed to 8 bits, so 300 would be stored as 44.
    info.Track = uint8_t(tag.Track);
    info.Comment = tag.Comment;
}

// ID3v1 wins whenever it exists; the two tags are never merged, so an ID3v2 field is not used to
// fill a gap in ID3v1.
void copyMpegTags(const TMPEGaudio& mpeg, TStreamInfo& info) {
    if (mpeg.ID3v1.Exists)
        copyId3v1(mpeg.ID3v1, info);
    else if (mpeg.ID3v2.Exists)
        copyId3v2(mpeg.ID3v2, info);
}

// Library threads: read what the sync speaks of and post it.
void onSyncPost(uint32_t, uint32_t, uint32_t, void* user) {
    // The context is owned by m_syncContexts until the stream is freed, so it outlives every
    // callback the library makes for this sync.
    auto* context = static_cast<TSyncContext*>(user);
    // postEvent is the Qt way to hand work across threads; the serial travels with the message so
    // the UI-thread handler can drop reports of a stream that has since been replaced.
    QCoreApplication::postEvent(context->Window, new TEngineMessage(context->Code, context->Param, context->Serial));
}

// Runs on a library thread: it reads the current tags itself and posts only the finished title
// text.
void onMetaSync(uint32_t, uint32_t channel, uint32_t, void* user) {
    auto* context = static_cast<TSyncContext*>(user);
    QString title;
    // WMA streams carry their title in the WMA meta list; every other stream kind uses the
    // shoutcast-style meta block.
    if (context->StreamKind == skWMA) {
        const QList<QByteArray> meta = SplitTagList(context->Bass->BASS_ChannelGetTags(channel, BASS_TAG_WMA_META));
        for (const QByteArray& e : meta) {
            const qsizetype at = e.indexOf("Title=");
            if (at < 0) continue;
            const qsizetype start = at + 6 + 1;
            const qsizetype semicolon = e.indexOf(';', start);
            const qsizetype end = semicolon < 0 ? e.size() : semicolon - 1;
            if (end > start) title = QString::fromUtf8(e.mid(start, end - start));
            break;
        }
        // When no entry gives a usable title, MetaTitle makes the choice from the whole WMA list.
        if (title.isEmpty()) title = MetaTitle(meta);
    } else {
        const char* meta = context->Bass->BASS_ChannelGetTags(channel, BASS_TAG_META);
        QList<QByteArray> entries;
        // The length scan is capped at 65536 bytes, so a meta block without a terminating NUL is
        // not read past that bound.
        if (meta) entries << QByteArray(meta, int(qstrnlen(meta, 65536)));
        title = MetaTitle(entries);
    }
    // At most 255 characters reach the UI thread.
    title.truncate(255);
    QCoreApplication::postEvent(context->Window, new TEngineMessage(kMsgMetaSync, 0, context->Serial, title));
}

}  // namespace

// Both tests expect the extension upper-cased and with its dot, e.g. ".XM".
bool TDOVUZavozi::isModuleExt(const QString& upperExt) const { return kModuleExts.contains(upperExt); }
bool TDOVUZavozi::isMidiExt(const QString& upperExt) const { return kMidiExts.contains(upperExt); }

QString TDOVUZavozi::GetNativeFileExts() const {
    // Without a working audio library no extension is offered at all.
    if (!m_playerReady) return {};
    // Open and openUrl search this list for a lower-case extension to tell native formats from
    // others.
    QString exts = QStringLiteral("*.wav;*.mp3;*.mp1;*.mp2;*.ogg;*.aiff;*.mo3;*.it;*.xm;*.s3m;*.mtm;*.mod;*.umx;");
    // CD track and WMA/ASF extensions are offered only while their add-ons are loaded.
    if (BASSCDReady()) exts += QStringLiteral("*.cda;");
    if (BASSWMAReady()) exts += QStringLiteral("*.wma;*.asf;");
    return exts;
}

// Fills Info for a file without opening it for playback; the return value says whether the
// extension was recognised, while SupportedBy says whether the library can actually play it.
bool TDOVUZavozi::GetStreamInfo(const QString& FileName, TStreamInfo& Info, uint8_t& SupportedBy) {
    // The open stream is answered from the stored copy, so it is not read again; an empty name
    // never matches.
    if (!FileName.isEmpty() && FileName == m_streamName) {
        Info = m_streamInfo;
        SupportedBy = m_supportedBy;
        return true;
    }
    // 1.
    Info = TStreamInfo();
    // Sixteen bits is the default; only the branches that ask the library or the WAV reader change
    // it.
    Info.BitsPerSample = 16;
    Info.FileName = FileName;
    SupportedBy = sbNone;
    // 2.
    const QString ext = FileExtension(FileName).toUpper();
    // The extension includes its dot, so only two to four letters pass: ".XM" and ".MIDI" are
    // accepted, ".A" and ".FLACX" are not.
    if (ext.size() < 3 || ext.size() > 5) return false;
    // Network names are refused here; Open builds the information of http and mms addresses
    // itself.
    if (FileName.startsWith(QLatin1String("http:")) || FileName.startsWith(QLatin1String("mms:"))
        || FileName.startsWith(QLatin1String("ftp:")))
        return false;
    // 3.
    bool answer = false;
    // Hostile headers can make a reader's duration huge or not a number.
    auto msOf = [](double seconds) {
        // NaN and negatives fail the test and give 0; large values are clamped to INT32_MAX, and
        // 1.2346 s becomes 1235 ms.
        if (!(seconds > 0)) return int32_t(0);
        return int32_t(std::min(seconds * 1000.0 + 0.5, double(INT32_MAX)));
    };
    // Fields the library cannot fill stay zero, because the record starts zeroed.
    auto channelFormat = [&](uint32_t channel) {
        bass_channel_info ci{};
        m_bass.BASS_ChannelGetInfo(channel, &ci);
        return ci;
    };
    // Length and format of a channel opened only to read them.
    auto readChannelFormat = [&](uint32_t channel) {
        // Used by the module and fallback branches; the sample size is raised to 8 or 32 only when
        // the channel's flags say so.
        Info.Duration = int32_t(bytesToMs(m_bass, channel, m_bass.BASS_ChannelGetLength(channel, BASS_POS_BYTE)));
        const bass_channel_info ci = channelFormat(channel);
        Info.SampleRate = int32_t(ci.freq);
        Info.Channels = uint16_t(ci.chans);
        Info.Format = ci.ctype;
        if (ci.flags & BASS_SAMPLE_8BITS) Info.BitsPerSample = 8;
        if (ci.flags & BASS_SAMPLE_FLOAT) Info.BitsPerSample = 32;
    };
    if (ext == QLatin1String(".WAV")) {
        // An unreadable .WAV is still answered true, with default fields and SupportedBy left at
        // sbNone.
        if (m_wav->ReadFromFile(FileName) && m_wav->Valid) {
            Info.FileSize = int32_t(m_wav->FileSize);
            Info.SampleRate = int32_t(m_wav->SampleRate);
            Info.BitsPerSample = m_wav->BitsPerSample;
            Info.BitRate = int32_t(uint64_t(m_wav->BitsPerSample) * m_wav->SampleRate / 1000);
            Info.Duration = msOf(m_wav->Duration());
            Info.Channels = m_wav->Channels;
            if (m_playerReady) {
                const QByteArray path = FileName.toUtf8();
                // A decoding stream is opened only to learn the library's content type, then freed
                // at once.
                if (const uint32_t stream = m_bass.BASS_StreamCreateFile(0, path.constData(), 0, 0, kDecodeFlag)) {
                    Info.Format = channelFormat(stream).ctype;
                    m_bass.BASS_StreamFree(stream);
                }
                SupportedBy = sbLibrary;
            }
        }
        answer = true;
    } else if (ext == QLatin1String(".MP1") || ext == QLatin1String(".MP2") || ext == QLatin1String(".MP3")) {
        // As with WAV, an invalid MPEG file still makes the answer true, but SupportedBy stays
        // sbNone.
        if (m_mpeg->ReadFromFile(FileName) && m_mpeg->Valid()) {
            Info.FileSize = int32_t(m_mpeg->FileSize);
            Info.SampleRate = m_mpeg->SampleRate();
            Info.BitRate = m_mpeg->BitRate();
            Info.Duration = msOf(m_mpeg->Duration());
            copyMpegTags(*m_mpeg, Info);
            // Any channel mode other than "Mono" is counted as two channels.
            Info.Channels = m_mpeg->ChannelMode() == QLatin1String("Mono") ? 1 : 2;
            const QString layer = m_mpeg->Layer();
            // The layer name picks the library's content type; an unknown layer leaves Format at
            // 0.
            Info.Format = layer == QLatin1String("Layer III")  ? BASS_CTYPE_STREAM_MP3
                          : layer == QLatin1String("Layer II") ? BASS_CTYPE_STREAM_MP2
                          : layer == QLatin1String("Layer I")  ? BASS_CTYPE_STREAM_MP1
                                                               : 0;
            if (m_playerReady) SupportedBy = sbLibrary;
        }
        answer = true;
    } else if (ext == QLatin1String(".OGG")) {
        // The OGG reader's result is not checked, so whatever it filled in is copied and the
        // answer is true.
        m_ogg->ReadFromFile(FileName);
        Info.FileSize = int32_t(m_ogg->FileSize);
        Info.SampleRate = int32_t(m_ogg->SampleRate);
        Info.BitRate = m_ogg->BitRate();
        Info.Duration = msOf(m_ogg->Duration());
        Info.Channels = m_ogg->Channels;
        Info.Title = m_ogg->Title;
        Info.Artist = m_ogg->Artist;
        Info.Album = m_ogg->Album;
        Info.Year = m_ogg->Year();
        Info.Genre = m_ogg->Genre;
        Info.Track = uint8_t(m_ogg->Track());
        Info.Comment = m_ogg->Comment;
        Info.Format = BASS_CTYPE_STREAM_OGG;
        // OGG playback needs only the core library, so readiness of the player is enough.
        if (m_playerReady) SupportedBy = sbLibrary;
        answer = true;
    } else if (ext == QLatin1String(".AAC")) {
        m_aac->ReadFromFile(FileName);
        Info.FileSize = int32_t(m_aac->FileSize);
        Info.SampleRate = m_aac->SampleRate;
        Info.BitRate = int32_t(m_aac->BitRate / 1000);
        Info.Duration = msOf(m_aac->Duration());
        Info.Channels = m_aac->Channels;
        // Tags of an AAC file are read the same way as those of MPEG audio.
        TMPEGaudio tags;
        tags.ReadFromFile(FileName);
        copyMpegTags(tags, Info);
        // For AAC, SupportedBy is never raised above sbNone in this method.
        Info.Format = BASS_CTYPE_STREAM_AAC;
        answer = true;
    } else if (ext == QLatin1String(".WMA") || ext == QLatin1String(".ASF")) {
        m_wma->ReadFromFile(FileName);
        Info.FileSize = int32_t(m_wma->FileSize);
        Info.SampleRate = int32_t(m_wma->SampleRate);
        Info.BitRate = m_wma->BitRate;
        Info.Duration = msOf(m_wma->Duration);
        Info.Title = m_wma->Title;
        Info.Artist = m_wma->Artist;
        Info.Album = m_wma->Album;
        Info.Year = m_wma->Year;
        Info.Genre = m_wma->Genre;
        Info.Channels = m_wma->Channels;
        Info.Track = uint8_t(m_wma->Track);
        Info.Comment = m_wma->Comment;
        Info.Format = BASS_CTYPE_STREAM_WMA;
        // WMA and ASF count as playable only while the WMA add-on is loaded.
        if (BASSWMAReady()) SupportedBy = sbLibrary;
        answer = true;
    } else if (ext == QLatin1String(".CDA") && BASSCDReady()) {
        // The drive is found by the file name's first character; when several drive entries match,
        // the last one wins.
        int drive = -1;
        for (int i = 0; i < m_cdDrives.size(); ++i)
            if (!FileName.isEmpty() && m_cdDrives[i].startsWith(FileName[0], Qt::CaseInsensitive)) drive = i;
        // The track number is taken from the two characters before ".cda"; "D:/Track03.cda" gives
        // 3, and the add-on receives the zero-based 2.
        const int track = FileName.size() >= 6 ? FileName.mid(FileName.size() - 6, 2).toInt() : 0;
        // The add-on's -1 is an error.
        const uint32_t bytes =
            drive >= 0 && track > 0 ? m_cd.BASS_CD_GetTrackLength(uint32_t(drive), uint32_t(track - 1)) : UINT32_MAX;
        // UINT32_MAX is the add-on's -1 error as an unsigned value; on error only the defaults are
        // kept.
        if (bytes != UINT32_MAX) {
            Info.FileSize = int32_t(bytes);
            Info.SampleRate = 44100;
            // CD audio is 44100 Hz, 16-bit, stereo: 44100 × 16 × 2 = 1,411,200 bits per second,
            // about 1411 kbit/s.
            Info.BitRate = 1411;
            // CD audio is 176,400 bytes per second, so milliseconds = bytes × 1000 / 176400 =
            // bytes × 10 / 1764; 176400 bytes gives 1000 ms.
            Info.Duration = int32_t(uint64_t(bytes) * 10 / 1764);
            Info.Channels = 2;
            Info.Track = uint8_t(track - 1);
            Info.Format = BASS_CTYPE_STREAM_CD;
            SupportedBy = sbLibrary;
        }
        answer = true;
    } else if (isModuleExt(ext)) {
        // Each module format stores its title at its own offset and width in the header; MO3 and
        // UMX are not read and fall back to the file name.
        Info.FileSize = int32_t(QFileInfo(FileName).size());
        if (ext == QLatin1String(".MOD"))
            Info.Title = fileText(FileName, 0, 20);
        else if (ext == QLatin1String(".XM"))
            Info.Title = fileText(FileName, 17, 20);
        else if (ext == QLatin1String(".IT") || ext == QLatin1String(".MTM"))
            Info.Title = fileText(FileName, 4, 20);
        else if (ext == QLatin1String(".S3M"))
            Info.Title = fileText(FileName, 0, 28);
        if (m_playerReady) {
            const QByteArray path = FileName.toUtf8();
            // Unlike WAV and MPEG, a module counts as recognised only when the library actually
            // loads it, with prescan for an exact length.
            if (const uint32_t music = m_bass.BASS_MusicLoad(0, path.constData(), 0, 0, BASS_MUSIC_PRESCAN, 0)) {
                readChannelFormat(music);
                // Modules have no meaningful bit rate, so it is reported as 0.
                Info.BitRate = 0;
                m_bass.BASS_MusicFree(music);
                SupportedBy = sbLibrary;
                answer = true;
            }
        }
    } else if (isMidiExt(ext)) {
        // No sound font is ever loaded: MIDI files are not playable.
    } else {
        // Any other extension is tried directly in the library; the answer is true only if a
        // decoding stream opens.
        Info.FileSize = int32_t(QFileInfo(FileName).size());
        if (m_playerReady) {
            const QByteArray path = FileName.toUtf8();
            if (const uint32_t stream = m_bass.BASS_StreamCreateFile(0, path.constData(), 0, 0, kDecodeFlag)) {
                readChannelFormat(stream);
                // Bytes per millisecond times 8 is kbit/s; 1,000,000 bytes over 60,000 ms gives
                // 1e6 / 7500 ≈ 133.
                Info.BitRate = Info.Duration > 0 ? int32_t(std::llround(Info.FileSize / (Info.Duration * 0.125))) : 0;
                m_bass.BASS_StreamFree(stream);
                SupportedBy = sbLibrary;
                answer = true;
            }
        }
    }
    // 4.
    if (answer && Info.Title.isEmpty()) Info.Title = QFileInfo(FileName).fileName();
    return answer;
}

// Registers a library sync whose callback posts `code` with `param` to the hidden window, tagged
// with the current serial; callers therefore set syncs only after the serial has been raised for
// the new stream.
uint32_t TDOVUZavozi::setSync(uint32_t channel, uint32_t type, int code, intptr_t param) {
    auto context = std::make_unique<TSyncContext>();
    context->Window = MessageWindow();
    context->Bass = &m_bass;
    context->Serial = m_serial;
    context->StreamKind = m_streamKind;
    context->Code = code;
    context->Param = param;  // complete before the library can call back
    // Meta-data syncs need the tag-reading callback; every other sync just posts its code and
    // parameter.
    bass_sync_cb* proc = type == BASS_SYNC_META || type == BASS_SYNC_WMA_META || type == BASS_SYNC_WMA_CHANGE
                             ? &onMetaSync
                             : &onSyncPost;
    const uint32_t sync = m_bass.BASS_ChannelSetSync(channel, type, 0, proc, context.get());
    // The context is kept only when the sync exists; otherwise the unique_ptr frees it on return
    // and the library holds no pointer to it.
    if (sync) m_syncContexts.push_back(std::move(context));
    return sync;
}

void TDOVUZavozi::resumeAfterFailedOpen(bool wasPlaying) {
    // Undoes Open's own pause: playback resumes only if it was playing before and is still paused
    // now.
    if (wasPlaying && m_mode == plmPaused) Pause(false);
}

void TDOVUZavozi::showChannelCountMessage(const QString& name) {
    ShowEngineMessage(QStringLiteral("Channel count exceeds. (Max Channels : %1)\n -> ").arg(kMaxChannels) + name);
}

// The readers see only what a file's extension promises, and nothing of a stream address: the
// channel the library opened tells the real count. The previous stream is still open here.
bool TDOVUZavozi::channelCountAccepted(uint32_t channel, uint8_t kind, const QString& name, bool wasPlaying) {
    bass_channel_info ci{};
    // A failed query or zero channels is refused just like more than kMaxChannels.
    if (m_bass.BASS_ChannelGetInfo(channel, &ci) && ci.chans >= 1 && ci.chans <= kMaxChannels) return true;
    // Module channels must be released with the music call, every other kind with the stream call.
    if (kind == skMusic)
        m_bass.BASS_MusicFree(channel);
    else
        m_bass.BASS_StreamFree(channel);
    showChannelCountMessage(name);
    resumeAfterFailedOpen(wasPlaying);
    return false;
}

bool TDOVUZavozi::Open(const QString& nameGiven) {
    // 1.
    if (!m_playerReady) {
        // Nothing is opened before the library is ready; the caller gets false after the message.
        ShowEngineMessage(QStringLiteral("Player is not ready !"));
        return false;
    }
    // 2.
    QString name = nameGiven;
    // A name may arrive wrapped in quotes, as from a command line; one leading and one trailing
    // quote are stripped.
    if (name.startsWith(QLatin1Char('"'))) name.remove(0, 1);
    if (name.endsWith(QLatin1Char('"'))) name.chop(1);
    // 3.
    const bool isUrl = name.startsWith(QLatin1String("http://")) || name.startsWith(QLatin1String("mms://"));
    TStreamInfo info;
    uint8_t supportedBy = sbNone;
    // An address gets only a skeleton; its format, channels and tags come from the opened channel
    // and openUrl.
    if (isUrl) {
        info.BitsPerSample = 16;
        info.FileName = name;
        info.BitRate = 0;
    } else if (!GetStreamInfo(name, info, supportedBy)) {
        ShowEngineMessage(QStringLiteral("Invalid or unsupported stream file.\n -> ") + name);
        return false;
    }
    // 4.
    if (info.Channels > kMaxChannels) {
        showChannelCountMessage(name);
        return false;
    }
    // 5.
    const bool wasPlaying = m_streamKind != skNone && m_mode == plmPlaying;
    if (wasPlaying) Pause(true);

    // With single channel requested, the channel is created playable by itself; otherwise it is a
    // decoding channel.
    const uint32_t flags = m_requestedSingleChannel ? 0 : BASS_STREAM_DECODE;
    if (isUrl) {
        if (!openUrl(name, info, flags, wasPlaying)) return false;
    } else {
        // 6.
        const QString ext = FileExtension(name).toUpper();
        const QByteArray path = name.toUtf8();
        uint32_t channel = 0;
        uint8_t kind = skLibrary;
        // The kind is set to CD track even without the add-on, in which case channel stays 0 and
        // the failure message follows.
        if (ext == QLatin1String(".CDA")) {
            if (BASSCDReady()) channel = m_cd.BASS_CD_StreamCreateFile(path.constData(), flags);
            kind = skCDTrack;
        } else if (isModuleExt(ext)) {
            channel = m_bass.BASS_MusicLoad(0, path.constData(), 0, 0, kMusicFlags | flags, 0);
            kind = skMusic;
        } else {
            channel = m_bass.BASS_StreamCreateFile(0, path.constData(), 0, 0, flags);
            bass_channel_info ci{};
            // WMA content opened through the core library is marked as WMA, so later meta handling
            // takes the WMA path.
            if (channel && m_bass.BASS_ChannelGetInfo(channel, &ci)
                && (ci.ctype == BASS_CTYPE_STREAM_WMA || ci.ctype == BASS_CTYPE_STREAM_WMA_MP3))
                kind = skWMA;
        }
        if (!channel) {
            ShowEngineMessage(QStringLiteral("Invalid or unsupported stream file.\n -> ") + name);
            resumeAfterFailedOpen(wasPlaying);
            return false;
        }
        // On refusal the new channel is already freed and the old stream resumed.
        if (!channelCountAccepted(channel, kind, name, wasPlaying)) return false;
        // 7.
        Close();
        ++m_serial;
        m_decodeChannel = channel;
        m_streamKind = kind;
        // Module length comes from the loaded channel, which was opened with prescan for an exact
        // figure.
        if (kind == skMusic)
            info.Duration = int32_t(bytesToMs(m_bass, channel, m_bass.BASS_ChannelGetLength(channel, BASS_POS_BYTE)));
    }
    // The opened channel's rate, channel count and type override whatever the readers guessed.
    m_channelInfo = {};
    m_bass.BASS_ChannelGetInfo(m_decodeChannel, &m_channelInfo);
    info.SampleRate = int32_t(m_channelInfo.freq);
    info.Channels = uint16_t(m_channelInfo.chans);
    info.Format = m_channelInfo.ctype;
    // 8.
    const bool eightBit = (m_channelInfo.flags & BASS_SAMPLE_8BITS) != 0;
    // A 32-bit source is refused, as is an 8-bit channel where 16 bits were expected; the new
    // stream is then torn down completely.
    if (info.BitsPerSample == 32 || (info.BitsPerSample == 16 && eightBit)) {
        // Nothing of the refused stream stays: its syncs, its net state.
        ++m_serial;
        freeStream();
        m_streamKind = skNone;
        clearNetState();
        ShowEngineMessage(info.BitsPerSample == 32 ? QStringLiteral("TDOVUZavozi does not support 32-bit sources.")
                                                   : QStringLiteral("Sound card does not support 16-bit sources."));
        return false;
    }
    // 9.
    const QString lowerExt = FileExtension(name).toLower();
    // Native extensions and net radio are named by stream kind; other files get a name only for
    // AAC or MP4 content.
    if ((!lowerExt.isEmpty() && GetNativeFileExts().contains(lowerExt)) || (isUrl && m_netRadio)) {
        switch (m_streamKind) {
        case skCDTrack:
            m_decoderName = QStringLiteral("basscd.dll");
            break;
        case skWMA:
            m_decoderName = QStringLiteral("basswma.dll");
            break;
        case skMIDI:
            m_decoderName = QStringLiteral("bassmidi.dll");
            break;
        default:
            m_decoderName = info.Format == BASS_CTYPE_STREAM_AAC || info.Format == BASS_CTYPE_STREAM_MP4
                                ? QStringLiteral("bass_aac.dll")
                                : QStringLiteral("bass.dll");
        }
    } else if (info.Format == BASS_CTYPE_STREAM_AAC || info.Format == BASS_CTYPE_STREAM_MP4) {
        m_decoderName = QStringLiteral("bass_aac.dll");
    } else {
        m_decoderName.clear();  // no add-on announces other extensions
    }
    // 10.
    m_singleChannel = m_requestedSingleChannel;
    m_streamName = name;
    m_supportedBy = supportedBy;
    m_streamInfo = info;
    SetMode(plmReady);
    return true;
}

bool TDOVUZavozi::openUrl(const QString& url, TStreamInfo& info, uint32_t flags, bool wasPlaying) {
    const QString upperExt = FileExtension(url).toUpper();
    // 1.
    if ((upperExt == QLatin1String(".ASF") || upperExt == QLatin1String(".WMA")) && !BASSWMAReady()) {
        ShowEngineMessage(QStringLiteral("Load BASSWMA.DLL or Winamp input plug-in for ASF/WMA file."));
        resumeAfterFailedOpen(wasPlaying);
        return false;
    }
    // 2.
    if (isMidiExt(upperExt)) {
        if (BASSMIDIReady()) ShowEngineMessage(QStringLiteral("None of sound font is loaded."));
        resumeAfterFailedOpen(wasPlaying);
        return false;
    }
    const QByteArray address = url.toUtf8();
    const uint32_t channel = m_bass.BASS_StreamCreateURL(address.constData(), 0, flags, nullptr, nullptr);
    if (!channel) {
        ShowEngineMessage(QStringLiteral("Invalid or unsupported URL stream.\n -> ") + url);
        resumeAfterFailedOpen(wasPlaying);
        return false;
    }
    bass_channel_info ci{};
    m_bass.BASS_ChannelGetInfo(channel, &ci);
    // The content type decides the kind, as for local files, before the channel count check.
    const uint8_t kind = ci.ctype == BASS_CTYPE_STREAM_WMA || ci.ctype == BASS_CTYPE_STREAM_WMA_MP3 ? skWMA : skLibrary;
    if (!channelCountAccepted(channel, kind, url, wasPlaying)) return false;
    // 3.
    Close();
    ++m_serial;
    m_decodeChannel = channel;
    m_streamKind = kind;
    // 4.
    const QString lowerExt = FileExtension(url).toLower();
    // An address with a native extension is a net file with a length; anything else is treated as
    // a net radio stream.
    const bool known = !lowerExt.isEmpty()
                       && (GetNativeFileExts().contains(lowerExt) || GetAddOnFileExts().contains(lowerExt)
                           || GetPluginFileExts().contains(lowerExt));
    m_netRadio = !known;
    m_netFile = known;
    if (m_netRadio) {
        if (kind == skWMA) {
            // 5.
            for (const QByteArray& e : SplitTagList(m_bass.BASS_ChannelGetTags(channel, BASS_TAG_WMA))) {
                // The WMA bit rate is given in bits per second: "Bitrate=128000" becomes 128.
                if (e.startsWith("Bitrate="))
                    info.BitRate = LeadingNumber(e.mid(8)) / 1000;
                else if (e.toLower().contains("title="))
                    info.Title = QString::fromUtf8(e.mid(6));
            }
            const QList<QByteArray> meta = SplitTagList(m_bass.BASS_ChannelGetTags(channel, BASS_TAG_WMA_META));
            // A title in the first meta entry overrides one found in the header tags.
            if (!meta.isEmpty() && meta.first().contains("Title=")) info.Title = QString::fromUtf8(meta.first().mid(6));
            // Both the meta and the stream-change syncs post the same message, so either event
            // refreshes the title.
            setSync(channel, BASS_SYNC_WMA_META, kMsgMetaSync);
            setSync(channel, BASS_SYNC_WMA_CHANGE, kMsgMetaSync);
        } else {
            // 6.
            const char* headers = m_bass.BASS_ChannelGetTags(channel, BASS_TAG_ICY);
            if (!headers) headers = m_bass.BASS_ChannelGetTags(channel, BASS_TAG_HTTP);
            const QList<QByteArray> entries = SplitTagList(headers);
            m_netHeaders = entries.join('\n');
            info.BitRate = HeaderBitRate(entries);
            const char* meta = m_bass.BASS_ChannelGetTags(channel, BASS_TAG_META);
            info.Title = meta ? ExtractStreamTitle(QByteArray(meta, int(qstrnlen(meta, 65536)))) : QString();
            setSync(channel, BASS_SYNC_META, kMsgMetaSync);
        }
    } else {
        // 7.
        if (upperExt == QLatin1String(".OGG")) {
            for (const QByteArray& e : SplitTagList(m_bass.BASS_ChannelGetTags(channel, BASS_TAG_OGG))) {
                // Comment names are compared without regard to case (encoders write "title=" too).
                const QByteArray key = e.left(e.indexOf('=') + 1).toUpper();
                // Reading stops at the title entry, so artist, genre or album entries after it are
                // not read.
                if (key == "TITLE=") {
                    info.Title = QString::fromUtf8(e.mid(6));
                    break;
                }
                if (key == "ARTIST=")
                    info.Artist = QString::fromUtf8(e.mid(7));
                else if (key == "GENRE=")
                    info.Genre = QString::fromUtf8(e.mid(6));
                else if (key == "ALBUM=")
                    info.Album = QString::fromUtf8(e.mid(6));
            }
        } else if (kind == skWMA) {
            for (const QByteArray& e : SplitTagList(m_bass.BASS_ChannelGetTags(channel, BASS_TAG_WMA))) {
                if (e.startsWith("FileSize="))
                    info.FileSize = LeadingNumber(e.mid(9));
                else if (e.startsWith("Bitrate="))
                    info.BitRate = LeadingNumber(e.mid(8)) / 1000;
                else if (e.startsWith("Title="))
                    info.Title = QString::fromUtf8(e.mid(6));
                else if (e.startsWith("Author="))
                    info.Artist = QString::fromUtf8(e.mid(7));
            }
            // When the WMA tags give no title, one is made from the address.
            if (info.Title.isEmpty()) info.Title = TitleFromUrl(url);
        } else {
            info.Title = TitleFromUrl(url);
        }
        // 9.
        m_netHeaders = SplitTagList(m_bass.BASS_ChannelGetTags(channel, BASS_TAG_HTTP)).join('\n');
        info.Duration = int32_t(bytesToMs(m_bass, channel, m_bass.BASS_ChannelGetLength(channel, BASS_POS_BYTE)));
        // UINT64_MAX is the library's -1 error; then neither size nor download state is taken from
        // it.
        const uint64_t end = m_bass.BASS_StreamGetFilePosition(channel, BASS_FILEPOS_END);
        if (end != UINT64_MAX) {
            if (kind != skWMA) {
                info.FileSize = int32_t(std::min<uint64_t>(end, INT32_MAX));
                const double seconds = info.Duration / 1000.0;
                // Bytes per second divided by 125 is kbit/s; 4,800,000 bytes over 240 s gives
                // 20000 / 125 = 160.
                info.BitRate = seconds > 0 ? int32_t(std::llround(double(end) / (seconds * 125))) : 0;
            }
            // A file already fully downloaded is marked done now, and no download sync is set.
            if (m_bass.BASS_StreamGetFilePosition(channel, BASS_FILEPOS_DOWNLOAD) == end) m_downloadDone = true;
        }
        if (!m_downloadDone) setSync(channel, BASS_SYNC_DOWNLOAD, kMsgDownloadSync);
    }
    return true;
}

void TDOVUZavozi::onMeta(const QString& title) {
    // A title arriving after the stream was closed is ignored.
    if (!m_streamKind) return;
    m_streamInfo.Title = title;
    updateVisHost();  // the visualisation thread is told the new title
    if (OnGetMeta) OnGetMeta(this, title);
}

// Only MPEG audio names are read; ID3v1 is taken when present, else ID3v2.
void TDOVUZavozi::readNetFileTags(const QString& url, uint32_t channel, TStreamInfo& info) {
    const QString upperExt = FileExtension(url).toUpper();
    if (upperExt != QLatin1String(".MP3") && upperExt != QLatin1String(".MP2") && upperExt != QLatin1String(".MP1"))
        return;
    if (const char* v1 = m_bass.BASS_ChannelGetTags(channel, BASS_TAG_ID3)) {
        TID3v1 tag;
        // An ID3v1 tag is a fixed 128-byte block.
        if (tag.ReadFromMemory(v1, 128)) copyId3v1(tag, info);
    } else if (const char* v2 = m_bass.BASS_ChannelGetTags(channel, BASS_TAG_ID3V2)) {
        // The block's own header gives its size: 10 bytes and a 28-bit length.
        const auto* h = reinterpret_cast<const uint8_t*>(v2);
        // Each size byte carries 7 bits; bytes 00 00 02 01 give (2 << 7) | 1 = 257, plus the
        // 10-byte header makes 267.
        const int64_t size = 10
                             + ((int64_t(h[6] & 0x7f) << 21) | (int64_t(h[7] & 0x7f) << 14)
                                | (int64_t(h[8] & 0x7f) << 7) | int64_t(h[9] & 0x7f));
        TID3v2 tag;
        if (tag.ReadFromMemory(v2, size)) copyId3v2(tag, info);
    }
}

void TDOVUZavozi::onDownloaded() {
    // A download report arriving after the stream was freed changes nothing.
    if (!m_decodeChannel) return;
    m_downloadDone = true;
    readNetFileTags(m_streamName, m_decodeChannel, m_streamInfo);
    const uint64_t end = m_bass.BASS_StreamGetFilePosition(m_decodeChannel, BASS_FILEPOS_END);
    // Size and length are read again now that the whole file is present, so they replace the
    // earlier estimates.
    if (end != UINT64_MAX) m_streamInfo.FileSize = int32_t(std::min<uint64_t>(end, INT32_MAX));
    m_streamInfo.Duration =
        int32_t(bytesToMs(m_bass, m_decodeChannel, m_bass.BASS_ChannelGetLength(m_decodeChannel, BASS_POS_BYTE)));
    updateVisHost();
    // Listeners receive the final duration in milliseconds.
    if (OnDownloaded) OnDownloaded(this, uint32_t(m_streamInfo.Duration));
}
