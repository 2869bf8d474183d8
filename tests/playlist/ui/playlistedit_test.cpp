// The playlist window's editing and playing on the offscreen platform, against the engine on the
// no-sound device: the menus' captions, adding files (bad ones skipped, progress and Cancel), the
// questions and what a cancelled one leaves, the play order menu, the group dialog, the
// properties dialog and playing a track from the window.
#include "playlisttestsupport.h"
#include "playlisttext.h"
#include "testsupport.h"
#include "tfgrouplist.h"
#include "tfplaylist.h"
#include "tfproperties.h"
#include "timage.h"
#include "tlistgrid.h"
#include "tanswers.h"
#include "tnosoundengine.h"
#include "tplaylistdialogs.h"
#include "tzipreader.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace playlisttest;
using testsupport::TAnswers;
using testsupport::WaitUntil;

namespace {

// Returns each action's text in menu order, with a separator shown as "-", so a whole menu can be
// compared with one expected list.
QStringList captions(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// The first action whose text matches wins. When none matches, it records a non-fatal test failure
// naming the caption and returns null.
QAction* item(const QMenu* menu, const QString& caption) {
    for (QAction* a : menu->actions())
        if (a->text() == caption) return a;
    ADD_FAILURE() << "no item " << caption.toStdString();
    return nullptr;
}

// An HTTP server of the test's own on 127.0.0.1 that answers every request with `reply` and
// closes; stopped (bounded) with the object.
class TReplyServer {
public:
    // sockaddr_in a{} leaves sin_port at 0, so bind takes any free loopback port. getsockname then
    // writes the chosen port back into a. The backlog of 4 queues a few connections while one is
    // being served.
    explicit TReplyServer(std::string reply) : m_reply(std::move(reply)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), len);
        ::listen(m_listen, 4);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // The server thread serves one client at a time: it reads one request, sends the whole
        // reply and closes the connection.
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_listen, POLLIN, 0};
                // The 50 ms poll timeout makes the loop check m_stop at least that often, so the
                // destructor's join waits only briefly. A timeout or poll error just goes round
                // again.
                if (::poll(&p, 1, 50) <= 0) continue;
                const int client = ::accept(m_listen, nullptr, nullptr);
                if (client < 0) continue;
                // The request is read at most once, up to 2048 bytes, waiting at most 2 s for it.
                // Its content is ignored, and the reply goes out even if the client sent nothing.
                char request[2048];
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 2000) > 0) (void)::recv(client, request, sizeof request, 0);
                // send may write only part of the reply, so the loop resumes from `sent`. It stops
                // on an error, a closed peer or a stop request. MSG_NOSIGNAL keeps a client that
                // closed early from raising SIGPIPE in the test process.
                for (size_t sent = 0; sent < m_reply.size() && !m_stop;) {
                    const ssize_t n = ::send(client, m_reply.data() + sent, m_reply.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += size_t(n);
                }
                ::close(client);
            }
        });
    }
    // The flag is set before the join so the thread leaves its loop. The listening socket is
    // closed only after the join, so the thread never polls a closed descriptor.
    ~TReplyServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    QString Url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

private:
    std::string m_reply;
    int m_listen = -1;
    int m_port = 0;
    // This is atomic because the test thread writes it while the server thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A port on 127.0.0.1 where nothing listens.
