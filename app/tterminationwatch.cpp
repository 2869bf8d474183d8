/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the Qt event loop. The handler only writes a
 * byte to a non-blocking pipe; a QSocketNotifier on the read end drains it and calls the stored
 * function.
 */
#include "tterminationwatch.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

// Signal context: writing one byte is all it does.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}
}  // namespace

TTerminationWatch::TTerminationWatch(std::function<void()> onSignalCallback) : m_onSignal(std::move(onSignalCallback)) {
    // If the pipe cannot be made, no handler is installed and the signals keep their defaults.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // Bytes from several signals are drained together and give a single callback.
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {}
        m_onSignal();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

TTerminationWatch::~TTerminationWatch() {
    for (int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, SIG_DFL);
    delete m_notifier;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}
