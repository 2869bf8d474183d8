// Add-ons loaded with BASS_PluginLoad. Threads: any API caller; g_lock guards the plug-in list
// and is a leaf lock (stream creation asks it while holding nothing else).
#include "tlibrary.h"
#include "tpluginabi.h"

#include <dlfcn.h>

#include <cstring>
#include <sys/stat.h>

namespace basscore {

namespace {

// One loaded add-on: its API handle, the path it came from (compared so the same file is not
// loaded twice), the library dlopen returned, and the descriptor its entry point returned.
struct TPlugin {
    uint32_t Handle;
    std::string Path;
    void* Library;
    const orvello_bass_plugin* Info;
};

std::mutex g_lock;
std::vector<TPlugin> g_plugins;

// Walks a null-terminated array of C strings; a null list counts as empty. The match is exact and
// case-sensitive.
bool listHas(const char* const* list, const std::string& name) {
    for (; list && *list; ++list)
        if (name == *list) return true;
    return false;
}

// Frees the channels a plug-in made (0 = every plug-in's).
void freeChannelsOf(uint32_t plugin) {
    // Handles are gathered under StateLock and freed only after it is released, because
    // FreeChannel takes StateLock itself.
    std::vector<std::pair<uint32_t, bool>> victims;
    {
        std::lock_guard<std::mutex> lock(Lib().StateLock);
        for (auto& [h, ch] : Lib().Channels)
            if (ch->Plugin != 0 && (plugin == 0 || ch->Plugin == plugin)) victims.emplace_back(h, ch->Music);
    }
    for (auto& [h, music] : victims) FreeChannel(h, music);
}

}  // namespace

// Plug-ins are asked in load order. The first one whose format list holds the demuxer name wins,
// and its handle is written to *plugin.
bool PluginOpensFormat(const char* demuxer, uint32_t* plugin) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto& p : g_plugins)
        if (listHas(p.Info->formats, demuxer)) {
            *plugin = p.Handle;
            return true;
        }
    return false;
}

bool PluginOpensScheme(const std::string& url, uint32_t* plugin) {
    const auto colon = url.find("://");
    if (colon == std::string::npos) return false;
    const std::string scheme = url.substr(0, colon);
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto& p : g_plugins)
        if (listHas(p.Info->schemes, scheme)) {
            *plugin = p.Handle;
            return true;
        }
    return false;
}

uint32_t LoadPlugin(const char* file) {
    if (!file || !*file) return Fail(BASS_ERROR_FILEOPEN, 0u);
    struct stat st {};
    // Only regular files go on. A missing path or a directory is reported as a file-open failure.
    if (::stat(file, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(BASS_ERROR_FILEOPEN, 0u);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (auto& p : g_plugins)
            if (p.Path == file) return Fail(BASS_ERROR_ALREADY, 0u);
    }
    // g_lock is already released here, so the library's load-time code runs with no plug-in lock
    // held.
    void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return Fail(BASS_ERROR_FILEFORM, 0u);
    auto* entry = reinterpret_cast<orvello_bass_plugin_entry*>(dlsym(lib, ORVELLO_BASS_PLUGIN_ENTRY));
    const orvello_bass_plugin* info = entry ? entry() : nullptr;
    // A library with no entry symbol, or whose descriptor has the wrong magic, is closed again and
    // reported as a format error.
    if (!info || info->magic != ORVELLO_BASS_PLUGIN_MAGIC) {
        dlclose(lib);
        return Fail(BASS_ERROR_FILEFORM, 0u);
    }
    // Only the upper 16 bits of the version must equal BASS_VERSION_WORD; the lower 16 bits may be
    // anything.
    if ((info->version >> 16) != BASS_VERSION_WORD) {
        dlclose(lib);
        return Fail(BASS_ERROR_VERSION, 0u);
    }
    // NewHandle takes StateLock, and it is called before g_lock is taken, so the two locks are
    // never held together.
    const uint32_t handle = NewHandle();
    std::lock_guard<std::mutex> lock(g_lock);
    g_plugins.push_back({handle, file, lib, info});
    SetError(BASS_OK);
    return handle;
}

// Handle 0 means every plug-in. An unknown non-zero handle fails with BASS_ERROR_HANDLE before
// anything is freed.
bool FreePlugin(uint32_t handle) {
    if (handle != 0) {
        std::lock_guard<std::mutex> lock(g_lock);
        bool found = false;
        for (auto& p : g_plugins) found = found || p.Handle == handle;
        if (!found) return Fail(BASS_ERROR_HANDLE, false);
    }
    // Channels are freed while the plug-in's library is still loaded; the libraries are closed
    // only afterwards.
    freeChannelsOf(handle);
    std::vector<void*> unload;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (auto it = g_plugins.begin(); it != g_plugins.end();) {
            if (handle == 0 || it->Handle == handle) {
                unload.push_back(it->Library);
                it = g_plugins.erase(it);
            } else {
                ++it;
            }
        }
    }
    // dlclose runs after g_lock is released.
    for (void* lib : unload) dlclose(lib);
    SetError(BASS_OK);
    return true;
}

void FreeAllPlugins() { FreePlugin(0); }

}  // namespace basscore
