#pragma once
// The player on the session bus as MPRIS 2 describes a media player (org.mpris.MediaPlayer2 and
// its .Player interface), so desktop media keys, panel applets and playerctl control it.
//
// The service holds no state of its own: it asks a TMprisPlayer (the bar) for everything and
// hands every request to it, so a request from the bus runs the same command a click runs.
// The owner calls the Notify* functions when something changed; the service then sends
// PropertiesChanged (or Seeked) with the new values. Everything runs on the UI thread.
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

// What the player offers; positions and lengths in microseconds, volume 0..1.
class TMprisPlayer {
public:
    enum class TStatus { Stopped, Playing, Paused };
    struct TTrack {
        qint64 Id = -1;  // a number that names the track while it is current; -1 = no track
        QString Title, Artist, Album, Url;
        qint64 LengthUs = 0;
    };
    virtual ~TMprisPlayer() = default;

    virtual TStatus Status() const = 0;
    virtual TTrack CurrentTrack() const = 0;
    virtual qint64 PositionUs() const = 0;
    virtual double Volume() const = 0;
    virtual bool CanGoNext() const = 0;
    virtual bool CanGoPrevious() const = 0;
    virtual bool CanSeek() const = 0;

    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void PlayPause() = 0;
    virtual void Stop() = 0;
    virtual void Next() = 0;
    virtual void Previous() = 0;
    virtual void SetPositionUs(qint64 position) = 0;
    virtual void SetVolume(double volume) = 0;
    // A file or stream address to play as the open button does; false when it cannot be.
    virtual bool OpenUri(const QString& uri) = 0;
    virtual void Raise() = 0;  // show the playlist window
    virtual void Quit() = 0;   // "Exit Orvello"
};

class TMprisRootAdaptor;
class TMprisPlayerAdaptor;

class TMprisService final : public QObject {
    Q_OBJECT
public:
    // The name on the bus is "org.mpris.MediaPlayer2." + `instanceName`.
    explicit TMprisService(TMprisPlayer& player, const QString& instanceName = QStringLiteral("orvello"));
    ~TMprisService() override;

    // Registers the object and the name; false without a session bus (the player runs on).
    bool Start();
    bool Started() const { return m_started; }

    void NotifyStatus();  // PlaybackStatus and what may change with it
    void NotifyTrack();   // Metadata and the Can* properties
    void NotifyVolume();
    void NotifySeeked();  // the position jumped (a seek, not the clock running on)

    // The object path of a track id ("/org/orvello/track/N" or MPRIS's "no track" path).
    static QString TrackPath(qint64 id);
    // The Metadata map of a track as MPRIS defines it.
    static QVariantMap Metadata(const TMprisPlayer::TTrack& track);

private:
    void propertiesChanged(const QString& interfaceName, const QVariantMap& changed);

    TMprisPlayer& m_player;
    QString m_serviceName;
    TMprisRootAdaptor* m_root = nullptr;       // owned by this object (Qt parent)
    TMprisPlayerAdaptor* m_adaptor = nullptr;  // owned by this object (Qt parent)
    bool m_started = false;
};
