/*
 * Reads a skin package, a zip archive, into the structs the bar and playlist windows apply. A
 * missing package file is replaced by the built-in one, members are fetched by name and decoded as
 * bitmaps, and skin.xml is repaired into parseable XML before pugixml reads one section of it.
 * ReadBarSkin walks mini_window's buttons, the display area and the two sliders in a fixed order,
 * placing visible items left to right. ReadPlaylistSkin reads three parts, each in its own try
 * block, and keeps whatever was filled in before a failure. The archive must be open before any
 * member is read, and CurrentSkinName is the only shared state.
 */
#include "tskinpackage.h"

#include "tmessagebox.h"
#include "xmlaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QMutex>
#include <algorithm>

// OpenSkinPackage sets this back to the built-in name whenever it replaces a missing file.
QString CurrentSkinName = QString::fromLatin1(kDefaultSkinName);

namespace {

// Holds the bytes given to SetBuiltInPackage; while it is empty, BuiltInPackage falls back to the
// embedded resource.
QByteArray& builtInOverride() {
    static QByteArray bytes;
    return bytes;
}

[[noreturn]] void fail(const QString& what) { throw ESkinError(what.toStdString()); }

// Keeps 64-bit layout sums inside the int range before they are narrowed, so 3000000000 becomes
// 2147483647.
int64_t clamp32(int64_t v) { return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

// Floor division, for the rounding of the group list's width with negative values too.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// ParseRect leaves alone any field the text does not reach, so `start` supplies those values;
// readSlider passes the previous rectangle this way, and a short position list inherits its tail.
TRect parseRectAttr(pugi::xml_node node, const char* name, TRect start = {}) {
    ParseRect(ReadAttribute(node, name), start);
    return start;
}

// "false" exactly hides; any other value, and absence, shows.
bool hiddenBy(pugi::xml_node node) {
    // HasAttribute is checked first because an absent attribute must mean shown, not a failed
    // read.
    return HasAttribute(node, "visible") && ReadAttribute(node, "visible") == u"false";
}

// The check is case-sensitive and adds "+top" when neither vertical word occurs, so "right"
// becomes "right+top" and ParseAlign gives akRight|akTop.
QString withTopWhenUnanchored(QString align) {
    if (!align.contains(u"top") && !align.contains(u"bottom")) align += u"+top";
    return align;
}

// Reached is set first and Complete last, so a failing bitmap leaves Reached true and Complete
// false. lastRect is both input (defaults for the position) and output, which lets volume inherit
// from progress and progress from the display area.
void readSlider(const TZipReader& archive, pugi::xml_node node, TSkinSlider& s, TRect& lastRect) {
    s.Reached = true;
    s.Hide = hiddenBy(node);
    const TRect r = parseRectAttr(node, "position", lastRect);
    s.Rect = r;
    lastRect = r;
    const QString bar = ReadAttribute(node, "bar_image");
    // An empty bar_image is recorded as a choice; any other name must load, or the read stops
    // here.
    if (bar.isEmpty())
        s.BarEmpty = true;
    else
        s.Bar = ReadBitmap(archive, bar).Image;
    const QString thumb = ReadAttribute(node, "thumb_image");
    if (thumb.isEmpty())
        s.ThumbEmpty = true;
    else
        s.Thumb = ReadBitmap(archive, thumb);
    const QString fill = ReadAttribute(node, "fill_image");
    // fill_image is optional: an empty value leaves Fill unset and sets no flag.
    if (!fill.isEmpty()) s.Fill = ReadBitmap(archive, fill).Image;
    s.Complete = true;
}

// The returned node points into doc, so doc must outlive every use of it.
pugi::xml_node section(pugi::xml_document& doc, const QByteArray& text, const char* name) {
    ParseXmlText(doc, text);
    return ChildNode(DocumentElement(doc), name);
}

}  // namespace

// A slash is added only when missing, so "app" and "app/" give the same folder; the result of
// mkpath is not checked.
QString SkinFolder(const QString& programFolder) {
    QString folder = programFolder;
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    folder += QStringLiteral("OrvelloSkins/");
    QDir().mkpath(folder);
    return folder;
}

// A non-empty override always wins, so SetBuiltInPackage with empty bytes restores the resource.
// An unreadable resource yields empty bytes, which WriteBuiltInPackage turns into an error.
QByteArray BuiltInPackage() {
    if (!builtInOverride().isEmpty()) return builtInOverride();
    QFile resource(QStringLiteral(":/skins/default.skn"));
    if (!resource.open(QIODevice::ReadOnly)) return {};
    return resource.readAll();
}

void SetBuiltInPackage(const QByteArray& bytes) { builtInOverride() = bytes; }

QString WriteBuiltInPackage(const QString& skinFolder) {
    const QByteArray bytes = BuiltInPackage();
    if (bytes.isEmpty()) fail(QStringLiteral("the program holds no built-in skin package"));
    QDir().mkpath(skinFolder);
    const QString path = QDir(skinFolder).filePath(QString::fromLatin1(kDefaultSkinName));
    // QSaveFile replaces the target only on commit, so a failed or short write leaves an existing
    // file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(path + QStringLiteral(" cannot be written: ") + file.errorString());
    return path;
}

// path is taken by value because it is replaced by the written built-in path.
void OpenSkinPackage(TZipReader& archive, QString path, const QString& skinFolder) {
    if (!QFileInfo::exists(path)) {
        ShowMessage(path + QStringLiteral(" does not exist, load default skin"), QStringLiteral("Orvello information"),
                    TMsgIcon::Information);
        path = WriteBuiltInPackage(skinFolder);
        // This is set only after the write succeeded; a throwing write leaves the name as it was.
        CurrentSkinName = QString::fromLatin1(kDefaultSkinName);
    }
    // A file that exists but is not a valid zip throws here; the built-in fallback covers only a
    // missing file.
    archive.Open(path);
}

// Any answer other than 1 counts as missing.
QByteArray ReadMember(const TZipReader& archive, const QString& name) {
    QByteArray bytes;
    if (archive.Extract(name, bytes) != 1)
        fail(archive.FileName() + QStringLiteral(": the member \"") + name + QStringLiteral("\" is missing"));
    return bytes;
}

// Decoder errors are rethrown with the member name in front, so "bad header" becomes "play.bmp:
// bad header".
TBitmap ReadBitmap(const TZipReader& archive, const QString& name) {
    try {
        return DecodeBitmap(ReadMember(archive, name));
    } catch (const EBitmapError& e) {
        throw EBitmapError(name.toStdString() + ": " + e.what());
    }
}

QByteArray PrepareBarSkinXml(const QByteArray& text) {
    // Hand-made skins (the built-in one too) carry bare numbers such as resize_tile=1, which no
    // XML parser accepts; they are quoted without touching quoted values, so a position with a
    // blank before its closing quote still reads its last number as 0 here.
    return EnsureXmlHeader(QuoteBareAttributeValues(text));
}

// Unlike the bar, this trims blanks before quotes and then quotes only bare numbers, so the two
// windows can read the same skin.xml differently.
QByteArray PreparePlaylistSkinXml(const QByteArray& text) {
    return EnsureXmlHeader(QuoteBareNumbers(TrimBeforeQuotes(text)));
}

// Each field is set as soon as it is read, so after an exception the struct shows how far the read
// got; for example, the button that failed stays in Buttons with Complete false.
TBarSkin ReadBarSkin(const TZipReader& archive, bool visualShown) {
    TBarSkin skin;
    try {
        pugi::xml_document doc;
        const pugi::xml_node mini =
            section(doc, PrepareBarSkinXml(ReadMember(archive, QStringLiteral("skin.xml"))), "mini_window");

        // The comparison ignores case, so "fixed" and "Fixed" both select the fixed layout.
        skin.FixedLayout = HasAttribute(mini, "style") && ReadAttribute(mini, "style").toUpper() == u"FIXED";
        // A missing edge gives 2; an edge that is present but not a number throws EConvertError
        // and ends the read.
        skin.BarEdge = HasAttribute(mini, "edge") ? ReadInteger(ReadAttribute(mini, "edge")) : 2;

        TBitmap background = ReadBitmap(archive, ReadAttribute(mini, "image"));
        // Current editors save 32 bits; the fourth byte is not read, the magenta key shapes it.
        if (background.BitsPerPixel != 24 && background.BitsPerPixel != 32)
            fail(QStringLiteral("the bar background must have 24 or 32 bits per pixel, it has %1")
                     .arg(background.BitsPerPixel));
        skin.Background = std::move(background);

        if (HasAttribute(mini, "button_order")) skin.ButtonOrder = ReadAttribute(mini, "button_order");
        if (HasAttribute(mini, "button_check")) skin.ButtonCheck = ReadAttribute(mini, "button_check");

        // A hidden button's place is taken by the next visible one: x only advances over the
        // visible ones, by the distance between consecutive skin rectangles. Sums of absurd
        // positions are kept within 32 bits.
        int64_t x = 0, lastRight = 0;
        TRect lastRect;
        // Example: pause at left 10, play at 30, a hidden prev at 50 and next at 70 give play 30
        // and next 30+70-50 = 50, so next takes prev's place.
        for (const char* name : {"pause", "play", "prev", "next", "stop", "mute", "open", "list"}) {
            const pugi::xml_node node = ChildNode(mini, name);
            skin.Buttons.push_back({});
            TSkinButton& b = skin.Buttons.back();
            b.Element = QString::fromLatin1(name);
            b.Visible = !hiddenBy(node);
            b.Strip = ReadBitmap(archive, ReadAttribute(node, "image"));
            // Every button starts from a zero rectangle, unlike the display area and sliders,
            // which inherit the previous rectangle.
            const TRect r = parseRectAttr(node, "position");
            b.Rect = r;
            if (b.Visible) {
                x = clamp32(x + r.Left - lastRect.Left);
                b.Left = int(x);
                b.Top = r.Top;
                lastRight = clamp32(x + r.Right - r.Left);
            }
            lastRect = r;
            // x is set to pause's own left whether or not pause is visible, so play is placed
            // relative to pause's skin position, and a hidden pause shifts nothing after it.
            if (b.Element == u"pause") x = r.Left;
            b.Complete = true;
        }

        const pugi::xml_node visual = ChildNode(mini, "visual");
        skin.VisualReached = true;
        skin.VisualHide = hiddenBy(visual);
        const TRect vr = parseRectAttr(visual, "position", lastRect);
        skin.VisualRect = vr;
        // A display area that is switched off or hidden by the skin leaves x and lastRight alone,
        // so BarWidth ends at the last visible button instead.
        if (visualShown && !skin.VisualHide) {
            x = clamp32(x + vr.Left - lastRect.Left);
            skin.VisualLeft = int(x);
            skin.SpectrumHeight = int(clamp32(int64_t(vr.Bottom) - vr.Top));
            lastRight = clamp32(x + vr.Right - vr.Left);
        }
        skin.BarWidth = int(lastRight);
        if (HasAttribute(visual, "image")) skin.Digits = ReadBitmap(archive, ReadAttribute(visual, "image")).Image;
        // Only the top colour is tested; once it is present the other three must be there too, or
        // the read stops with the earlier colours kept.
        if (HasAttribute(visual, "SpectrumTopColor")) {
            skin.SpectrumTopColor = ParseColor(ReadAttribute(visual, "SpectrumTopColor"));
            skin.SpectrumBtmColor = ParseColor(ReadAttribute(visual, "SpectrumBtmColor"));
            skin.SpectrumMidColor = ParseColor(ReadAttribute(visual, "SpectrumMidColor"));
            skin.SpectrumPeakColor = ParseColor(ReadAttribute(visual, "SpectrumPeakColor"));
        }

        // The sliders chain their defaults from the display area's rectangle, not from the last
        // button.
        TRect last = vr;
        readSlider(archive, ChildNode(mini, "progress"), skin.Progress, last);
        readSlider(archive, ChildNode(mini, "volume"), skin.Volume, last);
        skin.Complete = true;
    } catch (const std::exception& e) {
        skin.Error = QString::fromStdString(e.what());
    }
    return skin;
}

// Example: left 10, right 110 gives twice 200, (400+5)/10 = 40, result 50. For left 0, right -3,
// floorDiv(-7, 10) is -1, the nearest integer to -1.2, where truncation would give 0.
int GroupListRight(int left, int right) {
    // (right - left) * 2 / 5 never ends in a half, so rounding to nearest is floor(x + 1/2).
    const int64_t twice = 2 * (int64_t(right) - left);
    return int(left + floorDiv(2 * twice + 5, 10));
}

// The window part must succeed because later parts use its size and background; children and
// colours fail independently of each other.
TPlaylistSkin ReadPlaylistSkin(const TZipReader& archive) {
    TPlaylistSkin skin;
    auto report = [&](const std::exception& e) {
        skin.Errors << QString::fromStdString(e.what());
        ShowMessage(QString::fromLatin1(kPlaylistSkinError) + u'\r' + archive.FileName(), QStringLiteral("error"),
                    TMsgIcon::Error);
    };
    // Each part parses a fresh copy of skin.xml into its own document, because nodes are valid
    // only while their document lives.
    auto prepare = [&](pugi::xml_document& doc) {
        return section(doc, PreparePlaylistSkinXml(ReadMember(archive, QStringLiteral("skin.xml"))), "playlist_window");
    };

    try {
        pugi::xml_document doc;
        const pugi::xml_node pw = prepare(doc);
        skin.ResizeRect = parseRectAttr(pw, "resize_rect");
        const TRect r = parseRectAttr(pw, "position");
        skin.WindowSize = QSize(r.Right - r.Left, r.Bottom - r.Top);
        skin.Background = ReadBitmap(archive, ReadAttribute(pw, "image"));
        skin.WindowOk = true;
    } catch (const std::exception& e) {
        report(e);
        return skin;
    }
    // Both optionals are set once WindowOk is reached, and skin.Background is not assigned again,
    // so the reference stays valid.
    const QSize window = *skin.WindowSize;
    const QImage& background = skin.Background->Image;

    try {
        pugi::xml_document doc;
        const pugi::xml_node pw = prepare(doc);

        const pugi::xml_node close = ChildNode(pw, "close");
        const TRect cr = parseRectAttr(close, "position");
        TBitmap strip = ReadBitmap(archive, ReadAttribute(close, "image"));
        // The strip holds 4 frames. The button is right-aligned in its rectangle and centred
        // vertically: top 4, bottom 20 and a 10-pixel strip give CloseTop (4+20-10)/2 = 7.
        const int closeWidth = strip.Image.width() / 4, closeHeight = strip.Image.height();
        skin.CloseStrip = std::move(strip);
        skin.CloseLeft = cr.Right - closeWidth;
        skin.CloseTop = (cr.Top + cr.Bottom - closeHeight) / 2;
        skin.CloseAnchors = ParseAlign(withTopWhenUnanchored(ReadAttribute(close, "align")));

        const pugi::xml_node toolbar = ChildNode(pw, "toolbar");
        TRect tr = parseRectAttr(toolbar, "position");
        // An anchor to the right or bottom shifts the toolbar by the difference between window and
        // background; a 300-wide window on a 250-wide background moves it 50 pixels right.
        TAnchors anchors = akLeft | akTop;
        if (HasAttribute(toolbar, "align"))
            anchors = ParseAlign(withTopWhenUnanchored(ReadAttribute(toolbar, "align")));
        if (anchors & akRight) {
            tr.Left += window.width() - background.width();
            tr.Right += window.width() - background.width();
        }
        if (anchors & akBottom) {
            tr.Top += window.height() - background.height();
            tr.Bottom += window.height() - background.height();
        }
        skin.ToolbarRect = tr;
        skin.ToolbarAnchors = anchors;
        const QImage icons = ReadBitmap(archive, ReadAttribute(toolbar, "image")).Image;
        // The strip holds 7 equal icons; Mode (tag 6) sits right after Sort at 4 icon widths.
        skin.IconWidth = icons.width() / 7;
        skin.IconHeight = icons.height();
        skin.ToolbarTop = (tr.Top + tr.Bottom - skin.IconHeight) / 2;
        const int w = skin.IconWidth;
        skin.ToolbarLefts = {tr.Left, tr.Left + w, tr.Left + 2 * w, tr.Left + 3 * w, -1, -1, tr.Left + 4 * w};
        skin.ToolbarImage = icons;
        // A missing hot member leaves the image unset without ending the part, but a member that
        // fails to decode still does.
        if (HasAttribute(toolbar, "hot_image")) {
            QByteArray hot;
            if (archive.Extract(ReadAttribute(toolbar, "hot_image"), hot) == 1)
                skin.ToolbarHotImage = DecodeBitmap(hot).Image;
        }

        const pugi::xml_node scrollbar = ChildNode(pw, "scrollbar");
        skin.ScrollButtons = ReadBitmap(archive, ReadAttribute(scrollbar, "buttons_image")).Image;
        skin.ScrollThumb = ReadBitmap(archive, ReadAttribute(scrollbar, "thumb_image")).Image;
        skin.ScrollBar = ReadBitmap(archive, ReadAttribute(scrollbar, "bar_image")).Image;

        const pugi::xml_node playlist = ChildNode(pw, "playlist");
        const TRect lr = parseRectAttr(playlist, "position");
        skin.ListRect = lr;
        // The group list takes the left 40% of the list's width; the margins are distances from
        // the background's edges, so a 300-wide background with list right at 280 gives a right
        // margin of 20.
        skin.ListsRect = TRect{lr.Left, lr.Top, GroupListRight(lr.Left, lr.Right), lr.Bottom};
        skin.ListMargins = TRect{lr.Left, lr.Top, background.width() - lr.Right, background.height() - lr.Bottom};
        // The list colour is sampled at the list's top-left pixel only when that point lies inside
        // the background; alpha is dropped.
        if (background.valid(lr.Left, lr.Top)) {
            const QRgb p = background.pixel(lr.Left, lr.Top);
            skin.ListBackground = RGBColor(qRed(p), qGreen(p), qBlue(p));
        }
        skin.ChildrenOk = true;
    } catch (const std::exception& e) {
        report(e);
    }

    try {
        pugi::xml_document doc;
        // playlist.xml is parsed as it stands, without the repairs applied to skin.xml.
        ParseXmlText(doc, ReadMember(archive, QStringLiteral("playlist.xml")));
        const pugi::xml_node list = ChildNode(DocumentElement(doc), "PlayList");
        TListColors c;
        c.Text = ParseColor(ReadAttribute(list, "Color_Text"));
        c.Hilight = ParseColor(ReadAttribute(list, "Color_Hilight"));
        c.Bkgnd = ParseColor(ReadAttribute(list, "Color_Bkgnd"));
        c.Number = ParseColor(ReadAttribute(list, "Color_Number"));
        c.Duration = ParseColor(ReadAttribute(list, "Color_Duration"));
        c.Bkgnd2 = ParseColor(ReadAttribute(list, "Color_Bkgnd2"));
        int r1, g1, b1, r2, g2, b2;
        SplitColor(c.Text, r1, g1, b1);
        SplitColor(c.Bkgnd, r2, g2, b2);
        // White text on a black background gives (127, 127, 127).
        c.SelectionColor = RGBColor((r1 + r2) / 2, (g1 + g2) / 2, (b1 + b2) / 2);
        skin.Colors = c;
    } catch (const std::exception& e) {
        report(e);
    }
    return skin;
}
