#pragma once
// Turns the hook library's X11 client message for the bar window into a call of setPlayerpos.
#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>

class TBarMessageFilter final : public QAbstractNativeEventFilter {
public:
    // onMessage runs on the UI thread for every message 0x400 addressed to window.
    TBarMessageFilter(uint32_t window, std::function<void()> onMessage);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    uint32_t m_window;
    uint32_t m_atom = 0;
    std::function<void()> m_onMessage;
};
