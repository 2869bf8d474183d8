#pragma once
// What a sync callback of the audio library gets as its user pointer: where to post, which
// stream it speaks of, and how to read the stream's meta text. Callbacks run on library
// threads and only read tags and post; the context lives until its stream is freed.
#include "tbassapi.h"
#include "tenginekinds.h"

#include <QObject>

struct TSyncContext {
    QObject* Window = nullptr;
    const TBassApi* Bass = nullptr;
    uint32_t Serial = 0;
    uint8_t StreamKind = skNone;
    int Code = 0;  // the message to post
    intptr_t Param = 0;
};
