// The saved playlist file: what is written, what is read back, and how broken files are refused.
#include "playlisttestsupport.h"
#include "testsupport.h"
#include "tplaylistfile.h"

#include <QBuffer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <optional>
#include <sstream>

using namespace playlisttest;

namespace {

// Groups and Names are parallel lists, and add keeps them in step. Because the groups are held
// through unique_ptr, a reference returned by add stays valid when later calls grow the vector.
struct TModel {
    std::vector<std::unique_ptr<TMediaGroup>> Groups;
    std::vector<QString> Names;

    TMediaGroup& add(const QString& name) {
        Groups.push_back(std::make_unique<TMediaGroup>());
        Names.push_back(name);
        return *Groups.back();
    }
    // This is the writer under test, fed the same two lists that pugixmlBytes walks.
    std::string bytes() const { return TPlaylistFile::WriteBytes(Groups, Names); }
};

// OpenIndex is the group's count before the append, so items are numbered 0, 1, 2 by position.
// This matches what expectSameGroups expects the reader to restore.
void addItem(TMediaGroup& group, const TStreamInfo& info) {
    auto item = std::make_unique<TMediaInf>();
    item->Info = info;
    item->OpenIndex = group.Count();
    group.Append(std::move(item));
}

// Every number sits at an end of its range, so both writers must agree on how out-of-range values
// are printed.
TStreamInfo maximal() {
    TStreamInfo i = Track("/music/max.mp3", "Max", "Artist", "Album");
    i.FileSize = -1;  // written as 4294967295, the full unsigned range of the field
    i.SampleRate = INT32_MAX;
    // Through the uint32_t cast in pugixmlBytes, INT32_MIN is printed as 2147483648, and the
    // Duration of -2 as 4294967294.
    i.BitRate = INT32_MIN;
    i.Duration = -2;
    i.BitsPerSample = UINT16_MAX;
    i.Channels = UINT16_MAX;
    i.Format = UINT32_MAX;
    i.Track = UINT8_MAX;
    i.GenreID = UINT8_MAX;
    i.Year = "1999";
    i.Genre = "Rock";
    return i;
}

// The same document built with pugixml's DOM and saved with its default indentation.
std::string pugixmlBytes(const TModel& m) {
    // The declaration carries only a version attribute and no encoding, matching the expected
    // bytes in the first test.
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    auto root = doc.append_child("playlist");
    root.append_attribute("count") = static_cast<unsigned>(m.Groups.size());
    for (size_t g = 0; g < m.Groups.size(); ++g) {
        // Group elements are numbered from 1 but item elements from 0. For example, the first item
        // of the first group is group1/item0.
        auto ge = root.append_child(("group" + std::to_string(g + 1)).c_str());
        ge.append_attribute("caption") = m.Names[g].toUtf8().constData();
        ge.append_attribute("count") = m.Groups[g]->Count();
        int i = 0;
        for (const auto& item : m.Groups[g]->Items()) {
            const TStreamInfo& s = item->Info;
            auto e = ge.append_child(("item" + std::to_string(i++)).c_str());
            e.append_attribute("filename") = s.FileName.toUtf8().constData();
            // Signed fields are cast to unsigned, so negative values wrap. For example, FileSize
            // -1 is written as 4294967295.
            e.append_attribute("filesize") = static_cast<uint32_t>(s.FileSize);
            e.append_attribute("samplerate") = static_cast<uint32_t>(s.SampleRate);
            e.append_attribute("bitrate") = static_cast<uint32_t>(s.BitRate);
            e.append_attribute("bitspersample") = static_cast<unsigned>(s.BitsPerSample);
            e.append_attribute("duration") = static_cast<uint32_t>(s.Duration);
            e.append_attribute("title") = s.Title.toUtf8().constData();
            e.append_attribute("artist") = s.Artist.toUtf8().constData();
            e.append_attribute("album") = s.Album.toUtf8().constData();
            e.append_attribute("year") = s.Year.toUtf8().constData();
            e.append_attribute("genre") = s.Genre.toUtf8().constData();
            e.append_attribute("track") = static_cast<unsigned>(s.Track);
            e.append_attribute("comment") = s.Comment.toUtf8().constData();
            e.append_attribute("channels") = static_cast<unsigned>(s.Channels);
            e.append_attribute("format") = s.Format;
            e.append_attribute("genreid") = static_cast<unsigned>(s.GenreID);
        }
    }
    std::ostringstream out;
    // pugixml's default format puts each element on its own line and a space before "/>", as the
    // expected bytes of the empty playlist show.
    doc.save(out);
    return out.str();
}

// The size assertions stop the test before the loops could index past a shorter result.
void expectSameGroups(const TModel& expected, const TPlaylistData& got) {
    ASSERT_EQ(got.Groups.size(), expected.Groups.size());
    ASSERT_EQ(got.Names.size(), expected.Names.size());
    for (size_t g = 0; g < expected.Groups.size(); ++g) {
        EXPECT_EQ(got.Names[g], expected.Names[g]);
        ASSERT_EQ(got.Groups[g]->Count(), expected.Groups[g]->Count()) << "group " << g;
        for (int i = 0; i < got.Groups[g]->Count(); ++i) {
            const TMediaInf& item = *got.Groups[g]->Item(i);
            EXPECT_EQ(item.Info, expected.Groups[g]->Item(i)->Info) << "group " << g << " item " << i;
            // The reader numbers items by their position in the file.
            EXPECT_EQ(item.OpenIndex, i);
            // The reader copies each group's name into its items.
            EXPECT_EQ(item.GroupCaption, expected.Names[g]);
        }
    }
}

// This model covers text that needs escaping, characters outside the BMP, line breaks, numbers at
// their limits, an empty record, an empty group with an empty name, and two groups that share a
// name.
TModel richModel() {
    TModel m;
    TMediaGroup& a = m.add("Quotes \"&\" <angles> 'apos' é 日本 \U0001F3B5");
    TStreamInfo odd = Track("/music/a&b <c> \"d\" 'e'.mp3", "Tïtle & <x>", "Ärtist", "Al\"bum");
    // A reader turns literal line breaks and tabs in attributes into spaces (see
    // ReadsValuesAsAnXmlReaderDoes), so this comment only survives the round trip if it is written
    // as character references.
    odd.Comment = "line one\nline two\r\nthree\tfour end";
    addItem(a, odd);
    addItem(a, maximal());
    addItem(a, TStreamInfo());  // every text empty, every number at its default
    m.add("");                  // an empty group with an empty name
    m.add("Dup");
    addItem(*m.Groups.back(), Track("http://radio.example:8000/stream?x=1&y=2"));
    m.add("Dup");
    return m;
}

}  // namespace

