// Reading the saved playlist file: a streaming reader over a window of the file that looks
// elements up by name as a DOM reader would.
#include "tplaylistfile.h"

#include "compareitems.h"
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace {

// ---------------------------------------------------------------------------------------------
// Item attributes, in the order they are written. Reading checks them in the same order except
// that genreid comes before format, which decides which fault is reported for a broken item.

enum TField : int {
    // The values index kFieldNames and the reader's per-field arrays, so their order must match
    // kFieldNames entry for entry.
    fFileName,
    fFileSize,
    fSampleRate,
    fBitRate,
    fBitsPerSample,
    fDuration,
    fTitle,
    fArtist,
    fAlbum,
    fYear,
    fGenre,
    fTrack,
    fComment,
    fChannels,
    fFormat,
    fGenreID,
    // Not a field: the number of fields, which sizes kFieldNames, kReadOrder and every per-field
    // array, so a new field needs an entry in both tables as well.
    kFieldCount
};

// Looked up by TField value; fieldIndex returns positions in this table, which readItem then uses
// as TField values.
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "filename", "filesize", "samplerate", "bitrate", "bitspersample", "duration", "title",  "artist",
    "album",    "year",     "genre",      "track",   "comment",       "channels", "format", "genreid"};

// Each field appears once; readItem walks this order and stops at the first missing or bad
// attribute, so an item lacking both format and genreid is reported for genreid.
constexpr std::array<TField, kFieldCount> kReadOrder = {
    fFileName, fFileSize, fSampleRate, fBitRate, fBitsPerSample, fDuration, fTitle,   fArtist,
    fAlbum,    fYear,     fGenre,      fTrack,   fComment,       fChannels, fGenreID, fFormat};

// Attributes mostly come in the written order: `next` (the one after the previous match) is
// tried first.
int fieldIndex(std::string_view name, int& next) {
    // Example: with next at 0, "filename" matches directly and next becomes 1, then "filesize"
    // matches at 1. An out-of-order "title" falls to the scan, returns 6 and sets next to 7. The
    // reader keeps next across items, so after an item ending in genreid next is kFieldCount, and
    // the following "filename" goes through the scan, which resets it.
    if (next < kFieldCount && kFieldNames[static_cast<size_t>(next)] == name) return next++;
    for (int i = 0; i < kFieldCount; ++i) {
        if (kFieldNames[static_cast<size_t>(i)] == name) {
            next = i + 1;
            return i;
        }
    }
    // An unknown name leaves next as it was.
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Numbers

// A decimal integer with optional sign and surrounding blanks; nullopt for anything else.
std::optional<int64_t> parseDecimal(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // At most 18 digits keep v * 10 + digit inside int64_t; a bare sign or only blanks is empty
    // here and rejected. Example: " -42\t" gives -42, while "+" and "4 2" give nullopt.
    if (s.empty() || s.size() > 18) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

// Counts follow the lenient rule: anything that is not a 32-bit integer counts as 0 (and
// `numeric` tells that it was not one).
int parseCount(std::string_view s, bool& numeric) {
    const auto v = parseDecimal(s);
    // Example: "5000000000" parses as a decimal but exceeds 32 bits, so it yields 0 with numeric
    // false, as "abc" and "" do.
    numeric = v && *v >= INT32_MIN && *v <= INT32_MAX;
    return numeric ? static_cast<int>(*v) : 0;
}

// Character classes of names and blanks, looked up per byte.
enum : uint8_t { kNameStart = 1, kNameChar = 2, kBlank = 4 };
// Bytes from 0x80 up count as name characters, so UTF-8 names pass byte by byte without being
// decoded; the blanks are the four XML white-space bytes.
constexpr std::array<uint8_t, 256> kClass = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
        const bool name = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
        t[static_cast<size_t>(c)] =
            static_cast<uint8_t>((start ? kNameStart : 0) | (name ? kNameChar : 0)
                                 | ((c == ' ' || c == '\t' || c == '\n' || c == '\r') ? kBlank : 0));
    }
    return t;
}();
bool isNameStart(unsigned char c) { return kClass[c] & kNameStart; }
bool isNameChar(unsigned char c) { return kClass[c] & kNameChar; }
bool isBlank(unsigned char c) { return kClass[c] & kBlank; }

// "group12" -> 12 for prefix "group"; -1 when the name is not prefix + a decimal without
// leading zeros that fits in 31 bits.
int numberedName(std::string_view name, std::string_view prefix) {
    // "group" alone gives -1, "group0" gives 0 and "group01" gives -1; ten digits are allowed so
    // values up to INT32_MAX fit, and "item9999999999" is -1 because it exceeds 31 bits.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return -1;
    int64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v > INT32_MAX ? -1 : static_cast<int>(v);
}

