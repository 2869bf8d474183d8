/*
 * Carries a list of strings from one process to another over a local socket. Send frames the list
 * as a 16-byte header (magic, version, body size) followed by a QDataStream body of a count and
 * the strings, writes it and waits for a one-byte answer, all against one shared deadline. On the
 * listening side, Listen creates the server once, accept gives every new connection a read timer
 * and passes it to read, and read waits until the whole frame has arrived before parsing it,
 * answering and emitting Received. Normalise prepares start arguments to be sent.
 */
#include "tinstancechannel.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QUrl>

// One message: a 4-byte magic, a 4-byte version, an 8-byte size of what follows, then a
// QDataStream of the QStringList. The answer is one byte, 1 = taken.
namespace {
constexpr quint32 kMagic = 0x4f52564c;  // "ORVL"
constexpr quint32 kVersion = 1;
constexpr int kHeaderSize = 16;
constexpr int kReadTimeoutMs = 10000;  // a client that stalls is dropped after this
}  // namespace

TInstanceChannel::TInstanceChannel(QObject* parent) : QObject(parent) {}

TInstanceChannel::~TInstanceChannel() {
    if (m_server) m_server->close();
}

bool TInstanceChannel::Listen(const QString& path) {
    if (!m_server) {
        m_server = new QLocalServer(this);
        // UserAccessOption lets only the user who runs this process connect to the socket.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &TInstanceChannel::accept);
    }
    // A socket file left at the same path would make listen fail, so it is removed first.
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

void TInstanceChannel::accept() {
    // One newConnection signal can stand for several pending connections, so the loop drains them
    // all.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        // The timer is a child of the socket and is deleted with it; when it fires, the connection
        // is dropped whether or not its message is complete.
        connect(timeout, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timeout->start(kReadTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Data may already be buffered before the readyRead connection existed, so the socket is
        // read once straight away.
        read(socket);
    }
}

void TInstanceChannel::read(QLocalSocket* socket) {
    if (socket->bytesAvailable() < kHeaderSize) return;
    // peek leaves the header in the buffer, so a partial frame waits for the next readyRead and is
    // read again from its start.
    QByteArray header = socket->peek(kHeaderSize);
    QDataStream head(header);
    quint32 magic = 0, version = 0;
    qint64 size = 0;
    head >> magic >> version >> size;
    if (magic != kMagic || version != kVersion || size < 0 || size > kMaxBytes) {
        socket->abort();
        return;
    }
    // For a body size of 40, nothing is consumed until 56 bytes are available.
    if (socket->bytesAvailable() < kHeaderSize + size) return;  // more to come
    socket->read(kHeaderSize);
    const QByteArray body = socket->read(size);
    QDataStream in(body);
    quint32 count = 0;
    in >> count;
    QStringList items;
    // A count above kMaxItems skips parsing entirely and the sender is answered 0; empty strings
    // are dropped without failing the message.
    if (count <= quint32(kMaxItems)) {
        items.reserve(int(count));
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            QString item;
            in >> item;
            if (in.status() == QDataStream::Ok && !item.isEmpty()) items << item;
        }
    }
    const bool ok = count <= quint32(kMaxItems) && in.status() == QDataStream::Ok;
    socket->write(QByteArray(1, ok ? 1 : 0));
    socket->flush();
    socket->disconnectFromServer();
    // Received is emitted only after the answer is written, and only for a list that parsed and
    // kept at least one item.
    if (ok && !items.isEmpty()) emit Received(items);
}

bool TInstanceChannel::Send(const QString& path, const QStringList& items, int timeoutMs) {
    // Empty or oversized lists are refused before any connection is made.
    if (items.isEmpty() || items.size() > kMaxItems) return false;
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out << quint32(items.size());
        for (const QString& item : items) out << item;
    }
    // The body is checked against the same byte bound that read enforces, so a message that read
    // would reject is never sent.
    if (body.size() > kMaxBytes) return false;
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out << kMagic << kVersion << qint64(body.size());
    }
    message += body;

    QElapsedTimer clock;
    clock.start();
    // All waits share one deadline: with timeoutMs 5000 and a connect taking 1200 ms, 3800 ms
    // remain for the writes and the answer, and 0 once the deadline has passed.
    auto left = [&] { return int(qMax<qint64>(0, timeoutMs - clock.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(left())) return false;
    socket.write(message);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(left())) return false;
    if (!socket.waitForReadyRead(left())) return false;
    char answer = 0;
    // Success needs exactly one byte, with the value 1.
    return socket.read(&answer, 1) == 1 && answer == 1;
}

QStringList TInstanceChannel::Normalise(const QStringList& arguments, const QString& workingDirectory) {
    QStringList items;
    const QDir here(workingDirectory);
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) continue;
        const QUrl url(argument);
        const QString scheme = url.scheme().toLower();
        // http and mms addresses pass unchanged, file URLs become local paths, and anything else
        // is resolved against the working directory: "../a.mp3" in "/home/u/music" becomes
        // "/home/u/a.mp3", while absolute paths stay as they are.
        if (scheme == QLatin1String("http") || scheme == QLatin1String("mms")) {
            items << argument;
        } else if (scheme == QLatin1String("file")) {
            items << QDir::cleanPath(url.toLocalFile());
        } else {
            items << QDir::cleanPath(here.absoluteFilePath(argument));
        }
    }
    return items;
}
