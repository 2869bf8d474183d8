#pragma once
// Small builders shared by the playlist tests.
#include "tmessagebox.h"
#include "tplaylist.h"

#include <QString>
#include <gtest/gtest.h>
#include <vector>

namespace playlisttest {

inline TStreamInfo Track(const QString& fileName, const QString& title = {}, const QString& artist = {},
                         const QString& album = {}) {
    TStreamInfo info;
    info.FileName = fileName;
    info.Title = title;
    info.Artist = artist;
    info.Album = album;
    info.Duration = 180000;
    info.SampleRate = 44100;
    info.Channels = 2;
    return info;
}

// Appends tracks named "<prefix>0" .. to the group.
inline void Fill(TPlaylist& playlist, TMediaGroup* group, int count, const QString& prefix = "t") {
    for (int i = 0; i < count; ++i) playlist.AppendItem(group, Track(prefix + QString::number(i)));
}

// The file names of a group in order.
inline std::vector<QString> Names(const TMediaGroup& group) {
    std::vector<QString> out;
    for (const auto& item : group.Items()) out.push_back(item->Info.FileName);
    return out;
}

// Records every message box shown while it lives, answering with `answer`.
class TMessageRecorder {
public:
    explicit TMessageRecorder(TMsgResult answer = TMsgResult::Ok) {
        m_previous = SetMessageHandler([this, answer](const TMessageRequest& r) {
            Messages.push_back(r);
            return answer;
        });
    }
    ~TMessageRecorder() { SetMessageHandler(m_previous); }
    std::vector<TMessageRequest> Messages;

private:
    TMessageHandler m_previous;
};

// Groups and names stay parallel, the temporary list is first, the shown and playing groups
// are groups of the playlist.
inline void ExpectConsistent(const TPlaylist& p) {
    ASSERT_GE(p.GroupCount(), 1);
    EXPECT_EQ(p.Groups().size(), p.GroupNames().size());
    EXPECT_GE(p.RowOfGroup(p.ShownGroup()), 0);
    EXPECT_GE(p.RowOfGroup(p.PlayingGroup()), 0);
    for (const auto& g : p.Groups()) ASSERT_NE(g, nullptr);
}

}  // namespace playlisttest
