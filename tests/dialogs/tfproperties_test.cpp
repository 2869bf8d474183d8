// The properties dialog as a window: its layout, what it shows for a record, and what closing it
// in each way does to the record.
#include "qtprinters.h"
#include "compareitems.h"
#include "testsupport.h"
#include "tfproperties.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A fixed US English locale makes the number texts predictable: commas between thousands and a dot
// before the decimals.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// A complete sample record: 3145728 bytes is exactly 3 × 1,048,576 and is shown later as 3.00M,
// and 215000 ms is 215 s, shown as 03:35.
TMediaInf record() {
    TMediaInf m;
    m.Info.FileName = "/music/Some Band/01 Song.mp3";
    m.Info.FileSize = 3145728;
    m.Info.SampleRate = 44100;
    m.Info.BitRate = 128;
    m.Info.BitsPerSample = 16;
    m.Info.Duration = 215000;
    m.Info.Title = "Song";
    m.Info.Artist = "Some Band";
    m.Info.Album = "First";
    m.Info.Year = "1999";
    m.Info.Genre = "Rock";
    m.Info.Track = 7;
    m.Info.Comment = "Nice";
    // UpdateTitleKey runs after the title is set so that TitleKey agrees with it, as the close
    // test later checks with Matches.
    UpdateTitleKey(m);
    return m;
}

// Runs `during` once the modal dialog is up, then returns what ShowMediaProperties returned.
TFProperties::TResult showWith(TMediaInf& item, const std::function<void(TFProperties&)>& during) {
    // ran proves the queued callback reached the dialog; without it a dialog that never opened
    // would pass silently.
    bool ran = false;
    // A zero-delay single shot runs only once control is back in an event loop, here the modal
    // loop inside ShowMediaProperties, so the callback finds the dialog already up.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TFProperties*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal properties dialog";
            // Any other modal window that is up gets closed so that the modal loop can return
            // instead of leaving the test waiting.
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
            return;
        }
        ran = true;
        during(*dialog);
    });
    const TFProperties::TResult r = TFProperties::ShowMediaProperties(item);
    EXPECT_TRUE(ran);
    return r;
}

}  // namespace

