// Config options. Any thread; the values are atomics, so no lock is needed. Options of the
// add-ons are accepted before the add-on is loaded (the program sets them first).
#include "tcore.h"

#include <algorithm>
#include <array>

namespace basscore {

namespace {

struct TOption {
    uint32_t Id;
    uint32_t Min, Max;
    std::atomic<uint32_t> Value;
};

std::array<TOption, 15> g_options{{
    {BASS_CONFIG_BUFFER, 10, 5000, 500},
    {1, 5, 100, 100},      // update period
    {4, 0, 10000, 10000},  // global sample volume
    {BASS_CONFIG_GVOL_STREAM, 0, 10000, 10000},
    {BASS_CONFIG_GVOL_MUSIC, 0, 10000, 10000},
    {BASS_CONFIG_NET_TIMEOUT, 0, 0xFFFFFFFFu, 5000},
    {BASS_CONFIG_NET_BUFFER, 1000, 60000, 5000},
    {BASS_CONFIG_NET_PREBUF, 0, 100, 75},
    {BASS_CONFIG_NET_PLAYLIST, 0, 2, 0},
    // A net stream whose server sends nothing for this long ends (0: it waits for ever).
    {BASS_CONFIG_NET_READTIMEOUT, 0, 0xFFFFFFFFu, 10000},
    {BASS_CONFIG_WMA_PREBUF, 0, 1, 1},
    {BASS_CONFIG_WMA_BASSFILE, 0, 1, 0},
    {BASS_CONFIG_CD_FREEOLD, 0, 1, 0},
    {0x10100, 0, 0xFFFFFFFFu, 0},  // WMA add-on: prebuffering time
    {0x10102, 0, 0xFFFFFFFFu, 0},  // WMA add-on: basic mode
}};

TOption* find(uint32_t option) {
    for (auto& o : g_options)
        if (o.Id == option) return &o;
    return nullptr;
}

}  // namespace

bool ConfigSet(uint32_t option, uint32_t value) {
    TOption* o = find(option);
    if (!o) {
        // Further add-on options (0x10000..0x1FFFF) are accepted and ignored.
        return option >= 0x10000 && option <= 0x1FFFF;
    }
    o->Value = std::clamp(value, o->Min, o->Max);
    return true;
}

bool ConfigGet(uint32_t option, uint32_t* value) {
    TOption* o = find(option);
    if (!o) return false;
    *value = o->Value;
    return true;
}

uint32_t Config(uint32_t option) {
    TOption* o = find(option);
    return o ? o->Value.load() : 0;
}

}  // namespace basscore