void appendUtf8(std::string& out, uint32_t cp) {
    // Code points beyond Unicode and UTF-16 surrogates become U+FFFD, so no invalid UTF-8 is
    // produced. Example: 0xE9 gives the bytes C3 A9.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The text of an attribute value: entity and character references resolved, and each line
// break or tab (a CR LF pair counting as one) turned into a space, as every XML reader does.
// Unknown entities stay as written; a NUL, which no XML text can hold, is dropped. References
// to other characters XML 1.0 does not allow (&#1;) are read as they are, leniently; the
// writer never writes them. Returns the raw bytes when there is nothing to change.
std::string_view decodeValue(std::string_view raw, std::string& scratch) {
    // Fast path: scan for the first byte that needs work; a value without &, NUL, tab or line
    // breaks is returned as a view of raw without copying. Otherwise the view points into scratch
    // and stays valid only until the next call with the same scratch, so callers convert it at
    // once.
    size_t k = 0;
    while (k < raw.size()) {
        const char c = raw[k];
        if (c == '&' || c == '\t' || c == '\n' || c == '\r' || c == '\0') break;
        ++k;
    }
    if (k == raw.size()) return raw;
    scratch.assign(raw.data(), k);
    while (k < raw.size()) {
        const char c = raw[k];
        if (c == '\r') {
            scratch += ' ';
            // "a\r\nb" becomes "a b": the LF after a CR is consumed together with it.
            k += (k + 1 < raw.size() && raw[k + 1] == '\n') ? 2 : 1;
        } else if (c == '\n' || c == '\t') {
            scratch += ' ';
            ++k;
        } else if (c == '\0') {
            ++k;
        } else if (c == '&') {
            // A reference is looked for only within 12 bytes after the &; with no ; there, ref
            // stays empty, matches nothing, and the & is copied literally, the following bytes
            // then being read as plain text.
            const size_t semi = raw.find(';', k + 1);
            const std::string_view ref =
                semi == std::string_view::npos || semi - k > 12 ? std::string_view() : raw.substr(k + 1, semi - k - 1);
            bool done = true;
            if (ref == "lt")
                scratch += '<';
            else if (ref == "gt")
                scratch += '>';
            else if (ref == "amp")
                scratch += '&';
            else if (ref == "quot")
                scratch += '"';
            else if (ref == "apos")
                scratch += '\'';
            else if (ref.size() >= 2 && ref[0] == '#') {
                // Only a lowercase x marks hex, so "&#X41;" fails in from_chars and stays literal.
                // "&#65;" appends A; a number too large for uint32_t or followed by other
                // characters also stays literal, and "&#x110000;" becomes U+FFFD through
                // appendUtf8.
                const bool hex = ref[1] == 'x';
                const std::string_view digits = ref.substr(hex ? 2 : 1);
                uint32_t cp = 0;
                const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
                if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
                    done = false;
                } else if (cp != 0) {  // a NUL cannot be held by the text; it is dropped
                    appendUtf8(scratch, cp);
                }
            } else {
                done = false;
            }
            // On success the reference through its ; is consumed; on failure only the & is, so the
            // rest is copied byte by byte.
            if (done) {
                k = semi + 1;
            } else {
                scratch += '&';
                ++k;
            }
        } else {
            scratch += c;
            ++k;
        }
    }
    return scratch;
}

// ---------------------------------------------------------------------------------------------
// Reader

struct TAttr {
    // These views point into the input window and become invalid when refill moves or replaces it,
    // so they are used only within the startTag call that made them.
    std::string_view Name;
    std::string_view Value;  // raw, as in the file
};

// The first attribute of the name wins. An absent attribute and an empty value both give an empty
// view, which is why callers test hasAttr before using the value.
std::string_view findAttr(const std::vector<TAttr>& attrs, std::string_view name) {
    for (const TAttr& a : attrs)
        if (a.Name == name) return a.Value;
    return {};
}
bool hasAttr(const std::vector<TAttr>& attrs, std::string_view name) {
    return std::any_of(attrs.begin(), attrs.end(), [&](const TAttr& a) { return a.Name == name; });
}

// A group as met in the file, before the counts decide what of it is used.
struct TGroupData {
    // Caption is meaningful only when HasCaption is set; Count is the group's count attribute,
    // clamped to at least 0.
    QString Caption;
    bool HasCaption = false;
    bool HasCount = false;
    int Count = 0;
    // Items holds item0 onward only while they arrive in sequence: readItem appends an item whose
    // number equals Items.size(), anything else goes to Late. Example: item0, item2, item1 put 0
    // and 1 in Items and 2 in Late.
    std::vector<std::unique_ptr<TMediaInf>> Items;             // item0, item1, ... in file order
    std::unordered_map<int, std::unique_ptr<TMediaInf>> Late;  // items met out of order
    // A fault entry makes Seen true, so a later element with the same number is skipped instead of
    // replacing the broken item.
    std::map<int, QString> Faults;                             // items whose attributes were bad

    // openElement skips an item element whose number is already stored or faulted, so the first
    // element of each number wins.
    bool Seen(int i) const { return i < static_cast<int>(Items.size()) || Late.count(i) != 0 || Faults.count(i) != 0; }
    // Moves the item out and leaves a null slot; assemble takes each index once.
    std::unique_ptr<TMediaInf> TakeItem(int i) {
        if (i < static_cast<int>(Items.size())) return std::move(Items[static_cast<size_t>(i)]);
        const auto it = Late.find(i);
        return it == Late.end() ? nullptr : std::move(it->second);
    }
};

