/*
 * Publishes the player on the D-Bus session bus through the MPRIS root and player interfaces. Two
 * adaptors attached to the service object answer property reads and method calls, forwarding each
 * one to the TMprisPlayer reference they share with the service, so every value is read from the
 * player at the moment it is asked for. Start registers the object path and then the bus name. The
 * Notify methods push PropertiesChanged or Seeked only after Start has succeeded, and the
 * destructor undoes registration only in that case.
 */
#include "tmprisservice.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QUrl>

namespace {
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// Stopped, and any value not handled in the switch, falls through to "Stopped".
QString statusText(TMprisPlayer::TStatus status) {
    switch (status) {
    case TMprisPlayer::TStatus::Playing:
        return QStringLiteral("Playing");
    case TMprisPlayer::TStatus::Paused:
        return QStringLiteral("Paused");
    case TMprisPlayer::TStatus::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}
}  // namespace

// org.mpris.MediaPlayer2: the application as a whole.
class TMprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    // The adaptors keep a reference to the player, so the player must outlive the service.
    TMprisRootAdaptor(QObject* parent, TMprisPlayer& player) : QDBusAbstractAdaptor(parent), m_player(player) {}
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Orvello"); }
    QString DesktopEntry() const { return QStringLiteral("orvello"); }
    // These are the schemes that OpenUri below accepts.
    QStringList SupportedUriSchemes() const {
        return {QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("mms")};
    }
    QStringList SupportedMimeTypes() const {
        return {QStringLiteral("audio/mpeg"),     QStringLiteral("audio/ogg"),   QStringLiteral("audio/x-vorbis+ogg"),
                QStringLiteral("audio/flac"),     QStringLiteral("audio/x-wav"), QStringLiteral("audio/x-aiff"),
                QStringLiteral("audio/x-ms-wma"), QStringLiteral("audio/mp4"),   QStringLiteral("audio/aac"),
                QStringLiteral("audio/x-mod"),    QStringLiteral("audio/x-s3m"), QStringLiteral("audio/x-xm"),
                QStringLiteral("audio/x-it")};
    }
public slots:
    void Raise() { m_player.Raise(); }
    void Quit() { m_player.Quit(); }

private:
    TMprisPlayer& m_player;
};

// org.mpris.MediaPlayer2.Player: playback.
class TMprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    TMprisPlayerAdaptor(QObject* parent, TMprisPlayer& player) : QDBusAbstractAdaptor(parent), m_player(player) {}

    QString PlaybackStatus() const { return statusText(m_player.Status()); }
    // The fixed rate is also reported as MinimumRate and MaximumRate, so clients see a single
    // allowed rate; SetRate accepts a write and ignores it.
    double Rate() const { return 1.0; }
    void SetRate(double) {}  // one rate only
    QVariantMap Metadata() const { return TMprisService::Metadata(m_player.CurrentTrack()); }
    double Volume() const { return m_player.Volume(); }
    // Out-of-range values are clamped rather than refused: 1.4 becomes 1.0 and -0.2 becomes 0.0.
    void SetVolume(double volume) { m_player.SetVolume(qBound(0.0, volume, 1.0)); }
    // Position appears in none of the Notify maps, so clients only get it when they read it; jumps
    // are announced through Seeked.
    qlonglong Position() const { return m_player.PositionUs(); }
    bool CanGoNext() const { return m_player.CanGoNext(); }
    bool CanGoPrevious() const { return m_player.CanGoPrevious(); }
    // Play is offered when there is a current track (Id >= 0) or a next one to move to, while
    // Pause needs a current track.
    bool CanPlay() const { return m_player.CurrentTrack().Id >= 0 || m_player.CanGoNext(); }
    bool CanPause() const { return m_player.CurrentTrack().Id >= 0; }
    bool CanSeek() const { return m_player.CanSeek(); }
    bool CanControl() const { return true; }

public slots:
    void Next() { m_player.Next(); }
    void Previous() { m_player.Previous(); }
    void Pause() { m_player.Pause(); }
    void PlayPause() { m_player.PlayPause(); }
    void Stop() { m_player.Stop(); }
    void Play() { m_player.Play(); }
    // A step from the current position; before the start means the start, past the end the
    // next track.
    void Seek(qlonglong offset) {
        // With the position at 10 000 000 µs and a length of 12 000 000, an offset of 5 000 000
        // moves to the next track if there is one and does nothing otherwise; an offset of -20 000
        // 000 clamps to 0.
        if (!m_player.CanSeek()) return;
        const TMprisPlayer::TTrack track = m_player.CurrentTrack();
        const qint64 target = m_player.PositionUs() + offset;
        if (target > track.LengthUs) {
            if (m_player.CanGoNext()) m_player.Next();
            return;
        }
        m_player.SetPositionUs(qMax<qint64>(0, target));
    }
    // Ignored for another track than the current one and for positions outside the track.
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
        if (!m_player.CanSeek()) return;
        const TMprisPlayer::TTrack track = m_player.CurrentTrack();
        // The id must match the current track's path, for id 7 "/org/orvello/track/7", so a
        // request aimed at a track that has since changed is dropped.
        if (track.Id < 0 || trackId.path() != TMprisService::TrackPath(track.Id)) return;
        // A position equal to the length is accepted.
        if (position < 0 || position > track.LengthUs) return;
        m_player.SetPositionUs(position);
    }
    void OpenUri(const QString& uri, const QDBusMessage& message) {
        // A file URI, a bare absolute path (what some clients send), or a stream address.
        const QUrl url(uri);
        const QString scheme = url.scheme().toLower();
        QString target;
        // The leading-slash test comes before the URL checks, so "/music/a.ogg" is used as it
        // stands; any other scheme leaves target empty and ends in the error reply.
        if (uri.startsWith(QLatin1Char('/')))
            target = uri;
        else if (url.isValid() && scheme == QLatin1String("file"))
            target = url.toLocalFile();
        else if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("mms")))
            target = uri;
        if (!target.isEmpty() && m_player.OpenUri(target)) return;
        // A delayed reply stops QtDBus from sending its automatic empty reply, so the caller
        // receives only the InvalidArgs error sent next.
        message.setDelayedReply(true);
        QDBusConnection::sessionBus().send(message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QStringLiteral("cannot open %1").arg(uri)));
    }

