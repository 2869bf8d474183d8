/*
 * Gathers the small parsers and pixel helpers the skin code shares. These are integers with an
 * optional sign and $-hexadecimal form, comma text with quoted items in both directions, and
 * rectangles, anchors and colours read from attribute text. Byte-level rewrites turn loosely
 * written skin XML into text an XML reader accepts. It also lists files by wildcard and has two
 * pixel routines that treat one colour as see-through, one when drawing and one when cutting a
 * window shape. The functions keep no shared state, and each works on its arguments alone.
 */
#include "skinhelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegion>
#include <vector>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Blanks are code points 1 to 32; a NUL is not one.
bool isBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

// Accepts leading spaces only, an optional sign, then decimal digits or $ with hex digits.
// Anything after that fails, trailing spaces included, and value changes only on success.
// "-2147483648" passes because the limit allows max + 1 before the sign is applied, while
// "2147483648" fails after it. "-$1" gives -1 and "$100000000" fails.
bool TryReadInteger(QStringView text, int32_t& value) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i < n && text[i] == u'$') {
        ++i;
        if (i == n) return false;
        uint64_t v = 0;
        for (; i < n; ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0) return false;
            v = v * 16 + uint64_t(d);
            if (v > 0xFFFFFFFFull) return false;
        }
        // Hexadecimal values are bit patterns: "$FFFFFFFF" is -1.
        uint32_t bits = uint32_t(v);
        if (negative) bits = 0u - bits;
        value = int32_t(bits);
        return true;
    }
    if (i == n) return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < '0' || u > '9') return false;
        v = v * 10 + (u - '0');
        // Checked per digit, so a long digit string cannot overflow v.
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return false;
    value = int32_t(v);
    return true;
}

int32_t ReadIntegerDef(QStringView text, int32_t def) {
    int32_t v = 0;
    return TryReadInteger(text, v) ? v : def;
}

// Same rules as TryReadInteger, but a failure throws EConvertError naming the text.
int32_t ReadInteger(QStringView text) {
    int32_t v = 0;
    if (!TryReadInteger(text, v))
        throw EConvertError("'" + text.toString().toStdString() + "' is not a valid integer value");
    return v;
}

