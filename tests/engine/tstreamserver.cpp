#include "tstreamserver.h"

#include <algorithm>
#include <chrono>

namespace {

using TConnection = testsupport::TLoopbackServer::TConnection;
using TKind = TStreamServer::TKind;

// A live stream: the body again and again at about its real rate, a title every block.
void serveLive(TConnection& c, TKind kind, const std::string& body, const std::string& title) {
    constexpr size_t kMetaInt = 8192;
    if (!c.Send(testsupport::IcyHead(128, kMetaInt))) return;
    if (kind == TKind::Stall) {
        c.Hold();  // headers only
        return;
    }
    std::string block = testsupport::IcyMetaBlock("StreamTitle='" + title + "';");
    unsigned noise = 12345;
    size_t at = 0;
    const auto start = std::chrono::steady_clock::now();
    size_t sent = 0;
    while (!c.Stopping()) {
        std::string chunk;
        while (chunk.size() < kMetaInt) {
            const size_t take = std::min(kMetaInt - chunk.size(), body.size() - at);
            chunk.append(body, at, take);
            at = (at + take) % body.size();
        }
        if (kind == TKind::GarbageMeta) {
            // A length byte and a block of anything, including quotes, NULs and no terminator.
            block.assign(1 + 16 * 255, '\0');
            for (char& ch : block) ch = char((noise = noise * 1103515245u + 12345u) >> 16);
            block.resize(1 + 16 * size_t(uint8_t(block[0])));
        }
        if (!c.Send(chunk + block)) return;
        sent += kMetaInt;
        if (kind == TKind::Drop && sent >= 16000) return;  // a second of audio, then gone
        // 128 kbit/s: 16000 bytes a second; run up to 2 s ahead of real time.
        const auto due = start + std::chrono::milliseconds(sent * 1000 / 16000) - std::chrono::seconds(2);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (wait.count() > 0 && !c.Pause(int(wait.count()))) return;
    }
}

}  // namespace

TStreamServer::TStreamServer(TKind kind, std::string body, std::string title)
    : TLoopbackServer([kind, body = std::move(body), title = std::move(title)](TConnection& c) {
          switch (kind) {
          case TKind::File:
              c.Send(testsupport::HttpFileHead(body.size()) + body);
              return;
          case TKind::FileThenSilent:
              if (c.Send(testsupport::HttpFileHead(2 * body.size()) + body)) c.Hold();
              return;
          case TKind::LiveThenSilent:
              if (c.Send(testsupport::IcyHead(128, 0) + body)) c.Hold();
              return;
          case TKind::FileInTwoParts: {
              const size_t half = body.size() / 2;
              if (c.Send(testsupport::HttpFileHead(body.size()) + body.substr(0, half)) && c.Pause(1000))
                  c.Send(body.substr(half));
              return;
          }
          default:
              serveLive(c, kind, body, title);
          }
      }) {}
