#pragma once
// The single-instance rule: one lock per user and name, held for the life of the process and
// dropped by the kernel when the process ends, also when it crashes. The lock file lives in
// $XDG_RUNTIME_DIR (else a private folder of the user's in the temporary folder), so separate
// runtime folders give separate instances (tests run side by side that way). The lock file is
// never opened through a symbolic link.
#include <QString>

class TSingleInstance {
public:
    explicit TSingleInstance(const QString& name);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // True when another process holds the lock ("the mutex already existed").
    bool AlreadyExists() const { return m_alreadyExists; }
    const QString& LockPath() const { return m_path; }

private:
    int m_fd = -1;
    bool m_alreadyExists = false;
    QString m_path;
};