// Parses tokens from a window: each markup handler either completes a token and advances m_pos or
// returns NeedMore without moving m_pos, so after refill the whole token is parsed again from its
// <. Group data accumulates in m_groups until assemble builds the result once the root has closed.
class TReader {
public:
    // Windows below 16 bytes are raised to 16.
    TReader(QIODevice* file, size_t window) : m_file(file), m_window(std::max<size_t>(window, 16)) {}
    // The whole document is the window from the start; m_eof makes refill return false, so a token
    // cut at the end becomes an end-of-file fault.
    TReader(const char* data, size_t size) : m_data(data), m_end(size), m_eof(true) {}

    TPlaylistData Run();

private:
    // Done has advanced m_pos; NeedMore asks for more input with m_pos unchanged; Fault has set
    // m_error.
    enum class TStep { Done, NeedMore, Fault };

    bool refill();
    void sniffEncoding();
    TStep markup();
    TStep startTag();
    TStep endTag();
    TStep skipUntil(size_t from, std::string_view terminator);
    TStep instruction();
    TStep doctype();
    void skipBlanksAfterRoot();
    void openElement(std::string_view name, const std::vector<TAttr>& attrs);
    void closeElement();
    void readItem(TGroupData& group, int index, const std::vector<TAttr>& attrs);
    TStep fault(size_t at, const QString& what);
    QString itemText(TField field, std::string_view raw);
    void assemble(TPlaylistData& out);

    // Input window: m_data[m_pos, m_end) is unread. For a file, m_buf holds the window and
    // m_base is the file offset of m_data[0].
    QIODevice* m_file = nullptr;
    // The initial buffer size; refill doubles the buffer whenever one token fills it completely.
    size_t m_window = 0;
    std::vector<char> m_buf;
    QByteArray m_converted;  // the whole document, when it had to be converted to UTF-8
    const char* m_data = nullptr;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_eof = false;
    int64_t m_base = 0;  // file offset of m_data[0]

    // Open elements: names packed into one string.
    std::string m_names;
    // The offset of each open element's name in m_names; its size is the current depth.
    std::vector<size_t> m_nameStarts;
    bool m_rootSeen = false;
    bool m_rootDone = false;
    // Content that a save would drop was skipped: elements and attributes that are not read,
    // counts that are not numbers, text, comments, CDATA, processing instructions, a DOCTYPE.
    bool m_ignored = false;

    bool m_hasRootCount = false;
    // Groups numbered above this are skipped as they arrive; the root is always parsed before any
    // group, so it is known in time.
    int m_rootCount = 0;
    // Keyed by group number so groups may arrive in any order; std::map nodes keep their
    // addresses, so m_current stays valid while later groups are inserted.
    std::map<int, TGroupData> m_groups;
    TGroupData* m_current = nullptr;  // the group whose element is open

    std::vector<TAttr> m_attrs;
    std::string m_scratch;
    // Carries over from item to item; see fieldIndex.
    int m_nextField = 0;
    std::array<std::string, kFieldCount> m_lastRaw;  // share equal texts of consecutive items
    std::array<QString, kFieldCount> m_lastText;
    QString m_error;
};

// Slides the unread bytes to the front, advancing m_base by the bytes dropped, and reads new bytes
// behind them. Example with a 16-byte buffer and m_pos 10: 6 bytes move to the front, m_base grows
// by 10 and up to 10 bytes are read. When the unread bytes fill the whole buffer (a token longer
// than the window) the buffer doubles first. Returns false at end of input or on a read error,
// which sets m_error.
bool TReader::refill() {
    if (m_eof || !m_file) return false;
    // Keep the unread part.
    m_base += static_cast<int64_t>(m_pos);
    const size_t keep = m_end - m_pos;
    if (m_buf.empty()) m_buf.resize(m_window);
    if (keep > 0 && m_pos > 0) std::memmove(m_buf.data(), m_buf.data() + m_pos, keep);
    if (keep == m_buf.size()) m_buf.resize(m_buf.size() * 2);  // one unit larger than the window
    m_pos = 0;
    m_end = keep;
    const qint64 got = m_file->read(m_buf.data() + keep, static_cast<qint64>(m_buf.size() - keep));
    // Set again every time, since resizing may have moved the buffer.
    m_data = m_buf.data();
    if (got < 0) {
        m_error = QStringLiteral("cannot read the file: %1").arg(m_file->errorString());
        m_eof = true;
        return false;
    }
    if (got == 0) {
        m_eof = true;
        return false;
    }
    m_end = keep + static_cast<size_t>(got);
    return true;
}

