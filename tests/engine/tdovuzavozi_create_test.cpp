// Creation of the engine against libraries it must refuse, and against the real ones.
#include "tdovuzavozi.h"
#include "testsupport.h"
#include "tmessagebox.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using testsupport::TTempDir;

namespace {

// Sends every message request into Seen, answering Ok, for as long as it lives, then puts the
// previous handler back; made before an engine so the engine's messages from construction to
// destruction are caught.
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

// Makes dir a program folder holding the named library from FAKE_LIBRARY_DIR under the name
// kBassLibrary, or no library when fake is null; the path ends in '/' like every folder handed to
// the engine here.
QString folderWithBass(const TTempDir& dir, const char* fake) {
    const QString folder = dir.path() + "/";
    if (fake) QFile::copy(QStringLiteral(FAKE_LIBRARY_DIR) + "lib" + fake + ".so", folder + kBassLibrary);
    return folder;
}

// Whether the build put the real library in its program folder; tests that need it are skipped
// otherwise.
bool realLibrariesBuilt() { return QFileInfo::exists(testsupport::BuiltProgramFolder() + kBassLibrary); }

}  // namespace

TEST(EngineCreate, RefusedLibrariesLeaveAnUnreadyEngine) {
    struct Case {
        const char* name;
        const char* fake;  // library copied in as libbass.so, or none
        std::vector<QString> messages;
    };
    // Each case stops library loading at a different point: no file, a name that cannot be
    // resolved, a version refused, a device that fails to open; only the last two show a message.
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
            // Built in its own scope so the engine is destroyed, and anything it shows then is
            // recorded, before the messages are counted.
            TDOVUZavozi engine(nullptr, 0, 0, folderWithBass(dir, c.fake));
            EXPECT_TRUE(engine.BASSDLLVer().isEmpty());
            EXPECT_FALSE(engine.PlayerReady());
            EXPECT_FALSE(engine.BASSWMAReady() || engine.BASSCDReady() || engine.BASSMIDIReady());
            // The engine's own version and its defaults hold even without a library.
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
    // Both lang files carry a translation of the message; the text seen must come from
    // lang_de.txt, whose [Common] section also translates the caption.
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
    if (!realLibrariesBuilt()) ORVELLO_TOOL_UNAVAILABLE("the audio library is not built");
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
    // Device 0 for these engines, then back to 1, as the fixture's CreateEngine does around its
    // engine.
    TDOVUZavozi::SetInitDevice(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        // MakeProgramFolder leaves out the files named in without, so each case removes add-ons
        // and checks that only their flags change while the library stays ready.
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
    // An engine on an empty folder, without any library, still answers these queries; the fourth
    // gives a pointer to an 8-bit path of the plugin settings file under the program folder, and
    // an unknown query gives 0.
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
    // 512 is the default; 255 and 1025 are both refused and leave it, while 1024 is taken.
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
    // Exactly two messages: one from the refused dual channel mode and one from Open, nothing
    // else.
    ASSERT_EQ(messages.Seen.size(), 2u);
    EXPECT_EQ(messages.Seen[0].Text, "Cannot support dual channel mode. (Failed to get buffer)");
    EXPECT_EQ(messages.Seen[1].Text, "Player is not ready !");
}

// With a stand-in library that works: what the real one never does, and the order of the
// engine's last steps.
TEST(EngineStandIn, AStreamAddressRefusedAfterItOpenedLeavesNoNetState) {
    TTempDir dir;
    TRecordedMessages messages;
    // The working library copied in: device and streams open, so Open gets as far as checking the
    // channel's sample format.
    TDOVUZavozi engine(nullptr, 0, 0, folderWithBass(dir, "fakebass_working"));
    ASSERT_TRUE(engine.PlayerReady());
    // The stand-in opens stream addresses as 8-bit channels: refused at the last step.
    EXPECT_FALSE(engine.Open("http://127.0.0.1:9/live"));
    // After the refusal neither net flag is left set by the address.
    EXPECT_FALSE(engine.NetRadio());
    EXPECT_FALSE(engine.NetFile());
    const QString wav = dir.file("local.wav");
    testsupport::WriteFile(wav, testsupport::WavBytes(testsupport::Sine16(440, 0.1, 44100, 2), 44100, 2));
    // A WAV opens as the 16-bit file channel this library returns for any file name.
    ASSERT_TRUE(engine.Open(wav));
    EXPECT_FALSE(engine.NetRadio()) << "a local file taken for a live stream";
    engine.Play();
    EXPECT_EQ(engine.Mode(), plmPlaying);
    ASSERT_EQ(messages.Seen.size(), 1u);  // no buffering error
    EXPECT_EQ(messages.Seen[0].Text, "Sound card does not support 16-bit sources.");
}

namespace {

// What atLibraryFree saw while BASS_Free was running; ReadersThere starts true so a hook that
// never ran cannot pass the readers check.
struct TAtLibraryFree {
    const TDOVUZavozi* Engine = nullptr;
    const char* (*Log)() = nullptr;
    bool Called = false;
    bool ReadersThere = true;
    std::string LogSoFar;
};

// Runs inside BASS_Free: records that it ran, whether the engine's readers still existed at that
// moment, and the freeing log up to and including that call.
void atLibraryFree(void* user) {
    auto* at = static_cast<TAtLibraryFree*>(user);
    at->Called = true;
    at->ReadersThere = at->Engine->ReadersCreated();
    at->LogSoFar = at->Log();
}

}  // namespace

TEST(EngineStandIn, DestructionFreesStreamAndReadersBeforeTheLibrary) {
    TTempDir dir;
    TRecordedMessages messages;
    auto engine = std::make_unique<TDOVUZavozi>(nullptr, 0, 0, folderWithBass(dir, "fakebass_working"));
    ASSERT_TRUE(engine->PlayerReady());
    EXPECT_TRUE(engine->ReadersCreated());
    const QString wav = dir.file("local.wav");
    testsupport::WriteFile(wav, testsupport::WavBytes(testsupport::Sine16(440, 0.1, 44100, 2), 44100, 2));
    ASSERT_TRUE(engine->Open(wav));
    engine->Play();
    TAtLibraryFree at;
    at.Engine = engine.get();
    // The test-only exports are looked up through the handle of the library the engine loaded, so
    // the log and hook are that library's own.
    void* library = engine->Bass().Library.Handle();
    at.Log = reinterpret_cast<const char* (*)()>(dlsym(library, "FakeBassLog"));
    auto onFree = reinterpret_cast<void (*)(void (*)(void*), void*)>(dlsym(library, "FakeBassOnFree"));
    ASSERT_TRUE(at.Log && onFree);
    onFree(&atLibraryFree, &at);
    // Length of the log before destruction; the substring taken later keeps only the calls made
    // while the engine was destroyed.
    const size_t before = std::string(at.Log()).size();
    engine.reset();
    ASSERT_TRUE(at.Called);
    EXPECT_FALSE(at.ReadersThere) << "the readers outlived the library";
    // The stream stops, its output stream and channel go, then the add-ons, then the library.
    EXPECT_EQ(at.LogSoFar.substr(before), "ChannelStop;StreamFree;StreamFree;PluginFree;Free;");
}
