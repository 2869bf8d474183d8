/*
 * Routes every message request through one replaceable handler; the handler is read under a mutex
 * but called outside it.
 */
#include "tmessagebox.h"

#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <mutex>

namespace {
std::mutex handlerLock;  // guards handler only; the handler itself runs unlocked
TMessageHandler handler;

TMsgResult defaultAnswer(TMsgButtons buttons) {
    // With no handler, Yes for a yes/no question and Ok otherwise.
    return buttons == TMsgButtons::YesNo ? TMsgResult::Yes : TMsgResult::Ok;
}
}  // namespace

TMsgResult ShowMessage(const QString& text, const QString& caption, TMsgIcon icon, TMsgButtons buttons) {
    TMessageHandler current;
    {
        std::lock_guard lock(handlerLock);
        // Copied under the lock and called after it is released, so the handler may call
        // SetMessageHandler without deadlocking.
        current = handler;
    }
    if (current) return current({text, caption, icon, buttons});
    std::fprintf(stderr, "[%s] %s\n", qUtf8Printable(caption), qUtf8Printable(text));
    return defaultAnswer(buttons);
}

TMessageHandler SetMessageHandler(TMessageHandler h) {
    std::lock_guard lock(handlerLock);
    std::swap(handler, h);
    return h;
}