TEST(TFProperties, LayoutAndCaptions) {
    TFProperties f(nullptr, kEnglish);
    EXPECT_EQ(f.windowTitle(), "File Properties(5/6)");
    EXPECT_EQ(f.size(), QSize(380, 370));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());  // fixed border
    EXPECT_EQ(f.font().pixelSize(), 11);

    struct Control {
        const char* name;
        QRect geometry;       // height 0: not fixed
        const char* caption;  // the control's or its label's text
    };
    const Control controls[] = {
        {"edtFileName", {72, 16, 289, 21}, "File Name"},
        {"GroupBox1", {16, 48, 345, 281}, "Media Information"},
        {"edtTitle", {58, 24, 274, 21}, "Title"},
        {"edtArtist", {58, 56, 274, 21}, "Artist"},
        {"edtAlbum", {58, 88, 154, 21}, "Album"},
        {"edtTrack", {274, 88, 58, 21}, "Track No"},
        {"edtGenre", {58, 120, 154, 21}, "Genre"},
        {"edtYear", {274, 120, 58, 21}, "Year"},
        {"Label2", {10, 152, 0, 0}, "Comment"},
        {"mComment", {57, 152, 275, 57}, nullptr},
        {"Label1", {16, 232, 0, 0}, "Duration:"},
        {"lblDuration", {64, 232, 0, 0}, nullptr},
        {"Label4", {136, 232, 0, 0}, "BPS:"},
        {"lblbps", {168, 232, 0, 0}, nullptr},
        {"Label3", {240, 232, 0, 0}, "Bitrate:"},
        {"lblBitrate", {280, 232, 0, 0}, nullptr},
        {"Label7", {18, 256, 0, 0}, "FileSize:"},
        {"lblFilesize", {64, 256, 0, 0}, nullptr},
        {"Label5", {216, 256, 0, 0}, "Samplerate:"},
        {"lblsamplerate", {280, 256, 0, 0}, nullptr},
        {"btnClose", {272, 336, 75, 25}, "Close"},
    };
    for (const Control& c : controls) {
        auto* w = f.findChild<QWidget*>(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        // Entries with zero width hold a position only: for those labels just the top-left is
        // compared, and their size is left to the font.
        if (c.geometry.width() > 0) {
            EXPECT_EQ(w->geometry(), c.geometry) << c.name;
        } else {
            EXPECT_EQ(w->pos(), c.geometry.topLeft()) << c.name;
        }
        // Controls of the group box sit in it; the rest on the form.
        const bool inGroup = QByteArray(c.name) != "edtFileName" && QByteArray(c.name) != "GroupBox1"
                             && QByteArray(c.name) != "btnClose";
        EXPECT_EQ(w->parentWidget(), inGroup ? static_cast<QWidget*>(f.GroupBox1) : &f) << c.name;
        if (!c.caption) continue;
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // The label of a labelled edit stands to its left, three pixels off, centred on it.
            auto* label = f.findChild<QLabel*>(QByteArray(c.name) + "Label");
            ASSERT_NE(label, nullptr) << c.name;
            EXPECT_EQ(label->text(), c.caption);
            // right() is the label's last pixel, so right() + 1 is the first free column. With the
            // three-pixel gap, edtTitle at x 58 needs a label that ends at x 54.
            EXPECT_EQ(label->geometry().right() + 1 + 3, edit->x()) << c.name;
            // A tolerance of one pixel allows for centres that fall on half pixels.
            EXPECT_LE(std::abs(label->geometry().center().y() - edit->geometry().center().y()), 1) << c.name;
            EXPECT_GE(label->x(), 0) << c.name;
            // The edit is the label's buddy, so the label's shortcut moves focus to that edit.
            EXPECT_EQ(label->buddy(), edit);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), c.caption);
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(box->title(), c.caption);
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(button->text(), c.caption);
            EXPECT_FALSE(button->icon().isNull());  // the "No" glyph
        }
    }
    // Each caption ends before the control to its right, whatever font stands in for the layout's.
    const std::pair<QWidget*, QWidget*> neighbours[] = {{f.Label2, f.mComment},    {f.Label1, f.lblDuration},
                                                        {f.Label4, f.lblbps},      {f.Label3, f.lblBitrate},
                                                        {f.Label7, f.lblFilesize}, {f.Label5, f.lblsamplerate}};
    for (const auto& [caption, control] : neighbours) {
        auto* label = static_cast<QLabel*>(caption);
        // x plus the advance of the caption in the label's own font is where the drawn text ends,
        // and that must be no further right than the neighbour's left edge.
        EXPECT_LE(label->x() + label->fontMetrics().horizontalAdvance(label->text()), control->x())
            << label->text().toStdString();
    }
    // Only the title, the artist and the comment can be edited.
    for (QLineEdit* e : {f.edtFileName, f.edtAlbum, f.edtTrack, f.edtGenre, f.edtYear}) EXPECT_TRUE(e->isReadOnly());
    for (QLineEdit* e : {f.edtTitle, f.edtArtist}) EXPECT_FALSE(e->isReadOnly());
    EXPECT_FALSE(f.mComment->isReadOnly());
}

TEST(TFProperties, FillMediaInfPutsEveryFieldInItsControl) {
    TFProperties f(nullptr, kEnglish);
    TMediaInf m = record();
    // A two-line comment checks that the line feed reaches the comment box as a real line break.
    m.Info.Comment = "line one\nline two";
    f.FillMediaInf(m);
    EXPECT_EQ(f.edtFileName->text(), "/music/Some Band/01 Song.mp3");
    EXPECT_EQ(f.edtTitle->text(), "Song");
    EXPECT_EQ(f.edtArtist->text(), "Some Band");
    EXPECT_EQ(f.edtAlbum->text(), "First");
    EXPECT_EQ(f.edtTrack->text(), "7");
    EXPECT_EQ(f.edtGenre->text(), "Rock");
    EXPECT_EQ(f.edtYear->text(), "1999");
    EXPECT_EQ(f.mComment->toPlainText(), "line one\nline two");
    EXPECT_EQ(f.mComment->document()->blockCount(), 2);  // the line feed is a line break
    // 215000 ms is 3 minutes 35 seconds, written with two-digit minutes and seconds.
    EXPECT_EQ(f.lblDuration->text(), "03:35");
    EXPECT_EQ(f.lblbps->text(), "16 Bits");
    EXPECT_EQ(f.lblBitrate->text(), "128 Kbps");
    // 3145728 / 1,048,576 = 3, shown with two decimals and followed by the exact byte count in the
    // locale's grouping.
    EXPECT_EQ(f.lblFilesize->text(), "3.00M (3,145,728 Bytes)");
    EXPECT_EQ(f.lblsamplerate->text(), "44100 Hz");

    TFProperties german(nullptr, QLocale(QLocale::German, QLocale::Germany));
    german.FillMediaInf(m);
    // The German locale swaps the marks: a comma before the decimals and dots between thousands.
    EXPECT_EQ(german.lblFilesize->text(), "3,00M (3.145.728 Bytes)");
}

