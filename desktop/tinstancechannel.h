#pragma once
// Files handed from a second start to the running player. The first instance listens on a
// local socket beside its single-instance lock; a second start with arguments connects, sends
// them and leaves once they were taken. Reading is asynchronous and bounded, so a second start
// with thousands of names, or a client that stalls or sends garbage, never blocks the first
// instance's window. Everything runs on the UI thread.
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

class TInstanceChannel final : public QObject {
    Q_OBJECT
public:
    explicit TInstanceChannel(QObject* parent = nullptr);
    ~TInstanceChannel() override;

    // The first instance: listens at `path`. A socket file left there by an instance that died
    // is replaced (the caller holds the single-instance lock, so nobody else listens there).
    bool Listen(const QString& path);

    // A second instance: hands `items` to the first and waits at most `timeoutMs` for it to
    // take them; true when it did.
    static bool Send(const QString& path, const QStringList& items, int timeoutMs = 5000);

    // The arguments of a start as the first instance needs them: file names made absolute
    // against `workingDirectory`, stream addresses and file URLs as file names, empty ones left
    // out.
    static QStringList Normalise(const QStringList& arguments, const QString& workingDirectory);

    // Bounds of one message: the names it may carry and its size in bytes.
    static constexpr int kMaxItems = 100000;
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

signals:
    void Received(const QStringList& items);

private:
    void accept();
    void read(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
};