TEST(PlaylistFile, OnlyTheTemporaryListIsARootWithCountZero) {
    TModel empty;
    // pugixml prints an empty root as a self-closing tag with a space before the slash.
    EXPECT_EQ(empty.bytes(), "<?xml version=\"1.0\"?>\n<playlist count=\"0\" />\n");
    EXPECT_EQ(empty.bytes(), pugixmlBytes(empty));
    const std::string bytes = empty.bytes();
    // ReadBytes takes a pointer and a length, so it needs no terminating NUL.
    const TPlaylistData back = TPlaylistFile::ReadBytes(bytes.data(), bytes.size());
    EXPECT_TRUE(back.Error.isEmpty()) << back.Error.toStdString();
    EXPECT_TRUE(back.Groups.empty());
}

TEST(PlaylistFile, WritesExactlyWhatTheDomWriterWrites) {
    const TModel m = richModel();
    // Byte-for-byte equality with pugixml covers escaping, indentation and attribute order
    // together.
    EXPECT_EQ(m.bytes(), pugixmlBytes(m));
}

TEST(PlaylistFile, RoundTripKeepsEveryFieldAndNumbersItemsByPosition) {
    const TModel m = richModel();
    const std::string bytes = m.bytes();
    const TPlaylistData back = TPlaylistFile::ReadBytes(bytes.data(), bytes.size());
    EXPECT_TRUE(back.Error.isEmpty()) << back.Error.toStdString();
    // Ignored stays false because nothing in this file was skipped.
    EXPECT_FALSE(back.Ignored);
    expectSameGroups(m, back);

    // An independent reader sees the same texts.
    pugi::xml_document doc;
    // load_string needs a NUL-terminated string, which c_str provides.
    ASSERT_TRUE(doc.load_string(bytes.c_str()));
    EXPECT_EQ(QString::fromUtf8(doc.child("playlist").child("group1").child("item0").attribute("comment").value()),
              m.Groups[0]->Item(0)->Info.Comment);
}

