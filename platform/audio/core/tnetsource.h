#pragma once
// Stream addresses (http, and mms through the WMA add-on). A download thread fills a buffer;
// the channel's reader decodes from it and, when too little is there, returns what it has and
// reports a stall instead of waiting for the network. Tags and FilePosition are safe from any
// thread (the source's own lock guards them).
#include "tchannel.h"

namespace basscore {

struct TNetSourceInfo {
    TFormat Format;
    uint32_t CType = BASS_CTYPE_STREAM;
    uint32_t Plugin = 0;
};

class TNetSourceBase : public TSource {
public:
    const char* Tags(uint32_t type) override = 0;
    uint64_t FilePosition(uint32_t mode, int* error) override = 0;
};

// Connects and reads until the format is known; fails with a BASS error code, never later than
// the net time-out.
std::unique_ptr<TNetSourceBase> OpenNetSource(const char* url, uint32_t offset, uint32_t flags, bass_download_cb* proc,
                                              void* user, TNetSourceInfo* info, int* error);
// Once the channel has its handle: META/DOWNLOAD/STALL syncs start to flow.
void AttachNetSource(const TChannelPtr& ch);
TNetSourceBase* AsNetSource(TSource* source);

}  // namespace basscore
