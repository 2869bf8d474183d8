// The About window: made once, brought back on later calls, and what it lists.
#include "qtprinters.h"
#include "testsupport.h"
#include "tfabout.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(TFAbout, CreatedOnceAndShownAgainWithWhatItRunsOn) {
    // ShowAbout keeps the window in this guarded pointer and hands back the same window while the
    // pointer is not null.
    QPointer<TFAbout> window;
    const QString folder = testsupport::BuiltProgramFolder();
    TFAbout* first = TFAbout::ShowAbout(window, nullptr, folder, "PulseAudio");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(window.data(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->findChild<QLabel*>("lblName")->text(), "Orvello");
    EXPECT_EQ(first->findChild<QLabel*>("lblVersion")->text(), "Version 2.10.0");
    // Each row from AboutRows is shown by a QLabel named "value " plus the row's label, so the
    // object names tie each text to its row.
    for (const auto& [label, text] : AboutRows(first->Info())) {
        auto* value = first->findChild<QLabel*>("value " + label);
        ASSERT_NE(value, nullptr) << label.toStdString();
        EXPECT_EQ(value->text(), text);
        EXPECT_FALSE(text.isEmpty()) << label.toStdString();
    }
    EXPECT_EQ(first->findChild<QLabel*>("value Audio output")->text(), "PulseAudio");

    first->close();  // hidden, kept
    EXPECT_FALSE(first->isVisible());
    // The second call passes a different audio output, so the reused window must show the new text
    // rather than the old.
    TFAbout* second = TFAbout::ShowAbout(window, nullptr, folder, "no sound");
    EXPECT_EQ(second, first);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->findChild<QLabel*>("value Audio output")->text(), "no sound");
    EXPECT_EQ(second->findChildren<QLabel*>(QRegularExpression("^value ")).size(), 5);  // rows replaced, not added
    delete second;
    // Deleting the window clears the QPointer, so a later ShowAbout would have to build a new one.
    EXPECT_TRUE(window.isNull());
}