// Documents are UTF-8 unless a byte order mark or the declaration says otherwise; those are
// converted as a whole before reading.
void TReader::sniffEncoding() {
    // Gathers at least 4096 bytes, or the whole input when it is shorter, before looking at the
    // start; with a small window refill keeps doubling the buffer, for instance 16, 32, ... 4096.
    while (!m_eof && m_end - m_pos < 4096 && refill()) {}
    const std::string_view head(m_data + m_pos, m_end - m_pos);
    // A UTF-8 byte order mark is skipped and the rest is read as it is.
    if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        m_pos += 3;
        return;
    }
    std::optional<QStringConverter::Encoding> utf16;
    // UTF-16 is recognised by its byte order mark or, without one, by "<?" written in 16-bit
    // units.
    if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 4) == std::string_view("<\0?\0", 4))
        utf16 = QStringConverter::Utf16LE;
    else if (head.substr(0, 2) == "\xFE\xFF" || head.substr(0, 4) == std::string_view("\0<\0?", 4))
        utf16 = QStringConverter::Utf16BE;
    QByteArray encodingName;
    if (!utf16 && head.substr(0, 5) == "<?xml") {
        // The declaration ends at "?>" or, when none is in the bytes gathered, at their end. The
        // value lies between the first quote after "encoding" and the next quote of the same kind;
        // names meaning UTF-8 or ASCII are cleared because those bytes need no conversion.
        const std::string_view decl = head.substr(0, head.find("?>"));
        const size_t at = decl.find("encoding");
        if (at != std::string_view::npos) {
            const size_t q = decl.find_first_of("\"'", at);
            const size_t e = q == std::string_view::npos ? q : decl.find(decl[q], q + 1);
            if (e != std::string_view::npos) {
                encodingName = QByteArray(decl.data() + q + 1, static_cast<qsizetype>(e - q - 1)).toLower();
                if (encodingName == "utf-8" || encodingName == "utf8" || encodingName == "us-ascii"
                    || encodingName == "ascii")
                    encodingName.clear();
            }
        }
    }
    // Plain UTF-8: reading continues in the window.
    if (!utf16 && encodingName.isEmpty()) return;

    QStringDecoder decoder = utf16 ? QStringDecoder(*utf16) : QStringDecoder(encodingName.constData());
    // An encoding Qt does not know stops the read: Run sees m_error and parses nothing.
    if (!decoder.isValid()) {
        m_error = QStringLiteral("the encoding \"%1\" is not supported").arg(QString::fromLatin1(encodingName));
        return;
    }
    // Converts the unread part and the rest of the file at once, so this path holds the whole
    // document in memory; afterwards the reader works as on in-memory data, with m_file cleared so
    // refill stops and fault counts positions in the converted text.
    QByteArray all(m_data + m_pos, static_cast<qsizetype>(m_end - m_pos));
    if (m_file) all += m_file->readAll();
    const QString text = decoder.decode(all);
    m_converted = text.toUtf8();
    m_file = nullptr;
    m_buf.clear();
    m_data = m_converted.constData();
    m_base = 0;
    m_pos = 0;
    m_end = static_cast<size_t>(m_converted.size());
    m_eof = true;
}