// Absurd numbers and very long texts: every value stays inside its room, whole in its text.
TEST(TFProperties, AbsurdRecordsStayInsideTheirRoom) {
    TFProperties f(nullptr, kEnglish);
    TMediaInf m = record();
    // Negative, extreme and huge values: the texts must stay whole while the controls keep their
    // places.
    m.Info.FileSize = -1;
    m.Info.SampleRate = INT32_MIN;
    m.Info.BitRate = -1;
    m.Info.BitsPerSample = 65535;
    m.Info.Duration = INT32_MAX;
    m.Info.Title = QString("Title ").repeated(50000);
    m.Info.FileName = "/" + QString("folder/").repeated(5000) + "x.mp3";
    m.Info.Comment = QString("a comment line\n").repeated(5000);
    f.FillMediaInf(m);
    // The form is shown and events are processed so the labels take their final geometry before it
    // is measured.
    f.show();
    QApplication::processEvents();
    // The 250,000-character title stays whole in its edit and is not shortened.
    EXPECT_EQ(f.edtTitle->text(), m.Info.Title);
    // The expected text treats the -1 size as 4,294,967,295, the value of -1 read as an unsigned
    // 32-bit number. Divided by 1,048,576 that is just under 4096, which rounds to 4096.00.
    EXPECT_EQ(f.lblFilesize->text(), "4096.00M (4,294,967,295 Bytes)");
    // INT32_MIN is expected as its magnitude, 2147483648, with no minus sign.
    EXPECT_EQ(f.lblsamplerate->text(), "2147483648 Hz");
    struct Room {
        QWidget* value;
        int limit;  // the next label's left, or the group box's inside
    };
    const Room rooms[] = {{f.lblDuration, f.Label4->x()},
                          {f.lblbps, f.Label3->x()},
                          {f.lblBitrate, f.GroupBox1->width()},
                          {f.lblFilesize, f.Label5->x()},
                          {f.lblsamplerate, f.GroupBox1->width()}};
    for (const Room& r : rooms) {
        // geometry().right() is the label's last pixel and must lie left of the limit, so no value
        // runs into the next caption or past the group box's width.
        EXPECT_LT(r.value->geometry().right(), r.limit) << r.value->objectName().toStdString();
    }
    // A value too long even when narrowed is whole in its tooltip.
    for (const Room& r : rooms) {
        auto* label = static_cast<QLabel*>(r.value);
        // A label counts as cut when its text needs more width than the label has. Only then does
        // the tooltip carry the full text; otherwise it stays empty.
        const bool cut = label->fontMetrics().horizontalAdvance(label->text()) > label->width();
        EXPECT_EQ(label->toolTip(), cut ? label->text() : QString()) << label->objectName().toStdString();
    }
    f.grab();  // paints every control without trouble
    f.hide();
}

