#pragma once
// How every XML file of the program is read and written, over pugixml:
// - ChildNode returns the first child element of a name and creates an empty one when there is
//   none (in memory; it reaches a file only when the document is saved); FindNode only finds.
// - ReadAttribute of an absent attribute throws EConvertError, so optional attributes are tested
//   with HasAttribute first; WriteAttribute creates or replaces.
// - Text from skin packages goes through ParseXmlText, which honours the encoding declaration
//   (GB2312 and the others iconv knows are turned into UTF-8 first); files are read with
//   LoadXmlFile and written indented, in UTF-8, by SaveXmlFile (atomically).
#include "skinhelpers.h"

#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

class EXmlError : public ESkinError {
public:
    using ESkinError::ESkinError;
};

pugi::xml_node ChildNode(pugi::xml_node parent, const char* name);
pugi::xml_node FindNode(pugi::xml_node parent, const char* name);
// The document element (the first element child of the document), or an empty node.
pugi::xml_node DocumentElement(const pugi::xml_document& document);

bool HasAttribute(pugi::xml_node node, const char* name);
QString ReadAttribute(pugi::xml_node node, const char* name);
void WriteAttribute(pugi::xml_node node, const char* name, const QString& value);

// The encoding named by the XML declaration at the start of `text` ("" when there is none).
QByteArray DeclaredEncoding(const QByteArray& text);
// `text` turned into UTF-8 from the encoding its declaration names (UTF-8 when none).
QByteArray XmlTextToUtf8(const QByteArray& text);

// Parses `text` into `document`; throws EXmlError with the parser's message and the offset.
void ParseXmlText(pugi::xml_document& document, const QByteArray& text);
void LoadXmlFile(pugi::xml_document& document, const QString& path);
// Writes the document indented, in UTF-8, through a temporary file beside `path` that then
// replaces it; throws EXmlError when it cannot be written.
void SaveXmlFile(const pugi::xml_document& document, const QString& path);