// Reports a fault at m_data[at] with its line and column, which are counted only now: the part
// of the file already dropped from the window is read again for them.
TReader::TStep TReader::fault(size_t at, const QString& what) {
    int64_t line = 1, column = 1;
    const auto count = [&](const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (p[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
    };
    // Reads the file again from its start up to m_base; a fault ends the read, so the moved file
    // position is not used afterwards.
    if (m_file && m_base > 0 && m_file->seek(0)) {
        std::vector<char> block(1 << 16);
        for (int64_t left = m_base; left > 0;) {
            const qint64 got = m_file->read(block.data(), std::min<int64_t>(left, int64_t(block.size())));
            if (got <= 0) break;
            count(block.data(), static_cast<size_t>(got));
            left -= got;
        }
    }
    count(m_data, std::min(at, m_end));
    m_error = QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(what);
    return TStep::Fault;
}

// Searching starts past the opening characters, so "<!-->" is not closed by its own dashes. On
// success m_pos moves past the terminator; otherwise it stays for a retry after refill.
TReader::TStep TReader::skipUntil(size_t from, std::string_view terminator) {
    if (from > m_end) return TStep::NeedMore;
    const std::string_view rest(m_data + from, m_end - from);
    const size_t at = rest.find(terminator);
    if (at == std::string_view::npos) return TStep::NeedMore;
    m_pos = from + at + terminator.size();
    return TStep::Done;
}

// <?target ...?>: the XML declaration carries nothing a save would lose, any other is dropped.
TReader::TStep TReader::instruction() {
    const size_t start = m_pos;
    const TStep step = skipUntil(m_pos + 2, "?>");
    if (step == TStep::Done) {
        // body is the text between "<?" and "?>". Its target is the leading run of name
        // characters, so "<?xml-stylesheet ...?>" has the target "xml-stylesheet" and counts as
        // ignored, while "<?xml version="1.0"?>" does not.
        const std::string_view body(m_data + start + 2, m_pos - start - 4);
        size_t n = 0;
        while (n < body.size() && isNameChar(static_cast<unsigned char>(body[n]))) ++n;
        if (body.substr(0, n) != "xml") m_ignored = true;
    }
    return step;
}

// <!DOCTYPE ...> with an optional internal subset in brackets; its content is not used.
TReader::TStep TReader::doctype() {
    // Starts after the nine bytes of "<!DOCTYPE". Quoted strings are jumped over, so a > or
    // bracket inside them does not count, and depth follows the internal subset, so the > of its
    // declarations does not end the DOCTYPE. NeedMore restarts the scan from m_pos, depth
    // included.
    int depth = 0;
    for (size_t p = m_pos + 9; p < m_end; ++p) {
        const char c = m_data[p];
        if (c == '"' || c == '\'') {
            const void* q = std::memchr(m_data + p + 1, c, m_end - p - 1);
            if (!q) return TStep::NeedMore;
            p = static_cast<size_t>(static_cast<const char*>(q) - m_data);
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '>' && depth <= 0) {
            m_pos = p + 1;
            return TStep::Done;
        }
    }
    return TStep::NeedMore;
}

TReader::TStep TReader::markup() {
    // The second byte decides the kind of markup.
    if (m_end - m_pos < 2) return TStep::NeedMore;
    const char c = m_data[m_pos + 1];
    if (c == '?') return instruction();
    if (c == '/') return endTag();
    if (c == '!') {
        // At most nine bytes, the length of the longest opener tested.
        const std::string_view rest(m_data + m_pos, std::min<size_t>(m_end - m_pos, 9));
        if (rest.starts_with("<!--")) {
            m_ignored = true;
            return skipUntil(m_pos + 4, "-->");
        }
        if (rest.starts_with("<![CDATA[")) {
            m_ignored = true;
            return skipUntil(m_pos + 9, "]]>");
        }
        if (rest.starts_with("<!DOCTYPE")) {
            m_ignored = true;  // entities it declares are not expanded either
            return doctype();
        }
        // A window that ends inside "<![CDATA[" or "<!DOCTYPE" waits for more input instead of
        // failing.
        if (rest.size() < 9 && std::string_view("<![CDATA[").starts_with(rest)) return TStep::NeedMore;
        if (rest.size() < 9 && std::string_view("<!DOCTYPE").starts_with(rest)) return TStep::NeedMore;
        return fault(m_pos, QStringLiteral("unknown markup after \"<!\""));
    }
    if (isNameStart(static_cast<unsigned char>(c))) return startTag();
    return fault(m_pos, QStringLiteral("a tag name is missing after \"<\""));
}

// The whole tag, attributes included, must lie in the window; every early NeedMore leaves m_pos at
// the <. Repeated attribute names are accepted here and flagged later by openElement or readItem.
TReader::TStep TReader::startTag() {
    size_t p = m_pos + 1;
    const size_t nameStart = p;
    while (p < m_end && isNameChar(static_cast<unsigned char>(m_data[p]))) ++p;
    // Even at end of input a tag needs a byte after its name; Run turns the resulting NeedMore
    // into an end-of-file fault.
    if (p == m_end) return TStep::NeedMore;
    const std::string_view name(m_data + nameStart, p - nameStart);
    m_attrs.clear();
    bool empty = false;
    for (;;) {
        while (p < m_end && isBlank(static_cast<unsigned char>(m_data[p]))) ++p;
        if (p == m_end) return TStep::NeedMore;
        const char c = m_data[p];
        if (c == '>') {
            ++p;
            break;
        }
        if (c == '/') {
            if (p + 1 == m_end) return TStep::NeedMore;
            if (m_data[p + 1] != '>') return fault(p, QStringLiteral("\">\" expected after \"/\""));
            p += 2;
            empty = true;
            break;
        }
        if (!isNameStart(static_cast<unsigned char>(c)))
            return fault(p, QStringLiteral("unexpected character in the tag of <%1>").arg(QString::fromUtf8(name)));
        const size_t attrStart = p;
        while (p < m_end && isNameChar(static_cast<unsigned char>(m_data[p]))) ++p;
        const std::string_view attrName(m_data + attrStart, p - attrStart);
        while (p < m_end && isBlank(static_cast<unsigned char>(m_data[p]))) ++p;
        if (p == m_end) return TStep::NeedMore;
        if (m_data[p] != '=')
            return fault(p, QStringLiteral("attribute \"%1\" has no value").arg(QString::fromUtf8(attrName)));
        ++p;
        while (p < m_end && isBlank(static_cast<unsigned char>(m_data[p]))) ++p;
        if (p == m_end) return TStep::NeedMore;
        const char quote = m_data[p];
        if (quote != '"' && quote != '\'')
            return fault(
                p, QStringLiteral("the value of attribute \"%1\" is not quoted").arg(QString::fromUtf8(attrName)));
        // A value runs to the next matching quote, so a value in double quotes may hold single
        // quotes and the other way round.
        const void* close = std::memchr(m_data + p + 1, quote, m_end - p - 1);
        if (!close) return TStep::NeedMore;
        const size_t valueEnd = static_cast<size_t>(static_cast<const char*>(close) - m_data);
        m_attrs.push_back({attrName, std::string_view(m_data + p + 1, valueEnd - p - 1)});
        p = valueEnd + 1;
    }
    if (m_rootDone) return fault(m_pos, QStringLiteral("a second root element"));
    m_pos = p;
    openElement(name, m_attrs);
    // A self-closing tag opens and closes the element at once, which is how items, written as
    // empty elements, are read.
    if (empty) closeElement();
    return TStep::Done;
}

// An empty name, as in "</>", reaches the comparison below and is reported as not matching; blanks
// may come before the >.
TReader::TStep TReader::endTag() {
    size_t p = m_pos + 2;
    const size_t nameStart = p;
    while (p < m_end && isNameChar(static_cast<unsigned char>(m_data[p]))) ++p;
    const std::string_view name(m_data + nameStart, p - nameStart);
    while (p < m_end && isBlank(static_cast<unsigned char>(m_data[p]))) ++p;
    if (p == m_end) return TStep::NeedMore;
    if (m_data[p] != '>') return fault(p, QStringLiteral("\">\" expected in an end tag"));
    if (m_nameStarts.empty())
        return fault(m_pos, QStringLiteral("end tag </%1> without a start tag").arg(QString::fromUtf8(name)));
    // Compared byte for byte with the innermost open element's name, found at its offset in
    // m_names.
    const std::string_view open = std::string_view(m_names).substr(m_nameStarts.back());
    if (open != name)
        return fault(
            m_pos,
            QStringLiteral("end tag </%1> does not match <%2>").arg(QString::fromUtf8(name), QString::fromUtf8(open)));
    m_pos = p + 1;
    closeElement();
    return TStep::Done;
}

// The element goes on the name stack before it is checked, so a skipped group or item still has
// its end tag matched. The root's name is not checked. Depth 1 takes groupN with 1 <= N <= the
// root count, first of each number; depth 2 takes itemN inside an accepted group with N below its
// count and not yet seen. Example: with count="2" on the root, group3 and a second group1 are
// skipped and flagged.
void TReader::openElement(std::string_view name, const std::vector<TAttr>& attrs) {
    const size_t depth = m_nameStarts.size();
    m_nameStarts.push_back(m_names.size());
    m_names.append(name);
    // Attributes other than the given ones (or a name given twice) are not read.
    const auto onlyThese = [&](std::initializer_list<std::string_view> known) {
        for (size_t k = 0; k < attrs.size(); ++k) {
            const bool isKnown = std::find(known.begin(), known.end(), attrs[k].Name) != known.end();
            const bool repeated = std::any_of(attrs.begin(), attrs.begin() + static_cast<std::ptrdiff_t>(k),
                                              [&](const TAttr& a) { return a.Name == attrs[k].Name; });
            if (!isKnown || repeated) m_ignored = true;
        }
    };
    bool numeric = true;
    if (depth == 0) {
        m_rootSeen = true;
        m_hasRootCount = hasAttr(attrs, "count");
        // A count that is not a number gives 0, so every group is then skipped and assemble
        // produces an empty playlist with Ignored set.
        m_rootCount = m_hasRootCount ? parseCount(findAttr(attrs, "count"), numeric) : 0;
        onlyThese({"count"});
    } else if (depth == 1) {
        const int g = numberedName(name, "group");
        if (g < 1 || g > m_rootCount || m_groups.count(g)) {
            m_ignored = true;
            return;
        }
        TGroupData& group = m_groups[g];
        group.HasCaption = hasAttr(attrs, "caption");
        if (group.HasCaption) group.Caption = QString::fromUtf8(decodeValue(findAttr(attrs, "caption"), m_scratch));
        group.HasCount = hasAttr(attrs, "count");
        // A negative count becomes 0 while still counting as numeric; its items are then all
        // skipped as lying past the count.
        group.Count = group.HasCount ? std::max(0, parseCount(findAttr(attrs, "count"), numeric)) : 0;
        onlyThese({"caption", "count"});
        m_current = &group;
    } else if (depth == 2 && m_current) {
        const int i = numberedName(name, "item");
        if (i < 0 || i >= m_current->Count || m_current->Seen(i)) {
            m_ignored = true;
            return;
        }
        readItem(*m_current, i, attrs);
    } else {
        m_ignored = true;  // inside an item, or inside a group that is not read
    }
    // Only parseCount clears numeric; the early returns above have already flagged their element.
    if (!numeric) m_ignored = true;
}

// Closing back to depth 1 ends the open group; closing the root sets m_rootDone, which stops Run's
// loop.
void TReader::closeElement() {
    m_names.resize(m_nameStarts.back());
    m_nameStarts.pop_back();
    if (m_nameStarts.size() == 1) m_current = nullptr;
    if (m_nameStarts.empty()) m_rootDone = true;
}

// Consecutive items with the same decoded artist, album, year, genre or comment get the same
// QString, which Qt's implicit sharing stores once. The comparison uses the decoded bytes; the
// null check makes the first use of each field always convert.
QString TReader::itemText(TField field, std::string_view raw) {
    const std::string_view text = decodeValue(raw, m_scratch);
    switch (field) {
    case fArtist:
    case fAlbum:
    case fYear:
    case fGenre:
    case fComment: {
        // Tracks of one album follow each other; their repeated texts share one string.
        std::string& last = m_lastRaw[field];
        if (text == last && !m_lastText[field].isNull()) return m_lastText[field];
        last.assign(text);
        m_lastText[field] = QString::fromUtf8(text);
        return m_lastText[field];
    }
    default:
        return QString::fromUtf8(text);
    }
}

// The first pass maps each attribute to a field; unknown names and repeats are flagged and the
// first occurrence wins. The second pass follows kReadOrder and records a fault at the first
// missing or invalid field; the partly filled item is then dropped and the fault stands in its
// place.
void TReader::readItem(TGroupData& group, int index, const std::vector<TAttr>& attrs) {
    std::array<std::optional<std::string_view>, kFieldCount> raw;
    for (const TAttr& a : attrs) {
        const int f = fieldIndex(a.Name, m_nextField);
        if (f >= 0 && !raw[static_cast<size_t>(f)])
            raw[static_cast<size_t>(f)] = a.Value;
        else
            m_ignored = true;
    }
    auto item = std::make_unique<TMediaInf>();
    item->OpenIndex = index;
    item->GroupCaption = group.Caption;
    TStreamInfo& info = item->Info;
    for (TField f : kReadOrder) {
        const auto& value = raw[f];
        const auto where = [&] {
            return QStringLiteral("attribute \"%1\" of item%2 in group \"%3\"")
                .arg(QString::fromLatin1(kFieldNames[f].data(), qsizetype(kFieldNames[f].size())))
                .arg(index)
                .arg(group.Caption);
        };
        if (!value) {
            group.Faults[index] = QStringLiteral("%1 is missing").arg(where());
            return;
        }
        QString* text = nullptr;
        // 32-bit fields accept INT32_MIN .. UINT32_MAX, so signed and unsigned spellings of the
        // same bits both load. Example: filesize "-1" and "4294967295" both give FileSize -1.
        int64_t lo = INT32_MIN, hi = UINT32_MAX;
        switch (f) {
        case fFileName:
            text = &info.FileName;
            break;
        case fTitle:
            text = &info.Title;
            break;
        case fArtist:
            text = &info.Artist;
            break;
        case fAlbum:
            text = &info.Album;
            break;
        case fYear:
            text = &info.Year;
            break;
        case fGenre:
            text = &info.Genre;
            break;
        case fComment:
            text = &info.Comment;
            break;
        case fBitsPerSample:
        case fChannels:
            lo = 0;
            // Narrow fields take only their unsigned range; for example track="300" is reported as
            // out of range.
            hi = UINT16_MAX;
            break;
        case fTrack:
        case fGenreID:
            lo = 0;
            hi = UINT8_MAX;
            break;
        default:
            break;
        }
        if (text) {
            *text = itemText(f, *value);
            continue;
        }
        // The raw value is tried first; only when that fails are references and line breaks
        // decoded and the number parsed again, so "&#52;2" reads as 42 and "\n5" as 5.
        auto number = parseDecimal(*value);
        const std::string_view digits = number ? *value : decodeValue(*value, m_scratch);
        if (!number) number = parseDecimal(digits);
        if (!number) {
            group.Faults[index] = QStringLiteral("'%1' is not a valid integer value (%2)")
                                      .arg(QString::fromUtf8(digits.substr(0, 64)), where());
            return;
        }
        if (*number < lo || *number > hi) {
            group.Faults[index] = QStringLiteral("%1 is out of range (%2)").arg(*number).arg(where());
            return;
        }
        // 32-bit fields are written unsigned; the bits go back into the field unchanged.
        const auto bits32 = static_cast<uint32_t>(static_cast<uint64_t>(*number));
        switch (f) {
        case fFileSize:
            info.FileSize = static_cast<int32_t>(bits32);
            break;
        case fSampleRate:
            info.SampleRate = static_cast<int32_t>(bits32);
            break;
        case fBitRate:
            info.BitRate = static_cast<int32_t>(bits32);
            break;
        case fDuration:
            info.Duration = static_cast<int32_t>(bits32);
            break;
        case fFormat:
            info.Format = bits32;
            break;
        case fBitsPerSample:
            info.BitsPerSample = static_cast<uint16_t>(*number);
            break;
        case fChannels:
            info.Channels = static_cast<uint16_t>(*number);
            break;
        case fTrack:
            info.Track = static_cast<uint8_t>(*number);
            break;
        case fGenreID:
            info.GenreID = static_cast<uint8_t>(*number);
            break;
        default:
            break;
        }
    }
    UpdateTitleKey(*item);  // while the title is at hand: the first sort by title finds it made
    // An item continuing the sequence goes to Items; any other number waits in Late for assemble.
    if (index == static_cast<int>(group.Items.size()))
        group.Items.push_back(std::move(item));
    else
        group.Late.emplace(index, std::move(item));
}

// Takes groups 1 .. count and their items 0 .. count-1 in order; the first one missing or
// faulty ends the load, keeping the groups completed before it.
void TReader::assemble(TPlaylistData& out) {
    // The first problem ends the load, checked in this order: missing root count, then for each
    // group in number order its absence, its caption, its count, and then its items 0 .. count-1.
    // Groups pushed before the problem stay, each together with its name, so Names stays parallel
    // to Groups.
    if (!m_hasRootCount) {
        m_error = QStringLiteral("the root element has no \"count\" attribute");
        return;
    }
    for (int g = 1; g <= m_rootCount; ++g) {
        const auto found = m_groups.find(g);
        if (found == m_groups.end()) {
            m_error = QStringLiteral("element group%1 is missing").arg(g);
            return;
        }
        TGroupData& data = found->second;
        if (!data.HasCaption) {
            m_error = QStringLiteral("attribute \"caption\" of group%1 is missing").arg(g);
            return;
        }
        if (!data.HasCount) {
            m_error = QStringLiteral("attribute \"count\" of group%1 is missing").arg(g);
            return;
        }
        auto group = std::make_unique<TMediaGroup>();
        // Reserves no more than the items actually read, so a count of 2000000000 over three items
        // reserves three; the group then fails with item3 missing.
        group->Reserve(std::min<size_t>(static_cast<size_t>(data.Count), data.Items.size() + data.Late.size()));
        for (int i = 0; i < data.Count; ++i) {
            const auto fault = data.Faults.find(i);
            if (fault != data.Faults.end()) {
                m_error = fault->second;
                return;
            }
            auto item = data.TakeItem(i);
            if (!item) {
                m_error =
                    QStringLiteral("element item%1 of group%2 (\"%3\") is missing").arg(i).arg(g).arg(data.Caption);
                return;
            }
            group->Append(std::move(item));
        }
        out.Groups.push_back(std::move(group));
        out.Names.push_back(data.Caption);
        // Frees what is left of the finished group (emptied slots and fault texts) at once rather
        // than at the end.
        data = TGroupData();
    }
}

// What follows the root element is not read; anything but blanks there counts as ignored.
void TReader::skipBlanksAfterRoot() {
    // The loop ends as soon as Ignored is set, since nothing more can change the result; otherwise
    // it reads to the end of input. A read error in refill here still sets m_error, which cancels
    // assemble.
    while (!m_ignored) {
        for (; m_pos < m_end; ++m_pos) {
            if (!isBlank(static_cast<unsigned char>(m_data[m_pos]))) {
                m_ignored = true;
                return;
            }
        }
        if (!refill()) return;
    }
}

// Order: the encoding first, then tokens until the root closes or an error occurs, then the check
// of what follows the root, then assemble. Nothing is assembled after an error, and Error is empty
// only when every step succeeded.
TPlaylistData TReader::Run() {
    TPlaylistData out;
    sniffEncoding();
    while (m_error.isEmpty() && !m_rootDone) {
        if (m_pos == m_end) {
            if (!refill()) break;
            continue;
        }
        if (m_data[m_pos] != '<') {  // text between elements is not read; blanks carry nothing
            const void* lt = std::memchr(m_data + m_pos, '<', m_end - m_pos);
            const size_t end = lt ? static_cast<size_t>(static_cast<const char*>(lt) - m_data) : m_end;
            // Text is checked only until its first non-blank byte; the rest up to the next < is
            // skipped unseen.
            for (; m_pos < end && !m_ignored; ++m_pos)
                if (!isBlank(static_cast<unsigned char>(m_data[m_pos]))) m_ignored = true;
            m_pos = end;
            continue;
        }
        const TStep step = markup();
        // A failed refill means no more bytes will come, so the token cut at the end becomes a
        // fault; a read error has already set m_error and is kept instead.
        if (step == TStep::NeedMore && !refill() && m_error.isEmpty()) {
            fault(m_end, QStringLiteral("unexpected end of file inside a tag or comment"));
        }
    }
    // Reached at end of input without a closed root: either no element was found at all or one is
    // still open, and the innermost open name is reported.
    if (m_error.isEmpty() && !m_rootDone) {
        if (!m_rootSeen)
            m_error = QStringLiteral("the file holds no XML element");
        else
            fault(m_end, QStringLiteral("unexpected end of file: element <%1> is not closed")
                             .arg(QString::fromUtf8(std::string_view(m_names).substr(m_nameStarts.back()))));
    }
    if (m_error.isEmpty()) skipBlanksAfterRoot();
    if (m_error.isEmpty()) assemble(out);
    out.Error = m_error;
    out.Ignored = m_ignored;
    return out;
}

}  // namespace

// A missing file fails to open and comes back as an Error with Qt's reason.
TPlaylistData TPlaylistFile::ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TPlaylistData out;
        out.Error = QStringLiteral("cannot open the file: %1").arg(file.errorString());
        return out;
    }
    // Reads through a 1 MiB window; the QFile lives until Run returns, and the reader holds a
    // pointer to it.
    return TReader(&file, 1 << 20).Run();
}

// Reading starts at the device's current position.
TPlaylistData TPlaylistFile::ReadDevice(QIODevice& device, size_t window) { return TReader(&device, window).Run(); }

// Reads straight from the caller's bytes, which must stay alive until it returns; the document is
// not copied unless its encoding needs converting.
TPlaylistData TPlaylistFile::ReadBytes(const char* data, size_t size) { return TReader(data, size).Run(); }
