#pragma once
// The playlist: named groups of tracks, the group shown in the window, the group and item that
// play, the editing commands, the choice of the next track and the saved file.
//
// Used on the UI thread only. The window draws what it reads here and forwards its commands;
// the model tells it what to redraw through the three signals. Group 0 is the temporary list:
// always present, never saved, named "<Temprary List>" at every start.
#include "compareitems.h"
#include "tmediainf.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// How the next track is chosen, numbered as the program has always numbered them.
enum TPlayOrder : uint8_t { poRandom = 0, poInOrder = 1, poPlayOne = 2 };

// Returns a uniform integer in 0 .. n-1 (n >= 1).
using TRandomFunc = std::function<int(int n)>;
// A generator seeded with seed: the program seeds it from the clock at start-up, tests fix it.
TRandomFunc MakeRandom(uint32_t seed);

class TPlaylist final : public QObject {
    Q_OBJECT
public:
    // The saved file is programFolder (with its trailing "/") + "playlist.xml".
    explicit TPlaylist(const QString& programFolder, QObject* parent = nullptr);
    ~TPlaylist() override;

    static QString TemporaryListName() { return QStringLiteral("<Temprary List>"); }
    const QString& FileName() const { return m_fileName; }

    // --- The saved file ---------------------------------------------------------------------
    // Starts over with the empty temporary list, then reads the file if there is one. A file
    // that cannot be read completely stops the load with the reason shown to the user; the
    // groups read completely before the fault stay, and the file is copied aside (as
    // "playlist.xml.bad") before the first save that would replace it. A file with content the
    // reader skipped (groups or items past their counts, counts that are not numbers, unknown
    // elements) loads without a word but is copied aside the same way. Clears Modified.
    // Returns false after a fault.
    bool LoadPlaylist();
    // Writes every group but the temporary list, replacing the file atomically. Shows the reason
    // and returns false when the file could not be written; the old file then stays as it was.
    bool SavePlaylist();
    // Saves when something changed since the load (the window calls it first thing when it is
    // destroyed); false only when a save was needed and failed.
    bool SaveIfModified();

    // --- Reading the model -------------------------------------------------------------------
    int GroupCount() const { return static_cast<int>(m_groups.size()); }
    TMediaGroup* Group(int row) const;
    QString GroupName(int row) const;
    const std::vector<std::unique_ptr<TMediaGroup>>& Groups() const { return m_groups; }
    const std::vector<QString>& GroupNames() const { return m_names; }
    int RowOfGroup(const TMediaGroup* group) const;  // -1 when it is not one of ours

    TMediaGroup* ShownGroup() const { return m_shown; }
    int ShownGroupRow() const { return RowOfGroup(m_shown); }
    TMediaGroup* PlayingGroup() const { return m_playing; }
    int PlayingIndex() const { return m_playingIndex; }
    int PlayingGroupRow() const { return m_playingGroupRow; }
    // The record at PlayingIndex of PlayingGroup, or null when it designates none.
    TMediaInf* PlayingItem() const;
    bool Modified() const { return m_modified; }
    void SetModified() { m_modified = true; }

    // --- Selection ---------------------------------------------------------------------------
    // The group at row becomes the shown group (the window selected that row of its group list).
    void SelectGroup(int row);
    void SelectTemporaryList() { SelectGroup(0); }
    // The player bar starts playing from the group the user is looking at; PlayingIndex stays.
    void MakeShownGroupPlaying();

