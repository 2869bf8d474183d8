/*
 * Each Ask function calls the matching member of the file-level `handlers` when it is set, and
 * otherwise shows the real dialog. The members are checked one at a time, so a test can replace
 * one question and leave the others real. SetPlaylistDialogs swaps in a new set and returns the
 * old one for restoring. Results are std::optional and empty when the user cancels.
 */
#include "tplaylistdialogs.h"

#include "playlisttext.h"
#include "tfgrouplist.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>

namespace {

TPlaylistDialogs handlers;
// This is updated only when the dialog is accepted with at least one file.
QString lastFolder;  // the open dialog starts where the previous choice was made

std::optional<QStringList> openFilesDialog(QWidget* parent, const QString& filter) {
    QFileDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Open"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog everywhere: the same dialog on every desktop, and the filter's descriptions
    // shown as they are, with the patterns kept out of sight.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(OpenDialogNameFilters(filter));
    if (!lastFolder.isEmpty()) dialog.setDirectory(lastFolder);
    dialog.selectFile(QString());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    // Later calls open in the folder of the first chosen file.
    if (!files.isEmpty()) lastFolder = QFileInfo(files.first()).absolutePath();
    return files;
}

std::optional<QString> inputBox(QWidget* parent, const QString& caption, const QString& prompt, const QString& value) {
    QInputDialog box(parent);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(value);
    box.setInputMode(QInputDialog::TextInput);
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.textValue();
}

}  // namespace

TPlaylistDialogs SetPlaylistDialogs(TPlaylistDialogs dialogs) {
    // After the swap, `dialogs` holds the previous set, which is returned. Installing a
    // default-constructed set brings back all the real dialogs.
    std::swap(handlers, dialogs);
    return dialogs;
}

std::optional<QStringList> AskOpenFiles(QWidget* parent, const QString& filter) {
    return handlers.OpenFiles ? handlers.OpenFiles(parent, filter) : openFilesDialog(parent, filter);
}

std::optional<QString> AskText(QWidget* parent, const QString& caption, const QString& prompt, const QString& value) {
    return handlers.InputQuery ? handlers.InputQuery(parent, caption, prompt, value)
                               : inputBox(parent, caption, prompt, value);
}

std::optional<QString> AskGroup(QWidget* parent, const QStringList& names) {
    return handlers.ChooseGroup ? handlers.ChooseGroup(parent, names) : TFGroupList::ChooseGroup(names, parent);
}
