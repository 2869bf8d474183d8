/*
 * Answers a visualisation plug-in's questions from a copy of the engine's state, all under one
 * mutex, and exposes the answers through an exported C table whose functions forward to the single
 * instance. The engine attaches its hidden window and the shared frame source, then keeps the copy
 * current with SetState and SetMode. Text answers are converted to UTF-8 into the plug-in's
 * buffer. Commands are not carried out here: known codes are posted as events to the attached
 * window, so they run on that window's thread.
 */
#include "tvishost.h"

#include "tenginemessage.h"
#include "tvisdatathread.h"
#include "visplugin.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

TVisHost& TVisHost::Instance() {
    // Never destroyed: a plug-in left running at exit may still ask.
    static TVisHost* host = new TVisHost;
    return *host;
}

void TVisHost::Attach(QObject* engineWindow, const TVisShared* shared) {
    std::lock_guard lock(m_lock);
    m_window = engineWindow;
    m_shared = shared;
}

void TVisHost::Detach(QObject* engineWindow) {
    std::lock_guard lock(m_lock);
    // Only the window that attached last can clear the host, so a stale engine detaching cannot
    // wipe a newer one; the state is reset so later queries answer as in standby.
    if (m_window != engineWindow) return;
    m_window = nullptr;
    m_shared = nullptr;
    m_state = TVisHostState{};
}

void TVisHost::SetState(const TVisHostState& state) {
    std::lock_guard lock(m_lock);
    m_state = state;
}

void TVisHost::SetMode(TPlayerMode mode) {
    std::lock_guard lock(m_lock);
    m_state.Mode = mode;
}

intptr_t TVisHost::Query(int request, intptr_t wparam) const {
    std::lock_guard lock(m_lock);
    const TVisHostState& s = m_state;
    switch (request) {
    case VIS_QUERY_VERSION:
        return 0x5010;
    case VIS_QUERY_PLAYING:
        // Playing answers 1, paused 3, every other mode 0.
        return s.Mode == plmPlaying ? 1 : s.Mode == plmPaused ? 3 : 0;
    case VIS_QUERY_POSITION:
        // With wparam 0 the answer is the latest frame's position: -1 when neither playing nor
        // paused, 0 with no shared source. With wparam 1 it is Duration in whole seconds, e.g.
        // 215500 ms gives 215. Any other wparam gives 0.
        if (wparam == 0) {
            if (s.Mode != plmPlaying && s.Mode != plmPaused) return -1;
            return m_shared ? intptr_t(m_shared->Position()) : 0;
        }
        return wparam == 1 ? intptr_t(s.Duration / 1000) : 0;
    case VIS_QUERY_LIST_LENGTH:
        return s.PlayListFiles.size();
    case VIS_QUERY_LIST_INDEX:
        // An empty list answers -1; otherwise PlayListIndex is returned as stored, without a range
        // check.
        return s.PlayListFiles.isEmpty() ? -1 : s.PlayListIndex;
    case VIS_QUERY_STREAM:
        return wparam == 0 ? s.SampleRate : wparam == 1 ? s.BitRate : wparam == 2 ? s.Channels : 0;
    default:
        return 0;
    }
}

QString TVisHost::Caption() const {
    std::lock_guard lock(m_lock);
    // Entries are numbered from 1, so an index of -1 gives "0.".
    const QString number = QString::number(m_state.PlayListIndex + 1);
    if (m_state.Title.size() < 3) return number + QStringLiteral(". DOVUZavozi - Winamp");
    return number + QStringLiteral(". ") + m_state.Title + QStringLiteral(" - Winamp");
}

bool TVisHost::Text(int request, intptr_t wparam, QString& out) const {
    std::lock_guard lock(m_lock);
    const TVisHostState& s = m_state;
    switch (request) {
    case VIS_TEXT_LIST_FILE:
    case 213:
        // Both request codes share one bounds check; an index outside the list answers false,
        // which hostText turns into -1.
        if (wparam < 0 || wparam >= s.PlayListFiles.size()) return false;
        out = s.PlayListFiles[wparam];
        return true;
    case VIS_TEXT_LIST_TITLE:
    case 214:
        if (wparam < 0 || wparam >= s.PlayListTitles.size()) return false;
        out = s.PlayListTitles[wparam];
        return true;
    case VIS_TEXT_PLUGIN_INI:
        out = s.PluginIniPath;
        return true;
    case VIS_TEXT_FILE:
        out = s.FileName;
        return true;
    case VIS_TEXT_TITLE:
        out = s.Title;
        return true;
    default:
        return false;
    }
}

bool TVisHost::Command(int code) const {
    switch (code) {
    case VIS_COMMAND_PREVIOUS:
    case VIS_COMMAND_PLAY:
    case VIS_COMMAND_PAUSE:
    case VIS_COMMAND_STOP:
    case VIS_COMMAND_NEXT:
    case VIS_COMMAND_VOLUME_UP:
    case VIS_COMMAND_VOLUME_DOWN:
    case VIS_COMMAND_FORWARD:
    case 40148:
    case VIS_COMMAND_BACK:
    case 40144:
        break;
    default:
        return false;
    }
    // Unknown codes return false above without taking the lock; a known code answers true even
    // when no window is attached and nothing is posted.
    std::lock_guard lock(m_lock);
    // The window lives while attached: the engine detaches before it destroys it.
    if (m_window) QCoreApplication::postEvent(m_window, new TEngineMessage(kMsgVisCommand, code));
    return true;
}

// ---------------------------------------------------------------------------------------------
// The exported table

namespace {

// Copies at most size - 1 UTF-8 bytes and always terminates: "abcdef" into a 4-byte buffer writes
// "abc" and returns 3. A null buffer or a size of 0 or less writes nothing and returns 0.
int32_t copyOut(const QString& text, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    const QByteArray utf8 = text.toUtf8();
    const int32_t n = int32_t(std::min<qsizetype>(utf8.size(), qsizetype(size) - 1));
    std::memcpy(buffer, utf8.constData(), size_t(n));
    buffer[n] = 0;
    return n;
}

intptr_t hostQuery(int32_t request, intptr_t wparam) { return TVisHost::Instance().Query(request, wparam); }
int32_t hostCaption(char* buffer, int32_t size) { return copyOut(TVisHost::Instance().Caption(), buffer, size); }
int32_t hostText(int32_t request, intptr_t wparam, char* buffer, int32_t size) {
    QString text;
    // -1 marks an unknown request or entry, which keeps it apart from 0 for an empty text.
    if (!TVisHost::Instance().Text(request, wparam, text)) return -1;
    return copyOut(text, buffer, size);
}
int32_t hostCommand(int32_t code) { return TVisHost::Instance().Command(code) ? 1 : 0; }

}  // namespace

// Found by plug-ins with dlsym(RTLD_DEFAULT, "OrvelloVisHost"): programs that host plug-ins
// export it (linker option --export-dynamic-symbol=OrvelloVisHost).
extern "C" {
// "used" keeps the table although nothing in the program refers to it, and default visibility
// keeps it visible to dlsym.
__attribute__((visibility("default"), used)) vis_host OrvelloVisHost{2, hostQuery, hostCaption, hostText, hostCommand};
}