    // --- Editing (each returns whether it changed anything) -----------------------------------
    // Appends a record for info to the group; its OpenIndex is the position it got.
    TMediaInf* AppendItem(TMediaGroup* group, const TStreamInfo& info);
    // Adds files to the shown group: a ".mid" file by name only, every other one when
    // getStreamInfo fills its record; the rest are skipped. The whole group is then sorted by
    // SortKey. setModified is false for files opened from the bar (temporary list).
    // Returns how many were added.
    using TGetStreamInfo = std::function<bool(const QString& fileName, TStreamInfo& info)>;
    int AddFiles(const QStringList& files, const TGetStreamInfo& getStreamInfo, bool setModified);
    // AddFiles in steps, for a window that stays responsive meanwhile: AddFile appends one file
    // to the shown group (or skips it) without sorting or telling the window; FinishAddingFiles
    // then sorts the whole group and tells the window. The shown group must not change between
    // the two. AddFile returns the new record, or null when the file was skipped.
    TMediaInf* AddFile(const QString& file, const TGetStreamInfo& getStreamInfo);
    void FinishAddingFiles(bool setModified);
    // A stream address the engine has opened, with the engine's stream information.
    void AddStream(const TStreamInfo& info);
    // Deletes the item at row of the shown group. Returns the row to select afterwards (row, or
    // the new last row), or -1 when the row held no item.
    int DeleteItem(int row);
    void ClearShownGroup();
    // Deletes the group at row (never the temporary list). Returns the row now selected, whose
    // group has become the shown group, or -1 when nothing was deleted. When the playing group
    // goes, the temporary list becomes the playing group, with no current track.
    int DeleteGroup(int row);
    bool RenameGroup(int row, const QString& name);
    // "New Group n" with the smallest n >= 1 not yet used, letter case ignored.
    QString DefaultGroupName() const;
    // Appends an empty group.
    void NewGroup(const QString& name);
    // Appends a group holding a copy of every record of the shown group.
    void SaveShownGroupAs(const QString& name);
    // The names the group dialog offers for a move or copy: every group but the shown one.
    QStringList TargetGroupNames() const;
    // The first group whose name equals name, letter case ignored; -1 when there is none.
    int FindGroup(const QString& name) const;
    // Move or copy the item at row of the shown group to the end of the group named name (found
    // by FindGroup, so a later group with the shown group's own name is never reached and the
    // item lands at the end of its own group instead). Neither marks the playlist modified.
    bool MoveItemToGroup(int row, const QString& name);
    bool CopyItemToGroup(int row, const QString& name);
    // Sorts the shown group; only sorting by title marks the playlist modified. PlayingIndex
    // keeps its number.
    void SortShownGroup(int key);
    int SortKey() const { return m_sortKey; }
    // The properties dialog stores an edited title and comment; only a real change marks the
    // playlist modified.
    bool UpdateItemText(TMediaInf* item, const QString& title, const QString& comment);

    // --- Play order ------------------------------------------------------------------------
    TPlayOrder PlayOrder() const { return m_playOrder; }
    void SetPlayOrder(TPlayOrder order) { m_playOrder = order; }
    bool RecyclePlay() const { return m_recyclePlay; }
    void SetRecyclePlay(bool on) { m_recyclePlay = on; }
    void SetRandom(TRandomFunc random) { m_random = std::move(random); }
    // Choose the next or previous track of the playing group. On success FileName receives its
    // file name, PlayingIndex moves to it and true is returned; otherwise FileName is left as
    // it was.
    bool GetNextTrack(QString& FileName);
    bool GetPrevTrack(QString& FileName);
    // The track at row of the shown group was started from the window: it becomes the current
    // track and the shown group the playing group.
    void PlayItem(int row);

signals:
    void groupsChanged();   // names or number of groups: refill the group list
    void itemsChanged();    // the shown group's items: refill the item list
    void playingChanged();  // PlayingIndex, PlayingGroup or PlayingGroupRow: repaint

private:
    void reset();
    int pickTrack(bool next);
    // Removes the item at row from the shown group, adjusting PlayingIndex.
    std::unique_ptr<TMediaInf> takeShownItem(int row);

    QString m_fileName;
    std::vector<std::unique_ptr<TMediaGroup>> m_groups;
    std::vector<QString> m_names;  // parallel to m_groups
    TMediaGroup* m_shown = nullptr;
    TMediaGroup* m_playing = nullptr;
    int m_playingIndex = -1;
    int m_playingGroupRow = 0;
    bool m_modified = false;
    bool m_keepFileOnSave = false;  // the file failed to load: copy it aside before replacing it
    int m_sortKey = skFileName;
    TPlayOrder m_playOrder = poInOrder;
    bool m_recyclePlay = false;
    TRandomFunc m_random;
};