// Items are separated by commas, and blanks around them are skipped. A bare item ends at a blank
// or comma, so a b gives two items. A quoted item runs to its closing quote, with two quotes
// inside standing for one, and an unclosed quote takes the rest. Example: a, "b ""c""",,d gives a,
// b "c", an empty item and d. Empty or all-blank text gives no items.
QStringList SplitCommaText(QStringView text) {
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        while (p < n && isBlank(text[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        QString item;
        if (text[p] == u'"') {
            ++p;
            while (p < n) {
                if (text[p] == u'"') {
                    if (p + 1 < n && text[p + 1] == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const qsizetype start = p;
            while (p < n && text[p].unicode() > 32 && text[p] != u',') ++p;
            item = text.mid(start, p - start).toString();
        }
        items << item;
        skipBlanks();
        if (p < n && text[p] == u',') {
            // A comma at the very end adds the empty item after it, so "a," gives a and an empty
            // item.
            if (p + 1 == n) items << QString();
            ++p;
            skipBlanks();
        }
    }
    return items;
}

// Inverse of SplitCommaText: an item with a blank, quote or comma is quoted with its quotes
// doubled, and others are written bare. A lone empty item is written as two quotes, because bare
// it would split back into no items. An empty list gives empty text.
QString JoinCommaText(const QStringList& items) {
    if (items.size() == 1 && items.front().isEmpty()) return QStringLiteral("\"\"");
    QString out;
    for (qsizetype k = 0; k < items.size(); ++k) {
        const QString& s = items[k];
        const bool quote = std::any_of(s.begin(), s.end(), [](QChar c) {
            return (c.unicode() >= 1 && c.unicode() <= 32) || c == u'"' || c == u',';
        });
        if (k > 0) out += u',';
        if (quote) {
            QString q = s;
            q.replace(u'"', QStringLiteral("\"\""));
            out += u'"' + q + u'"';
        } else {
            out += s;
        }
    }
    return out;
}

// With fewer than three commas the fields after the last one read keep their values, so "1,2" sets
// only Left. A field that is not an integer becomes 0.
void ParseRect(QStringView text, TRect& rect) {
    // Each field is read from the text before the next comma; what follows is cut to 100
    // characters, and the last field takes all that remains (five numbers give bottom 0).
    QStringView rest = text;
    int32_t* fields[3] = {&rect.Left, &rect.Top, &rect.Right};
    for (int32_t* field : fields) {
        const qsizetype comma = rest.indexOf(u',');
        if (comma < 0) return;
        *field = ReadIntegerDef(rest.left(comma), 0);
        rest = rest.mid(comma + 1).left(100);
    }
    rect.Bottom = ReadIntegerDef(rest, 0);
}

// Matches substrings case-sensitively: "lefttop" gives both anchors, "Left" gives none, and text
// with no match gives no anchors.
TAnchors ParseAlign(QStringView text) {
    TAnchors a = 0;
    if (text.contains(u"left")) a |= akLeft;
    if (text.contains(u"top")) a |= akTop;
    if (text.contains(u"right")) a |= akRight;
    if (text.contains(u"bottom")) a |= akBottom;
    return a;
}

// Skips the first character and reads the next three pairs as hexadecimal, so "#FF8000" gives 255,
// 128 and 0. Text of five characters or fewer throws EConvertError, since a missing pair leaves
// "$" alone.
TColor ParseColor(QStringView text) {
    int channel[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const QStringView pair = text.size() > 1 + 2 * k ? text.mid(1 + 2 * k, 2) : QStringView();
        channel[k] = ReadInteger(QString(u'$' + pair.toString()));
    }
    return RGBColor(channel[0], channel[1], channel[2]);
}

// Looks for "encoding=" anywhere in the text, not only in a declaration; when it is absent,
// kGb2312Header and a CR LF are put in front.
QByteArray EnsureXmlHeader(const QByteArray& text) {
    if (text.contains("encoding=")) return text;
    return QByteArray(kGb2312Header) + "\r\n" + text;
}

// Removes spaces right before any quote, closing quotes included: a = "x  " becomes a ="x".
QByteArray TrimBeforeQuotes(const QByteArray& text) {
    // One pass gives what repeating ` "` -> `"` until nothing changes gives.
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '"')
            while (!out.isEmpty() && out.back() == ' ') out.chop(1);
        out.append(c);
    }
    return out;
}

// Puts a quote after each '=' that a digit follows and after each digit that a space follows,
// anywhere in the text: w=12 h=3 followed by a space becomes w="12" h="3".
QByteArray QuoteBareNumbers(const QByteArray& text) {
    QByteArray out = text;
    for (char d = '0'; d <= '9'; ++d) {
        out.replace(QByteArray("=") + d, QByteArray("=\"") + d);
        out.replace(QByteArray(1, d) + ' ', QByteArray(1, d) + "\" ");
    }
    return out;
}

// Walks the text once, quoting attribute values written without quotes, so <a x=1 y='2'/> becomes
// <a x="1" y='2'/>. Text between tags is copied unchanged. Quoted values are copied whole, so a
// '>' inside them does not end the tag.
QByteArray QuoteBareAttributeValues(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < n) {
        const char c = text[i];
        if (c != '<') {
            out.append(c);
            ++i;
            continue;
        }
        // Comments, declarations, processing instructions and CDATA are copied as they are.
        if (i + 1 < n && (text[i + 1] == '!' || text[i + 1] == '?')) {
            const char* closer = text.mid(i, 4) == "<!--" ? "-->" : text.mid(i, 9) == "<![CDATA[" ? "]]>" : ">";
            const qsizetype end = text.indexOf(closer, i + 2);
            // An unclosed comment, CDATA section or declaration is copied to the end of the text.
            const qsizetype stop = end < 0 ? n : end + qsizetype(strlen(closer));
            out.append(text.mid(i, stop - i));
            i = stop;
            continue;
        }
        // An element tag: copy up to its '>', quoting bare values after '='.
        while (i < n && text[i] != '>') {
            const char t = text[i];
            if (t == '"' || t == '\'') {
                const qsizetype end = text.indexOf(t, i + 1);
                const qsizetype stop = end < 0 ? n : end + 1;
                out.append(text.mid(i, stop - i));
                i = stop;
                continue;
            }
            out.append(t);
            ++i;
            if (t != '=') continue;
            while (i < n && isSpace(text[i])) out.append(text[i++]);
            // Blanks after '=' are kept; a value that is already quoted, or no value at all, is
            // left to the loop.
            if (i >= n || text[i] == '"' || text[i] == '\'' || text[i] == '>') continue;
            qsizetype end = i;
            // A bare value ends at a blank, at '>' or before "/>", so x=1/> quotes just 1.
            while (end < n && !isSpace(text[end]) && text[end] != '>'
                   && !(text[end] == '/' && end + 1 < n && text[end + 1] == '>'))
                ++end;
            out.append('"').append(text.mid(i, end - i)).append('"');
            i = end;
        }
        // Copies the tag's closing '>'.
        if (i < n) out.append(text[i++]);
    }
    return out;
}

// Lists the file names, without their folder, that match the wildcard in the last part of mask,
// hidden and system files included, in no set order. list is cleared first, and the count is
// returned.
int ListFiles(const QString& mask, QStringList& list) {
    list.clear();
    const QFileInfo info(mask);
    QDir dir = info.dir();
    dir.setNameFilters({info.fileName()});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);  // name filters ignore case
    dir.setSorting(QDir::Unsorted);
    list = dir.entryList();
    return int(list.size());
}

// The low byte is red: 0xFF8000 gives red 0, green 128 and blue 255.
void SplitColor(TColor color, int& red, int& green, int& blue) {
    red = int(color & 0xFF);
    green = int((color >> 8) & 0xFF);
    blue = int((color >> 16) & 0xFF);
}

// Stretches sourceRect of source onto dest of canvas, skipping pixels whose colour equals
// transparentColor (red in the low byte, as in SplitColor). Drawn pixels become opaque. Empty
// rectangles or a null image draw nothing, and pixels outside either image are skipped. Example: a
// source 10 wide drawn 20 wide takes source column Left + 5 * 10 / 20 = Left + 2 for destination
// column 5.
void DrawTransparent(QImage& canvas, const QImage& source, const TRect& dest, uint32_t transparentColor,
                     const TRect& sourceRect) {
    const int64_t dw = int64_t(dest.Right) - dest.Left, dh = int64_t(dest.Bottom) - dest.Top;
    const int64_t sw = int64_t(sourceRect.Right) - sourceRect.Left;
    const int64_t sh = int64_t(sourceRect.Bottom) - sourceRect.Top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || canvas.isNull() || source.isNull()) return;

    // Both 32-bit formats store one QRgb per pixel, so their rows can be read directly; other
    // formats are converted once.
    const QImage src = (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32)
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
    // Other canvas formats go through setPixel, one call per pixel.
    const bool direct = canvas.format() == QImage::Format_RGB32 || canvas.format() == QImage::Format_ARGB32;
    // Alpha is masked off on both sides of the comparison, so only red, green and blue decide.
    const QRgb key =
        qRgb(int(transparentColor & 0xFF), int((transparentColor >> 8) & 0xFF), int((transparentColor >> 16) & 0xFF))
        & 0xFFFFFF;

    // Only the part of the destination inside the canvas is visited.
    const int64_t y0 = std::max<int64_t>(0, dest.Top), y1 = std::min<int64_t>(canvas.height(), dest.Bottom);
    const int64_t x0 = std::max<int64_t>(0, dest.Left), x1 = std::min<int64_t>(canvas.width(), dest.Right);
    for (int64_t y = y0; y < y1; ++y) {
        // Plain stretching: each destination pixel takes the source pixel it falls on.
        const int64_t sy = sourceRect.Top + (y - dest.Top) * sh / dh;
        if (sy < 0 || sy >= src.height()) continue;
        const QRgb* srow = reinterpret_cast<const QRgb*>(src.constScanLine(int(sy)));
        QRgb* drow = direct ? reinterpret_cast<QRgb*>(canvas.scanLine(int(y))) : nullptr;
        for (int64_t x = x0; x < x1; ++x) {
            const int64_t sx = sourceRect.Left + (x - dest.Left) * sw / dw;
            if (sx < 0 || sx >= src.width()) continue;
            const QRgb pixel = srow[sx] & 0xFFFFFF;
            if (pixel == key) continue;
            if (drow)
                drow[x] = 0xFF000000u | pixel;
            else
                canvas.setPixel(int(x), int(y), 0xFF000000u | pixel);
        }
    }
}

// Keeps every pixel that is not magenta (255, 0, 255), alpha ignored. In a row reading M x x M x,
// where M is magenta, the rectangles (1, y, 2, 1) and (4, y, 1, 1) are added. An all-magenta or
// null picture gives an empty region.
QRegion ShapeRegion(const QImage& picture) {
    if (picture.isNull()) return {};
    const QImage img = (picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32)
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    const QRgb key = qRgb(255, 0, 255) & 0xFFFFFF;
    // One rectangle per run of kept pixels, row by row: sorted and banded as QRegion keeps its
    // rectangles, so the region is made in one step instead of a subtraction per pixel.
    std::vector<QRect> runs;
    const int width = img.width(), height = img.height();  // read once: the loops run per pixel
    for (int y = 0; y < height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < width;) {
            if ((row[x] & 0xFFFFFF) == key) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && (row[x] & 0xFFFFFF) != key) ++x;
            runs.emplace_back(start, y, x - start, 1);
        }
    }
    QRegion region;
    region.setRects(runs.data(), int(runs.size()));
    return region;
}
