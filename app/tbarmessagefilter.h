#pragma once
// Turns the hook library's X11 client message for the bar window into a call of setPlayerpos,
// and tells the bar when the X server destroyed its window (with the window that held it).
#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>

class TBarMessageFilter final : public QAbstractNativeEventFilter {
public:
    // onMessage runs on the UI thread for every message 0x400 addressed to window;
    // onDestroyed when the window is destroyed (Qt does not see that event).
    TBarMessageFilter(uint32_t window, std::function<void()> onMessage, std::function<void()> onDestroyed);
    void setWindow(uint32_t window) { m_window = window; }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    uint32_t m_window;
    uint32_t m_atom = 0;
    std::function<void()> m_onMessage;
    std::function<void()> m_onDestroyed;
};
