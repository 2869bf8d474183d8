// The options dialog on the offscreen platform: what it starts from, moving items, OK and
// Cancel. A picture of it is saved for a person to look at.
#include "testsupport.h"
#include "tfoptions.h"
#include "tmessagebox.h"
#include "tsettingsfile.h"
#include "xmlaccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Eight names, which matches the eight flags of the default barCheck and the eight columns the
// layout test expects.
const QString kBarOrder = "Visual,Play,Prev,Next,Stop,Mute,Open,List";

// Every test gets its own temporary folder. Message boxes are sent to a handler that records them
// and answers Ok, so no box has to be shown.
class Options : public ::testing::Test {
protected:
    void SetUp() override {
        // SetMessageHandler hands back the previous handler, which TearDown puts back.
        m_previous = SetMessageHandler([this](const TMessageRequest& r) {
            Messages.push_back(r);
            return TMsgResult::Ok;
        });
        // Only a path: the file does not exist until a test writes it or the dialog's Ok does.
        Path = m_dir.file("Orvello.xml");
    }
    // Restoring the handler keeps later code from pushing into the Messages of a fixture already
    // destroyed.
    void TearDown() override { SetMessageHandler(m_previous); }

    // By default the fifth flag (Stop) is off, progress is shown and volume is hidden, which the
    // second test checks item by item.
    std::unique_ptr<TFOptions> open(const QString& barCheck = "y,y,y,y,n,y,y,y", bool progress = true,
                                    bool volume = false) {
        auto dialog = std::make_unique<TFOptions>(Path, "default.skn", kBarOrder, barCheck, progress, volume);
        // Ok and Cancel close the dialog; with delete-on-close off, closing leaves the unique_ptr
        // as the only owner.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);  // owned by the test
        return dialog;
    }
    // Item texts in list order; with withChecks each gains ":y" or ":n" from its check state, e.g.
    // "Stop:n".
    static QStringList items(const TFOptions& d, bool withChecks = false) {
        QStringList out;
        for (int i = 0; i < d.CheckList->count(); ++i)
            out << d.CheckList->item(i)->text()
                       + (withChecks ? (d.CheckList->item(i)->checkState() == Qt::Checked ? ":y" : ":n") : "");
        return out;
    }
    // Raw bytes for an exact comparison, or an empty array if the file cannot be opened.
    QByteArray file() const {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    testsupport::TTempDir m_dir;
    QString Path;
    std::vector<TMessageRequest> Messages;

private:
    TMessageHandler m_previous;
};

}  // namespace

TEST_F(Options, LaidOutAsTheFormWithItsCaptions) {
    auto d = open();
    EXPECT_EQ(d->windowTitle(), "Options");
    EXPECT_EQ(d->size(), QSize(457, 456));
    ASSERT_EQ(d->PageControl1->count(), 1);
    EXPECT_EQ(d->PageControl1->tabText(0), "Control Buttons");
    EXPECT_EQ(d->GroupBox1->title(), "Buttons Order and Visible define");
    EXPECT_EQ(d->btnUp->text(), "<--");
    EXPECT_EQ(d->btnDown->text(), "-->");
    EXPECT_EQ(d->cbProgress->text(), "Show Progress");
    EXPECT_EQ(d->cbVolumn->text(), "Show Volumn");
    EXPECT_EQ(d->btnOk->text(), "&Ok");
    EXPECT_EQ(d->btnCancel->text(), "&Cancel");
    // One row of eight columns: every item in view, side by side.
    d->show();
    QCoreApplication::processEvents();
    // The column width is the distance between the left edges of the first two items.
    const int column = d->CheckList->visualItemRect(d->CheckList->item(1)).left()
                       - d->CheckList->visualItemRect(d->CheckList->item(0)).left();
    // Eight columns must fill the viewport to within 8 pixels: for a width of 400, a column of 49
    // gives 392, just enough.
    EXPECT_GE(column * 8, d->CheckList->viewport()->width() - 8);
    for (int i = 0; i < 8; ++i) {
        const QRect r = d->CheckList->visualItemRect(d->CheckList->item(i));
        // The same top for all eight means a single row.
        EXPECT_EQ(r.top(), d->CheckList->visualItemRect(d->CheckList->item(0)).top()) << i;
        EXPECT_EQ(r.left(), d->CheckList->visualItemRect(d->CheckList->item(0)).left() + i * column) << i;
        // No column reaches past the viewport's right edge, so no item is cut off.
        EXPECT_LE(r.left() + column, d->CheckList->viewport()->width()) << i;
    }
    // A current row makes the saved picture show how a selected item looks.
    d->CheckList->setCurrentRow(2);
    d->grab().save(QDir::currentPath() + "/options-dialog.png");
}

