#pragma once
// Free helpers shared by the skin loaders, the bar and the playlist window: rectangles, anchor
// words and colours from skin attributes, preparing skin XML text for the parser, listing skin
// files, splitting colours and drawing a bitmap with a transparent colour. They keep no state.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <stdexcept>
#include <string>

class QImage;
class QRegion;

// A colour with red in bits 0-7, green in 8-15 and blue in 16-23.
using TColor = uint32_t;

// The transparent colour of every frame strip and the cut-out colour of both windows' shapes.
constexpr TColor kTransparentColor = 0xFF00FF;  // red 255, green 0, blue 255

constexpr TColor RGBColor(int red, int green, int blue) {
    return TColor(red & 0xFF) | (TColor(green & 0xFF) << 8) | (TColor(blue & 0xFF) << 16);
}

struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRect&) const = default;
    int32_t width() const { return Right - Left; }
    int32_t height() const { return Bottom - Top; }
};

// Anchor flags, stored as bits.
enum TAnchor : uint32_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = uint32_t;

// Every failure of the skin subsystem (zip, bitmap, XML, a missing member or attribute) is an
// ESkinError; the loaders catch it at their traps.
class ESkinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that is not a valid integer (the conversion error of ParseColor and of attribute reads).
class EConvertError : public ESkinError {
public:
    using ESkinError::ESkinError;
};

// Integer reading: blanks before the number are skipped, an optional sign follows, then decimal
// digits or hexadecimal digits after "$". Anything else (a trailing blank included) or a value
// out of the 32-bit range makes the field invalid. TryReadInteger answers false then,
// ReadIntegerDef gives `def`, ReadInteger throws EConvertError.
bool TryReadInteger(QStringView text, int32_t& value);
int32_t ReadIntegerDef(QStringView text, int32_t def);
int32_t ReadInteger(QStringView text);

// Comma lists ("Visual,Play,Prev"): items may be quoted, a doubled quote stands for one quote,
// an unquoted blank ends an item, two commas in a row give an empty item.
QStringList SplitCommaText(QStringView text);
QString JoinCommaText(const QStringList& items);

// "left, top, right, bottom"; fields the text does not reach keep their values.
void ParseRect(QStringView text, TRect& rect);
// The lower-case words "left", "top", "right", "bottom" anywhere in the text.
TAnchors ParseAlign(QStringView text);
// One leading character (normally "#") then pairs of hex digits for red, green and blue.
// Throws EConvertError when a pair is missing or not hexadecimal.
TColor ParseColor(QStringView text);

// The skin text repairs work on the raw bytes of a member, whatever their encoding: they only
// look at ASCII characters, which never occur inside a GB2312 or UTF-8 multi-byte sequence.
inline constexpr char kGb2312Header[] = "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\" ?>";
QByteArray EnsureXmlHeader(const QByteArray& text);
QByteArray TrimBeforeQuotes(const QByteArray& text);
QByteArray QuoteBareNumbers(const QByteArray& text);
// Puts double quotes around attribute values written without them (resize_tile=1) and touches
// nothing inside quoted values, comments, declarations or text between elements.
QByteArray QuoteBareAttributeValues(const QByteArray& text);

// The names (without folder) of the files matching `mask`, a path whose last component may hold
// "*" and "?" (matched without regard to case, "*.skn" finds "Blue.SKN"). Returns the count.
int ListFiles(const QString& mask, QStringList& list);

void SplitColor(TColor color, int& red, int& green, int& blue);

// Stretches sourceRect of source into dest of canvas (no smoothing); pixels of the stretched
// copy equal to transparentColor are not drawn, every other pixel is copied. Rectangles that
// reach outside either picture are clipped; an empty rectangle draws nothing.
void DrawTransparent(QImage& canvas, const QImage& source, const TRect& dest, uint32_t transparentColor,
                     const TRect& sourceRect);

// The shape of a skinned window from its background: the whole picture without its pixels of
// colour (255, 0, 255). Alpha plays no part, so a 32-bit background is shaped like a 24-bit one.
QRegion ShapeRegion(const QImage& picture);
