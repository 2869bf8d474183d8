/*
 * Table-driven checks of the skin text helpers: reading integers and rectangles, alignment words,
 * colours, repairs of skin XML text, comma text, file listing and masked drawing. Each test runs
 * an array of cases through one helper and streams the case text into the failure message, so a
 * failing row names itself. The rows define the helpers' edge behaviour, so a change to a helper
 * must go with a change to the matching rows.
 */
#include "skinhelpers.h"
#include "testsupport.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

// The rows define the integer syntax. Leading blanks and one sign are allowed, trailing blanks are
// not, and '$' starts hexadecimal. Hex is read as 32 unsigned bits and reinterpreted, so
// '$FFFFFFFF' gives -1 while '$100000000' fails. Decimal must fit int32, so 2147483648 fails.
TEST(SkinHelpers, IntegerReading) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"42", true, 42},
        {"  42", true, 42},
        {"+7", true, 7},
        {"-7", true, -7},
        {"$1F", true, 31},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"42 ", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"$", false, 0},
        {"4x", false, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"99999999999999999999", false, 0},
    };
    // Every row goes through both the reporting form and the defaulting form. The defaulting form
    // must return -5, the fallback passed in, exactly when the row fails.
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TryReadInteger(QString::fromLatin1(c.text), v), c.ok) << c.text;
        // The out value is compared only on success; the test does not check what it holds after a
        // failure.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(ReadIntegerDef(QString::fromLatin1(c.text), -5), c.ok ? c.value : -5) << c.text;
    }
    // The throwing form refuses the same trailing blank with EConvertError.
    EXPECT_THROW(ReadInteger(u"12 "), EConvertError);
}

// ParseRect writes fields in place. Left is written only when a comma follows it, top only when a
// second comma follows, right only when a third comma follows, and bottom takes the whole rest
// after the third comma. So '9, 8, 7' writes only left and top. An unreadable field, such as '91 '
// with its trailing blank or the rest '4, 5', is written as 0.
TEST(SkinHelpers, ParseRect) {
    const TRect start{1, 2, 3, 4};
    struct Case {
        const char* name;
        const char* text;
        TRect expected;
    } cases[] = {
        {"four numbers", "5, 66, 55, 97", {5, 66, 55, 97}},
        {"trailing blank zeroes bottom", "84, 73, 103, 91 ", {84, 73, 103, 0}},
        {"leading blank", " 57, 49, 270, 67", {57, 49, 270, 67}},
        {"five numbers zero bottom", "1, 2, 3, 4, 5", {1, 2, 3, 0}},
        {"two numbers change left only", "9, 8", {9, 2, 3, 4}},
        {"three numbers keep bottom", "9, 8, 7", {9, 8, 3, 4}},
        {"no comma changes nothing", "17", {1, 2, 3, 4}},
        {"empty changes nothing", "", {1, 2, 3, 4}},
        {"hexadecimal", "$10, -$2, $ff, 0", {16, -2, 255, 0}},
        {"invalid fields read as 0", "a, 5 ,x, 7", {0, 0, 0, 7}},
    };
    for (const Case& c : cases) {
        // Starting every row from 1, 2, 3, 4 makes the untouched fields show in the expected
        // rectangle.
        TRect r = start;
        ParseRect(QString::fromLatin1(c.text), r);
        EXPECT_EQ(r, c.expected) << c.name;
    }
    // What follows each comma is cut to 100 characters before the next field is read.
    TRect r;
    // Worked: after '1,' come 98 blanks and then '2,3,4'. The cut keeps the 98 blanks and '2,', so
    // top reads 2 (leading blanks are allowed). No further comma is seen, so right and bottom stay
    // as they started.
    ParseRect(QString("1,") + QString(98, u' ') + "2,3,4", r);
    EXPECT_EQ(r, (TRect{1, 2, 0, 0}));
}