TEST_F(Options, WithoutSettingsItStartsFromWhatTheBarShowsAndOkWritesAllFourInOrder) {
    auto d = open();
    EXPECT_EQ(items(*d, true),
              QStringList({"Visual:y", "Play:y", "Prev:y", "Next:y", "Stop:n", "Mute:y", "Open:y", "List:y"}));
    EXPECT_TRUE(d->cbProgress->isChecked());
    EXPECT_FALSE(d->cbVolumn->isChecked());
    d->btnOk->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    pugi::xml_document doc;
    LoadXmlFile(doc, Path);
    // The element takes the skin's name and sits under the document element.
    const pugi::xml_node element = FindNode(DocumentElement(doc), "default.skn");
    ASSERT_TRUE(element);
    QStringList written;
    // Attributes are read in document order, so the comparison checks their order as well as their
    // values.
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        written << QString::fromUtf8(a.name()) + "=" + QString::fromUtf8(a.value());
    EXPECT_EQ(written, QStringList({"button_order=Visual,Play,Prev,Next,Stop,Mute,Open,List",
                                    "button_check=y,y,y,y,n,y,y,y", "progress_show=true", "volumn_show=false"}));
    // A missing settings file raises no message.
    EXPECT_TRUE(Messages.empty());
}

TEST_F(Options, TheSkinsSettingsAreShownAndMovedCancelWritesNothing) {
    // default.skn has three names but only two flags, and a second skin's element has to survive.
    const QByteArray before =
        "<orvello><light.skn button_order=\"List\"/>"
        "<default.skn button_order=\"Play,Visual,Stop\" button_check=\"n,y\"/></orvello>";
    {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    auto d = open();
    // Missing flags are unchecked.
    EXPECT_EQ(items(*d, true), QStringList({"Play:n", "Visual:y", "Stop:n"}));

    // Nothing selected: the box, and nothing moves.
    d->btnUp->click();
    // Exactly one information box; the counts after it show that later moves at the ends add none.
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "Please select one item");
    EXPECT_EQ(Messages[0].Caption, "Orvello");
    EXPECT_EQ(Messages[0].Icon, TMsgIcon::Information);
    // Text and check move together and the selection follows; the ends stay put silently.
    d->CheckList->setCurrentRow(1);
    // Visual moves from row 1 to row 0 together with its check, and the current row goes with it.
    d->btnUp->click();
    EXPECT_EQ(items(*d, true), QStringList({"Visual:y", "Play:n", "Stop:n"}));
    EXPECT_EQ(d->CheckList->currentRow(), 0);
    // Already at the top: nothing moves and no box appears.
    d->btnUp->click();
    d->CheckList->setCurrentRow(2);
    // At the bottom, down does nothing twice in a row.
    d->btnDown->click();
    d->btnDown->click();
    EXPECT_EQ(items(*d, true), QStringList({"Visual:y", "Play:n", "Stop:n"}));
    d->CheckList->setCurrentRow(1);
    // Play at row 1 swaps with Stop below it.
    d->btnDown->click();
    EXPECT_EQ(items(*d), QStringList({"Visual", "Stop", "Play"}));
    EXPECT_EQ(Messages.size(), 1u);

    d->btnCancel->click();
    EXPECT_EQ(d->result(), QDialog::Rejected);
    // Cancel leaves the file byte for byte as it was.
    EXPECT_EQ(file(), before);
}

TEST_F(Options, AnUnreadableFileIsReportedAndKeptWhenOkWrites) {
    {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Cut off mid-tag, so it cannot be parsed.
        f.write("<orvello><default.skn");
    }
    // All flags on, so the value read back at the end proves Ok wrote the dialog's values.
    auto d = open("y,y,y,y,y,y,y,y");
    // The unreadable file is reported once, while the dialog opens, and the message names the
    // file.
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Text.contains(Path));
    // With nothing readable, the list falls back to the bar order passed in.
    EXPECT_EQ(items(*d), kBarOrder.split(','));
    d->btnOk->click();
    // Before Ok replaces the file, the broken content is kept beside it with ".bad" added.
    QFile kept(Path + ".bad");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "<orvello><default.skn");
    EXPECT_EQ(*ReadSkinSettings(Path, "default.skn").Values.ButtonCheck, "y,y,y,y,y,y,y,y");
}
