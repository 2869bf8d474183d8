// The properties dialog's texts for a record and the rules by which its edits reach the record.
#include "qtprinters.h"
#include "compareitems.h"
#include "propertiestext.h"

#include <climits>
#include <functional>
#include <gtest/gtest.h>

namespace {

// English groups thousands with commas and uses a decimal point; German uses the reverse.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// The record every test starts from; cases change one field of it.
TStreamInfo typical() {
    TStreamInfo i;
    i.FileName = "/music/Some Band/01 Song.mp3";
    // Exactly 3 MiB, so the size text shows "3.00M".
    i.FileSize = 3145728;
    i.SampleRate = 44100;
    i.BitRate = 128;
    i.BitsPerSample = 16;
    i.Duration = 215999;  // 3:35.999, seconds truncated
    i.Title = "Song";
    i.Artist = "Some Band";
    i.Album = "First";
    i.Year = "1999";
    i.Genre = "Rock";
    i.Track = 7;
    i.Comment = "Nice";
    return i;
}

}  // namespace

TEST(PropertiesText, EveryFieldOfATypicalRecord) {
    const TPropertiesTexts t = MediaInfTexts(typical(), kEnglish);
    EXPECT_EQ(t.edtFileName, "/music/Some Band/01 Song.mp3");
    EXPECT_EQ(t.edtTitle, "Song");
    EXPECT_EQ(t.edtArtist, "Some Band");
    EXPECT_EQ(t.edtAlbum, "First");
    EXPECT_EQ(t.edtTrack, "7");
    EXPECT_EQ(t.edtGenre, "Rock");
    EXPECT_EQ(t.edtYear, "1999");
    EXPECT_EQ(t.mComment, "Nice");
    // 215999 ms is 215 whole seconds, that is 3 min 35 s; the leftover 999 ms is dropped.
    EXPECT_EQ(t.lblDuration, "03:35");
    EXPECT_EQ(t.lblbps, "16 Bits");
    EXPECT_EQ(t.lblBitrate, "128 Kbps");
    EXPECT_EQ(t.lblFilesize, "3.00M (3,145,728 Bytes)");
    EXPECT_EQ(t.lblsamplerate, "44100 Hz");
}

// Records that differ in one field; the texts that field gives.
TEST(PropertiesText, UnusualRecordsShowWhatTheyHold) {
    // `field` is a pointer to a member of TPropertiesTexts, so one loop can compare a different
    // text for each case.
    struct Case {
        const char* name;
        std::function<void(TStreamInfo&)> change;
        QString TPropertiesTexts::*field;
        QString expected;
    };
    const QString longComment = QString("word ").repeated(20000);
    // Worked durations: 3723000 ms = 3723 s = 62 min 3 s, shown as "62:03". 90061000 ms = 25 h 1
    // min 1 s, shown as "25h01". −1 read as unsigned 32-bit is 4294967295 ms ≈ 4294967 s = 1193 h
    // 2 min 47 s, shown as "1193h02". Sizes: INT32_MAX / 1048576 ≈ 2047.999999, which rounds to
    // "2048.00M".
    const Case cases[] = {
        {"zero size", [](TStreamInfo& i) { i.FileSize = 0; }, &TPropertiesTexts::lblFilesize, "0.00M (0 Bytes)"},
        {"track 0", [](TStreamInfo& i) { i.Track = 0; }, &TPropertiesTexts::edtTrack, "0"},
        {"track 255", [](TStreamInfo& i) { i.Track = 255; }, &TPropertiesTexts::edtTrack, "255"},
        {"zero length", [](TStreamInfo& i) { i.Duration = 0; }, &TPropertiesTexts::lblDuration, "00:00"},
        {"an hour and more shows the total minutes", [](TStreamInfo& i) { i.Duration = 3723000; },
         &TPropertiesTexts::lblDuration, "62:03"},
        {"past a day", [](TStreamInfo& i) { i.Duration = 90061000; }, &TPropertiesTexts::lblDuration, "25h01"},
        {"negative length read as the stored unsigned value", [](TStreamInfo& i) { i.Duration = -1; },
         &TPropertiesTexts::lblDuration, "1193h02"},
        {"largest signed size", [](TStreamInfo& i) { i.FileSize = INT32_MAX; }, &TPropertiesTexts::lblFilesize,
         "2048.00M (2,147,483,647 Bytes)"},
        {"2 GiB and more, stored unsigned", [](TStreamInfo& i) { i.FileSize = INT32_MIN; },
         &TPropertiesTexts::lblFilesize, "2048.00M (2,147,483,648 Bytes)"},
        {"largest unsigned size", [](TStreamInfo& i) { i.FileSize = -1; }, &TPropertiesTexts::lblFilesize,
         "4096.00M (4,294,967,295 Bytes)"},
        {"one byte short of a MiB rounds up", [](TStreamInfo& i) { i.FileSize = 1048575; },
         &TPropertiesTexts::lblFilesize, "1.00M (1,048,575 Bytes)"},
        {"negative rate", [](TStreamInfo& i) { i.SampleRate = -1; }, &TPropertiesTexts::lblsamplerate, "4294967295 Hz"},
        {"negative bit rate", [](TStreamInfo& i) { i.BitRate = INT32_MIN; }, &TPropertiesTexts::lblBitrate,
         "2147483648 Kbps"},
        {"widest sample", [](TStreamInfo& i) { i.BitsPerSample = 65535; }, &TPropertiesTexts::lblbps, "65535 Bits"},
        {"non-ASCII title", [](TStreamInfo& i) { i.Title = QString::fromUtf8("Ünïcødé – 曲 🎵"); },
         &TPropertiesTexts::edtTitle, QString::fromUtf8("Ünïcødé – 曲 🎵")},
        {"empty title", [](TStreamInfo& i) { i.Title.clear(); }, &TPropertiesTexts::edtTitle, ""},
        {"long comment", [&](TStreamInfo& i) { i.Comment = longComment; }, &TPropertiesTexts::mComment, longComment},
        {"comment with bare line feeds", [](TStreamInfo& i) { i.Comment = "one\ntwo\n"; }, &TPropertiesTexts::mComment,
         "one\ntwo\n"},
        {"comment with carriage returns and line feeds", [](TStreamInfo& i) { i.Comment = "one\r\ntwo"; },
         &TPropertiesTexts::mComment, "one\ntwo"},
        {"comment with lone carriage returns", [](TStreamInfo& i) { i.Comment = "one\rtwo\r\n\rthree"; },
         &TPropertiesTexts::mComment, "one\ntwo\n\nthree"},
    };
    // A fresh copy of the typical record for each case keeps every other field at its usual value.
    for (const Case& c : cases) {
        TStreamInfo info = typical();
        c.change(info);
        // `.*` picks the case's text out of the texts built for the changed record.
        EXPECT_EQ(MediaInfTexts(info, kEnglish).*(c.field), c.expected) << c.name;
    }
}

