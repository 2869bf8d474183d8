#pragma once
// What a visualisation plug-in may ask of its host, answered from a copy of the engine's state:
// the table `OrvelloVisHost` (visplugin.h) that the program exports. One per process, as there
// is one exported table; the engine running a plug-in attaches to it.
//
// Threads: the UI thread sets the copy (the engine, whenever a value changes); plug-ins ask from
// the driver thread or any thread of theirs. m_lock guards everything here and is held only for
// copies and for posting a command (posting never waits); TVisShared's lock may be taken under
// it, never the other way round.
#include "tstreaminfo.h"

#include <QObject>
#include <QStringList>
#include <mutex>

class TVisShared;

// The engine's values a plug-in may ask for.
struct TVisHostState {
    TPlayerMode Mode = plmStandby;
    QString Title;
    QString FileName;
    int32_t SampleRate = 0;
    int32_t BitRate = 0;
    int32_t Channels = 0;
    uint32_t Duration = 0;  // ms
    QStringList PlayListFiles;
    QStringList PlayListTitles;
    int PlayListIndex = -1;
    QString PluginIniPath;
};

class TVisHost {
public:
    static TVisHost& Instance();

    // The engine's hidden window receives commands as TEngineMessage(kMsgVisCommand, code);
    // `shared` gives the position of the latest frame. Detach with the same window forgets both.
    void Attach(QObject* engineWindow, const TVisShared* shared);
    void Detach(QObject* engineWindow);
    void SetState(const TVisHostState& state);
    void SetMode(TPlayerMode mode);

    // Answers, from any thread.
    intptr_t Query(int request, intptr_t wparam) const;
    QString Caption() const;
    // False for unknown requests or entries.
    bool Text(int request, intptr_t wparam, QString& out) const;
    // Known codes are posted to the engine and answer true.
    bool Command(int code) const;

private:
    TVisHost() = default;
    mutable std::mutex m_lock;
    QObject* m_window = nullptr;
    const TVisShared* m_shared = nullptr;
    TVisHostState m_state;
};
