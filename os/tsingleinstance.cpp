#include "tsingleinstance.h"

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TSingleInstance::TSingleInstance(const QString& name) {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath() + QStringLiteral("/orvello-%1").arg(getuid());
    QDir().mkpath(folder);
    m_path = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
    m_fd = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) return;  // no lock can be had: run rather than refuse to start
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno == EWOULDBLOCK) m_alreadyExists = true;
}

TSingleInstance::~TSingleInstance() {
    if (m_fd >= 0) ::close(m_fd);
}
