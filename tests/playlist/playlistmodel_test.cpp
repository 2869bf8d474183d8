// The playlist model: loading and saving through the program folder, and the editing rules.
#include "playlisttestsupport.h"
#include "playlisttext.h"
#include "testsupport.h"
#include "tplaylistfile.h"

#include <QDir>
#include <algorithm>
#include <csignal>
#include <functional>
#include <random>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace playlisttest;
using testsupport::ReadFile;
using testsupport::TTempDir;
using testsupport::WriteFile;

namespace {

QString folderOf(const TTempDir& dir) { return dir.path() + "/"; }

// A playlist with the temporary list and two saved groups "A" (3 items) and "B" (2 items).
void fillAB(TPlaylist& p) {
    Fill(p, p.Group(0), 2, "tmp");
    p.NewGroup("A");
    p.NewGroup("B");
    Fill(p, p.Group(1), 3, "a");
    Fill(p, p.Group(2), 2, "b");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading and saving

TEST(PlaylistModel, StartsWithTheEmptyTemporaryListAndAMissingFileIsNoError) {
    TTempDir dir;
    TMessageRecorder messages;
    TPlaylist p(folderOf(dir));
    EXPECT_EQ(p.FileName(), dir.file("playlist.xml"));
    EXPECT_TRUE(p.LoadPlaylist());
    ExpectConsistent(p);
    EXPECT_EQ(p.GroupCount(), 1);
    EXPECT_EQ(p.GroupName(0), "<Temprary List>");
    EXPECT_EQ(p.ShownGroup(), p.Group(0));
    EXPECT_EQ(p.PlayingGroup(), p.Group(0));
    EXPECT_EQ(p.PlayingIndex(), -1);
    EXPECT_FALSE(p.Modified());
    EXPECT_TRUE(messages.Messages.empty());
    EXPECT_TRUE(p.SaveIfModified());
    EXPECT_FALSE(QFile::exists(p.FileName()));  // nothing changed, nothing written
}

TEST(PlaylistModel, SaveAndReloadKeepsSavedGroupsButNotTheTemporaryList) {
    TTempDir dir;
    {
        TPlaylist p(folderOf(dir));
        p.LoadPlaylist();
        fillAB(p);
        p.NewGroup("A");  // a second group of the same name, empty
        p.RenameGroup(0, "Renamed temporary list");
        ASSERT_TRUE(p.Modified());
        ASSERT_TRUE(p.SaveIfModified());
        EXPECT_FALSE(p.Modified());
    }
    TPlaylist p(folderOf(dir));
    ASSERT_TRUE(p.LoadPlaylist());
    ExpectConsistent(p);
    ASSERT_EQ(p.GroupCount(), 4);
    EXPECT_EQ(p.GroupNames(), (std::vector<QString>{"<Temprary List>", "A", "B", "A"}));
    EXPECT_TRUE(p.Group(0)->IsEmpty());
    EXPECT_EQ(Names(*p.Group(1)), (std::vector<QString>{"a0", "a1", "a2"}));
    EXPECT_EQ(Names(*p.Group(2)), (std::vector<QString>{"b0", "b1"}));
    EXPECT_TRUE(p.Group(3)->IsEmpty());
    EXPECT_EQ(p.Group(1)->Item(2)->GroupCaption, "A");
    EXPECT_FALSE(p.Modified());
}

TEST(PlaylistModel, AFileThatFailsToLoadIsReportedAndKeptBesideTheNextSave) {
    const std::string good =
        "<?xml version=\"1.0\"?>\n<playlist count=\"3\">\n<group1 caption=\"Kept\" count=\"0\"/>\n"
        "<group2 caption=\"Half\" count=\"3\">";
    const std::vector<std::pair<const char*, std::string>> broken = {
        {"count=3 with two items",
         good
             + R"(<item0 filename="a" filesize="0" samplerate="0" bitrate="0" bitspersample="0" duration="0" title="" )"
               R"(artist="" album="" year="" genre="" track="0" comment="" channels="0" format="0" genreid="0"/>)"
               R"(<item1 filename="b" filesize="0" samplerate="0" bitrate="0" bitspersample="0" duration="0" title="" )"
               R"(artist="" album="" year="" genre="" track="0" comment="" channels="0" format="0" genreid="0"/>)"
               "</group2></playlist>"},
        {"missing attribute", good + "<item0 filename=\"a\"/></group2></playlist>"},
        {"non-numeric number", good + "<item0 filename=\"a\" filesize=\"big\"/></group2></playlist>"},
        {"truncated", good + "<item0 filename=\"a\" fil"},
        {"not XML", "\x89PNG\r\n\x1a\n not a playlist at all"},
    };
    for (const auto& [name, bytes] : broken) {
        SCOPED_TRACE(name);
        TTempDir dir;
        WriteFile(dir.file("playlist.xml"), bytes);
        TMessageRecorder messages;
        TPlaylist p(folderOf(dir));
        EXPECT_FALSE(p.LoadPlaylist());
        ExpectConsistent(p);
        ASSERT_EQ(messages.Messages.size(), 1u);
        EXPECT_EQ(messages.Messages[0].Icon, TMsgIcon::Error);
        EXPECT_TRUE(messages.Messages[0].Text.contains("playlist.xml"));
        EXPECT_FALSE(p.Modified());
        // Only what was read completely stays; the half-read group leaves no name behind.
        const bool xml = std::string(name) != "not XML" && std::string(name) != "truncated";
        EXPECT_EQ(p.GroupCount(), xml ? 2 : 1);
        if (xml) {
            EXPECT_EQ(p.GroupName(1), "Kept");
        }
        EXPECT_EQ(p.ShownGroup(), p.Group(0));

        // Exit without edits: the file is left alone.
        EXPECT_TRUE(p.SaveIfModified());
        EXPECT_EQ(ReadFile(dir.file("playlist.xml")), bytes);
        EXPECT_FALSE(QFile::exists(dir.file("playlist.xml.bad")));

        // An edit saves the playlist, and the unreadable file is kept beside it first.
        p.NewGroup("New");
        ASSERT_TRUE(p.SaveIfModified());
        EXPECT_EQ(ReadFile(dir.file("playlist.xml.bad")), bytes);
        TPlaylist again(folderOf(dir));
        EXPECT_TRUE(again.LoadPlaylist());
        EXPECT_EQ(again.GroupName(again.GroupCount() - 1), "New");
        // Later saves do not copy it again.
        again.NewGroup("Newer");
        ASSERT_TRUE(again.SaveIfModified());
        EXPECT_FALSE(QFile::exists(dir.file("playlist.xml.bad1")));
        EXPECT_EQ(messages.Messages.size(), 1u);
    }
}

TEST(PlaylistModel, AFileWithContentTheReaderSkipsIsKeptBesideTheNextSave) {
    const std::string item =
        R"(filename="a" filesize="0" samplerate="0" bitrate="0" bitspersample="0" duration="0" title="" )"
        R"(artist="" album="" year="" genre="" track="0" comment="" channels="0" format="0" genreid="0"/>)";
    const auto file = [](int count, const std::string& groups) {
        return "<?xml version=\"1.0\"?>\n<playlist count=\"" + std::to_string(count) + "\">\n" + groups
               + "</playlist>\n";
    };
    const struct {
        const char* name;
        std::string bytes;
        bool keep;
    } cases[] = {
        {"nothing skipped", file(1, "<group1 caption=\"G\" count=\"1\"><item0 " + item + "</group1>"), false},
        {"a group past the count",
         file(1, "<group1 caption=\"G\" count=\"1\"><item0 " + item + "</group1><group2 caption=\"H\" count=\"0\"/>"),
         true},
        {"an item past the count",
         file(1, "<group1 caption=\"G\" count=\"1\"><item0 " + item + "<item1 " + item + "</group1>"), true},
        {"a group count that is no number",
         file(1, "<group1 caption=\"G\" count=\"one\"><item0 " + item + "</group1><group2/>"), true},
        {"an unknown element", file(1, "<group1 caption=\"G\" count=\"1\"><item0 " + item + "</group1><notes/>"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        WriteFile(dir.file("playlist.xml"), c.bytes);
        TMessageRecorder messages;
        TPlaylist p(folderOf(dir));
        EXPECT_TRUE(p.LoadPlaylist());  // what could be read is read, without a word
        EXPECT_TRUE(messages.Messages.empty());
        ASSERT_EQ(p.GroupCount(), 2);
        EXPECT_EQ(p.GroupName(1), "G");

        EXPECT_TRUE(p.SaveIfModified());  // no edit: the file stays as it is
        EXPECT_EQ(ReadFile(dir.file("playlist.xml")), c.bytes);
        EXPECT_FALSE(QFile::exists(dir.file("playlist.xml.bad")));

        p.NewGroup("New");
        ASSERT_TRUE(p.SaveIfModified());
        EXPECT_NE(ReadFile(dir.file("playlist.xml")), c.bytes);
        EXPECT_EQ(QFile::exists(dir.file("playlist.xml.bad")), c.keep);
        if (c.keep) {
            EXPECT_EQ(ReadFile(dir.file("playlist.xml.bad")), c.bytes);
        }
        p.NewGroup("Newer");
        ASSERT_TRUE(p.SaveIfModified());
        EXPECT_FALSE(QFile::exists(dir.file("playlist.xml.bad1")));
    }
}

TEST(PlaylistModel, AnInterruptedSaveLeavesTheOldFileIntact) {
    // Many small items fail between two items; large ones (texts of quotes, six bytes each as
    // written, beyond the writer's buffer) fail inside one item, where the output that follows
    // a failed write must be dropped instead of piling up past the buffer.
    TStreamInfo large = Track(QString(200000, u'"'), QString(200000, u'"'), QString(200000, u'"'));
    large.Comment = large.Album = large.Year = QString(200000, u'"');
    const struct {
        const char* name;
        std::function<void(TPlaylist&, TMediaGroup*)> fill;
    } cases[] = {
        {"2000 small items",
         [](TPlaylist& p, TMediaGroup* g) { Fill(p, g, 2000, "/a/rather/long/path/to/a/track/number/"); }},
        {"large items",
         [&](TPlaylist& p, TMediaGroup* g) {
             for (int i = 0; i < 3; ++i) p.AppendItem(g, large);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        TPlaylist p(folderOf(dir));
        p.LoadPlaylist();
        fillAB(p);
        ASSERT_TRUE(p.SavePlaylist());
        const std::string before = ReadFile(p.FileName());

        p.NewGroup("Big");
        c.fill(p, p.Group(3));
        p.SetModified();
        // The disk "fills up" after 16 KiB: writes beyond fail with EFBIG instead of a signal.
        struct rlimit old {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 16 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        TMessageRecorder messages;
        const bool saved = p.SaveIfModified();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(saved);
        EXPECT_TRUE(p.Modified());
        ASSERT_EQ(messages.Messages.size(), 1u);
        EXPECT_EQ(messages.Messages[0].Icon, TMsgIcon::Error);
        EXPECT_TRUE(messages.Messages[0].Text.startsWith("Cannot save the playlist"))
            << messages.Messages[0].Text.toStdString();
        EXPECT_EQ(ReadFile(p.FileName()), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"playlist.xml"});  // no temporary left

        // With room again the same playlist saves and reads back.
        ASSERT_TRUE(p.SaveIfModified());
        TPlaylist again(folderOf(dir));
        ASSERT_TRUE(again.LoadPlaylist());
        ASSERT_EQ(again.GroupCount(), 4);
        EXPECT_EQ(again.Group(3)->Count(), p.Group(3)->Count());
    }
}

TEST(PlaylistModel, AnUnwritableFolderIsReported) {
    TTempDir dir;
    TPlaylist p(dir.file("no-such-folder/"));
    p.LoadPlaylist();
    p.NewGroup("G");
    TMessageRecorder messages;
    EXPECT_FALSE(p.SaveIfModified());
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_TRUE(messages.Messages[0].Text.startsWith("Cannot save the playlist"));
}

// ---------------------------------------------------------------------------------------------
// Editing

TEST(PlaylistModel, DeletingAnItemMovesThePlayingIndex) {
    struct TCase {
        const char* Name;
        int PlayingGroup, PlayingIndex, ShownGroup, Row;
        int ExpectIndex, ExpectSelected;
    };
    const TCase cases[] = {
        {"before the playing item", 1, 2, 1, 0, 1, 0}, {"the playing item", 1, 1, 1, 1, -1, 1},
        {"after the playing item", 1, 0, 1, 2, 0, 1},  // the last row: the new last row is selected
        {"in another group", 2, 1, 1, 0, 1, 0},        {"with no current track", 1, -1, 1, 0, -1, 0},
        {"a row with no item", 1, 1, 1, 3, 1, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlaylist p("/nonexistent/");
        fillAB(p);
        p.SelectGroup(c.PlayingGroup);
        p.MakeShownGroupPlaying();
        if (c.PlayingIndex >= 0) p.PlayItem(c.PlayingIndex);
        p.SelectGroup(c.ShownGroup);
        const int before = p.ShownGroup()->Count();
        EXPECT_EQ(p.DeleteItem(c.Row), c.ExpectSelected);
        EXPECT_EQ(p.PlayingIndex(), c.ExpectIndex);
        EXPECT_EQ(p.ShownGroup()->Count(), c.ExpectSelected < 0 ? before : before - 1);
    }
}

TEST(PlaylistModel, ClearingAndDeletingGroups) {
    TPlaylist p("/nonexistent/");
    fillAB(p);
    p.NewGroup("C");
    // Play a1 of A.
    p.SelectGroup(1);
    p.PlayItem(1);
    ASSERT_EQ(p.PlayingGroupRow(), 1);

    // The temporary list cannot be deleted.
    EXPECT_EQ(p.DeleteGroup(0), -1);
    EXPECT_EQ(p.GroupCount(), 4);

    // Deleting a group before nothing that plays: the playing group's mark follows its row.
    p.SelectGroup(2);
    EXPECT_EQ(p.DeleteGroup(2), 2);  // "C" moves up into row 2 and is shown
    EXPECT_EQ(p.GroupNames(), (std::vector<QString>{"<Temprary List>", "A", "C"}));
    EXPECT_EQ(p.ShownGroup(), p.Group(2));
    EXPECT_EQ(p.PlayingGroup(), p.Group(1));
    EXPECT_EQ(p.PlayingIndex(), 1);

    // Deleting the last row selects the row before it.
    EXPECT_EQ(p.DeleteGroup(2), 1);
    EXPECT_EQ(p.ShownGroup(), p.Group(1));

    // Deleting the playing group: the temporary list plays, with no current track.
    EXPECT_EQ(p.DeleteGroup(1), 0);
    ExpectConsistent(p);
    EXPECT_EQ(p.PlayingGroup(), p.Group(0));
    EXPECT_EQ(p.PlayingIndex(), -1);
    EXPECT_EQ(p.PlayingGroupRow(), 0);
    QString next;
    EXPECT_TRUE(p.GetNextTrack(next));
    EXPECT_EQ(next, "tmp0");

    // Clearing the playing group drops the current track; the temporary list can be cleared.
    p.ClearShownGroup();
    EXPECT_TRUE(p.Group(0)->IsEmpty());
    EXPECT_EQ(p.PlayingIndex(), -1);
}

TEST(PlaylistModel, DeletingTheGroupBeforeThePlayingOneKeepsItsMark) {
    TPlaylist p("/nonexistent/");
    fillAB(p);
    p.SelectGroup(2);
    p.PlayItem(0);
    ASSERT_EQ(p.PlayingGroupRow(), 2);
    p.SelectGroup(1);
    p.DeleteGroup(1);
    EXPECT_EQ(p.PlayingGroupRow(), 1);
    EXPECT_EQ(p.GroupName(p.PlayingGroupRow()), "B");
    EXPECT_EQ(p.PlayingGroup(), p.Group(1));
}

TEST(PlaylistModel, DefaultGroupNames) {
    const std::vector<std::pair<std::vector<QString>, QString>> cases = {
        {{}, "New Group 1"},
        {{"New Group 1", "new group 2"}, "New Group 3"},
        {{"NEW GROUP 2"}, "New Group 1"},
        {{"New Group 1", "New Group 3"}, "New Group 2"},
        {{"New Group 01", "New Group"}, "New Group 1"},
    };
    for (const auto& [names, expected] : cases) {
        TPlaylist p("/nonexistent/");
        for (const QString& n : names) p.NewGroup(n);
        EXPECT_EQ(p.DefaultGroupName(), expected);
    }
    TPlaylist p("/nonexistent/");
    p.RenameGroup(0, "New Group 1");  // the temporary list's name counts too
    EXPECT_EQ(p.DefaultGroupName(), "New Group 2");
}

TEST(PlaylistModel, MoveAndCopyFindTheTargetByItsFirstName) {
    TPlaylist p("/nonexistent/");
    fillAB(p);
    p.NewGroup("a");  // the same name as group 1 ("A"), letter case aside
    p.SelectGroup(1);
    EXPECT_EQ(p.TargetGroupNames(), (QStringList{"<Temprary List>", "B", "a"}));

    // "b" finds "B": the item moves to its end.
    EXPECT_TRUE(p.MoveItemToGroup(0, "b"));
    EXPECT_EQ(Names(*p.Group(1)), (std::vector<QString>{"a1", "a2"}));
    EXPECT_EQ(Names(*p.Group(2)), (std::vector<QString>{"b0", "b1", "a0"}));
    EXPECT_EQ(p.Group(2)->Item(2)->OpenIndex, 0);  // its order number goes with it

    // The later group "a" cannot be reached from "A": the lookup finds the shown group itself,
    // so a move puts the item at the end of its own group and a copy duplicates it there.
    EXPECT_TRUE(p.MoveItemToGroup(0, "a"));
    EXPECT_EQ(Names(*p.Group(1)), (std::vector<QString>{"a2", "a1"}));
    EXPECT_TRUE(p.CopyItemToGroup(0, "a"));
    EXPECT_EQ(Names(*p.Group(1)), (std::vector<QString>{"a2", "a1", "a2"}));
    EXPECT_TRUE(p.Group(3)->IsEmpty());

    // A copy is a record of its own.
    p.DeleteItem(0);
    EXPECT_EQ(p.Group(1)->Item(1)->Info.FileName, "a2");
    EXPECT_FALSE(p.MoveItemToGroup(0, "nowhere"));
    EXPECT_FALSE(p.CopyItemToGroup(9, "B"));
}

TEST(PlaylistModel, MovingThePlayingItemAdjustsThePlayingIndex) {
    TPlaylist p("/nonexistent/");
    fillAB(p);
    p.SelectGroup(1);
    p.PlayItem(2);
    p.MoveItemToGroup(0, "B");
    EXPECT_EQ(p.PlayingIndex(), 1);
    p.MoveItemToGroup(1, "B");
    EXPECT_EQ(p.PlayingIndex(), -1);
}

TEST(PlaylistModel, WhichCommandsMarkThePlaylistModified) {
    using TCommand = std::function<void(TPlaylist&)>;
    const std::vector<std::tuple<const char*, TCommand, bool>> cases = {
        {"delete item", [](TPlaylist& p) { p.DeleteItem(0); }, true},
        {"clear", [](TPlaylist& p) { p.ClearShownGroup(); }, true},
        {"delete group", [](TPlaylist& p) { p.DeleteGroup(1); }, true},
        {"rename", [](TPlaylist& p) { p.RenameGroup(1, "X"); }, true},
        {"new group", [](TPlaylist& p) { p.NewGroup("X"); }, true},
        {"save list", [](TPlaylist& p) { p.SaveShownGroupAs("X"); }, true},
        {"sort by title", [](TPlaylist& p) { p.SortShownGroup(skTitle); }, true},
        {"add stream", [](TPlaylist& p) { p.AddStream(Track("http://x")); }, true},
        {"add files from the menu", [](TPlaylist& p) { p.AddFiles({}, {}, true); }, true},
        {"edited title", [](TPlaylist& p) { p.UpdateItemText(p.ShownGroup()->Item(0), "new", ""); }, true},
        {"move", [](TPlaylist& p) { p.MoveItemToGroup(0, "B"); }, false},
        {"copy", [](TPlaylist& p) { p.CopyItemToGroup(0, "B"); }, false},
        {"sort by file name", [](TPlaylist& p) { p.SortShownGroup(skFileName); }, false},
        {"sort by artist", [](TPlaylist& p) { p.SortShownGroup(skArtist); }, false},
        {"sort by album", [](TPlaylist& p) { p.SortShownGroup(skAlbum); }, false},
        {"sort by open index", [](TPlaylist& p) { p.SortShownGroup(skOpenIndex); }, false},
        {"files opened from the bar", [](TPlaylist& p) { p.AddFiles({"/x.mid"}, {}, false); }, false},
        {"unchanged title and comment", [](TPlaylist& p) { p.UpdateItemText(p.ShownGroup()->Item(0), "", ""); }, false},
        {"next track",
         [](TPlaylist& p) {
             QString f;
             p.GetNextTrack(f);
         },
         false},
        {"play an item", [](TPlaylist& p) { p.PlayItem(1); }, false},
        {"select a group", [](TPlaylist& p) { p.SelectGroup(2); }, false},
    };
    for (const auto& [name, command, modifies] : cases) {
        SCOPED_TRACE(name);
        TTempDir dir;
        TPlaylist p(folderOf(dir));
        p.LoadPlaylist();
        fillAB(p);
        p.SelectGroup(1);
        ASSERT_TRUE(p.SavePlaylist());
        const std::string before = ReadFile(p.FileName());
        ASSERT_FALSE(p.Modified());
        command(p);
        EXPECT_EQ(p.Modified(), modifies);
        ExpectConsistent(p);
        // A run without such a command leaves the file untouched at exit.
        ASSERT_TRUE(p.SaveIfModified());
        if (!modifies) {
            EXPECT_EQ(ReadFile(p.FileName()), before);
        }
    }
}

TEST(PlaylistModel, SaveListCopiesEveryRecord) {
    TPlaylist p("/nonexistent/");
    fillAB(p);
    p.SelectGroup(1);
    p.SortShownGroup(skOpenIndex);
    p.SaveShownGroupAs(p.DefaultGroupName());
    ASSERT_EQ(p.GroupCount(), 4);
    EXPECT_EQ(p.GroupName(3), "New Group 1");
    EXPECT_EQ(p.ShownGroup(), p.Group(1));  // the selection does not change
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(*p.Group(3)->Item(i), *p.Group(1)->Item(i));
        EXPECT_NE(p.Group(3)->Item(i), p.Group(1)->Item(i));
    }
}

// ---------------------------------------------------------------------------------------------
// Sorting

TEST(PlaylistModel, CompareItemsFoldsOnlyAsciiLetters) {
    struct TCase {
        QString A, B;
        int Sign;
    };
    const TCase cases[] = {
        {"abc", "ABC", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},  // a prefix sorts first
        {"", "a", -1},
        {"Zebra", "apple", 1},         // Z > A after folding
        {"a_", "aB", 1},               // '_' (0x5F) after 'B' (0x42): letters fold to upper case first
        {"é", "É", 1},                 // no folding beyond ASCII: U+00E9 > U+00C9
        {"z", "é", -1},                // non-ASCII sorts by code
        {"\U0001F3B5", "\uFFFF", -1},  // code units, not code points
    };
    for (const TCase& c : cases) {
        TMediaInf a, b;
        a.Info.Title = c.A;
        b.Info.Title = c.B;
        const int r = CompareItems(a, b, skTitle);
        EXPECT_EQ((r > 0) - (r < 0), c.Sign) << c.A.toStdString() << " vs " << c.B.toStdString();
    }
    TMediaInf a, b;
    a.OpenIndex = INT32_MIN;
    b.OpenIndex = INT32_MAX;
    EXPECT_LT(CompareItems(a, b, skOpenIndex), 0);
    EXPECT_GT(CompareItems(b, a, skOpenIndex), 0);
}

TEST(PlaylistModel, SortsByEveryKeyAndOpenIndexRestoresTheOrder) {
    TPlaylist p("/nonexistent/");
    p.AppendItem(p.ShownGroup(), Track("/c", "beta", "Zed", "one"));
    p.AppendItem(p.ShownGroup(), Track("/A", "Alpha", "amy", "Two"));
    p.AppendItem(p.ShownGroup(), Track("/b", "alphabet", "Bob", "three"));
    p.AppendItem(p.ShownGroup(), Track("/ab", "Beta", "bob", "one"));
    const std::vector<std::pair<int, std::vector<QString>>> cases = {
        {skTitle, {"/A", "/b", "/c", "/ab"}},  {skFileName, {"/A", "/ab", "/b", "/c"}},
        {skArtist, {"/A", "/ab", "/b", "/c"}},  // equal keys keep their order
        {skAlbum, {"/ab", "/c", "/b", "/A"}},  {skOpenIndex, {"/c", "/A", "/b", "/ab"}},
    };
    for (const auto& [key, expected] : cases) {
        p.SortShownGroup(key);
        EXPECT_EQ(Names(*p.ShownGroup()), expected) << "key " << key;
        EXPECT_EQ(p.SortKey(), key);
    }
}

TEST(PlaylistModel, SortByTitleFollowsEveryChangeOfATitle) {
    // Loaded records come with their title keys made; a sort by title must still see titles
    // changed afterwards, whether assigned, edited in place or changed in a copy of a record.
    TTempDir dir;
    {
        TPlaylist p(folderOf(dir));
        p.NewGroup("G");
        for (const char* title : {"delta", "Bravo", "charlie", "alpha"})
            p.AppendItem(p.Group(1), Track(QStringLiteral("/%1").arg(title), title));
        ASSERT_TRUE(p.SavePlaylist());
    }
    TPlaylist p(folderOf(dir));
    ASSERT_TRUE(p.LoadPlaylist());
    p.SelectGroup(1);
    const auto titles = [&] {
        QStringList out;
        for (const auto& item : p.ShownGroup()->Items()) out << item->Info.Title;
        return out.join(' ').toStdString();
    };
    p.SortShownGroup(skTitle);
    EXPECT_EQ(titles(), "alpha Bravo charlie delta");

    EXPECT_TRUE(p.UpdateItemText(p.ShownGroup()->Item(0), "echo", ""));  // alpha
    p.SortShownGroup(skTitle);
    EXPECT_EQ(titles(), "Bravo charlie delta echo");

    p.ShownGroup()->Item(1)->Info.Title[0] = u'f';  // charlie, its characters edited in place
    p.SortShownGroup(skTitle);
    EXPECT_EQ(titles(), "Bravo delta echo fharlie");

    // A copy shares the title's characters until one of them changes.
    p.SaveShownGroupAs("Copy");
    p.SelectGroup(2);
    p.ShownGroup()->Item(0)->Info.Title.replace(0, 1, "golf");  // Bravo
    p.SortShownGroup(skTitle);
    EXPECT_EQ(titles(), "delta echo fharlie golfravo");
    p.SelectGroup(1);
    p.SortShownGroup(skTitle);
    EXPECT_EQ(titles(), "Bravo delta echo fharlie");
}

TEST(PlaylistModel, SortingKeepsThePlayingRowNumber) {
    TPlaylist p("/nonexistent/");
    p.AppendItem(p.ShownGroup(), Track("/b"));
    p.AppendItem(p.ShownGroup(), Track("/a"));
    p.PlayItem(0);
    p.SortShownGroup(skFileName);
    EXPECT_EQ(p.PlayingIndex(), 0);
    EXPECT_EQ(p.PlayingItem()->Info.FileName, "/a");
}

TEST(PlaylistModel, AddFilesTakesMidiByNameAndResortsTheWholeGroup) {
    TPlaylist p("/nonexistent/");
    p.AppendItem(p.ShownGroup(), Track("/old/z.mp3", "Zulu"));
    p.SortShownGroup(skTitle);
    std::vector<QString> asked;
    const auto getInfo = [&](const QString& file, TStreamInfo& info) {
        asked.push_back(file);
        if (file.endsWith(".bad")) return false;
        info.FileName = file;
        info.Title = "Title of " + file.section('/', -1);
        return true;
    };
    const int added =
        p.AddFiles({"/new/b.mp3", "/new/song.MID", "/new/x.bad", "/new/c.midi", "/new/a.mp3"}, getInfo, true);
    EXPECT_EQ(added, 4);
    // Only ".mid" skips the engine; ".midi" is asked like any other file.
    EXPECT_EQ(asked, (std::vector<QString>{"/new/b.mp3", "/new/x.bad", "/new/c.midi", "/new/a.mp3"}));
    // Sorted by title, the old item included.
    EXPECT_EQ(Names(*p.ShownGroup()),
              (std::vector<QString>{"/new/song.MID", "/new/a.mp3", "/new/b.mp3", "/new/c.midi", "/old/z.mp3"}));
    const TMediaInf* midi = p.ShownGroup()->Item(0);
    EXPECT_EQ(midi->Info.Title, "song.MID");
    EXPECT_EQ(midi->Info.Duration, 0);
    EXPECT_EQ(midi->Info.BitsPerSample, 0);
    EXPECT_EQ(midi->OpenIndex, 2);  // the position it was appended at
    EXPECT_TRUE(p.Modified());
}

TEST(PlaylistModel, SortGroupGivesWhatAPlainStableSortWithCompareItemsGives) {
    // Our sort against std::stable_sort with CompareItems, on three kinds of tables, large
    // enough for every path of the sort:
    // - texts from a small alphabet, so that long shared prefixes, equal texts, case pairs, NULs
    //   and non-ASCII units (two and three bytes wide as the sort reads them, surrogates) occur;
    // - texts drawn from a small pool with their letter case changed, so most equal several
    //   others, some reaching beyond the first 32 bytes the sort keeps of each text;
    // - runs of 'a' of every length around the 8-byte steps of the sort, ending in a unit that
    //   is one, two or three bytes wide, so that the difference falls on every step.
    // Most records carry title keys, as loaded ones do; some titles change behind their keys.
    const char16_t alphabet[] = {
        u'a', u'A', u'b', u'_', u' ', u'\0', u'\u00e9', u'\u00c9', u'\uffff', u'z', char16_t(0xD83C), u'\u0800'};
    std::mt19937 rng(1);
    const auto randomText = [&](int maxLength, int step) {
        QString text;
        const int length = static_cast<int>(rng() % unsigned(maxLength));
        const int shared = static_cast<int>(rng() % 3) * step;  // many start alike
        for (int c = 0; c < length; ++c) text += QChar(c < shared ? u'q' : alphabet[rng() % std::size(alphabet)]);
        return text;
    };
    std::vector<QString> steps;
    for (int run = 0; run <= 34; ++run)
        for (const char16_t last : {u'\0', u'b', u'\u00c9', u'\u00e9', u'\u0800', u'\uffff'})
            steps.push_back(QString(run, u'a') + QChar(last));
    enum { kRandom, kPooled, kSteps };
    for (const int kind : {kRandom, kPooled, kSteps}) {
        for (const int size : {2, 50, 3000, 20000}) {
            std::vector<QString> pool;
            for (int i = 0; i < size / 8 + 1; ++i) pool.push_back(randomText(40, 18));
            const auto text = [&] {
                QString t = kind == kRandom   ? randomText(24, 9)
                            : kind == kPooled ? pool[rng() % pool.size()]
                                              : steps[rng() % steps.size()];
                if (kind == kPooled && rng() % 2) t = t.toUpper();
                return t;
            };
            for (const int key : {int(skTitle), int(skFileName), int(skArtist), int(skAlbum), int(skOpenIndex)}) {
                TMediaGroup group;
                for (int i = 0; i < size; ++i) {
                    auto item = std::make_unique<TMediaInf>();
                    item->Info.Title = item->Info.FileName = text();
                    item->Info.Artist = text();
                    item->Info.Album = text();
                    item->OpenIndex = static_cast<int32_t>(rng() % 50) - 25;
                    if (rng() % 4) UpdateTitleKey(*item);
                    if (rng() % 8 == 0) item->Info.Title = text();  // the key no longer matches
                    group.Append(std::move(item));
                }
                std::vector<const TMediaInf*> expected;
                for (const auto& item : group.Items()) expected.push_back(item.get());
                std::stable_sort(expected.begin(), expected.end(), [key](const TMediaInf* a, const TMediaInf* b) {
                    return CompareItems(*a, *b, key) < 0;
                });
                SortGroup(group, key);
                ASSERT_EQ(group.Count(), size);
                for (int i = 0; i < size; ++i)
                    ASSERT_EQ(group.Item(i), expected[static_cast<size_t>(i)])
                        << "kind " << kind << " size " << size << " key " << key << " at " << i;
            }
        }
    }
}

TEST(PlaylistModel, TextsOfTheWindow) {
    // An hour or more counts on in minutes while two digits hold them, then in hours and
    // minutes, so a long track never shows the time past its last full hour alone.
    const std::vector<std::pair<int32_t, QString>> durations = {
        {0, "00:00"},        {999, "00:00"},     {59999, "00:59"},   {3599999, "59:59"},
        {3600000, "60:00"},  {3723000, "62:03"}, {5999999, "99:59"}, {6000000, "1h40"},
        {36000000, "10h00"}, {-1, "1193h02"},  // stored unsigned: 4294967295 ms
    };
    for (const auto& [ms, text] : durations) EXPECT_EQ(DurationText(ms), text) << ms;

    EXPECT_EQ(OpenDialogFilter("*.mp3;*.ogg;", "", ""), "*.mp3;*.ogg;|*.mp3;*.ogg;|");
    EXPECT_EQ(OpenDialogFilter("*.mp3;", "*.nsf;", "*.wma;"),
              "All playable files |*.mp3;*.nsf;*.wma;|BASS native files (*.mp3;)|*.mp3;|"
              "Winamp plug-in supported files (*.nsf;)|*.nsf;|BASS add-on supported files (*.wma;)|*.wma;|");
    EXPECT_EQ(OpenDialogFilter("*.mp3;", "", "*.wma;"),
              "All playable files |*.mp3;*.wma;|BASS native files (*.mp3;)|*.mp3;|"
              "BASS add-on supported files (*.wma;)|*.wma;|");
}