signals:
    void Seeked(qlonglong position);

private:
    TMprisPlayer& m_player;
};

// Both adaptors are children of this object, which attaches them to it and deletes them with it;
// an instanceName of "orvello" gives the bus name "org.mpris.MediaPlayer2.orvello".
TMprisService::TMprisService(TMprisPlayer& player, const QString& instanceName)
    : m_player(player), m_serviceName(QStringLiteral("org.mpris.MediaPlayer2.") + instanceName) {
    m_root = new TMprisRootAdaptor(this, player);
    m_adaptor = new TMprisPlayerAdaptor(this, player);
}

TMprisService::~TMprisService() {
    if (!m_started) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    bus.unregisterService(m_serviceName);
}

bool TMprisService::Start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The object is registered before the name, so the name only appears once the object can
    // answer; if the name is refused, the object is unregistered and a failed Start leaves nothing
    // behind.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this)) return false;
    if (!bus.registerService(m_serviceName)) {
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    m_started = true;
    return true;
}

// Every negative id maps to the one NoTrack path.
QString TMprisService::TrackPath(qint64 id) {
    return id < 0 ? QString::fromLatin1(kNoTrack) : QStringLiteral("/org/orvello/track/%1").arg(id);
}

// The track id is always present and is the only key for a negative id; other keys are added only
// when they have a value, and the artist is sent as a one-element list.
QVariantMap TMprisService::Metadata(const TMprisPlayer::TTrack& track) {
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackPath(track.Id))));
    if (track.Id < 0) return map;
    if (track.LengthUs > 0) map.insert(QStringLiteral("mpris:length"), qlonglong(track.LengthUs));
    if (!track.Title.isEmpty()) map.insert(QStringLiteral("xesam:title"), track.Title);
    if (!track.Artist.isEmpty()) map.insert(QStringLiteral("xesam:artist"), QStringList{track.Artist});
    if (!track.Album.isEmpty()) map.insert(QStringLiteral("xesam:album"), track.Album);
    if (!track.Url.isEmpty()) map.insert(QStringLiteral("xesam:url"), track.Url);
    return map;
}

// The signal carries the interface name, the changed values and an empty list of invalidated
// properties, and is dropped before Start has succeeded.
void TMprisService::propertiesChanged(const QString& interfaceName, const QVariantMap& changed) {
    if (!m_started) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << interfaceName << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

// The values are read from the adaptor at call time, so the signal matches what a client would
// read right after.
void TMprisService::NotifyStatus() {
    propertiesChanged(QString::fromLatin1(kPlayerInterface),
                      {{QStringLiteral("PlaybackStatus"), m_adaptor->PlaybackStatus()},
                       {QStringLiteral("CanPause"), m_adaptor->CanPause()},
                       {QStringLiteral("CanPlay"), m_adaptor->CanPlay()},
                       {QStringLiteral("CanSeek"), m_adaptor->CanSeek()}});
}

// A track change also changes what can be played, paused, skipped or sought, so those flags travel
// with the new metadata.
void TMprisService::NotifyTrack() {
    propertiesChanged(QString::fromLatin1(kPlayerInterface),
                      {{QStringLiteral("Metadata"), m_adaptor->Metadata()},
                       {QStringLiteral("CanGoNext"), m_adaptor->CanGoNext()},
                       {QStringLiteral("CanGoPrevious"), m_adaptor->CanGoPrevious()},
                       {QStringLiteral("CanPlay"), m_adaptor->CanPlay()},
                       {QStringLiteral("CanPause"), m_adaptor->CanPause()},
                       {QStringLiteral("CanSeek"), m_adaptor->CanSeek()}});
}

void TMprisService::NotifyVolume() {
    propertiesChanged(QString::fromLatin1(kPlayerInterface), {{QStringLiteral("Volume"), m_adaptor->Volume()}});
}

// Seeked carries the position read from the player when this is called.
void TMprisService::NotifySeeked() {
    if (m_started) emit m_adaptor->Seeked(m_player.PositionUs());
}

#include "tmprisservice.moc"