int closedPort() {
    // Binding to port 0 and reading back the kernel's choice gives a real, free loopback port
    // number. Closing the socket leaves nothing listening there, so a connection to it is refused.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), len);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

class PlaylistEdit : public ::testing::Test {
protected:
    // Every test here needs the audio library, so the whole fixture is skipped without it. The
    // window draws from the opened skin archive, which create() passes in by pointer.
    void SetUp() override {
        if (!testsupport::HaveAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
        Engine = testsupport::MakeNoSoundEngine();
        ASSERT_TRUE(Engine->PlayerReady());
        Archive.Open(QStringLiteral(ORVELLO_DEFAULT_SKN_FILE));
    }
    // The window is given Engine.get() in create(), so it is destroyed before the engine.
    void TearDown() override {
        Window.reset();
        Engine.reset();
    }
    // The window and TPlaylist take a folder with a trailing slash, and keep playlist.xml there.
    QString folder() const { return Dir.path() + "/"; }
    QString wav(const QString& name, double seconds = 1.0) { return testsupport::WriteWav(Dir.file(name), seconds); }
    // The window over a saved playlist of two groups, "New Group 1" (t0..t2) and "new group 2"
    // (u0, u1); the first shown, its second track playing.
    void createWithGroups() {
        {
            // The scope ends this TPlaylist, and the file it saved is all the window then loads.
            // Group 0 is the temporary list, so the two new groups land at rows 1 and 2.
            TPlaylist p(folder());
            p.NewGroup("New Group 1");
            p.NewGroup("new group 2");
            Fill(p, p.Group(1), 3, "/music/t");
            Fill(p, p.Group(2), 2, "/music/u");
            ASSERT_TRUE(p.SavePlaylist());
        }
        create();
        // Selecting group row 1 and its track row 1 before PlayItem(1) makes group 1 the playing
        // group, with index 1.
        Window->Lists->SetRow(1);
        Window->List->SetRow(1);
        Window->Playlist().PlayItem(1);
        ASSERT_EQ(Window->Playlist().ShownGroup(), Window->Playlist().Group(1));
    }
    void create() {
        // Each call builds a new window that reads the folder's saved playlist, so a second
        // create() after reset sees only what was saved.
        Window = std::make_unique<TFPlayList>(folder(), &Archive);
        Window->SetEngine(Engine.get());
        Window->OnTotalTimeText = [this](const QString& text) { TotalTimeText = text; };
    }
    TPlaylist& playlist() { return Window->Playlist(); }

    // Members are destroyed in reverse order: the window goes before the engine, the archive and
    // the temp folder it uses.
    testsupport::TTempDir Dir;
    // The tests set Files, Text, Group and Message here as the answers to the window's dialogs.
    // They read Asked and Messages to see what was asked.
    TAnswers Answers;
    TZipReader Archive;
    std::unique_ptr<TDOVUZavozi> Engine;
    std::unique_ptr<TFPlayList> Window;
    QString TotalTimeText;
};

}  // namespace

TEST_F(PlaylistEdit, MenusCarryTheirCaptions) {
    create();
    // Each menu's expected captions, with "-" for a separator as captions() writes it.
    const std::vector<std::pair<QMenu*, QStringList>> menus = {
        {Window->pmAdd, {"Add File(s) ...", "Add URL ..."}},
        {Window->pmDel, {"Delete Selected"}},
        {Window->pmList, {"Save List...", "Rename List", "Clear List", "Delete List", "New List"}},
        {Window->pmSort, {"Sort by Title", "Sort by FileName", "Sort by Album", "Sort by Artist", "Sort by OpenIndex"}},
        {Window->pmMode, {"Order Play", "Random Play", "Play One", "-", "Recycle Play"}},
        {Window->pmListBox,
         {"Play", "-", "Add Files...", "Add URL", "Delete Item", "-", "Move Item to List...", "Copy Item to List...",
          "Clear Items", "-", "Title List", "FileName List", "-", "Properties..."}},
        {Window->pmGroup, {"New Group", "Delete Group", "Rename Group"}},
    };
    for (const auto& [menu, expected] : menus) {
        // ASSERT ends the test on a null menu before objectName() is called on it.
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(captions(menu), expected) << menu->objectName().toStdString();
    }
}

TEST_F(PlaylistEdit, AddingFilesReadsThemWithTheEngineSkipsTheRestAndSorts) {
    create();
    // This item is added directly and not through the menu. The menu's add sorts it in among the
    // new files, so c.wav ends up third.
    playlist().AppendItem(playlist().ShownGroup(), Track(Dir.file("c.wav")));  // an old item, re-sorted with the new
    const QString a = wav("a.wav"), b = wav("b.wav", 0.5);
    testsupport::WriteFile(Dir.file("notes.mp3"), "these are words, not sound");
    testsupport::WriteFile(Dir.file("empty.wav"), "");
    // Each file here must be turned away or read only by name: a text file named .mp3, an empty
    // .wav, a folder and a FIFO. gone.wav and song.mid are never created.
    QDir().mkpath(Dir.file("folder.wav"));
    ASSERT_EQ(mkfifo(qPrintable(Dir.file("pipe.wav")), 0600), 0);
    // A pipe nobody writes to would hold a reader forever: should the window try to read it, a
    // writer comes after a while, and the test fails below instead of hanging.
    std::atomic<bool> added{false};
    // The writer waits up to 3000 × 10 ms = 30 s. If the add is still running then, it opens the
    // FIFO's write end and closes it at once, which releases a reader blocked in open. With no
    // reader present the open fails, and the negative fd is skipped.
    std::thread writer([&] {
        for (int i = 0; i < 3000 && !added; ++i) QThread::msleep(10);
        if (added) return;
        const int fd = ::open(qPrintable(Dir.file("pipe.wav")), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    // The file dialog answers with these paths, in this order: b first, a last.
    Answers.Files = QStringList{b,
                                Dir.file("song.mid"),
                                Dir.file("notes.mp3"),
                                Dir.file("empty.wav"),
                                Dir.file("folder.wav"),
                                Dir.file("pipe.wav"),
                                Dir.file("gone.wav"),
                                a};
    QElapsedTimer clock;
    clock.start();
    item(Window->pmAdd, "Add File(s) ...")->trigger();
    const qint64 took = clock.elapsed();
    // Setting the flag right after the add returns makes the writer quit early instead of touching
    // the FIFO.
    added = true;
    writer.join();
    // The 25 s limit is below the writer's 30 s, so a window stuck on the FIFO fails this check
    // instead of passing after being released.
    EXPECT_LT(took, 25000) << "the window waited on the pipe";

    // The filter of the engine's own extensions, description and patterns alike.
    const QString native = Engine->GetNativeFileExts();
    // Asked records the open dialog as "open", then the filter's description and its patterns,
    // each ending in "|".
    EXPECT_EQ(Answers.Asked, QStringList{"open " + native + "|" + native + "|"});
    // What the engine answers for (it answers by the extension: the words and the empty file come
    // too, and it refuses them when they are played), and the ".mid" file by its name. No folder,
    // pipe or vanished file reaches it. No word about any of them.
    EXPECT_EQ(Names(*playlist().ShownGroup()), (std::vector<QString>{a, b, Dir.file("c.wav"), Dir.file("empty.wav"),
                                                                     Dir.file("notes.mp3"), Dir.file("song.mid")}));
    EXPECT_TRUE(Answers.Messages.empty());
    // After sorting, item 0 is a.wav, the 1 s file, so its duration is 1000 ms.
    const TMediaInf* first = playlist().ShownGroup()->Item(0);
    EXPECT_EQ(first->Info.Duration, 1000);
    EXPECT_EQ(first->Info.SampleRate, 44100);
    EXPECT_EQ(first->Info.Channels, 2);
    // Skipped paths take no open index: c is 0, then b 1, song.mid 2, notes.mp3 3, empty.wav 4 and
    // a 5.
    EXPECT_EQ(first->OpenIndex, 5);  // appended after c, b, song.mid, notes.mp3 and empty.wav
    const TMediaInf* midi = playlist().ShownGroup()->Item(5);
    // The unread .mid file gets its file name as title and a zero duration.
    EXPECT_EQ(midi->Info.Title, "song.mid");
    EXPECT_EQ(midi->Info.Duration, 0);
    EXPECT_EQ(Window->List->RowCount(), 6);
    EXPECT_TRUE(playlist().Modified());  // the menu's add marks the playlist
}

TEST_F(PlaylistEdit, AddingWithoutAReadyEngineSaysSoAndAsksNothing) {
    create();
    // With no engine, the add must stop before any file dialog opens, so Asked stays empty below.
    Window->SetEngine(nullptr);
    Answers.Files = QStringList{wav("a.wav")};
    EXPECT_EQ(Window->AddFilesToList(), 0);
    ASSERT_EQ(Answers.Messages.size(), 1u);
    EXPECT_EQ(Answers.Messages[0].Text, "Cannot open file (DovuZavozi is not ready)");
    EXPECT_EQ(Answers.Messages[0].Caption, "Confirm");
    EXPECT_EQ(Answers.Messages[0].Buttons, TMsgButtons::Ok);
    EXPECT_TRUE(Answers.Asked.isEmpty());
    EXPECT_TRUE(playlist().ShownGroup()->IsEmpty());
}

TEST_F(PlaylistEdit, AManyFileAddShowsItsProgressAndCancelKeepsWhatCameBefore) {
    create();
    // The window is shown so that isVisible() on the progress panel can become true.
    Window->show();
    // The same short file many times over: long enough an add to show its progress.
    const QString a = wav("a.wav", 0.1);
    Answers.Files = QStringList();
    // The same path is used 200000 times, so the add runs long enough for the timer to fire while
    // it is in progress.
    for (int i = 0; i < 200000; ++i) *Answers.Files << a;
    // While the add runs, the window handles its events: this timer sees the progress and presses Cancel.
    bool sawProgress = false, listsLocked = false;
    int seenCount = 0;
    // The add runs its own event processing, so this 5 ms timer fires during AddFilesToList.
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // The timer acts once, the first time the progress panel is visible. Later ticks return at
        // once.
        if (!Window->AddProgress->isVisible() || sawProgress) return;
        sawProgress = true;
        // The timer records whether both lists and the add button refuse input while the add runs.
        listsLocked = !Window->Lists->isEnabled() && !Window->List->isEnabled() && !Window->btnAdd->isEnabled();
        seenCount = Window->AddProgressBar->value();
        QTest::mouseClick(Window->AddCancel, Qt::LeftButton);
    });
    watcher.start();
    const int added = Window->AddFilesToList();
    watcher.stop();
    ASSERT_TRUE(sawProgress) << "no progress was shown";
    EXPECT_TRUE(listsLocked) << "the lists take input while files are added";
    EXPECT_GT(seenCount, 0);
    // The bar's value counts files already added when Cancel was pressed, so the final count can
    // only be equal or larger.
    EXPECT_GE(added, seenCount);
    EXPECT_LT(added, 200000) << "Cancel did not end the add";
    EXPECT_EQ(playlist().ShownGroup()->Count(), added);  // what came before the cancel stays
    EXPECT_EQ(Window->List->RowCount(), added);
    EXPECT_FALSE(Window->AddProgress->isVisible());
    EXPECT_TRUE(Window->Lists->isEnabled() && Window->List->isEnabled() && Window->btnAdd->isEnabled());
    EXPECT_FALSE(playlist().Modified());  // the bar's open does not mark the playlist
}

TEST_F(PlaylistEdit, QuestionsAndWhatTheirAnswersDo) {
    // One table row per menu command: the answers to give, the menu item, the expected question
    // and the expected state afterwards.
    struct TCase {
        const char* name;
        std::function<void(TAnswers&)> answer;  // sets the answers
        QString menu;                           // "pmList/Clear List"
        const char* asked;                      // the question or dialog, "" for none
        bool modified;
        std::vector<QString> names;  // the groups afterwards
        std::vector<int> counts;     // their item counts
        int playingIndex;
    };
    // These are the group names exactly as the program shows them, spelling included.
    const std::vector<QString> before = {"<Temprary List>", "New Group 1", "new group 2"};
    // The expected form is text|caption, plus "|question|yes-no" when the message has the question
    // icon and Yes/No buttons, as built in the loop below.
    const QString clearQ = "Do you realy want to clear this list? |Orvello|question|yes-no";
    const QString deleteQ = "Do you realy want to Delete this list? |Orvello|question|yes-no";
    // With the defaults left by `none`, the table shows that a yes-no question counts as Yes,
    // while an input or group choice counts as cancelled.
    auto no = [](TAnswers& a) { a.Message = TMsgResult::No; };
    auto none = [](TAnswers&) {};
    // The returned lambda keeps the C string pointer, so it must point to something that outlives
    // the table. The string literals used here do.
    auto text = [](const char* s) { return [s](TAnswers& a) { a.Text = QString::fromUtf8(s); }; };
    auto group = [](const char* s) { return [s](TAnswers& a) { a.Group = QString::fromUtf8(s); }; };
    // Some rows show choices worth noting. "NEW GROUP 2" matches "new group 2" whatever the case.
    // The group chooser lists every group but the shown one. A new group's default name counts on
    // from the three existing groups. Renaming to nothing is accepted.
    const std::vector<TCase> cases = {
        {"clear, no", no, "pmList/Clear List", "clear", false, before, {0, 3, 2}, 1},
        {"clear, yes", none, "pmList/Clear List", "clear", true, before, {0, 0, 2}, -1},
        {"clear items, yes", none, "pmListBox/Clear Items", "clear", true, before, {0, 0, 2}, -1},
        {"delete group, no", no, "pmList/Delete List", "delete", false, before, {0, 3, 2}, 1},
        {"delete group, yes",
         none,
         "pmGroup/Delete Group",
         "delete",
         true,
         {"<Temprary List>", "new group 2"},
         {0, 2},
         -1},
        {"rename, cancelled",
         none,
         "pmList/Rename List",
         "input Input Group Name|Group Name:|New Group 1",
         false,
         before,
         {0, 3, 2},
         1},
        {"rename to nothing",
         text(""),
         "pmGroup/Rename Group",
         "input Input Group Name|Group Name:|New Group 1",
         true,
         {"<Temprary List>", "", "new group 2"},
         {0, 3, 2},
         1},
        {"new, cancelled",
         none,
         "pmList/New List",
         "input Input Group Name|Group Name:|New Group 3",
         false,
         before,
         {0, 3, 2},
         1},
        {"new",
         text("Mine"),
         "pmGroup/New Group",
         "input Input Group Name|Group Name:|New Group 3",
         true,
         {"<Temprary List>", "New Group 1", "new group 2", "Mine"},
         {0, 3, 2, 0},
         1},
        {"save list, cancelled",
         none,
         "pmList/Save List...",
         "input Input Group Name|Group Name:|New Group 3",
         false,
         before,
         {0, 3, 2},
         1},
        {"save list",
         text("Copy"),
         "pmList/Save List...",
         "input Input Group Name|Group Name:|New Group 3",
         true,
         {"<Temprary List>", "New Group 1", "new group 2", "Copy"},
         {0, 3, 2, 3},
         1},
        {"url, cancelled", none, "pmAdd/Add URL ...", "input Input URL address|URL:|", false, before, {0, 3, 2}, 1},
        {"url, empty", text(""), "pmListBox/Add URL", "input Input URL address|URL:|", false, before, {0, 3, 2}, 1},
        {"move, cancelled",
         none,
         "pmListBox/Move Item to List...",
         "group <Temprary List>,new group 2",
         false,
         before,
         {0, 3, 2},
         1},
        {"move the playing item",
         group("NEW GROUP 2"),
         "pmListBox/Move Item to List...",
         "group <Temprary List>,new group 2",
         false,
         before,
         {0, 2, 3},
         -1},
        {"copy",
         group("<temprary list>"),
         "pmListBox/Copy Item to List...",
         "group <Temprary List>,new group 2",
         false,
         before,
         {1, 3, 2},
         1},
        {"sort by title", none, "pmSort/Sort by Title", "", true, before, {0, 3, 2}, 1},
        {"sort by album", none, "pmSort/Sort by Album", "", false, before, {0, 3, 2}, 1},
        {"delete item", none, "pmDel/Delete Selected", "", true, before, {0, 2, 2}, -1},
        {"title list", none, "pmListBox/Title List", "", false, before, {0, 3, 2}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same saved two-group playlist, with fresh answers and a new
        // window, so nothing from the previous case carries over.
        Answers.Reset();
        Window.reset();
        QFile::remove(Dir.file("playlist.xml"));
        createWithGroups();
        c.answer(Answers);
        // "pmList/Clear List" splits into the menu's object name, which findChild looks for, and
        // the item's caption.
        const QStringList path = c.menu.split('/');
        QMenu* menu = Window->findChild<QMenu*>(path[0]);
        ASSERT_NE(menu, nullptr);
        item(menu, path[1])->trigger();

        // Dialog requests and messages are merged into one list. It is compared with at most one
        // entry, so a command that asks twice fails the case.
        QStringList asked = Answers.Asked;
        for (const TMessageRequest& m : Answers.Messages) {
            const bool question = m.Icon == TMsgIcon::Question && m.Buttons == TMsgButtons::YesNo;
            asked << m.Text + "|" + m.Caption + (question ? "|question|yes-no" : "");
        }
        // "clear" and "delete" are short for the two full question strings. Any other value is
        // compared as it stands.
        const QString expected = QString::fromUtf8(c.asked) == "clear"    ? clearQ
                                 : QString::fromUtf8(c.asked) == "delete" ? deleteQ
                                                                          : QString::fromUtf8(c.asked);
        EXPECT_EQ(asked, expected.isEmpty() ? QStringList() : QStringList{expected});
        EXPECT_EQ(playlist().Modified(), c.modified);
        EXPECT_EQ(playlist().GroupNames(), c.names);
        std::vector<int> counts;
        for (const auto& g : playlist().Groups()) counts.push_back(g->Count());
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(playlist().PlayingIndex(), c.playingIndex);
        ExpectConsistent(playlist());
        // The group list shows the shown group.
        EXPECT_EQ(Window->Lists->Row(), playlist().ShownGroupRow());
    }
}

TEST_F(PlaylistEdit, DeletingTheTemporaryListAsksNothingAndDoesNothing) {
    createWithGroups();
    // Row 0 is the temporary list, the one that deleting must leave untouched.
    Window->Lists->SetRow(0);
    item(Window->pmList, "Delete List")->trigger();
    EXPECT_TRUE(Answers.Messages.empty());
    EXPECT_EQ(playlist().GroupCount(), 3);
    EXPECT_FALSE(playlist().Modified());
}

TEST_F(PlaylistEdit, DeletingAroundThePlayingRowKeepsTheMarkAndTheSelection) {
    struct TCase {
        const char* name;
        // createWithGroups makes group 1 shown and playing, with three tracks and track 1 playing.
        int row;  // the selected row deleted; the playing row is 1 of 3
        int playingAfter;
        int selectedAfter;
    };
    // Deleting row 0 shifts the playing mark down to 0. Deleting the playing row clears the mark,
    // and the selection stays on row 1, now the former row 2. Deleting the last row moves the
    // selection up to row 1, since row 2 is gone.
    const TCase cases[] = {
        {"before the playing row", 0, 0, 0},
        {"the playing row", 1, -1, 1},
        {"after it, the last row", 2, 1, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is rebuilt from a fresh save so each case starts with three rows.
        Window.reset();
        QFile::remove(Dir.file("playlist.xml"));
        createWithGroups();
        Window->List->SetRow(c.row);
        Window->DeleteItemClick();
        EXPECT_EQ(playlist().PlayingIndex(), c.playingAfter);
        EXPECT_EQ(Window->List->Row(), c.selectedAfter);
        EXPECT_EQ(Window->List->RowCount(), 2);
    }
    // In a group that is not the playing one, the mark stays.
    Window->Lists->SetRow(2);
    Window->List->SetRow(0);
    Window->DeleteItemClick();
    EXPECT_EQ(playlist().PlayingIndex(), 1);
}

TEST_F(PlaylistEdit, PlayOrderMenuAndRecyclePlay) {
    create();
    // At start: in order, and "Recycle Play" unchecked as its flag is off.
    EXPECT_TRUE(Window->miOrderPlay->isChecked());
    EXPECT_FALSE(Window->miRandomPlay->isChecked() || Window->miPlayOne->isChecked());
    EXPECT_FALSE(Window->miRecyclePlay->isChecked());
    EXPECT_FALSE(playlist().RecyclePlay());
    const std::vector<std::pair<QAction*, TPlayOrder>> orders = {
        {Window->miRandomPlay, poRandom}, {Window->miPlayOne, poPlayOne}, {Window->miOrderPlay, poInOrder}};
    // Order matters here: each step triggers a different item, and after each one exactly one of
    // the three is checked.
    for (const auto& [action, order] : orders) {
        action->trigger();
        EXPECT_EQ(playlist().PlayOrder(), order);
        EXPECT_TRUE(action->isChecked());
        int checked = 0;
        for (QAction* a : {Window->miOrderPlay, Window->miRandomPlay, Window->miPlayOne}) checked += a->isChecked();
        EXPECT_EQ(checked, 1);
    }
    // The check mark and the flag move together.
    for (bool on : {true, false, true}) {
        Window->miRecyclePlay->trigger();
        EXPECT_EQ(Window->miRecyclePlay->isChecked(), on);
        EXPECT_EQ(playlist().RecyclePlay(), on);
    }
}

TEST_F(PlaylistEdit, DoubleClickPlaysTheRowAndMarksIt) {
    create();
    const QString a = wav("a.wav", 1.0), b = wav("b.wav", 2.0);
    playlist().NewGroup("G");
    // Saving here clears the modified state. The later AppendItem calls and plays must not set it
    // again, as the last check shows.
    ASSERT_TRUE(playlist().SavePlaylist());  // from here on nothing marks the playlist
    playlist().AppendItem(playlist().Group(1), Track(a));
    playlist().AppendItem(playlist().Group(1), Track(b));
    // gone.wav is never written, so the engine cannot open this third track.
    playlist().AppendItem(playlist().Group(1), Track(Dir.file("gone.wav")));
    // At the built-in size, rows are 16 pixels high, so y = 16 + 8 is the middle of row 1 in
    // either list. In the group list that row is group "G", and in the track list it is b.
    Window->resize(420, 199);
    // A double-click on the group's name shows the group and plays its selected row (row 0).
    QTest::mouseDClick(Window->Lists, Qt::LeftButton, {}, QPoint(10, 16 + 8));
    EXPECT_EQ(playlist().ShownGroup(), playlist().Group(1));
    EXPECT_EQ(Engine->StreamName(), a);
    EXPECT_EQ(Engine->Mode(), plmPlaying);
    EXPECT_EQ(playlist().PlayingGroup(), playlist().Group(1));
    EXPECT_EQ(playlist().PlayingIndex(), 0);
    EXPECT_EQ(playlist().PlayingGroupRow(), 1);
    // a.wav lasts 1 s, so the total time shows "00:01". b's 2 s gives "00:02" below.
    EXPECT_EQ(TotalTimeText, "00:01");

    // A double-click on a track plays it.
    QTest::mouseDClick(Window->List, Qt::LeftButton, {}, QPoint(10, 16 + 8));
    EXPECT_EQ(Engine->StreamName(), b);
    EXPECT_EQ(playlist().PlayingIndex(), 1);
    EXPECT_EQ(TotalTimeText, "00:02");

    // A track that cannot be opened: the engine says so, the mark and the length text stay.
    Window->List->SetRow(2);
    item(Window->pmListBox, "Play")->trigger();
    ASSERT_EQ(Answers.Messages.size(), 1u);
    EXPECT_TRUE(Answers.Messages[0].Text.startsWith("Invalid or unsupported stream file."))
        << Answers.Messages[0].Text.toStdString();
    EXPECT_EQ(playlist().PlayingIndex(), 1);
    EXPECT_EQ(TotalTimeText, "00:02");
    EXPECT_FALSE(playlist().Modified());
}

TEST_F(PlaylistEdit, GroupDialogAsLaidOut) {
    TFGroupList dialog;
    EXPECT_EQ(dialog.windowTitle(), "Select des group");
    EXPECT_EQ(dialog.size(), QSize(320, 188));
    EXPECT_EQ(dialog.ListBox1->geometry(), QRect(8, 8, 209, 169));
    EXPECT_EQ(dialog.btnOK->geometry(), QRect(232, 16, 75, 25));
    EXPECT_EQ(dialog.btnOK->text(), "OK");
    EXPECT_EQ(dialog.btnCancel->geometry(), QRect(232, 72, 75, 25));
    EXPECT_EQ(dialog.btnCancel->text(), "Cancel");

    // Answered by its buttons: OK with a selection gives the name; OK without one, or Cancel, nothing.
    struct TCase {
        const char* name;
        int select;  // -1: none
        bool ok;
        std::optional<QString> chosen;
    };
    const TCase cases[] = {{"OK with a name", 1, true, QString("B")},
                           {"OK without a name", -1, true, std::nullopt},
                           {"Cancel", 0, false, std::nullopt}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With a 0 ms timeout, the shot runs once ChooseGroup's modal dialog is running its event
        // loop. It then finds that dialog as the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<TFGroupList*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            // Row 1 of {"A", "B"} is "B". Without a selection, OK must give no name.
            if (c.select >= 0) shown->ListBox1->setCurrentRow(c.select);
            (c.ok ? shown->btnOK : shown->btnCancel)->click();
        });
        EXPECT_EQ(TFGroupList::ChooseGroup({"A", "B"}), c.chosen);
    }
}

TEST_F(PlaylistEdit, PropertiesMarkThePlaylistOnlyWhenSomethingChanged) {
    createWithGroups();
    // Item(1) starts with an empty title. Setting "" changes nothing and must not mark the
    // playlist, while a new title must.
    for (const char* title : {"", "A new title"}) {  // the title as it is (none), then another
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TFProperties*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->edtTitle->setText(QString::fromUtf8(title));
            dialog->btnClose->click();
        });
        Window->PropertiesClick();
        EXPECT_EQ(playlist().ShownGroup()->Item(1)->Info.Title, QString::fromUtf8(title));
        EXPECT_EQ(playlist().Modified(), QString::fromUtf8(title) != "");
    }
}

