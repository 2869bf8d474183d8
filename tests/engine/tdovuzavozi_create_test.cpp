// Creation of the engine against libraries it must refuse, and against the real ones.
#include "tdovuzavozi.h"
#include "testsupport.h"
#include "tmessagebox.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::TTempDir;

namespace {

class TRecordedMessages {
public:
    TRecordedMessages() {
        m_previous = SetMessageHandler([this](const TMessageRequest& r) {
            Seen.push_back(r);
            return TMsgResult::Ok;
        });
    }
    ~TRecordedMessages() { SetMessageHandler(m_previous); }
    std::vector<TMessageRequest> Seen;

private:
    TMessageHandler m_previous;
};

QString folderWithBass(const TTempDir& dir, const char* fake) {
    const QString folder = dir.path() + "/";
    if (fake) QFile::copy(QStringLiteral(FAKE_LIBRARY_DIR) + "lib" + fake + ".so", folder + kBassLibrary);
    return folder;
}

bool realLibrariesBuilt() { return QFileInfo::exists(testsupport::BuiltProgramFolder() + kBassLibrary); }

}  // namespace

TEST(EngineCreate, RefusedLibrariesLeaveAnUnreadyEngine) {
    struct Case {
        const char* name;
        const char* fake;  // library copied in as libbass.so, or none
        std::vector<QString> messages;
    };
    const Case cases[] = {
        {"no library", nullptr, {}},
        {"missing name", "fakebass_missingname", {}},
        {"version 2.3", "fakebass_oldversion", {"BASS version is not 2.4 !"}},
        {"device never opens", "fakebass_nodevice", {"Can't initialize device\r\n(error code: 3)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        TRecordedMessages messages;
        {
            TDOVUZavozi engine(nullptr, 0, 0, folderWithBass(dir, c.fake));
            EXPECT_TRUE(engine.BASSDLLVer().isEmpty());
            EXPECT_FALSE(engine.PlayerReady());
            EXPECT_FALSE(engine.BASSWMAReady() || engine.BASSCDReady() || engine.BASSMIDIReady());
            EXPECT_EQ(engine.Version(), "2.10.0");
            EXPECT_EQ(engine.Mode(), plmStandby);
            EXPECT_EQ(engine.Volume(), 255u);
            EXPECT_TRUE(engine.GetNativeFileExts().isEmpty());
        }
        ASSERT_EQ(messages.Seen.size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(messages.Seen[i].Text, c.messages[i]);
            EXPECT_EQ(messages.Seen[i].Caption, "Error");
            EXPECT_EQ(messages.Seen[i].Icon, TMsgIcon::Error);
        }
    }
}

TEST(EngineCreate, MessagesAreTranslatedFromTheFirstLangFile) {
    TTempDir dir;
    const QString folder = folderWithBass(dir, "fakebass_oldversion");
    testsupport::WriteFile(folder + "lang_de.txt",
                           "[TDOVUZavozi]\nBASS version is not 2.4 ! = \"Falsche Version\"\n[Common]\nError=Fehler\n");
    testsupport::WriteFile(folder + "lang_zz.txt", "[TDOVUZavozi]\nBASS version is not 2.4 ! = never\n");
    TRecordedMessages messages;
    { TDOVUZavozi engine(nullptr, 0, 0, folder); }
    ASSERT_EQ(messages.Seen.size(), 1u);
    EXPECT_EQ(messages.Seen[0].Text, "Falsche Version");
    EXPECT_EQ(messages.Seen[0].Caption, "Fehler");
}

TEST(EngineCreate, RealLibrariesLoadWithTheirAddOns) {
    if (!realLibrariesBuilt()) GTEST_SKIP() << "the audio library is not built";
    struct Case {
        const char* name;
        std::vector<QString> without;
        bool wma, cd, midi, mix;
    };
    const Case cases[] = {
        {"all", {}, true, true, true, true},
        {"without the CD add-on", {"libbasscd.so"}, true, false, true, true},
        {"without the WMA and mixer add-ons", {"libbasswma.so", "libbassmix.so"}, false, true, true, false},
    };
    TDOVUZavozi::SetInitDevice(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        testsupport::MakeProgramFolder(dir.path(), c.without);
        TRecordedMessages messages;
        TDOVUZavozi engine(nullptr, 0, 0, dir.path() + "/");
        EXPECT_TRUE(engine.PlayerReady());
        EXPECT_TRUE(engine.BASSDLLVer().startsWith("2.4.")) << qPrintable(engine.BASSDLLVer());
        EXPECT_TRUE(engine.DX8EffectReady());
        EXPECT_TRUE(engine.PluginBufferReady());
        EXPECT_EQ(engine.BASSWMAReady(), c.wma);
        EXPECT_EQ(engine.BASSCDReady(), c.cd);
        EXPECT_EQ(engine.BASSMIDIReady(), c.midi);
        EXPECT_EQ(engine.BASSMixReady(), c.mix);
        EXPECT_TRUE(engine.CDDrives().isEmpty());  // no drive on this machine
        EXPECT_TRUE(messages.Seen.empty());
    }
    TDOVUZavozi::SetInitDevice(1);
}

TEST(EngineCreate, HostQueriesThatNeedNoPlugin) {
    TTempDir dir;
    TDOVUZavozi engine(nullptr, 0, 0, dir.path() + "/");
    EXPECT_EQ(engine.HostQuery(0, 0), 0x5010);
    EXPECT_EQ(engine.HostQuery(0, 125), -1);  // empty play list
    EXPECT_EQ(engine.HostQuery(0, 211), 0);
    EXPECT_EQ(QString::fromLocal8Bit(reinterpret_cast<const char*>(engine.HostQuery(0, 334))),
              dir.path() + "/Plugins/plugin.ini");
    EXPECT_EQ(engine.HostQuery(0, 9999), 0);
}

TEST(EngineCreate, VisScaleAndSingleChannelSetters) {
    TTempDir dir;
    TRecordedMessages messages;
    TDOVUZavozi engine(nullptr, 0, 0, dir.path() + "/");
    EXPECT_EQ(engine.VisScale(), 512);
    engine.SetVisScale(255);
    engine.SetVisScale(1025);
    EXPECT_EQ(engine.VisScale(), 512);
    engine.SetVisScale(1024);
    EXPECT_EQ(engine.VisScale(), 1024);
    // Without the library there is no output buffer: dual channel mode is refused.
    engine.SetSingleChannel(false);
    // And nothing opens.
    EXPECT_FALSE(engine.Open(dir.path() + "/song.mp3"));
    ASSERT_EQ(messages.Seen.size(), 2u);
    EXPECT_EQ(messages.Seen[0].Text, "Cannot support dual channel mode. (Failed to get buffer)");
    EXPECT_EQ(messages.Seen[1].Text, "Player is not ready !");
}
