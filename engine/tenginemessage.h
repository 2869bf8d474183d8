#pragma once
// Messages posted to the engine's hidden window by the audio library's threads, the output
// stage, the spectrum timer, the visualisation plug-in driver and plug-ins' commands. Posting is
// thread-safe; the handler runs on the UI thread.
#include "tvisdriver.h"

#include <QEvent>
#include <QString>
#include <cstdint>

inline constexpr int WM_USER = 0x400;
inline constexpr int kMsgEndSync = WM_USER + 107;
inline constexpr int kMsgNewFFTData = WM_USER + 108;
inline constexpr int kMsgMetaSync = WM_USER + 110;
inline constexpr int kMsgDownloadSync = WM_USER + 111;
inline constexpr int kMsgDecodeChannelLost = WM_USER + 120;
inline constexpr int kMsgSlideSync = WM_USER + 123;
// A visualisation plug-in's command (Param: its WM_COMMAND code).
inline constexpr int kMsgVisCommand = WM_USER + 124;

class TEngineMessage final : public QEvent {
public:
    static QEvent::Type EventType();
    // serial: the opened stream the message speaks of (0 = any); stale ones are dropped.
    TEngineMessage(int code, intptr_t param = 0, uint32_t serial = 0, QString text = {})
        : QEvent(EventType()), Code(code), Param(param), Serial(serial), Text(std::move(text)) {}
    const int Code;
    const intptr_t Param;
    const uint32_t Serial;
    const QString Text;  // the new stream title of a meta message
};

// A report of the visualisation plug-in driver (the "WM_BASSSendingData" message).
class TVisReportMessage final : public QEvent {
public:
    static QEvent::Type EventType();
    explicit TVisReportMessage(const TVisReport& report) : QEvent(EventType()), Report(report) {}
    const TVisReport Report;
};