TEST(PropertiesText, FileSizeFollowsTheLocaleSeparators) {
    struct Case {
        QLocale locale;
        // The size is a signed 32-bit value, as the record stores it.
        int32_t size;
        QString expected;
    };
    // 1234567890 / 1048576 ≈ 1177.376, giving "1177.38M". 999 bytes is under a thousandth of a
    // MiB, giving "0,00M".
    const Case cases[] = {
        {kEnglish, 3145728, "3.00M (3,145,728 Bytes)"},
        {kGerman, 3145728, "3,00M (3.145.728 Bytes)"},
        {kEnglish, 1234567890, "1177.38M (1,234,567,890 Bytes)"},  // no separator in the MiB figure
        {kGerman, 1234567890, "1177,38M (1.234.567.890 Bytes)"},
        {kGerman, 999, "0,00M (999 Bytes)"},
        // The C locale leaves thousands separators out unless asked; the bytes still get them.
        {QLocale::c(), 3145728, "3.00M (3,145,728 Bytes)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSizeText(c.size, c.locale), c.expected) << c.locale.name().toStdString() << " " << c.size;
}

// ---------------------------------------------------------------------------------------------
// Closing with "Close"

TEST(PropertiesWriteBack, OnlyFieldsTheUserChangedReachTheRecord) {
    // An edit counts when the controls at closing differ from the controls right after filling.
    // The record is not compared, so a comment shown with normalised line ends keeps its carriage
    // returns when left alone.
    struct Case {
        const char* name;
        TPropertiesEdits record;   // the record's title, artist and comment
        TPropertiesEdits shown;    // the controls right after filling
        TPropertiesEdits closing;  // the controls at closing
        TPropertiesEdits expected;
        // The Title, Artist and Comment flags, in that order.
        TPropertiesChanges changes;
    };
    // 40000 characters, of which the control is taken to keep only the first 32767. Shown and
    // closing are equal, so no change is seen and the record keeps all 40000.
    const QString longTitle = QString("t").repeated(40000);
    const QString cutTitle = longTitle.left(32767);
    // clang-format off
    const Case cases[] = {
        {"nothing edited", {"T", "A", "C"}, {"T", "A", "C"}, {"T", "A", "C"}, {"T", "A", "C"}, {}},
        {"bare line feeds untouched stay as they are",
         {"T", "A", "a\nb\n"}, {"T", "A", "a\nb\n"}, {"T", "A", "a\nb\n"}, {"T", "A", "a\nb\n"}, {}},
        {"carriage returns untouched stay as they are",
         {"T", "A", "a\r\nb"}, {"T", "A", "a\nb"}, {"T", "A", "a\nb"}, {"T", "A", "a\r\nb"}, {}},
        {"an edited comment is stored as the memo holds it",
         {"T", "A", "a\r\nb"}, {"T", "A", "a\nb"}, {"T", "A", "a\nb\nc"}, {"T", "A", "a\nb\nc"},
         {false, false, true}},
        {"a title in another letter case is a change",
         {"song", "A", ""}, {"song", "A", ""}, {"Song", "A", ""}, {"Song", "A", ""}, {true, false, false}},
        {"a cleared title is stored", {"T", "A", "C"}, {"T", "A", "C"}, {"", "A", "C"}, {"", "A", "C"},
         {true, false, false}},
        {"an edited artist is kept", {"T", "A", "C"}, {"T", "A", "C"}, {"T", "B", "C"}, {"T", "B", "C"},
         {false, true, false}},
        {"a control that cut a long title does not cut the record",
         {longTitle, "A", ""}, {cutTitle, "A", ""}, {cutTitle, "A", ""}, {longTitle, "A", ""}, {}},
        {"all three edited", {"T", "A", "C"}, {"T", "A", "C"}, {"T2", "A2", "C2"}, {"T2", "A2", "C2"},
         {true, true, true}},
    };
    // clang-format on
    for (const Case& c : cases) {
        TMediaInf item;
        item.Info = typical();
        item.Info.Title = c.record.Title;
        item.Info.Artist = c.record.Artist;
        item.Info.Comment = c.record.Comment;
        // Gives the record a sort key for its starting title, so the later check shows the key
        // follows an edited title.
        UpdateTitleKey(item);
        // A copy taken before the edits, to check that they move nothing but the three edited
        // fields.
        TStreamInfo untouched = item.Info;
        const TPropertiesChanges changes = ApplyPropertiesEdits(item, c.shown, c.closing);
        EXPECT_EQ(item.Info.Title, c.expected.Title) << c.name;
        EXPECT_EQ(item.Info.Artist, c.expected.Artist) << c.name;
        EXPECT_EQ(item.Info.Comment, c.expected.Comment) << c.name;
        EXPECT_EQ(changes.Title, c.changes.Title) << c.name;
        EXPECT_EQ(changes.Artist, c.changes.Artist) << c.name;
        EXPECT_EQ(changes.Comment, c.changes.Comment) << c.name;
        EXPECT_EQ(changes.Any(), c.changes.Any()) << c.name;
        EXPECT_TRUE(item.TitleKey.Matches(item.Info.Title)) << c.name;  // the sort key follows
        // Nothing else of the record moves.
        untouched.Title = item.Info.Title;
        untouched.Artist = item.Info.Artist;
        untouched.Comment = item.Info.Comment;
        EXPECT_EQ(item.Info, untouched) << c.name;
    }
}

// Opening and closing again and again without an edit never changes a comment, whatever its
// line ends; one edit then stores a stable text.
TEST(PropertiesWriteBack, RepeatedOpeningsNeitherGrowNorMarkTheComment) {
    // Three line-end styles: bare line feeds, CRLF pairs, and lone carriage returns.
    for (const QString& comment : {QString("a\nb"), QString("a\r\nb\r\n"), QString("a\rb")}) {
        TMediaInf item;
        item.Info.Comment = comment;
        for (int round = 0; round < 3; ++round) {
            // The memo text has normalised line ends, which can differ from the stored comment.
            const QString memo = MediaInfTexts(item.Info, kEnglish).mComment;
            // Shown and closing are the same text, so no edit is seen and the stored comment keeps
            // its own line ends.
            EXPECT_FALSE(ApplyPropertiesEdits(item, {"", "", memo}, {"", "", memo}).Any());
            EXPECT_EQ(item.Info.Comment, comment);
        }
        const QString memo = MediaInfTexts(item.Info, kEnglish).mComment;
        // Appending "!" at closing is an edit, so the memo's text is stored.
        EXPECT_TRUE(ApplyPropertiesEdits(item, {"", "", memo}, {"", "", memo + "!"}).Comment);
        // What is stored is the memo's form, so reopening gives the same text back (checked next).
        // A further round without an edit then changes nothing.
        const QString stored = item.Info.Comment;
        const QString again = MediaInfTexts(item.Info, kEnglish).mComment;
        EXPECT_EQ(again, stored);
        EXPECT_FALSE(ApplyPropertiesEdits(item, {"", "", again}, {"", "", again}).Any());
        EXPECT_EQ(item.Info.Comment, stored);
    }
}
