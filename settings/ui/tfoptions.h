#pragma once
// TFOptions, the options dialog: the order and visibility of the bar's elements for the skin in
// use, and whether the progress and volume bars show. OK writes all four settings of the skin;
// Cancel writes nothing. Shown modally by the bar, which frees it when it closes.
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QTabWidget;

class TFOptions final : public QDialog {
    Q_OBJECT
public:
    // `barOrder`/`barCheck` are the lists the bar shows now; the dialog starts from them when the
    // settings file holds no order for the skin, so that OK without a change changes nothing.
    // `progressShown`/`volumeShown`: whether the bar shows those bars now.
    TFOptions(const QString& settingsPath, const QString& skinName, const QString& barOrder, const QString& barCheck,
              bool progressShown, bool volumeShown, QWidget* parent = nullptr);

    QTabWidget* PageControl1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QListWidget* CheckList = nullptr;  // one row of eight columns
    QPushButton* btnUp = nullptr;      // "<--"
    QPushButton* btnDown = nullptr;    // "-->"
    QCheckBox* cbProgress = nullptr;
    QCheckBox* cbVolumn = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnUpClick();
    void btnDownClick();
    void btnOkClick();

private:
    void fill(const QStringList& names, const QStringList& flags);
    // Moves the selected item by `step` places (-1 left, +1 right), text and check together.
    void moveSelected(int step);

    QString m_settingsPath, m_skinName;
};
