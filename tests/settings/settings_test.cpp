// The settings file: names, reading one skin's element, atomic writes that leave other skins'
// elements alone, unreadable files kept aside, and element names for any package name.
#include "testsupport.h"
#include "tmessagebox.h"
#include "tsettingsfile.h"
#include "xmlaccess.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Captures message requests for one scope: the constructor installs a recording handler that
// answers Ok, and the destructor puts the previous handler back.
class TMessages {
public:
    TMessages() {
        m_previous = SetMessageHandler([this](const TMessageRequest& r) {
            Requests.push_back(r);
            return TMsgResult::Ok;
        });
    }
    ~TMessages() { SetMessageHandler(m_previous); }
    std::vector<TMessageRequest> Requests;

private:
    TMessageHandler m_previous;
};

// A missing file yields an empty array, so a comparison fails instead of the test stopping.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate makes shorter content replace longer content entirely. A failed ASSERT here ends only
// this helper, not the calling test.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

TEST(SettingsFile, OneFileWhateverTheLetterCase) {
    testsupport::TTempDir dir;
    const QString folder = dir.path() + "/";
    // With no file present, the exact name is returned.
    EXPECT_EQ(SettingsFilePath(folder), folder + "Orvello.xml");
    writeAll(folder + "ORVELLO.XML", "<orvello/>");
    // Only an upper-case file exists, and that one is found.
    EXPECT_EQ(SettingsFilePath(folder), folder + "ORVELLO.XML");
    writeAll(folder + "Orvello.xml", "<orvello/>");
    EXPECT_EQ(SettingsFilePath(folder), folder + "Orvello.xml");  // the exact name first
}

TEST(SettingsFile, ReadsOnlyTheCurrentSkinsElement) {
    TMessages messages;
    testsupport::TTempDir dir;
    const QString path = dir.file("Orvello.xml");
    // No file gives NoFile, not an error.
    EXPECT_EQ(ReadSkinSettings(path, "default.skn").State, TSettingsState::NoFile);

    // The document element may have any name.
    writeAll(path,
             "<?xml version=\"1.0\"?><settings>"
             "<light.skn button_order=\"Play,List\" button_check=\"y,n\" progress_show=\"False\"/>"
             "<default.skn volumn_show=\"no\"/></settings>");
    // A readable file without the skin's element gives NoElement.
    EXPECT_EQ(ReadSkinSettings(path, "other.skn").State, TSettingsState::NoElement);
    const TSettingsRead light = ReadSkinSettings(path, "light.skn");
    ASSERT_EQ(light.State, TSettingsState::Found);
    EXPECT_EQ(*light.Values.ButtonOrder, "Play,List");
    EXPECT_EQ(*light.Values.ButtonCheck, "y,n");
    EXPECT_FALSE(ShownBy(light.Values.ProgressShow));
    // An absent attribute stays nullopt, apart from an empty value.
    EXPECT_FALSE(light.Values.VolumnShow.has_value());
    const TSettingsRead def = ReadSkinSettings(path, "default.skn");
    EXPECT_FALSE(def.Values.ButtonOrder.has_value());
    // Values come back as the raw strings; "no" is not turned into a flag.
    EXPECT_EQ(*def.Values.VolumnShow, "no");
    // Reading a valid file raises no message.
    EXPECT_TRUE(messages.Requests.empty());

    // Only "FALSE" in any letter case hides; absent and empty show.
    const struct {
        std::optional<QString> value;
        bool shown;
    } flags[] = {
        {std::nullopt, true}, {"true", true},   {"", true},       {"no", true},
        {"0", true},          {"false", false}, {"False", false}, {"FALSE", false},
    };
    // Each case runs on its own, and an absent value is printed as "(absent)" when it fails.
    for (const auto& f : flags) EXPECT_EQ(ShownBy(f.value), f.shown) << f.value.value_or("(absent)").toStdString();
}

TEST(SettingsFile, WritesCreateTheFileAndLeaveOtherSkinsAlone) {
    TMessages messages;
    testsupport::TTempDir dir;
    const QString path = dir.file("Orvello.xml");

    // A new file: document element "orvello", the attributes in the order given.
    ASSERT_TRUE(WriteSkinSettings(
        path, "default.skn",
        {{"button_order", "Play,Prev"}, {"button_check", "y,n"}, {"progress_show", "true"}, {"volumn_show", "false"}}));
    // A file created from nothing gets "orvello" as its document element.
    pugi::xml_document doc;
    LoadXmlFile(doc, path);
    EXPECT_STREQ(DocumentElement(doc).name(), "orvello");
    const pugi::xml_node element = FindNode(DocumentElement(doc), "default.skn");
    ASSERT_TRUE(element);
    QStringList names;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) names << a.name();
    // The attributes appear in the order they were passed.
    EXPECT_EQ(names, QStringList({"button_order", "button_check", "progress_show", "volumn_show"}));

    // Another skin's element and a foreign document element stay as they were.
    writeAll(path,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<prefs note=\"kept\">\n"
             "  <light.skn button_order=\"List,Play\" button_check=\"n,y\" extra=\"\xC3\xA4\"/>\n"
             "  <default.skn progress_show=\"false\"/>\n</prefs>\n");
    // Only volumn_show is written, into a file with a foreign document element and another skin
    // holding a non-ASCII attribute.
    ASSERT_TRUE(WriteSkinSettings(path, "default.skn", {{"volumn_show", "false"}}));
    LoadXmlFile(doc, path);
    const pugi::xml_node root = DocumentElement(doc);
    EXPECT_STREQ(root.name(), "prefs");
    // The document element's own attributes survive the rewrite.
    EXPECT_EQ(ReadAttribute(root, "note"), "kept");
    const pugi::xml_node light = FindNode(root, "light.skn");
    EXPECT_EQ(ReadAttribute(light, "button_order"), "List,Play");
    EXPECT_EQ(ReadAttribute(light, "button_check"), "n,y");
    // The UTF-8 bytes come back as the same character after the rewrite.
    EXPECT_EQ(ReadAttribute(light, "extra"), QString::fromUtf8("ä"));
    const TSettingsRead def = ReadSkinSettings(path, "default.skn");
    // The existing progress_show stays beside the new volumn_show: the write merges into the
    // element instead of replacing it.
    EXPECT_EQ(*def.Values.ProgressShow, "false");
    EXPECT_EQ(*def.Values.VolumnShow, "false");
    // Nothing is added beyond the attributes given.
    EXPECT_FALSE(def.Values.ButtonOrder.has_value());
    EXPECT_TRUE(messages.Requests.empty());
    // Written through a temporary file: nothing is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"Orvello.xml"}));
}

