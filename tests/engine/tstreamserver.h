#pragma once
// The servers of the engine's stream tests, over the shared loopback server: a net file (with
// Content-Length), or a live ICY stream of the same bytes repeated with a stream title; and
// the hostile kinds: a live stream that stalls after its headers, one that drops the
// connection after a second of audio, one whose metadata blocks are random bytes; a live
// stream and a net file (announcing twice its length) that send the body once and then keep
// the connection open without sending; a net file whose second half comes a second later.
#include "tloopbackserver.h"

class TStreamServer : public testsupport::TLoopbackServer {
public:
    enum class TKind { File, Live, Stall, Drop, GarbageMeta, LiveThenSilent, FileThenSilent, FileInTwoParts };
    TStreamServer(TKind kind, std::string body, std::string title = {});
};