TEST_F(PlaylistEdit, AddURLAddsWhatTheEngineOpensAndNoMore) {
    create();
    // WavBytes wraps the samples as a WAV body. The header's Content-Length is that body's exact
    // size.
    const std::string wavBody = testsupport::WavBytes(testsupport::Sine16(440, 2, 44100, 2), 44100, 2);
    TReplyServer file("HTTP/1.0 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " + std::to_string(wavBody.size())
                      + "\r\n\r\n" + wavBody);
    std::string noise(64 * 1024, '\0');
    // Each byte comes from its own index, so the noise is the same on every run.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
    // The first server sends a valid HTTP header over the noise, with no Content-Length, so the
    // body ends when the connection closes. The second sends the noise alone, with no HTTP at all.
    TReplyServer garbage("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + noise);
    TReplyServer notHttp(noise);
    struct TCase {
        const char* name;
        QString url;
        bool added;
    };
    const TCase cases[] = {
        {"a file served over http", file.Url("/tone.wav"), true},
        {"nobody answers", QStringLiteral("http://127.0.0.1:%1/gone.mp3").arg(closedPort()), false},
        {"noise as a stream", garbage.Url("/live"), false},
        {"noise instead of http", notHttp.Url("/x.mp3"), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Answers.Reset();
        // Saving before each case clears the modified state, so the check below sees only this
        // case's add.
        ASSERT_TRUE(playlist().SavePlaylist());
        const int before = playlist().ShownGroup()->Count();
        Answers.Text = c.url;
        item(Window->pmAdd, "Add URL ...")->trigger();
        EXPECT_EQ(playlist().ShownGroup()->Count(), before + (c.added ? 1 : 0));
        EXPECT_EQ(playlist().Modified(), c.added);
        if (c.added) {
            const TMediaInf* added = playlist().ShownGroup()->Item(before);
            EXPECT_EQ(added->Info.FileName, c.url);
            EXPECT_EQ(added->Info.SampleRate, 44100);
            // The new item's open index equals the group's count before the add.
            EXPECT_EQ(added->OpenIndex, before);
            EXPECT_TRUE(Answers.Messages.empty());
        } else {
            // The engine says why; the playlist adds no word of its own.
            EXPECT_EQ(Answers.Messages.size(), 1u);
            // Every failed URL must bring exactly one message, captioned "Error".
            for (const TMessageRequest& m : Answers.Messages) EXPECT_EQ(m.Caption, "Error") << m.Text.toStdString();
        }
    }
}