TEST(SettingsFile, AnUnreadableFileIsReportedAndKeptBeforeItIsReplaced) {
    TMessages messages;
    testsupport::TTempDir dir;
    const QString path = dir.file("Orvello.xml");
    // An unclosed start tag makes the whole file unparsable.
    const QByteArray broken = "<orvello><default.skn button_order=\"Play\"</orvello>";
    const QByteArray notXml = "\x00\x01 not XML at all";
    writeAll(path, broken);

    const TSettingsRead read = ReadSkinSettings(path, "default.skn");
    // Unreadable carries error text, which ReportUnreadableSettings takes further down.
    EXPECT_EQ(read.State, TSettingsState::Unreadable);
    EXPECT_FALSE(read.Error.isEmpty());
    EXPECT_EQ(readAll(path), broken) << "reading never changes the file";

    // Writing still succeeds: the broken file is copied to ".bad" and a fresh document replaces
    // it.
    ASSERT_TRUE(WriteSkinSettings(path, "default.skn", {{"progress_show", "false"}}));
    EXPECT_EQ(readAll(path + ".bad"), broken);
    EXPECT_EQ(*ReadSkinSettings(path, "default.skn").Values.ProgressShow, "false");

    // The next unreadable file does not replace the first copy.
    writeAll(path, notXml);
    // ".bad" is already taken, so the second copy goes to ".bad1" and the first stays untouched.
    ASSERT_TRUE(WriteSkinSettings(path, "default.skn", {{"volumn_show", "true"}}));
    EXPECT_EQ(readAll(path + ".bad"), broken);
    EXPECT_EQ(readAll(path + ".bad1"), notXml);
    EXPECT_TRUE(messages.Requests.empty()) << "writing tells nothing when the copy was made";

    // The message of the readers names the file.
    ReportUnreadableSettings(path, read.Error);
    ASSERT_EQ(messages.Requests.size(), 1u);
    EXPECT_TRUE(messages.Requests[0].Text.contains(path));
    EXPECT_EQ(messages.Requests[0].Caption, "Error");
}

TEST(SettingsFile, AnyPackageNameGivesAnElementThatKeepsTheFileReadable) {
    // Valid names are used as they are; in others each character that may not stand at its
    // place is written as _xHHHH_.
    const struct {
        const char* name;
        const char* element;
    } names[] = {
        {"default.skn", "default.skn"},
        {"Blue-Steel_2.SKN", "Blue-Steel_2.SKN"},
        {"\xC3\xBC"
         "ber.skn",
         "\xC3\xBC"
         "ber.skn"},
        {"my skin.skn", "my_x0020_skin.skn"},
        {"1st.skn", "_x0031_st.skn"},
        {".hidden.skn", "_x002E_hidden.skn"},
        {"R&B<1>.skn", "R_x0026_B_x003C_1_x003E_.skn"},
        {"smile \xF0\x9F\x98\x80.skn", "smile_x0020_\xF0\x9F\x98\x80.skn"},
        {"plane15 \xF3\xB0\x80\x80.skn", "plane15_x0020__x000F0000_.skn"},
    };
    // Each name must map to exactly the expected element, and the result must be a valid XML name.
    for (const auto& n : names) {
        EXPECT_EQ(SkinElementName(QString::fromUtf8(n.name)), QString::fromUtf8(n.element)) << n.name;
        EXPECT_TRUE(IsXmlName(SkinElementName(QString::fromUtf8(n.name)))) << n.name;
    }

    TMessages messages;
    testsupport::TTempDir dir;
    const QString path = dir.file("Orvello.xml");
    // default.skn first creates the file; the odd names are then added to that same file.
    ASSERT_TRUE(WriteSkinSettings(path, "default.skn", {{"button_check", "y"}}));
    for (const char* odd : {"my skin.skn", "1st.skn", "R&B<1>.skn"})
        ASSERT_TRUE(WriteSkinSettings(path, QString::fromUtf8(odd), {{"button_check", QString::fromUtf8(odd)}}));
    // Each skin reads back its own value, so the name mapping is the same for writing and reading
    // and the odd names don't collide.
    for (const char* name : {"default.skn", "my skin.skn", "1st.skn", "R&B<1>.skn"}) {
        const TSettingsRead read = ReadSkinSettings(path, QString::fromUtf8(name));
        // On failure the error text is printed beside the name.
        ASSERT_EQ(read.State, TSettingsState::Found) << name << ": " << read.Error.toStdString();
        EXPECT_EQ(*read.Values.ButtonCheck, QString::fromUtf8(name == std::string("default.skn") ? "y" : name));
    }
    // Neither writing nor reading these names raises a message.
    EXPECT_TRUE(messages.Requests.empty());
}
