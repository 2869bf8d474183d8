#include "tsingleinstance.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The per-user folder for the lock when there is no runtime folder: made private (0700) when
// missing; refused when it is a symbolic link, not a folder, or another user's, since whoever
// controls it could hold our lock or point it elsewhere.
bool makePrivateFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
    if ((info.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0) return false;
    return true;
}

}  // namespace

TSingleInstance::TSingleInstance(const QString& name) {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::tempPath() + QStringLiteral("/orvello-%1").arg(::getuid());
        if (!makePrivateFolder(folder)) {
            std::fprintf(stderr,
                         "orvello: %s is not a private folder of this user; running without "
                         "the single-instance lock\n",
                         qPrintable(folder));
            return;
        }
    }
    m_path = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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