// Anchors come from lower-case words found anywhere in the text, with no separator needed.
// 'Left,TOP' gives nothing, so the match is case-sensitive.
TEST(SkinHelpers, ParseAlign) {
    struct Case {
        const char* text;
        TAnchors anchors;
    } cases[] = {
        {"bottom+left", akLeft | akBottom},
        {"right", akRight},
        {"", 0},
        {"Left,TOP", 0},
        {"topleftrightbottom", akLeft | akTop | akRight | akBottom},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseAlign(QString::fromLatin1(c.text)), c.anchors) << c.text;
}

// ParseColor skips the first character and reads the next pairs as hexadecimal. Extra digits, such
// as the trailing 'ff' of '#c0c0c0ff', are ignored, while too few digits or a blank inside a pair
// throw.
TEST(SkinHelpers, ParseColorAndSplit) {
    struct Case {
        const char* text;
        int r, g, b;
    } cases[] = {
        {"#ff00ff", 255, 0, 255},     {"#FF0000", 255, 0, 0},
        {"x102030", 16, 32, 48},      {"ff00ff", 240, 15, 15},  // no leading character: pairs f0, 0f and the single f
        {"#c0c0c0ff", 192, 192, 192},
    };
    for (const Case& c : cases) {
        int r = -1, g = -1, b = -1;
        const TColor color = ParseColor(QString::fromLatin1(c.text));
        // SplitColor must undo ParseColor, and RGBColor must pack the same way, so all three agree
        // on the channel layout.
        SplitColor(color, r, g, b);
        EXPECT_EQ(r, c.r) << c.text;
        EXPECT_EQ(g, c.g) << c.text;
        EXPECT_EQ(b, c.b) << c.text;
        EXPECT_EQ(color, RGBColor(c.r, c.g, c.b));
    }
    EXPECT_EQ(ParseColor(u"#ff0000"), 0x0000FFu);  // red in the low byte
    for (const char* bad : {"#gg0000", "#ff", "#ff00", "", "#", "#ff 0ff", "#ff00f "})
        EXPECT_THROW(ParseColor(QString::fromLatin1(bad)), EConvertError) << bad;
    // The message shows the failing pair with a '$' in front, as it was handed to the integer
    // reader.
    try {
        ParseColor(u"#zz0000");
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'$zz' is not a valid integer value");
    }
}

// EnsureXmlHeader leaves text that already has a declaration alone; otherwise it prepends a GB2312
// declaration and a CRLF. TrimBeforeQuotes drops blanks standing right before any double quote and
// keeps the blanks after it. QuoteBareNumbers wraps unquoted numeric values in quotes.
TEST(SkinHelpers, SkinTextRepairs) {
    const QByteArray declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>";
    EXPECT_EQ(EnsureXmlHeader(declared), declared);
    EXPECT_EQ(EnsureXmlHeader("<a/>"), "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\" ?>\r\n<a/>");

    struct Case {
        const char* in;
        const char* out;
    } trims[] = {
        {"<a position=\"84, 73, 103, 91 \"/>", "<a position=\"84, 73, 103, 91\"/>"},
        {"<a b=\"x   \"   c=\"y\"/>", "<a b=\"x\"   c=\"y\"/>"},
        {"<a b=\"x\"/>", "<a b=\"x\"/>"},
        {"  \"", "\""},
    };
    for (const Case& c : trims) EXPECT_EQ(TrimBeforeQuotes(c.in), QByteArray(c.out)) << c.in;

    struct Case2 {
        const char* in;
        const char* out;
    } quotes[] = {
        {"<w resize_tile=1 hilight=\"#ffffff\">", "<w resize_tile=\"1\" hilight=\"#ffffff\">"},
        {"<w a=10 b=\"x\">", "<w a=\"10\" b=\"x\">"},
        {"<w position=\"5, 66, 55, 97\">", "<w position=\"5, 66, 55, 97\">"},
    };
    for (const Case2& c : quotes) EXPECT_EQ(QuoteBareNumbers(c.in), QByteArray(c.out)) << c.in;
    // Without the trim first a quoted value with a digit before a blank is disturbed; in the
    // order the playlist window uses, it is not.
    const QByteArray both = "<w position=\"1, 2, 3, 4 \" t=1 />";
    EXPECT_EQ(QuoteBareNumbers(TrimBeforeQuotes(both)), "<w position=\"1, 2, 3, 4\" t=\"1\" />");
}

