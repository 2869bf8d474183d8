/*
 * Keeps the playlist's groups with their parallel names, which group the window shows and which
 * one plays, and the index of the current track, emitting groupsChanged, itemsChanged and
 * playingChanged as these change. Row 0 is always the temporary list made by reset: it cannot be
 * deleted and is not written to the saved file, whose groups follow it from row 1. Adding files
 * goes through AddFile for each file and then FinishAddingFiles, which sorts by the last sort key
 * and notifies once. Next and previous tracks are picked from the playing group according to the
 * play order.
 */
#include "tplaylist.h"

#include "tmessagebox.h"
#include "tplaylistfile.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <random>
#include <span>

// The engine sits behind a shared pointer so every copy of the returned function draws from one
// sequence; a count of zero or less still yields 0.
TRandomFunc MakeRandom(uint32_t seed) {
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](int n) { return std::uniform_int_distribution<int>(0, std::max(0, n - 1))(*engine); };
}

// The folder is joined to the file name without a separator, so it is expected to end with one.
TPlaylist::TPlaylist(const QString& programFolder, QObject* parent)
    : QObject(parent),
      m_fileName(programFolder + QStringLiteral("playlist.xml")),
      m_random(MakeRandom(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()))) {
    // Gives the object its temporary group before anything can read the shown or playing group.
    reset();
}

TPlaylist::~TPlaylist() = default;

void TPlaylist::reset() {
    // Leaves exactly one group, the temporary list, shown and playing with no current track;
    // m_shown and m_playing are never null after this.
    m_groups.clear();
    m_names.clear();
    m_groups.push_back(std::make_unique<TMediaGroup>());
    m_names.push_back(TemporaryListName());
    m_shown = m_playing = m_groups.front().get();
    m_playingIndex = -1;
    m_playingGroupRow = 0;
    m_modified = false;
    m_keepFileOnSave = false;
}

// ---------------------------------------------------------------------------------------------
// The saved file

bool TPlaylist::LoadPlaylist() {
    // Starts over from the temporary list alone, so loaded groups land from row 1 on and a missing
    // file leaves just that list.
    reset();
    bool ok = true;
    if (QFileInfo::exists(m_fileName)) {
        TPlaylistData data = TPlaylistFile::ReadFile(m_fileName);
        // Names is indexed for every group, so the reader must give one name per group.
        for (size_t i = 0; i < data.Groups.size(); ++i) {
            m_groups.push_back(std::move(data.Groups[i]));
            m_names.push_back(data.Names[i]);
        }
        // What the reader skipped would be lost by the next save: the file is kept as well.
        if (data.Ignored) m_keepFileOnSave = true;
        // A partial load still keeps whatever groups were read; the flag makes the next save set
        // the unreadable file aside first.
        if (!data.Error.isEmpty()) {
            ok = false;
            m_keepFileOnSave = true;
            ShowMessage(
                QStringLiteral("The playlist \"%1\" could not be loaded completely: %2.").arg(m_fileName, data.Error),
                QStringLiteral("Error"), TMsgIcon::Error);
        }
    }
    // Loading always shows the temporary list; the playing group stays the one reset chose.
    m_shown = m_groups.front().get();
    m_modified = false;
    emit groupsChanged();
    emit itemsChanged();
    emit playingChanged();
    return ok;
}

bool TPlaylist::SavePlaylist() {
    if (m_keepFileOnSave && QFile::exists(m_fileName)) {
        // The file we could not read may still hold what the user wants back; it goes beside
        // the new one under a name of its own instead of being replaced.
        QString keep = m_fileName + QStringLiteral(".bad");
        // Tries ".bad", then ".bad1", ".bad2" and so on up to ".bad9999", taking the first name
        // not in use.
        for (int n = 1; QFile::exists(keep) && n < 10000; ++n) keep = m_fileName + QStringLiteral(".bad%1").arg(n);
        // Copying is tried first so the original stays in place; if that fails, moving it aside
        // still frees the name for the new file.
        if (!QFile::copy(m_fileName, keep) && !QFile::rename(m_fileName, keep)) {
            ShowMessage(QStringLiteral("The playlist was not saved: the file \"%1\", which could not be loaded, "
                                       "could not be kept as \"%2\".")
                            .arg(m_fileName, keep),
                        QStringLiteral("Error"), TMsgIcon::Error);
            return false;
        }
    }
    // Cleared before writing: the unreadable file has been set aside, so a later save need not
    // keep it again.
    m_keepFileOnSave = false;
    QString error;
    const std::span<const std::unique_ptr<TMediaGroup>> groups(m_groups);
    const std::span<const QString> names(m_names);
    // subspan(1) leaves out row 0, so the temporary list is never saved.
    if (!TPlaylistFile::WriteFile(m_fileName, groups.subspan(1), names.subspan(1), &error)) {
        ShowMessage(QStringLiteral("Cannot save the playlist \"%1\": %2").arg(m_fileName, error),
                    QStringLiteral("Error"), TMsgIcon::Error);
        return false;
    }
    m_modified = false;
    return true;
}

