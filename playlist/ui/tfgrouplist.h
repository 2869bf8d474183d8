#pragma once
// TFGroupList: the small modal dialog that asks for the group a track is moved or copied to.
// A list box of group names, "OK" and "Cancel"; a new one is made for each use. Runs on the UI
// thread.
#include <QDialog>
#include <QStringList>
#include <optional>

class QListWidget;
class QPushButton;

class TFGroupList final : public QDialog {
    Q_OBJECT
public:
    explicit TFGroupList(QWidget* parent = nullptr);

    // Shows a new dialog with `names` modally; the chosen name when it closes with OK while an
    // entry is selected, otherwise nothing.
    static std::optional<QString> ChooseGroup(const QStringList& names, QWidget* parent = nullptr);
    // The answer of a dialog that has closed: the selected name after OK, otherwise nothing.
    std::optional<QString> Chosen() const;

    QListWidget* ListBox1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