TEST(PlaylistFile, RoundTripThroughFilesLargerThanTheReadWindow) {
    // Many items and one attribute longer than the reader's window: elements and values are cut
    // by the window's edges and must still come back whole.
    TModel m;
    TMediaGroup& big = m.add("Big");
    // The file name repeats every 97 items and the album changes every 12, so the texts vary
    // without all being different.
    for (int i = 0; i < 12000; ++i)
        addItem(big, Track(QStringLiteral("/music/artist %1/album/track %2 & more.mp3").arg(i % 97).arg(i),
                           QStringLiteral("Title %1 é").arg(i), QStringLiteral("Artist %1").arg(i % 97),
                           QStringLiteral("Album %1").arg(i / 12)));
    TStreamInfo huge = Track("/music/huge.mp3");
    // A 3 MiB run of "x" ends in text that must be escaped, so the escapes land far beyond any
    // single window.
    huge.Comment = QString(3 * 1024 * 1024, QChar(u'x')) + "&<end>";
    addItem(m.add("Huge"), huge);

    testsupport::TTempDir dir;
    const QString path = dir.file("playlist.xml");
    QString error;
    // WriteFile reports failures through error, which is printed if the assertion fails.
    ASSERT_TRUE(TPlaylistFile::WriteFile(path, m.Groups, m.Names, &error)) << error.toStdString();
    const TPlaylistData back = TPlaylistFile::ReadFile(path);
    EXPECT_TRUE(back.Error.isEmpty()) << back.Error.toStdString();
    expectSameGroups(m, back);

    // A fault far beyond the first window is reported at its line: one line per item, so the
    // end tag of the root is on line 12000 + 3 (declaration, root, group) + 3 (group end, the
    // huge group's start, item and end).
    std::string bytes = testsupport::ReadFile(path);
    // rfind finds the root's end tag, which is last in the file. 11 is the length of
    // "</playlist>".
    bytes.replace(bytes.rfind("</playlist>"), 11, "</playlistx>");
    testsupport::WriteFile(path, bytes);
    const TPlaylistData broken = TPlaylistFile::ReadFile(path);
    // The root's end tag is written without indentation, so the reported column is 1.
    EXPECT_EQ(broken.Error, "line 12008, column 1: end tag </playlistx> does not match <playlist>");
}

// ---------------------------------------------------------------------------------------------
// Reading what others wrote: hand-edited files, other writers, broken files.

