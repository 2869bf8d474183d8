/*
 * Builds a fixed-size modal dialog of a list box with OK and Cancel, and reads back the picked
 * name. ChooseGroup fills the list, blocks in exec(), then asks Chosen.
 */
#include "tfgrouplist.h"

#include <QListWidget>
#include <QPushButton>

TFGroupList::TFGroupList(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select des group"));
    // A fixed dialog border: the client area keeps its size.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(320, 188);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(8, 8, 209, 169);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(232, 16, 75, 25);
    // As the default button, OK is pressed by Enter.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(232, 72, 75, 25);
    // accept and reject set result(), which Chosen reads after exec() returns.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<QString> TFGroupList::Chosen() const {
    // Cancel or the title bar's close button rejects, so no name comes back.
    if (result() != QDialog::Accepted) return std::nullopt;
    const QListWidgetItem* item = ListBox1->currentItem();
    // A current item can exist without being selected; that also gives nothing.
    if (!item || !item->isSelected()) return std::nullopt;
    return item->text();
}

std::optional<QString> TFGroupList::ChooseGroup(const QStringList& names, QWidget* parent) {
    TFGroupList dialog(parent);
    dialog.ListBox1->addItems(names);
    dialog.exec();
    return dialog.Chosen();
}
