#pragma once
// The questions the playlist window asks besides message boxes: the open dialog, the input box
// and the group dialog. Each goes through one function that a test can redirect, as message
// boxes go through ShowMessage, so that no modal dialog ever blocks an automated run. Without a
// handler the real dialog is shown. UI thread only.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

struct TPlaylistDialogs {
    // The chosen files in the dialog's order; nothing when the dialog was cancelled.
    std::function<std::optional<QStringList>(QWidget* parent, const QString& filter)> OpenFiles;
    // The confirmed text; nothing when the box was cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& caption, const QString& prompt,
                                         const QString& value)>
        InputQuery;
    // The group name chosen with OK; nothing otherwise.
    std::function<std::optional<QString>(QWidget* parent, const QStringList& names)> ChooseGroup;
};

// Installs handlers (empty members show the real dialogs) and returns the previous ones.
TPlaylistDialogs SetPlaylistDialogs(TPlaylistDialogs dialogs);

// The open dialog: several existing files, resizable, with the filter of OpenDialogFilter
// ("description|patterns|..."), starting in the folder of the previous choice.
std::optional<QStringList> AskOpenFiles(QWidget* parent, const QString& filter);
// The standard input box with a caption, a prompt and a default text.
std::optional<QString> AskText(QWidget* parent, const QString& caption, const QString& prompt, const QString& value);
// TFGroupList with `names`.
std::optional<QString> AskGroup(QWidget* parent, const QStringList& names);