// Saves only when something changed; returns true when there was nothing to save.
bool TPlaylist::SaveIfModified() { return !m_modified || SavePlaylist(); }

// ---------------------------------------------------------------------------------------------
// Reading

TMediaGroup* TPlaylist::Group(int row) const {
    return row >= 0 && row < GroupCount() ? m_groups[static_cast<size_t>(row)].get() : nullptr;
}

QString TPlaylist::GroupName(int row) const {
    return row >= 0 && row < GroupCount() ? m_names[static_cast<size_t>(row)] : QString();
}

int TPlaylist::RowOfGroup(const TMediaGroup* group) const {
    // Compares addresses, so it finds only groups this playlist owns and returns -1 for any other
    // pointer.
    for (int i = 0; i < GroupCount(); ++i)
        if (m_groups[static_cast<size_t>(i)].get() == group) return i;
    return -1;
}

// Item gives null for -1 or any index outside the playing group.
TMediaInf* TPlaylist::PlayingItem() const { return m_playing->Item(m_playingIndex); }

int TPlaylist::FindGroup(const QString& name) const {
    // Names match without regard to case, so "rock" finds "Rock".
    for (int i = 0; i < GroupCount(); ++i)
        if (m_names[static_cast<size_t>(i)].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString TPlaylist::DefaultGroupName() const {
    // Example: with "New Group 1" and "new group 2" taken, returns "New Group 3".
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("New Group %1").arg(n);
        if (FindGroup(name) < 0) return name;
    }
}

QStringList TPlaylist::TargetGroupNames() const {
    QStringList names;
    const int shown = ShownGroupRow();
    // Lists the groups an item of the shown group can be moved or copied to.
    for (int i = 0; i < GroupCount(); ++i)
        if (i != shown) names << m_names[static_cast<size_t>(i)];
    return names;
}

// ---------------------------------------------------------------------------------------------
// Selection

void TPlaylist::SelectGroup(int row) {
    TMediaGroup* group = Group(row);
    // Selecting the group already shown sends no signal.
    if (!group || group == m_shown) return;
    m_shown = group;
    emit itemsChanged();
}

void TPlaylist::MakeShownGroupPlaying() {
    if (m_playing == m_shown) return;
    m_playing = m_shown;
    emit playingChanged();
}

// ---------------------------------------------------------------------------------------------
// Editing

TMediaInf* TPlaylist::AppendItem(TMediaGroup* group, const TStreamInfo& info) {
    // The group must belong to this playlist; the new record's OpenIndex is the position it was
    // appended at.
    if (RowOfGroup(group) < 0) return nullptr;
    auto item = std::make_unique<TMediaInf>();
    item->Info = info;
    UpdateTitleKey(*item);
    TMediaInf* raw = item.get();
    raw->OpenIndex = group->Append(std::move(item));
    if (group == m_shown) emit itemsChanged();
    return raw;
}

int TPlaylist::AddFiles(const QStringList& files, const TGetStreamInfo& getStreamInfo, bool setModified) {
    int added = 0;
    // Each file is appended unsorted; FinishAddingFiles sorts and notifies once for the whole
    // batch.
    for (const QString& file : files)
        if (AddFile(file, getStreamInfo)) ++added;
    FinishAddingFiles(setModified);
    return added;
}

TMediaInf* TPlaylist::AddFile(const QString& file, const TGetStreamInfo& getStreamInfo) {
    TStreamInfo info;
    info.BitsPerSample = 0;  // a new record starts with every field zero
    const QFileInfo name(file);
    // The suffix is compared upper-cased, so ".mid" and ".MID" both match.
    if (name.suffix().toUpper() == QLatin1String("MID")) {
        // MIDI files are listed without asking the engine, by their name.
        info.FileName = file;
        info.Title = name.fileName();
    } else if (!getStreamInfo || !getStreamInfo(file, info)) {
        // A file the engine cannot describe, or any non-MIDI file when no reader is given, is
        // skipped and not counted as added.
        return nullptr;
    }
    auto item = std::make_unique<TMediaInf>();
    item->Info = std::move(info);
    UpdateTitleKey(*item);
    TMediaInf* raw = item.get();
    // Files go into the shown group without a signal; callers must call FinishAddingFiles
    // afterwards, as AddFiles does.
    raw->OpenIndex = m_shown->Append(std::move(item));
    return raw;
}

void TPlaylist::FinishAddingFiles(bool setModified) {
    // Sorts by the key of the last SortShownGroup, so added files take their place in that order.
    SortGroup(*m_shown, m_sortKey);
    if (setModified) m_modified = true;
    emit itemsChanged();
}

void TPlaylist::AddStream(const TStreamInfo& info) {
    auto item = std::make_unique<TMediaInf>();
    item->Info = info;
    UpdateTitleKey(*item);
    TMediaInf* raw = item.get();
    // A stream is appended unsorted, unlike added files.
    raw->OpenIndex = m_shown->Append(std::move(item));
    m_modified = true;
    emit itemsChanged();
}

std::unique_ptr<TMediaInf> TPlaylist::takeShownItem(int row) {
    auto item = m_shown->Take(row);
    // Only removals from the playing group move the current track: removing row 2 while row 5
    // plays makes it row 4; removing the playing row leaves none current.
    if (item && m_shown == m_playing) {
        if (row == m_playingIndex) {
            m_playingIndex = -1;
            emit playingChanged();
        } else if (row < m_playingIndex) {
            --m_playingIndex;
            emit playingChanged();
        }
    }
    return item;
}

int TPlaylist::DeleteItem(int row) {
    if (!takeShownItem(row)) return -1;
    m_modified = true;
    emit itemsChanged();
    // The row to select afterwards: the same row, or the new last row, and 0 when the group is now
    // empty. Example: deleting row 2 of three returns 1.
    return std::max(0, std::min(row, m_shown->Count() - 1));
}

void TPlaylist::ClearShownGroup() {
    m_shown->Clear();
    if (m_shown == m_playing && m_playingIndex != -1) {
        m_playingIndex = -1;
        emit playingChanged();
    }
    m_modified = true;
    emit itemsChanged();
}

int TPlaylist::DeleteGroup(int row) {
    // Row 0, the temporary list, cannot be deleted.
    if (row <= 0 || row >= GroupCount()) return -1;
    const TMediaGroup* doomed = m_groups[static_cast<size_t>(row)].get();
    if (doomed == m_playing) {
        // The rest of the program always needs a playing group: the temporary list takes over,
        // without a current track.
        m_playing = m_groups.front().get();
        m_playingIndex = -1;
        m_playingGroupRow = 0;
    } else if (row < m_playingGroupRow) {
        --m_playingGroupRow;  // keep marking the same group
    } else if (row == m_playingGroupRow) {
        m_playingGroupRow = -1;  // the marked group is gone
    }
    m_groups.erase(m_groups.begin() + row);
    m_names.erase(m_names.begin() + row);
    // Selects the group that moved into the deleted row, or the one above when the last row went;
    // row is at least 1, so the result is never negative. Example: deleting row 2 of three selects
    // row 1.
    const int selected = row < GroupCount() ? row : row - 1;
    m_shown = m_groups[static_cast<size_t>(selected)].get();
    m_modified = true;
    emit groupsChanged();
    emit itemsChanged();
    emit playingChanged();
    return selected;
}

bool TPlaylist::RenameGroup(int row, const QString& name) {
    if (row < 0 || row >= GroupCount()) return false;
    m_names[static_cast<size_t>(row)] = name;
    m_modified = true;
    emit groupsChanged();
    return true;
}

void TPlaylist::NewGroup(const QString& name) {
    m_groups.push_back(std::make_unique<TMediaGroup>());
    m_names.push_back(name);
    m_modified = true;
    emit groupsChanged();
}

void TPlaylist::SaveShownGroupAs(const QString& name) {
    auto copy = std::make_unique<TMediaGroup>();
    copy->Reserve(static_cast<size_t>(m_shown->Count()));
    // Each record is copied into a new record, so editing the copy leaves the shown group
    // untouched.
    for (const auto& item : m_shown->Items()) copy->Append(std::make_unique<TMediaInf>(*item));
    m_groups.push_back(std::move(copy));
    m_names.push_back(name);
    m_modified = true;
    emit groupsChanged();
}

bool TPlaylist::MoveItemToGroup(int row, const QString& name) {
    const int target = FindGroup(name);
    // Both the name and the row are checked before the item is taken, so a failed move removes
    // nothing.
    if (target < 0 || !m_shown->ValidIndex(row)) return false;
    // The record keeps the OpenIndex it had in the shown group.
    m_groups[static_cast<size_t>(target)]->Append(takeShownItem(row));
    emit itemsChanged();
    return true;
}

bool TPlaylist::CopyItemToGroup(int row, const QString& name) {
    const int target = FindGroup(name);
    const TMediaInf* item = m_shown->Item(row);
    if (target < 0 || !item) return false;
    TMediaGroup* group = m_groups[static_cast<size_t>(target)].get();
    group->Append(std::make_unique<TMediaInf>(*item));
    // Only a copy into the shown group changes what the window lists.
    if (group == m_shown) emit itemsChanged();
    return true;
}

void TPlaylist::SortShownGroup(int key) {
    // Out-of-range keys are ignored and do not replace the remembered key.
    if (key < skFileName || key > skOpenIndex) return;
    m_sortKey = key;
    SortGroup(*m_shown, key);
    if (key == skTitle) m_modified = true;
    emit itemsChanged();
}

bool TPlaylist::UpdateItemText(TMediaInf* item, const QString& title, const QString& comment) {
    if (!item) return false;
    bool changed = false;
    // A new title gets a new key at once, so a sort by title can use the key instead of reading
    // the title again.
    if (item->Info.Title != title) {
        item->Info.Title = title;
        UpdateTitleKey(*item);
        changed = true;
    }
    if (item->Info.Comment != comment) {
        item->Info.Comment = comment;
        changed = true;
    }
    if (changed) m_modified = true;
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Play order

// The index of the track to play, or -1 for none.
int TPlaylist::pickTrack(bool next) {
    // With an empty playing group there is no track, whatever the order.
    const int n = m_playing->Count();
    if (n == 0) return -1;
    int i = 0;
    switch (m_playOrder) {
    case poRandom:
        // Without a random function the first track is picked.
        i = m_random ? m_random(n) : 0;
        break;
    case poInOrder:
        // From -1, next gives 0 and previous gives -2, which the clamp below turns into the last
        // track.
        i = next ? m_playingIndex + 1 : m_playingIndex - 1;
        break;
    case poPlayOne:
        // Without repeat, play-one stops after the current track and clears it.
        if (!m_recyclePlay) {
            if (m_playingIndex != -1) {
                m_playingIndex = -1;
                emit playingChanged();
            }
            return -1;
        }
        // With nothing current, "next" repeats from the first track and "previous" from the last.
        i = m_playingIndex;
        if (next && i < 0) i = 0;
        break;
    }
    // Next wraps past either end to the first track; previous below 0 goes to the last and is held
    // at the last above. Example: five tracks at index 4, next gives 5 and wraps to 0.
    if (next) {
        if (i > n - 1 || i < 0) i = 0;
    } else {
        if (i < 0) i = n - 1;
        if (i > n - 1) i = n - 1;
    }
    return i;
}

bool TPlaylist::GetNextTrack(QString& FileName) {
    const int i = pickTrack(true);
    if (i < 0) return false;
    // pickTrack returned an index inside the playing group, so Item is not null here.
    FileName = m_playing->Item(i)->Info.FileName;
    m_playingIndex = i;
    emit playingChanged();
    return true;
}

bool TPlaylist::GetPrevTrack(QString& FileName) {
    const int i = pickTrack(false);
    if (i < 0) return false;
    FileName = m_playing->Item(i)->Info.FileName;
    m_playingIndex = i;
    emit playingChanged();
    return true;
}

void TPlaylist::PlayItem(int row) {
    if (!m_shown->ValidIndex(row)) return;
    // Playing a row makes the shown group the playing group and records its row for the group
    // list.
    m_playingIndex = row;
    m_playing = m_shown;
    m_playingGroupRow = ShownGroupRow();
    emit playingChanged();
}