// Any unquoted value is quoted, with blanks allowed around '=', but only inside tags. Text between
// tags, values already in either kind of quote and comments stay as they are, and text that ends
// inside a tag comes back unchanged.
TEST(SkinHelpers, QuoteBareAttributeValues) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"<w resize_tile=1 hilight=\"#ffffff\">", "<w resize_tile=\"1\" hilight=\"#ffffff\">"},
        {"<w a=10/><v b = 7>x=1</v>", "<w a=\"10\"/><v b = \"7\">x=1</v>"},
        {"<w p=\"84, 73, 103, 91 \" q='a=1'/>", "<w p=\"84, 73, 103, 91 \" q='a=1'/>"},
        {"<?xml version=\"1.0\"?><!-- a=1 --><w/>", "<?xml version=\"1.0\"?><!-- a=1 --><w/>"},
        {"<w a=", "<w a="},
        {"<w a=\"open", "<w a=\"open"},
    };
    for (const Case& c : cases) EXPECT_EQ(QuoteBareAttributeValues(c.in), QByteArray(c.out)) << c.in;
}

// Commas and blanks outside quotes both separate items. Inside quotes a doubled quote stands for
// one quote, and an unterminated quote runs to the end. Two commas give an empty item, and so does
// a trailing comma, but blanks after the last comma add none.
TEST(SkinHelpers, CommaText) {
    struct Case {
        const char* name;
        const char* text;
        QStringList items;
    } splits[] = {
        {"plain", "Visual,Play,Prev", {"Visual", "Play", "Prev"}},
        {"blanks around", "  a , b  ,c", {"a", "b", "c"}},
        {"blank splits item", "a b,c", {"a", "b", "c"}},
        {"quoted with comma and blank", "\"a, b\",c", {"a, b", "c"}},
        {"doubled quote", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"two commas give empty item", "a,,b", {"a", "", "b"}},
        {"trailing comma adds empty item", "a,b,", {"a", "b", ""}},
        {"comma then blank at end adds nothing", "a, ", {"a"}},
        {"leading comma", ",a", {"", "a"}},
        {"empty text", "", {}},
        {"unterminated quote", "\"abc", {"abc"}},
        {"text after closing quote", "\"ab\"cd", {"ab", "cd"}},
    };
    for (const Case& c : splits) EXPECT_EQ(SplitCommaText(QString::fromLatin1(c.text)), c.items) << c.name;

    // Joining quotes an item that holds a blank, comma or quote, or that is empty, and doubles the
    // quotes inside it. A lone empty item therefore becomes two quote characters, while an empty
    // list gives empty text.
    struct Join {
        QStringList items;
        const char* text;
    } joins[] = {
        {{"y", "y", "n"}, "y,y,n"},
        {{"a b", "c,d", "e\"f", ""}, "\"a b\",\"c,d\",\"e\"\"f\","},
        {{""}, "\"\""},
        {{}, ""},
    };
    for (const Join& j : joins) {
        EXPECT_EQ(JoinCommaText(j.items), QString::fromLatin1(j.text));
        // The round trip must give the items back, so the joining and splitting rules must change
        // together.
        EXPECT_EQ(SplitCommaText(JoinCommaText(j.items)), j.items) << j.text;
    }
}

