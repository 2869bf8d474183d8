#pragma once
// The engine with the real audio library in a program folder of the test's own, on device 0
// ("no sound", still in real time) unless a test asks for the sound server; messages recorded.
#include "tdovuzavozi.h"
#include "testsupport.h"
#include "tmessagebox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace enginetest {

inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Processes events for `ms`.
inline void RunEvents(int ms) {
    WaitUntil([] { return false; }, ms);
}

class TEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(testsupport::BuiltProgramFolder() + "libbass.so"))
            ORVELLO_TOOL_UNAVAILABLE("no audio library");
        testsupport::MakeProgramFolder(m_dir.path() + "/program");
        m_previous = SetMessageHandler([this](const TMessageRequest& r) {
            Messages << r.Text;
            return TMsgResult::Ok;
        });
        CreateEngine();
    }
    // A new engine in the test's program folder, its events recorded.
    void CreateEngine() {
        TDOVUZavozi::SetInitDevice(Device());
        Engine = std::make_unique<TDOVUZavozi>(nullptr, OwnerWindow(), OwnerWindow(), m_dir.path() + "/program/");
        TDOVUZavozi::SetInitDevice(1);
        ASSERT_TRUE(Engine->PlayerReady());
        Engine->Bass().BASS_SetConfig(BASS_CONFIG_BUFFER, 3000);
        Engine->OnModeChange = [this](TDOVUZavozi*, TPlayerMode from, TPlayerMode to) {
            Events << QStringLiteral("mode %1->%2").arg(int(from)).arg(int(to));
        };
        Engine->OnPlayEnd = [this](TDOVUZavozi*) { Events << QStringLiteral("end"); };
    }
    void TearDown() override {
        Engine.reset();
        SetMessageHandler(m_previous);
    }
    virtual int Device() const { return 0; }
    // The native window the engine is given as its owner's (0: none).
    virtual quintptr OwnerWindow() const { return 0; }

    // A 16-bit WAV of a sine in the test's folder.
    QString Wav(const QString& name, double seconds, int rate = 44100, int channels = 2, double frequency = 440) {
        const QString path = m_dir.file(name);
        testsupport::WriteFile(
            path, testsupport::WavBytes(testsupport::Sine16(frequency, seconds, rate, channels), rate, channels));
        return path;
    }
    // An encoded file made by the ffmpeg tool; empty when it could not be made.
    QString Encoded(const QString& name, const QString& lavfi, const QStringList& codec) {
        const QString path = m_dir.file(name);
        QStringList args{"-loglevel", "error", "-y", "-f", "lavfi", "-i", lavfi};
        args << codec << path;
        return QProcess::execute("ffmpeg", args) == 0 ? path : QString();
    }
    QString Folder() const { return m_dir.path(); }

    std::unique_ptr<TDOVUZavozi> Engine;
    QStringList Messages;
    QStringList Events;

private:
    testsupport::TTempDir m_dir;
    TMessageHandler m_previous;
};

}  // namespace enginetest
