#pragma once
// SIGTERM, SIGINT and SIGHUP (a session ending, a service manager stopping us) close the bar
// the orderly way, so the hook is removed and the playlist saved.
#include <QObject>
#include <functional>

class QSocketNotifier;

class TTerminationWatch final : public QObject {
public:
    explicit TTerminationWatch(std::function<void()> onSignal);
    ~TTerminationWatch() override;

private:
    QSocketNotifier* m_notifier = nullptr;
    std::function<void()> m_onSignal;
};