namespace {

// Each item has all sixteen attributes in the writer's order, with distinct small numbers. kItem1
// differs only in its element name, filename and title.
const char* const kItem0 =
    R"(<item0 filename="/a.mp3" filesize="1" samplerate="2" bitrate="3" bitspersample="4" duration="5" )"
    R"(title="A" artist="" album="" year="" genre="" track="6" comment="" channels="7" format="8" genreid="9"/>)";
const char* const kItem1 =
    R"(<item1 filename="/b.mp3" filesize="1" samplerate="2" bitrate="3" bitspersample="4" duration="5" )"
    R"(title="B" artist="" album="" year="" genre="" track="6" comment="" channels="7" format="8" genreid="9"/>)";

std::string doc(const std::string& body, int count = 1) {
    return "<?xml version=\"1.0\"?>\n<playlist count=\"" + std::to_string(count) + "\">\n" + body + "</playlist>\n";
}
std::string group(int g, const std::string& caption, int count, const std::string& items) {
    return "<group" + std::to_string(g) + " caption=\"" + caption + "\" count=\"" + std::to_string(count) + "\">"
           + items + "</group" + std::to_string(g) + ">\n";
}

// Each case pairs one document with what reading it must give.
struct TReadCase {
    const char* Name;
    std::string Xml;
    std::vector<std::vector<QString>> Groups;  // file names of each group read
    std::string Error;                         // part of the error text; empty: no error
    bool Ignored = false;                      // content a save would drop was skipped
};

// The cases up to "a style sheet instruction" must read without error. From "count=3 with two
// items" on, each one expects an error, and Groups lists only the groups completed before the
// fault.
std::vector<TReadCase> readCases() {
    const std::string two = std::string(kItem0) + kItem1;
    return {
        {"plain", doc(group(1, "G", 2, two)), {{"/a.mp3", "/b.mp3"}}, ""},
        {"items and groups in any order",
         doc(group(2, "H", 1, kItem0) + group(1, "G", 2, std::string(kItem1) + kItem0), 2),
         {{"/a.mp3", "/b.mp3"}, {"/a.mp3"}},
         ""},
        {"first element of a name wins",
         doc(group(1, "G", 1, two + kItem0) + group(1, "X", 0, "")),
         {{"/a.mp3"}},
         "",
         true},
        {"beyond the counts and unknown elements are ignored",
         doc("<other/>" + group(1, "G", 1, two + "<foo><bar/></foo>") + group(2, "H", 0, "") + "<!-- c -->"),
         {{"/a.mp3"}},
         "",
         true},
        {"names with leading zeros are other elements",
         doc("<group01 caption=\"x\" count=\"0\"/>" + group(1, "G", 0, "")),
         {{}},
         "",
         true},
        {"byte order mark, doctype, comments, CDATA and PIs",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE playlist [<!ENTITY x \"y\">]><!-- hi -->"
         "<playlist count='1'><?pi x?><![CDATA[<group1>]]>"
             + group(1, "G", 1, kItem0) + "</playlist>",
         {{"/a.mp3"}},
         "",
         true},
        {"root of any name, count not a number reads nothing",
         "<list count=\"many\">" + group(1, "G", 0, "") + "</list>",
         {},
         "",
         true},
        {"group count not a number is an empty group",
         doc("<group1 caption=\"G\" count=\"x\">" + two + "</group1>"),
         {{}},
         "",
         true},
        {"negative root count reads nothing", doc(group(1, "G", 0, ""), -4), {}, "", true},
        {"a count not a number with nothing to read", "<playlist count=\"\"/>", {}, "", true},
        {"the item past the count", doc(group(1, "G", 1, two)), {{"/a.mp3"}}, "", true},
        {"an empty group's item", doc(group(1, "G", 0, kItem0)), {{}}, "", true},
        {"the group past the count", doc(group(1, "G", 0, "") + group(2, "H", 0, "")), {{}}, "", true},
        {"an attribute of an item that is not read",
         doc(group(1, "G", 1, std::string(kItem0).replace(7, 0, "rating=\"5\" "))),
         {{"/a.mp3"}},
         "",
         true},
        {"an item attribute given twice",
         doc(group(1, "G", 1, std::string(kItem0).replace(7, 0, "title=\"B\" "))),
         {{"/a.mp3"}},
         "",
         true},
        {"an attribute of a group that is not read",
         doc("<group1 caption=\"G\" count=\"0\" open=\"1\"/>"),
         {{}},
         "",
         true},
        {"an attribute of the root that is not read", "<playlist count=\"0\" version=\"2\"/>", {}, "", true},
        {"text inside an item",
         doc(group(1, "G", 1, std::string(kItem0).replace(std::string(kItem0).size() - 2, 2, ">x</item0>"))),
         {{"/a.mp3"}},
         "",
         true},
        {"an element inside an item",
         doc(group(1, "G", 1, std::string(kItem0).replace(std::string(kItem0).size() - 2, 2, "><tag/></item0>"))),
         {{"/a.mp3"}},
         "",
         true},
        {"text between groups", doc(group(1, "G", 0, "") + "notes"), {{}}, "", true},
        {"a comment after the root", doc(group(1, "G", 0, "")) + "<!-- end -->", {{}}, "", true},
        {"blanks after the root", doc(group(1, "G", 0, "")) + "\r\n\t \n", {{}}, ""},
        {"a style sheet instruction",
         "<?xml version=\"1.0\"?><?xml-stylesheet href=\"a.css\"?><playlist count=\"0\"/>",
         {},
         "",
         true},

        {"count=3 with two items", doc(group(1, "G", 3, two)), {}, "item2 of group1"},
        {"second group broken keeps the first",
         doc(group(1, "G", 1, kItem0) + group(2, "H", 2, kItem0), 2),
         {{"/a.mp3"}},
         "item1 of group2"},
        {"missing group", doc(group(1, "G", 0, ""), 2), {{}}, "group2 is missing"},
        {"missing item attribute",
         doc(group(1, "G", 1, R"(<item0 filename="/a.mp3" samplerate="2"/>)")),
         {},
         "\"filesize\" of item0"},
        {"non-numeric number",
         doc(group(1, "G", 1, std::string(kItem0).replace(std::string(kItem0).find("track=\"6\""), 9, "track=\"6x\""))),
         {},
         "'6x' is not a valid integer value"},
        {"number beyond its field",
         doc(group(1, "G", 1,
                   std::string(kItem0).replace(std::string(kItem0).find("track=\"6\""), 9, "track=\"256\""))),
         {},
         "out of range"},
        {"missing caption", doc("<group1 count=\"0\"/>"), {}, "\"caption\" of group1"},
        {"missing group count", doc("<group1 caption=\"G\"/>"), {}, "\"count\" of group1"},
        {"missing root count", "<playlist/>", {}, "no \"count\""},
        {"truncated file", doc(group(1, "G", 2, two)).substr(0, 150), {}, "unexpected end of file"},
        {"truncated after a tag",
         "<?xml version=\"1.0\"?>\n<playlist count=\"1\">\n<group1 caption=\"G\" count=\"0\">",
         {},
         "element <group1> is not closed"},
        {"not XML", "this is not a playlist", {}, "no XML element"},
        {"empty file", "", {}, "no XML element"},
        {"binary", std::string("\x00\x01\x02<\xff\xfe", 6), {}, "line 1"},
        {"mismatched end tag",
         doc("<group1 caption=\"G\" count=\"0\"></group2>"),
         {},
         "line 3, column 31: end tag </group2> does not match <group1>"},
        {"unquoted value", "<playlist count=1/>", {}, "not quoted"},
    };
}

}  // namespace

// Each case is read whole and then through two small windows, and all three reads must agree.
TEST(PlaylistFile, ReadsWhatItShouldAndRefusesTheRest) {
    for (const TReadCase& c : readCases()) {
        SCOPED_TRACE(c.Name);
        const TPlaylistData got = TPlaylistFile::ReadBytes(c.Xml.data(), c.Xml.size());
        // Groups and Names stay parallel even when reading stops with an error.
        ASSERT_EQ(got.Groups.size(), got.Names.size());
        ASSERT_EQ(got.Groups.size(), c.Groups.size());
        for (size_t g = 0; g < c.Groups.size(); ++g) EXPECT_EQ(Names(*got.Groups[g]), c.Groups[g]);
        // Ignored is only compared when no error is expected.
        if (c.Error.empty()) {
            EXPECT_TRUE(got.Error.isEmpty()) << got.Error.toStdString();
            EXPECT_EQ(got.Ignored, c.Ignored);
        } else {
            // The expected text only needs to appear somewhere in the error message.
            EXPECT_NE(got.Error.toStdString().find(c.Error), std::string::npos) << got.Error.toStdString();
        }
        // Through a window so small that every name, value and comment is cut, as in a file.
        for (const size_t window : {16, 37}) {
            QByteArray bytes(c.Xml.data(), static_cast<qsizetype>(c.Xml.size()));
            // The buffer reads from bytes, which is declared first so that it outlives the device.
            QBuffer device(&bytes);
            ASSERT_TRUE(device.open(QIODevice::ReadOnly));
            const TPlaylistData windowed = TPlaylistFile::ReadDevice(device, window);
            EXPECT_EQ(windowed.Error, got.Error);
            EXPECT_EQ(windowed.Ignored, got.Ignored);
            EXPECT_EQ(windowed.Names, got.Names);
            ASSERT_EQ(windowed.Groups.size(), got.Groups.size());
            for (size_t g = 0; g < got.Groups.size(); ++g) EXPECT_EQ(Names(*windowed.Groups[g]), Names(*got.Groups[g]));
        }
    }
}

TEST(PlaylistFile, ReadsValuesAsAnXmlReaderDoes) {
    // The caption mixes predefined and numeric references with an unknown entity and a bare
    // ampersand. The item's numbers test surrounding spaces, signs and values at the edges of
    // their fields.
    const std::string xml = doc(group(1, "a &amp; b &lt;&gt; &quot;&apos; &#x41;&#66; &unknown; x&y", 1,
                                      "<item0 filename='/x\r\n\ty.mp3' filesize=' 4294967295 ' samplerate='-1' "
                                      "bitrate='+7' bitspersample='65535' duration='0' title='line&#10;break&#13;' "
                                      "artist='' album='' year='' genre='' track='255' comment='&#1;' channels='0' "
                                      "format='4294967295' genreid='0'/>"));
    // In the file name, the literal CR LF becomes one line feed, and that line feed and the tab
    // then become two spaces.
    const TPlaylistData got = TPlaylistFile::ReadBytes(xml.data(), xml.size());
    ASSERT_TRUE(got.Error.isEmpty()) << got.Error.toStdString();
    ASSERT_EQ(got.Groups.size(), 1u);
    EXPECT_EQ(got.Names[0], QString("a & b <> \"' AB &unknown; x&y"));
    const TStreamInfo& i = got.Groups[0]->Item(0)->Info;
    EXPECT_EQ(i.FileName, "/x  y.mp3");  // literal line breaks and tabs become spaces
    // The 4294967295 inside spaces is accepted and wraps to -1 in the signed field.
    EXPECT_EQ(i.FileSize, -1);
    // A minus sign is accepted.
    EXPECT_EQ(i.SampleRate, -1);
    EXPECT_EQ(i.BitRate, 7);
    EXPECT_EQ(i.BitsPerSample, 65535);
    // Breaks written as references are kept as they are, unlike the literal ones in the file name.
    EXPECT_EQ(i.Title, "line\nbreak\r");
    EXPECT_EQ(i.Track, 255);
    // A control character written as a reference is read back as that character.
    EXPECT_EQ(i.Comment, QString(QChar(1)));
    EXPECT_EQ(i.Format, UINT32_MAX);
}

TEST(PlaylistFile, ReadsOtherEncodings) {
    // UTF-16 with a byte order mark, as some editors save.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // With WriteBom, the text starts with the bytes FF FE, from which the reader takes UTF-16 LE.
    const QByteArray wide = utf16.encode(QString::fromUtf8(doc(group(1, "Café", 0, ""))));
    TPlaylistData got = TPlaylistFile::ReadBytes(wide.constData(), static_cast<size_t>(wide.size()));
    ASSERT_TRUE(got.Error.isEmpty()) << got.Error.toStdString();
    ASSERT_EQ(got.Names.size(), 1u);
    EXPECT_EQ(got.Names[0], QString::fromUtf8("Café"));

    // 0xE9 is "é" in ISO-8859-1, so reading it right depends on the encoding named in the
    // declaration.
    const std::string latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><playlist count=\"1\">"
        "<group1 caption=\"Caf\xE9\" count=\"0\"/></playlist>";
    got = TPlaylistFile::ReadBytes(latin1.data(), latin1.size());
    ASSERT_TRUE(got.Error.isEmpty()) << got.Error.toStdString();
    EXPECT_EQ(got.Names[0], QString::fromUtf8("Café"));

    const std::string unknown = "<?xml version=\"1.0\" encoding=\"x-nonsense\"?><playlist count=\"0\"/>";
    got = TPlaylistFile::ReadBytes(unknown.data(), unknown.size());
    // The error names the encoding it could not use.
    EXPECT_NE(got.Error.toStdString().find("x-nonsense"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Well-formed for any XML 1.0 reader

namespace {

// The complaints of strict XML 1.0 parsers about the file: expat (through python3) and
// xmllint, those of them that are installed. Empty when all accept it; nullopt when none ran.
std::optional<std::string> strictComplaints(const QString& path) {
    // Each checker exits with a nonzero code when it rejects the file. The Python one parses the
    // raw bytes with expat, and xmllint --noout prints nothing but errors.
    const struct {
        const char* program;
        QStringList args;
    } checkers[] = {
        {"python3",
         {"-c",
          "import sys, xml.parsers.expat\n"
          "xml.parsers.expat.ParserCreate().ParseFile(open(sys.argv[1], 'rb'))",
          path}},
        {"xmllint", {"--noout", path}},
    };
    std::optional<std::string> out;
    for (const auto& c : checkers) {
        // A checker that is not installed is skipped. If neither is found, out stays nullopt.
        if (QStandardPaths::findExecutable(c.program).isEmpty()) continue;
        QProcess p;
        // Merged channels let readAll collect the error messages that go to stderr as well.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(c.program, c.args);
        // If a checker hangs for 60 seconds, that is returned as the complaint, and any checker
        // after it does not run.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            return std::string(c.program) + " did not finish";
        }
        // An empty string means "ran and accepted", which the caller tells apart from nullopt.
        if (!out) out = std::string();
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            *out += std::string(c.program) + ": " + p.readAll().toStdString();
    }
    return out;
}

}  // namespace

TEST(PlaylistFile, WrittenFileIsWellFormedXml10) {
    // Every character XML 1.0 cannot hold, not even as a reference, is written as U+FFFD:
    // control characters other than tab, line feed and carriage return, U+FFFE and U+FFFF.
    QString all, expected;
    // Of the control characters 0 to 0x1F, XML 1.0 allows only tab, line feed and carriage return.
    for (char16_t c = 0; c < 0x20; ++c) {
        all += QChar(c);
        expected += (c == u'\t' || c == u'\n' || c == u'\r') ? QChar(c) : QChar(0xFFFD);
    }
    // These are allowed XML 1.0 characters: U+007F and U+0085, the code points on each side of the
    // surrogate range, U+FFFD itself, and characters beyond the BMP up to U+10FFFF. All of them
    // must come back unchanged.
    const QString kept = QString::fromUtf16(u"\u007f\u0085\u00a0\ud7ff\ue000\ufffd\U0001F3B5\U0010FFFF");
    all += QChar(0xFFFE);  // appended one by one: as the first unit of a text it reads as a byte order mark
    all += QChar(0xFFFF);
    all += kept;
    // The expected text is 3 kept controls and 29 replacements, then 2 replacements for U+FFFE and
    // U+FFFF, then the kept text.
    expected += QString(2, QChar(0xFFFD)) + kept;

    TModel m;
    TStreamInfo odd = Track("/music/" + all + ".mp3", all, all, all);
    // Every text field of the item, the file name and the group name all carry the same
    // characters.
    odd.Comment = odd.Year = odd.Genre = all;
    addItem(m.add(all), odd);
    testsupport::TTempDir dir;
    const QString path = dir.file("playlist.xml");
    QString error;
    ASSERT_TRUE(TPlaylistFile::WriteFile(path, m.Groups, m.Names, &error)) << error.toStdString();

    const auto complaints = strictComplaints(path);
    if (!complaints) {
        ADD_FAILURE() << "neither python3 nor xmllint is installed to check the file";
    } else {
        // At most 600 characters of complaints are shown, so a long checker report does not flood
        // the output.
        EXPECT_EQ(complaints->substr(0, 600), "");
    }

    const TPlaylistData back = TPlaylistFile::ReadFile(path);
    ASSERT_TRUE(back.Error.isEmpty()) << back.Error.toStdString();
    ASSERT_EQ(back.Groups.size(), 1u);
    EXPECT_EQ(back.Names[0].toStdU16String(), expected.toStdU16String());
    // Equal lengths show that each unit that cannot be written becomes exactly one U+FFFD.
    EXPECT_EQ(back.Names[0].size(), all.size());
    const TStreamInfo& info = back.Groups[0]->Item(0)->Info;
    EXPECT_EQ(info.FileName.toStdU16String(), ("/music/" + expected + ".mp3").toStdU16String());
    EXPECT_EQ(info.Title.toStdU16String(), expected.toStdU16String());
    EXPECT_EQ(info.Comment.toStdU16String(), expected.toStdU16String());
}
