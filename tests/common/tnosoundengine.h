#pragma once
// The engine over the built audio library on device 0 ("no sound", still in real time), for
// tests of what drives it (the playlist window, the bar's transport), and a bounded wait that
// keeps the UI thread's events running. Header only: link engine_core to use it.
#include "tdovuzavozi.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <functional>
#include <memory>

namespace testsupport {

// Handles events until `done` holds or `timeoutMs` passes; whether it held.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

inline bool HaveAudioLibrary() { return QFileInfo::exists(BuiltProgramFolder() + "libbass.so"); }

// The libraries are read from the built program folder; nothing is written there.
inline std::unique_ptr<TDOVUZavozi> MakeNoSoundEngine() {
    TDOVUZavozi::SetInitDevice(0);
    auto engine = std::make_unique<TDOVUZavozi>(nullptr, 0, 0, BuiltProgramFolder());
    TDOVUZavozi::SetInitDevice(1);
    if (engine->Bass().Library.Loaded()) engine->Bass().BASS_SetConfig(BASS_CONFIG_BUFFER, 3000);
    return engine;
}

// A 16-bit stereo WAV of a sine at 44100 Hz.
inline QString WriteWav(const QString& path, double seconds, double frequency = 440) {
    WriteFile(path, WavBytes(Sine16(frequency, seconds, 44100, 2), 44100, 2));
    return path;
}

}  // namespace testsupport
