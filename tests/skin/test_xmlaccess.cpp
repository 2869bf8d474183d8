/*
 * Tests of the XML access layer over pugixml: node lookup and creation, attribute reading and
 * writing, decoding by declared encoding, and saving and loading files. Parse, load and save
 * failures all surface as EXmlError, and a missing attribute as EConvertError.
 */
#include "testsupport.h"
#include "xmlaccess.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// ChildNode returns the first child of that name or appends a new one, while FindNode only looks.
// WriteAttribute overwrites an existing value, and an attribute set to empty text still counts as
// present.
TEST(XmlAccess, ChildCreatesFindDoesNotAttributesAreTestedBeforeRead) {
    pugi::xml_document doc;
    ParseXmlText(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><a x=\"1\"/><a x=\"2\"/></root>");
    const pugi::xml_node root = DocumentElement(doc);
    EXPECT_EQ(ReadAttribute(ChildNode(root, "a"), "x"), "1");  // the first of that name
    EXPECT_FALSE(FindNode(root, "b"));
    const pugi::xml_node b = ChildNode(root, "b");
    ASSERT_TRUE(b);
    EXPECT_TRUE(FindNode(root, "b"));  // created and appended
    EXPECT_FALSE(HasAttribute(b, "y"));
    EXPECT_THROW(ReadAttribute(b, "y"), EConvertError);
    WriteAttribute(b, "y", "first");
    WriteAttribute(b, "y", QString::fromUtf8("zweite Ä"));
    EXPECT_TRUE(HasAttribute(b, "y"));
    EXPECT_EQ(ReadAttribute(b, "y"), QString::fromUtf8("zweite Ä"));
    WriteAttribute(b, "empty", "");
    EXPECT_TRUE(HasAttribute(b, "empty"));
    EXPECT_EQ(ReadAttribute(b, "empty"), "");
}

// Text is decoded by its declared encoding, whose name is compared without case, and a UTF-8 byte
// order mark is allowed. Text without a declaration reads as GB2312 once EnsureXmlHeader has added
// one.
TEST(XmlAccess, EncodingsAsDeclared) {
    // "默认皮肤" in GB2312.
    const QByteArray chinese("\xC4\xAC\xC8\xCF\xC6\xA4\xB7\xF4");
    const QString expected = QString::fromUtf8("默认皮肤");
    struct Case {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"no declaration, made GB2312", EnsureXmlHeader("<skin name=\"" + chinese + "\"/>")},
        {"declared gb2312 in lower case", "<?xml version=\"1.0\" encoding='gb2312'?><skin name=\"" + chinese + "\"/>"},
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><skin name=\"" + expected.toUtf8() + "\"/>"},
        {"UTF-8 with byte order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><skin name=\"" + expected.toUtf8() + "\"/>"},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        ASSERT_NO_THROW(ParseXmlText(doc, c.text)) << c.name;
        EXPECT_EQ(ReadAttribute(DocumentElement(doc), "name"), expected) << c.name;
    }
    pugi::xml_document doc;
    ParseXmlText(doc, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a n=\"\xE9\"/>");
    EXPECT_EQ(ReadAttribute(DocumentElement(doc), "n"), QString::fromUtf8("é"));

    // Each bad row must throw EXmlError rather than yield a partial document.
    const struct {
        const char* name;
        QByteArray text;
    } bad[] = {
        // A declaration without encoding gets a second one in front and is refused.
        {"second declaration", EnsureXmlHeader("<?xml version=\"1.0\"?><a/>")},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"NO-SUCH-CODE\"?><a/>"},
        {"invalid GB2312", EnsureXmlHeader("<a n=\"\xFF\xFF\"/>")},
        {"truncated GB2312", EnsureXmlHeader("<a n=\"\xC4")},
        {"malformed", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><b></a>"},
        {"no element", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
    };
    for (const auto& c : bad) EXPECT_THROW(ParseXmlText(doc, c.text), EXmlError) << c.name;
}

// Saving writes UTF-8 whatever the source declared, with two-space indentation and a final
// newline. It replaces the existing file and leaves no other files in the folder.
TEST(XmlAccess, SaveIsIndentedUtf8AndReplacesTheFile) {
    testsupport::TTempDir dir;
    const QString path = dir.file("Orvello.xml");
    testsupport::WriteFile(path, "old contents");
    pugi::xml_document doc;
    ParseXmlText(doc, "<?xml version=\"1.0\" encoding=\"GB2312\"?><root/>");
    pugi::xml_node skin = ChildNode(DocumentElement(doc), "skin");
    WriteAttribute(skin, "name", QString::fromUtf8("默认"));
    SaveXmlFile(doc, path);
    const std::string text = testsupport::ReadFile(path);
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <skin name=\"默认\" />\n</root>\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Orvello.xml"});  // no leftovers

    pugi::xml_document again;
    LoadXmlFile(again, path);
    EXPECT_EQ(ReadAttribute(FindNode(DocumentElement(again), "skin"), "name"), QString::fromUtf8("默认"));
    // Loading a missing file and saving into a missing folder both throw EXmlError.
    EXPECT_THROW(LoadXmlFile(again, dir.file("missing.xml")), EXmlError);
    EXPECT_THROW(SaveXmlFile(doc, dir.file("no/such/folder/x.xml")), EXmlError);
}
