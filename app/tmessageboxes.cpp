#include "tmessageboxes.h"

#include "tmessagebox.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>

namespace {
TMsgResult showBox(const TMessageRequest& r) {
    QMessageBox box;
    box.setWindowTitle(r.Caption);
    box.setText(r.Text);
    switch (r.Icon) {
    case TMsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case TMsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case TMsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case TMsgIcon::None: break;
    }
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
    SetMessageHandler([log](const TMessageRequest& r) {
        QFile file(log);
        if (file.open(QIODevice::Append)) {
            const QJsonObject line{{"caption", r.Caption}, {"text", r.Text}, {"icon", int(r.Icon)}};
            file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        }
        return r.Buttons == TMsgButtons::YesNo ? TMsgResult::Yes : TMsgResult::Ok;
    });
}
