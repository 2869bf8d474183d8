/*
 * Gives SetMessageHandler one of two handlers. showBox maps each request's icon and buttons onto a
 * modal QMessageBox and returns the button pressed. The recording handler appends the request as
 * one compact JSON line to the file named by ORVELLO_MESSAGE_LOG, may run an event loop for a set
 * time, and then returns the default answer.
 */
#include "tmessageboxes.h"

#include "tmessagebox.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

namespace {
TMsgResult showBox(const TMessageRequest& r) {
    QMessageBox box;
    box.setWindowTitle(r.Caption);
    box.setText(r.Text);
    switch (r.Icon) {
    case TMsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case TMsgIcon::None:
        break;
    }
    // Only YesNo shows two buttons; closing the box any way other than Yes counts as No, and every
    // other button set gets a single Ok that always answers Ok.
    if (r.Buttons == TMsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? TMsgResult::Yes : TMsgResult::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return TMsgResult::Ok;
}
}  // namespace

void InstallMessageBoxes() {
    const QString log = qEnvironmentVariable("ORVELLO_MESSAGE_LOG");
    if (log.isEmpty()) {
        SetMessageHandler(showBox);
        return;
    }
    // ORVELLO_MESSAGE_WAIT_MS: each box stays "open" that long, processing events the way a
    // modal box does while nobody answers it.
    const int waitMs = qEnvironmentVariableIntValue("ORVELLO_MESSAGE_WAIT_MS");
    // The log path and wait are captured by value, so the handler does not read the environment
    // again for each message.
    SetMessageHandler([log, waitMs](const TMessageRequest& r) {
        QFile file(log);
        // A log that cannot be opened loses the line, but the answer is still given.
        if (file.open(QIODevice::Append)) {
            const QJsonObject line{{"caption", r.Caption}, {"text", r.Text}, {"icon", int(r.Icon)}};
            file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        }
        file.close();
        // An unset or non-numeric ORVELLO_MESSAGE_WAIT_MS reads as 0, so the answer comes at once.
        if (waitMs > 0) {
            QEventLoop wait;
            QTimer::singleShot(waitMs, &wait, &QEventLoop::quit);
            wait.exec();
        }
        return r.Buttons == TMsgButtons::YesNo ? TMsgResult::Yes : TMsgResult::Ok;
    });
}
