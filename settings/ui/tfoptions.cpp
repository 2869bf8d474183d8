/*
 * Builds the options dialog at fixed pixel positions, fills its one-row check list from the skin's
 * saved settings, the bar's current lists or a built-in order, and writes the result back. The
 * list keeps names as item text and visibility as check state. Up and Down swap neighbouring
 * entries. OK reads the list back in row order, joins the names into comma text with a matching
 * y/n list and hands all four attributes to WriteSkinSettings.
 */
#include "tfoptions.h"

#include "skinhelpers.h"
#include "tmessagebox.h"
#include "tsettingsfile.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Cells per list row, used for the grid width below.
constexpr int kColumns = 8;
// Used only when neither the file nor the bar gives an order; fill gets no flags, so every name
// starts unchecked.
const QStringList kInitialNames = {"Play", "Prev", "Next", "Stop", "Mute", "Open", "List", "Visual"};

}  // namespace

TFOptions::TFOptions(const QString& settingsPath, const QString& skinName, const QString& barOrder,
                     const QString& barCheck, bool progressShown, bool volumeShown, QWidget* parent)
    : QDialog(parent), m_settingsPath(settingsPath), m_skinName(skinName) {
    // Qt deletes the dialog once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Options"));
    // MS Sans Serif where it exists, else a face of its proportions (eight names must fit in
    // one row), else the system's sans-serif.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                      QStringLiteral("Liberation Sans")});
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    setFixedSize(457, 456);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(8, 8, 441, 400);
    auto* page = new QWidget;
    PageControl1->addTab(page, QStringLiteral("Control Buttons"));

    GroupBox1 = new QGroupBox(QStringLiteral("Buttons Order and Visible define"), page);
    GroupBox1->setGeometry(4, 6, 429, 100);
    CheckList = new QListWidget(GroupBox1);
    CheckList->setGeometry(8, 26, 413, 26);
    CheckList->setFlow(QListView::LeftToRight);
    CheckList->setWrapping(false);
    CheckList->setSelectionMode(QAbstractItemView::SingleSelection);
    CheckList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CheckList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a frame of 1 each cell is (413 - 2) / 8 = 51 pixels wide, so all eight names fit in one
    // row without scrolling.
    CheckList->setGridSize(QSize((CheckList->width() - 2 * CheckList->frameWidth()) / kColumns, 22));
    btnUp = new QPushButton(QStringLiteral("<--"), GroupBox1);
    btnUp->setGeometry(8, 62, 75, 25);
    btnDown = new QPushButton(QStringLiteral("-->"), GroupBox1);
    btnDown->setGeometry(91, 62, 75, 25);

    cbProgress = new QCheckBox(QStringLiteral("Show Progress"), page);
    cbProgress->setGeometry(12, 118, 200, 20);
    cbVolumn = new QCheckBox(QStringLiteral("Show Volumn"), page);
    cbVolumn->setGeometry(12, 144, 200, 20);

    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setGeometry(286, 420, 75, 25);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setGeometry(370, 420, 75, 25);

    connect(btnUp, &QPushButton::clicked, this, &TFOptions::btnUpClick);
    connect(btnDown, &QPushButton::clicked, this, &TFOptions::btnDownClick);
    connect(btnOk, &QPushButton::clicked, this, &TFOptions::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The skin's settings when the file has an order for it; otherwise what the bar shows now.
    const TSettingsRead settings = ReadSkinSettings(settingsPath, skinName);
    // An unreadable file is reported, and since its state is not Found the dialog then starts from
    // the bar's lists.
    if (settings.State == TSettingsState::Unreadable) ReportUnreadableSettings(settingsPath, settings.Error);
    // An element without button_order counts as no element; a missing button_check gives no flags,
    // so every name starts unchecked.
    if (settings.State == TSettingsState::Found && settings.Values.ButtonOrder)
        fill(SplitCommaText(*settings.Values.ButtonOrder),
             SplitCommaText(settings.Values.ButtonCheck.value_or(QString())));
    else if (!barOrder.isEmpty())
        fill(SplitCommaText(barOrder), SplitCommaText(barCheck));
    else
        fill(kInitialNames, {});
    cbProgress->setChecked(progressShown);
    cbVolumn->setChecked(volumeShown);
}

void TFOptions::fill(const QStringList& names, const QStringList& flags) {
    CheckList->clear();
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto* item = new QListWidgetItem(names[i], CheckList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Only the exact flag "y" checks an item: "Y", "n" and any name past the end of the flag
        // list stay unchecked.
        item->setCheckState(i < flags.size() && flags[i] == u"y" ? Qt::Checked : Qt::Unchecked);
    }
    // Nothing starts selected, so Up or Down before a click shows the prompt in moveSelected.
    CheckList->setCurrentRow(-1);
    CheckList->clearSelection();
}

void TFOptions::moveSelected(int step) {
    const QList<QListWidgetItem*> selected = CheckList->selectedItems();
    if (selected.isEmpty()) {
        ShowMessage(QStringLiteral("Please select one item"), QStringLiteral("Orvello"), TMsgIcon::Information);
        return;
    }
    const int from = CheckList->row(selected.front());
    const int to = from + step;
    // At either end of the list a move does nothing and shows no message.
    if (to < 0 || to >= CheckList->count()) return;
    // The two items swap text and check state but stay in their rows.
    QListWidgetItem* a = CheckList->item(from);
    QListWidgetItem* b = CheckList->item(to);
    const QString text = a->text();
    const Qt::CheckState state = a->checkState();
    a->setText(b->text());
    a->setCheckState(b->checkState());
    b->setText(text);
    b->setCheckState(state);
    // The selection follows the moved name, so repeated clicks keep moving the same entry.
    CheckList->setCurrentRow(to);
}

void TFOptions::btnUpClick() { moveSelected(-1); }

void TFOptions::btnDownClick() { moveSelected(+1); }

void TFOptions::btnOkClick() {
    QStringList names;
    QString check;
    for (int i = 0; i < CheckList->count(); ++i) {
        names << CheckList->item(i)->text();
        // Flags come out in row order as "y,n,y," and the trailing comma is cut below; with no
        // rows both stay empty.
        check += CheckList->item(i)->checkState() == Qt::Checked ? QStringLiteral("y,") : QStringLiteral("n,");
    }
    check.chop(1);
    const TSettingAttributes attributes = {
        {"button_order", JoinCommaText(names)},
        {"button_check", check},
        {"progress_show", cbProgress->isChecked() ? QStringLiteral("true") : QStringLiteral("false")},
        {"volumn_show", cbVolumn->isChecked() ? QStringLiteral("true") : QStringLiteral("false")},
    };
    // A file that could not be written leaves the dialog open with the user's choices.
    if (WriteSkinSettings(m_settingsPath, m_skinName, attributes)) accept();
}