TEST(TFProperties, CloseStoresTheEditsAndReportsTheChange) {
    // The audio file itself is never written.
    testsupport::TTempDir dir;
    // A small real WAV file is written so the test can check afterwards that neither its bytes nor
    // its modification time have changed.
    const std::string bytes = testsupport::WavBytes(testsupport::Sine16(440, 0.1, 8000, 1), 8000, 1);
    testsupport::WriteFile(dir.file("a.wav"), bytes);
    const QDateTime written = QFileInfo(dir.file("a.wav")).lastModified();
    TMediaInf m = record();
    // The record points at that file, so any write the dialog made to the audio file would show in
    // the last two checks.
    m.Info.FileName = dir.file("a.wav");
    const TFProperties::TResult r = showWith(m, [](TFProperties& f) {
        // Selecting all before typing makes the key clicks replace the title, going through real
        // key events rather than setText.
        f.edtTitle->selectAll();
        QTest::keyClicks(f.edtTitle, "New title");
        f.edtArtist->setText("Other band");
        f.mComment->setPlainText("first\nsecond");
        QTest::mouseClick(f.btnClose, Qt::LeftButton);
    });
    // The Close button ends the dialog with mrNo; Changed carries whether the edits were stored in
    // the record.
    EXPECT_EQ(r.ModalResult, TFProperties::mrNo);
    EXPECT_TRUE(r.Changed);
    EXPECT_EQ(m.Info.Title, "New title");
    EXPECT_EQ(m.Info.Artist, "Other band");
    EXPECT_EQ(m.Info.Comment, "first\nsecond");
    // The record's TitleKey now matches the new title rather than the old one.
    EXPECT_TRUE(m.TitleKey.Matches(m.Info.Title));
    // The file's bytes and time are compared with the ones taken before the dialog opened.
    EXPECT_EQ(testsupport::ReadFile(dir.file("a.wav")), bytes);
    EXPECT_EQ(QFileInfo(dir.file("a.wav")).lastModified(), written);
}

TEST(TFProperties, TheCloseBoxAndEscapeDiscardTheEdits) {
    // Both ways of cancelling run the same script: false uses the close box and true presses
    // Escape.
    for (bool escape : {false, true}) {
        TMediaInf m = record();
        const TMediaInf before = m;
        const TFProperties::TResult r = showWith(m, [escape](TFProperties& f) {
            f.edtTitle->setText("Changed");
            f.edtArtist->setText("Changed");
            f.mComment->setPlainText("Changed");
            if (escape)
                QTest::keyClick(f.edtTitle, Qt::Key_Escape);
            else
                f.close();  // what the title bar's close box does
        });
        // Either way the dialog ends with mrCancel, and the record equals the copy taken before,
        // so none of the three edits reached it.
        EXPECT_EQ(r.ModalResult, TFProperties::mrCancel) << escape;
        EXPECT_FALSE(r.Changed) << escape;
        EXPECT_EQ(m, before) << escape;
    }
}

// Opening and closing with "Close" without touching anything leaves every record as it was,
// whatever line ends its comment has or however long its texts are; Enter in an edit does not
// close the dialog.
TEST(TFProperties, CloseWithoutEditsChangesNothing) {
    // The comments cover no text, no line end, a trailing LF, CRLF, a lone CR and a
    // 100,000-character text; each must come back from the comment box exactly as it went in.
    const QString comments[] = {"",
                                "one line",
                                "bare\nline\nfeeds\n",
                                "carriage\r\nreturns\r\n",
                                "lone\rreturn",
                                QString("long ").repeated(20000)};
    for (const QString& comment : comments) {
        TMediaInf m = record();
        m.Info.Comment = comment;
        // Only the long comment is paired with a 70,000-character title, so the long-text round
        // trip also covers the title edit.
        m.Info.Title = comment.size() > 1000 ? QString("T").repeated(70000) : "Song";
        const TMediaInf before = m;
        // There are two rounds on the same record. The second starts from whatever the first left,
        // so a change that only shows on a repeated close is caught too.
        for (int round = 0; round < 2; ++round) {
            const TFProperties::TResult r = showWith(m, [](TFProperties& f) {
                // Return is pressed in the title edit, and the dialog must still be visible right
                // after, before Close is clicked.
                QTest::keyClick(f.edtTitle, Qt::Key_Return);
                EXPECT_TRUE(f.isVisible());
                QTest::mouseClick(f.btnClose, Qt::LeftButton);
            });
            // Closing with Close still reports mrNo, but Changed stays false and the record equals
            // the copy taken before.
            EXPECT_EQ(r.ModalResult, TFProperties::mrNo);
            EXPECT_FALSE(r.Changed) << comment.left(30).toStdString();
            EXPECT_EQ(m, before) << comment.left(30).toStdString();
        }
    }
}
