#pragma once
// Answers for everything the playlist window and the bar ask: message boxes, the open dialog, the
// input box and the group dialog, each recorded. Header only: link playlist_ui to use it.
#include "tmessagebox.h"
#include "tplaylistdialogs.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace testsupport {

// Everything the window asks, message boxes included, and the answers it gets.
struct TAnswers {
    TMsgResult Message = TMsgResult::Yes;
    std::optional<QStringList> Files;  // nothing: the open dialog is cancelled
    std::optional<QString> Text;       // nothing: the input box is cancelled
    std::optional<QString> Group;      // nothing: the group dialog is left without OK
    std::vector<TMessageRequest> Messages;
    QStringList Asked;  // "open <filter>", "input <caption>|<prompt>|<default>", "group <names>"

    TAnswers() {
        m_previousMessages = SetMessageHandler([this](const TMessageRequest& r) {
            Messages.push_back(r);
            return Message;
        });
        m_previousDialogs = SetPlaylistDialogs({
            [this](QWidget*, const QString& filter) {
                Asked << "open " + filter;
                return Files;
            },
            [this](QWidget*, const QString& caption, const QString& prompt, const QString& value) {
                Asked << "input " + caption + "|" + prompt + "|" + value;
                return Text;
            },
            [this](QWidget*, const QStringList& names) {
                Asked << "group " + names.join(",");
                return Group;
            },
        });
    }
    ~TAnswers() {
        SetPlaylistDialogs(m_previousDialogs);
        SetMessageHandler(m_previousMessages);
    }
    void Reset() {
        Message = TMsgResult::Yes;
        Files.reset();
        Text.reset();
        Group.reset();
        Messages.clear();
        Asked.clear();
    }

private:
    TMessageHandler m_previousMessages;
    TPlaylistDialogs m_previousDialogs;
};

}  // namespace testsupport
