/*
 * Wraps pugixml for the program's XML: node and attribute helpers that throw the program's error
 * types, conversion of a declared encoding to UTF-8 through iconv, checked parsing, and loading
 * and saving files. LoadXmlFile reads the bytes and hands them to ParseXmlText, which runs them
 * through XmlTextToUtf8 (using DeclaredEncoding) before pugixml parses them; SaveXmlFile writes
 * its own UTF-8 declaration and then the document through QSaveFile.
 */
#include "xmlaccess.h"

#include <QFile>
#include <QSaveFile>
#include <iconv.h>

#include <cerrno>
#include <sstream>
#include <string>

pugi::xml_node ChildNode(pugi::xml_node parent, const char* name) {
    // An empty parent cannot hold a new child, so the call throws instead of going on.
    if (!parent) throw EXmlError(std::string("no element to hold <") + name + ">");
    pugi::xml_node child = parent.child(name);
    return child ? child : parent.append_child(name);
}

pugi::xml_node FindNode(pugi::xml_node parent, const char* name) { return parent.child(name); }

pugi::xml_node DocumentElement(const pugi::xml_document& document) { return document.document_element(); }

bool HasAttribute(pugi::xml_node node, const char* name) { return !node.attribute(name).empty(); }

QString ReadAttribute(pugi::xml_node node, const char* name) {
    const pugi::xml_attribute a = node.attribute(name);
    // Only an absent attribute throws; one present with an empty value gives an empty string.
    if (a.empty())
        throw EConvertError(std::string("attribute \"") + name + "\" of <" + node.name()
                            + "> is missing (could not convert a null value into text)");
    return QString::fromUtf8(a.value());
}

void WriteAttribute(pugi::xml_node node, const char* name, const QString& value) {
    pugi::xml_attribute a = node.attribute(name);
    if (a.empty()) a = node.append_attribute(name);
    a.set_value(value.toUtf8().constData());
}

QByteArray DeclaredEncoding(const QByteArray& text) {
    // When the text starts with the three-byte prefix tested here, the declaration is looked for
    // after it.
    qsizetype at = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (text.mid(at, 5) != "<?xml") return {};
    const qsizetype end = text.indexOf("?>", at);
    if (end < 0) return {};
    const QByteArray declaration = text.mid(at, end - at);
    const qsizetype e = declaration.indexOf("encoding");
    if (e < 0) return {};
    // Skips past the word and any blanks and '=' up to the quote; e.g. encoding = 'GB2312' in the
    // declaration answers GB2312.
    qsizetype p = e + 8;
    while (p < declaration.size()
           && (declaration[p] == ' ' || declaration[p] == '=' || declaration[p] == '\t' || declaration[p] == '\r'
               || declaration[p] == '\n'))
        ++p;
    if (p >= declaration.size() || (declaration[p] != '"' && declaration[p] != '\'')) return {};
    const char quote = declaration[p];
    const qsizetype close = declaration.indexOf(quote, p + 1);
    if (close < 0) return {};
    return declaration.mid(p + 1, close - p - 1).trimmed();
}

QByteArray XmlTextToUtf8(const QByteArray& text) {
    // Byte order marks of UTF-16 and UTF-32 are left to the parser, which detects them.
    if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")) return text;
    // Upper-cased so names compare without regard to case, e.g. utf-8 passes through unchanged.
    QByteArray encoding = DeclaredEncoding(text).toUpper();
    if (encoding.isEmpty() || encoding == "UTF-8" || encoding == "UTF8") return text;
    // Text declared GB2312 is in practice written with the wider Chinese code page; GB18030
    // reads both.
    if (encoding == "GB2312" || encoding == "GBK" || encoding == "CP936" || encoding == "X-GBK") encoding = "GB18030";
    iconv_t cd = iconv_open("UTF-8", encoding.constData());
    if (cd == iconv_t(-1)) throw EXmlError("unsupported XML encoding \"" + encoding.toStdString() + "\"");
    // Each character takes at least one input byte and at most four UTF-8 bytes, so one iconv call
    // has room for everything; e.g. 100 bytes get a 416-byte buffer.
    QByteArray out(text.size() * 4 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(text.constData());
    size_t inLeft = size_t(text.size());
    char* o = out.data();
    size_t outLeft = size_t(out.size());
    const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    // errno is kept before iconv_close, which may change it.
    const int err = errno;
    iconv_close(cd);
    if (rc == size_t(-1))
        throw EXmlError("the XML text is not valid " + encoding.toStdString() + " at byte "
                        + std::to_string(text.size() - qsizetype(inLeft))
                        + (err == EINVAL ? " (truncated character)" : ""));
    // Cuts the unused tail: with 416 bytes of room and 186 left over, 230 bytes remain.
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

void ParseXmlText(pugi::xml_document& document, const QByteArray& text) {
    document.reset();
    const QByteArray utf8 = XmlTextToUtf8(text);
    // Text with these byte order marks came back unchanged, so its encoding is left to pugixml's
    // detection.
    const bool utf16 = utf8.startsWith("\xFF\xFE") || utf8.startsWith("\xFE\xFF");
    // parse_declaration keeps declaration nodes in the tree so the loop below can check where they
    // stand.
    const pugi::xml_parse_result r =
        document.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default | pugi::parse_declaration,
                             utf16 ? pugi::encoding_auto : pugi::encoding_utf8);
    if (!r) {
        // Each failure resets the document, so a caller never keeps a partial tree.
        document.reset();
        throw EXmlError(std::string("XML error: ") + r.description() + " at offset " + std::to_string(r.offset));
    }
    // An XML declaration is allowed only as the very first thing of a document.
    bool first = true;
    for (pugi::xml_node n = document.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_declaration && !first) {
            document.reset();
            throw EXmlError("XML error: a declaration is allowed only at the start of the document");
        }
        first = false;
    }
    if (!document.document_element()) {
        document.reset();
        throw EXmlError("XML error: the document has no element");
    }
}

void LoadXmlFile(pugi::xml_document& document, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw EXmlError(path.toStdString() + ": " + file.errorString().toStdString());
    // The size is checked before any byte is read, so a file over 64 MiB is never loaded.
    if (file.size() > (64ll << 20)) throw EXmlError(path.toStdString() + ": the file is too large");
    const QByteArray data = file.readAll();
    try {
        ParseXmlText(document, data);
    } catch (const EXmlError& e) {
        // Rethrown with the path in front of the parser's message.
        throw EXmlError(path.toStdString() + ": " + e.what());
    }
}

void SaveXmlFile(const pugi::xml_document& document, const QString& path) {
    std::ostringstream text;
    unsigned flags = pugi::format_indent;
    pugi::xml_node first = document.first_child();
    // A declaration read from the file is left out, so an old encoding name never reaches the
    // UTF-8 output.
    if (first.type() == pugi::node_declaration) {
        // Our own declaration below states the encoding we write.
        flags |= pugi::format_no_declaration;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        for (pugi::xml_node n = first.next_sibling(); n; n = n.next_sibling())
            n.print(text, "  ", flags, pugi::encoding_utf8);
    } else {
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        document.save(text, "  ", flags | pugi::format_no_declaration, pugi::encoding_utf8);
    }
    const std::string bytes = text.str();
    QSaveFile file(path);
    // A short write or a failed commit throws, and QSaveFile then leaves the file at path as it
    // was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())
        || !file.commit())
        throw EXmlError(path.toStdString() + ": cannot be written: " + file.errorString().toStdString());
}
