#pragma once
// Every message box of the program goes through ShowMessage. The window-free cores call it too;
// the program installs a handler that shows a QMessageBox, tests install one that records the
// request and answers. Without a handler the text goes to stderr and the default answer is given.
#include <QString>
#include <functional>

enum class TMsgIcon { None, Information, Warning, Error, Question };
enum class TMsgButtons { Ok, YesNo };
enum class TMsgResult { Ok, Yes, No };

struct TMessageRequest {
    QString Text;
    QString Caption;
    TMsgIcon Icon = TMsgIcon::None;
    TMsgButtons Buttons = TMsgButtons::Ok;
};

using TMessageHandler = std::function<TMsgResult(const TMessageRequest&)>;

TMsgResult ShowMessage(const QString& text, const QString& caption, TMsgIcon icon = TMsgIcon::None,
                       TMsgButtons buttons = TMsgButtons::Ok);

// Installs handler and returns the previous one (empty when none was set).
TMessageHandler SetMessageHandler(TMessageHandler handler);
