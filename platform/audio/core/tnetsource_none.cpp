// Built when the network stream reader is not part of the build: stream addresses fail cleanly.
#include "tnetsource.h"

namespace basscore {

std::unique_ptr<TNetSourceBase> OpenNetSource(const char*, uint32_t, uint32_t, bass_download_cb*, void*,
                                              TNetSourceInfo*, int* error) {
    *error = BASS_ERROR_NOTAVAIL;
    return nullptr;
}

void AttachNetSource(const TChannelPtr&) {}

TNetSourceBase* AsNetSource(TSource* source) { return dynamic_cast<TNetSourceBase*>(source); }

}  // namespace basscore