// ListFiles replaces the list's contents and returns the count. It matches the pattern against the
// whole name without regard to case and skips folders, so 'e.skn.bak' and 'folder.skn' are left
// out. A missing folder gives 0.
TEST(SkinHelpers, ListFilesIgnoresCaseAndFolders) {
    testsupport::TTempDir dir;
    for (const char* name : {"a.skn", "B.SKN", "c.Skn", "d.zip", "e.skn.bak"})
        testsupport::WriteFile(dir.file(name), "x");
    QDir(dir.path()).mkdir("folder.skn");
    QStringList list{"stale"};
    EXPECT_EQ(ListFiles(dir.file("*.skn"), list), 3);
    // The test does not rely on the order of the listing, so it sorts the result first.
    list.sort();
    EXPECT_EQ(list, (QStringList{"B.SKN", "a.skn", "c.Skn"}));
    EXPECT_EQ(ListFiles(dir.file("*.none"), list), 0);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(ListFiles(dir.file("missing/*.skn"), list), 0);
}

namespace {
QImage filled(int w, int h, QRgb c) {
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(c);
    return i;
}
}  // namespace

// DrawTransparent stretches a source rectangle onto a destination rectangle. Both are given as
// left, top, right, bottom with right and bottom exclusive. Source pixels exactly equal to magenta
// are skipped.
TEST(SkinHelpers, DrawTransparentMasksMagentaAndStretches) {
    const QRgb backdrop = qRgb(10, 20, 30), red = qRgb(255, 0, 0), magenta = qRgb(255, 0, 255);
    QImage source(2, 2, QImage::Format_RGB32);
    source.setPixel(0, 0, red);
    source.setPixel(1, 0, magenta);
    source.setPixel(0, 1, qRgb(254, 0, 255));  // near magenta is drawn
    source.setPixel(1, 1, qRgb(0, 0, 255));

    QImage canvas = filled(6, 6, backdrop);
    DrawTransparent(canvas, source, TRect{1, 1, 5, 5}, kTransparentColor, TRect{0, 0, 2, 2});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            QRgb expected = backdrop;
            if (x >= 1 && x < 5 && y >= 1 && y < 5) {
                // Worked: {1,1,5,5} is 4 by 4, so each of the 2 by 2 source pixels covers 2 by 2
                // canvas pixels. Canvas x = 3 maps to source x (3 - 1) / 2 = 1.
                const int sx = (x - 1) / 2, sy = (y - 1) / 2;
                expected = source.pixel(sx, sy) == magenta ? backdrop : source.pixel(sx, sy);
            }
            EXPECT_EQ(canvas.pixel(x, y), expected) << x << "," << y;
        }

    // A frame of a strip: only the source rectangle is used.
    QImage strip(6, 1, QImage::Format_RGB32);
    for (int x = 0; x < 6; ++x) strip.setPixel(x, 0, qRgb(x * 40, 0, 0));
    QImage one = filled(2, 1, backdrop);
    // Source rectangle {2,0,4,1} takes strip pixels 2 and 3, whose red values are 2 * 40 = 80 and
    // 3 * 40 = 120.
    DrawTransparent(one, strip, TRect{0, 0, 2, 1}, kTransparentColor, TRect{2, 0, 4, 1});
    EXPECT_EQ(one.pixel(0, 0), qRgb(80, 0, 0));
    EXPECT_EQ(one.pixel(1, 0), qRgb(120, 0, 0));

    // Outside the canvas and empty rectangles are harmless.
    QImage small = filled(2, 2, backdrop);
    // No expectation follows these calls; they pass as long as none of them crashes.
    DrawTransparent(small, source, TRect{-5, -5, 50, 50}, kTransparentColor, TRect{0, 0, 2, 2});
    DrawTransparent(small, source, TRect{0, 0, 0, 2}, kTransparentColor, TRect{0, 0, 2, 2});
    DrawTransparent(small, source, TRect{0, 0, 2, 2}, kTransparentColor, TRect{-9, -9, 90, 90});
    DrawTransparent(small, QImage(), TRect{0, 0, 2, 2}, kTransparentColor, TRect{0, 0, 2, 2});
}
