#pragma once
// TFPlayList: the playlist window. A borderless, skinned, shaped top-level window with the group
// list `Lists` and the track list `List` side by side, each with a skinned scroll bar, a splitter
// between them, a toolbar and a close button. It is moved by dragging its background and resized
// from its top-left and bottom-right corners.
//
// What the player bar does with it:
//   auto* list = new TFPlayList(ProgramFolder, &SkinArchive, place);  // hidden; skin applied and
//                                                  // placed by `place`, saved playlist loaded
//   list->ApplyPlaylistSkin(SkinArchive);  // after the bar opened another package (Skins menu):
//                                          // the new skin's size, then `place` again
//   list->move(pos); list->show(); list->hide();   // the bar's placement, its List button
//   list->setWindowOpacity(alpha / 255.0);         // the fade at exit; close() only hides it
//   delete list;                                   // at program end: saves the playlist if modified
//   list->SetEngine(Engine);                       // what adding files and playing from the
//   list->OnTotalTimeText = ...;                   // window need; the length text of a track
//                                                  // started from the window goes to the bar
//   list->AddFilesToList();                        // the bar's open button (temporary list)
// where `place` answers the window's top-left for a size, for instance with PlaceBesideTaskbar
// (playlistgeometry.h) from the taskbar's rectangle and the bar's place. The window never opens a
// skin package itself: it reads the one the bar opened last. The bar reaches the playlist
// (next and previous track, the shown and playing groups) through Playlist().
//
// The editing menus (tfplaylist_edit.cpp) ask through ShowMessage and tplaylistdialogs.h, which
// tests redirect. Adding many files keeps the window responsive: it shows its progress and a
// Cancel button once an add runs longer than half a second, and the lists cannot be edited
// meanwhile.
//
// Components are public fields named as on the form, so that the bar and the tests can reach
// them; the window draws from the model (`Playlist()`), which owns every group and record.
// Everything runs on the UI thread.
#include "playlistlayout.h"
#include "skinhelpers.h"
#include "tplaylist.h"
#include "tskinpackage.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class TDOVUZavozi;
class TImage;
class TListGrid;
class TZipReader;

class TFPlayList final : public QWidget {
    Q_OBJECT
public:
    // Where a skin puts the window: its top-left for the window's new size.
    using TPlacement = std::function<QPoint(const QSize& size)>;

    // Creates the window hidden: applies the playlist skin of `skinArchive` when one is given (a
    // package that is not open fails with the skin error) and places the window by `placement`,
    // then loads the saved playlist of programFolder (with its trailing "/") and fills both lists.
    explicit TFPlayList(const QString& programFolder, const TZipReader* skinArchive = nullptr,
                        TPlacement placement = {});
    // Saves the playlist when it was modified.
    ~TFPlayList() override;

    // Applies the playlist_window section and playlist.xml of the open package: size, shape,
    // background, close button, toolbar, scroll bars, list area and colours; then places the
    // window by the placement function. A part that fails shows the skin error once and leaves
    // what it had not reached as it was.
    void ApplyPlaylistSkin(const TZipReader& archive);
    // Replaces the placement function; without one a skin leaves the window where it is.
    void SetPlacement(TPlacement placement) { m_placement = std::move(placement); }

    TPlaylist& Playlist() { return *m_playlist; }
    const TPlaylist& Playlist() const { return *m_playlist; }

    // Fills the grids from the model: the track list gets a row per item of the shown group
    // (at least one), the group list a row per group.
    void RefreshItems();
    void RefreshGroups();
    // Places both grids, their scroll bars and the splitter in the current client area.
    void LayoutLists();
    // Puts a scroll thumb at the place of a row.
    void PlaceListThumb(int row);
    void PlaceGroupThumb(int row);
    // The nine-slice background at the window's current size, and the shape cut from it.
    void PaintSkinBackground();
    void ShapeWindow();
    // Extracts `member`, decodes it and loads it into `control` as a strip of `frames` frames
    // over the background. Throws ESkinError when the member is missing or no valid bitmap.
    void LoadSkinImage(TImage* control, const TZipReader& archive, const QString& member, int frames);

    // ---- Editing and playing (tfplaylist_edit.cpp) ------------------------------------------
    // The engine that reads the files added and plays what the window starts; null: none (adding
    // files then says the engine is not ready).
    void SetEngine(TDOVUZavozi* engine) { m_engine = engine; }
    TDOVUZavozi* Engine() const { return m_engine; }
    // Receives the length text of a track the window started ("nn:ss" or "hh:nn:ss").
    std::function<void(const QString& text)> OnTotalTimeText;

    // Asks for files and adds them to the shown group, sorted by the current key. Returns how
    // many were added (0 also when the dialog was cancelled or the engine is not ready). Does
    // not mark the playlist modified; the menu items do.
    int AddFilesToList();
    // Selects the temporary list's row, which makes it the shown group.
    void SelectTemporaryList();
    // An add is running (its progress may show); CancelAdding ends it after the current file,
    // keeping what was added.
    bool Adding() const { return m_adding; }
    void CancelAdding() { m_cancelAdding = true; }
    // Menu commands.
    void AddFilesClick();           // "Add File(s) ...", "Add Files..."
    void AddURLClick();             // "Add URL ...", "Add URL"
    void DeleteItemClick();         // "Delete Selected", "Delete Item"
    void ClearListClick();          // "Clear List", "Clear Items"
    void DeleteGroupClick();        // "Delete List", "Delete Group"
    void RenameGroupClick();        // "Rename List", "Rename Group"
    void NewGroupClick();           // "New List", "New Group"
    void SaveListClick();           // "Save List..."
    void MoveItemClick(bool copy);  // "Move Item to List...", "Copy Item to List..."
    void SortClick(int key);        // the five sorts
    void PropertiesClick();         // "Properties..."
    // Plays the item at the selected row of the track list (double-click, "Play").
    void ListDblClick();

    // The text of the track hint (the title of the row under the pointer), empty when none.
    const QString& ListHint() const { return m_listHint; }
    // The skin error shown for the last ApplyPlaylistSkin, one entry per part that failed.
    const QStringList& SkinErrors() const { return m_skinErrors; }

    // ---- Components ----------------------------------------------------------------------
    TImage* img = nullptr;       // the background; dragging it moves the window
    TListGrid* List = nullptr;   // tracks of the shown group: file name, duration
    TListGrid* Lists = nullptr;  // group names
    TImage *btnbarpre = nullptr, *btnbarnext = nullptr, *btnbarthumb = nullptr, *imgbar = nullptr;
    TImage *btnpre = nullptr, *btnNext = nullptr, *btnthumb = nullptr, *imgbar1 = nullptr;
    TImage* imgsplit = nullptr;  // the splitter between the two grids
    QWidget* dragrb = nullptr;   // resize handles: bottom-right 13 x 13, top-left 8 x 8
    QWidget* draglt = nullptr;
    TImage* btnClose = nullptr;
    TImage *btnAdd = nullptr, *btnDel = nullptr, *btnList = nullptr, *btnSort = nullptr, *btnFind = nullptr,
           *btnEdit = nullptr, *btnMode = nullptr;
    QTimer* Timer1 = nullptr;  // repeat of a held scroll button: 500 ms, then 100 ms
    // The toolbar's menus, opened by a press on their button; the editing commands set them.
    QPointer<QMenu> pmAdd, pmDel, pmList, pmSort, pmMode;
    QPointer<QMenu> pmListBox, pmGroup;  // context menus of List and Lists
    QAction *miOrderPlay = nullptr, *miRandomPlay = nullptr, *miPlayOne = nullptr, *miRecyclePlay = nullptr;
    QWidget* AddProgress = nullptr;  // the add's progress strip: a count, a bar, Cancel
    QLabel* AddProgressText = nullptr;
    QProgressBar* AddProgressBar = nullptr;
    QPushButton* AddCancel = nullptr;

    // ---- Skin and layout state -------------------------------------------------------------
    QImage SkinBackground;      // the skin's background as read
    TRect ResizeRect;           // its nine-slice borders
    TRect ListMargins;          // the list area: left, top, and distances right, bottom
    TRect ListsRect, ListRect;  // the grids' areas
    QSize MinWindowSize;        // the smallest size the user can resize to
    TListColors ListColors;
    // Dragging: kind 1 resizes from a corner, kind 3 moves the window, a thumb or the splitter.
    bool Dragging = false;
    uint8_t DragKind = 0;
    QPoint DragOrigin;
    int LastHintRow = -1;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void createComponents();
    void connectModel();
    void createMenus();
    void createAddProgress();
    void showAddProgress(int done, int total);
    void setEditingEnabled(bool enabled);

    // Skin application.
    void applyToolbar(const TPlaylistSkin& skin);
    void applyScrollButtons(const QImage& buttons);
    void setAnchors(QWidget* control, TAnchors anchors);
    void applyAnchors();
    void placeHandles();
    void windowResized();

    // The lists.
    void ListDrawCell(TListGrid* grid, QPainter& painter, int col, int row, const QRect& rect, bool selected);
    void ListRowChanged(TListGrid* grid, int row);
    void ListMouseMove(TListGrid* grid, QPoint pos);
    void ListMouseWheel(TListGrid* grid, int notchesDown);
    void moveSelection(TListGrid* grid, int delta);
    void scrollButtonDown(TImage* button);
    void scrollButtonUp(TImage* button);
    void Timer1Timer();
    void thumbMouseDown(TImage* thumb, int y);
    void thumbMouseMove(TImage* thumb, int y);
    void toolbarMouseDown(TImage* button, int x);

    // Moving, the splitter and resizing.
    void imgMouseDown(QPoint pos);
    void imgMouseMove(QPoint global);
    void imgsplitMouseDown(int x, int y);
    void imgsplitMouseMove(int x, int y);
    void dragMouseUp();
    void resizeMouseDown(QWidget* handle, QPoint global);
    void resizeMouseMove(QPoint global);

    std::unique_ptr<TPlaylist> m_playlist;
    TDOVUZavozi* m_engine = nullptr;
    bool m_adding = false;
    bool m_cancelAdding = false;
    TPlacement m_placement;
    struct TAnchored {
        QPointer<QWidget> Control;
        QRect Placed;
        QSize Reference;
        TAnchors Anchors;
    };
    std::vector<TAnchored> m_anchored;
    TListsLayout m_layout;
    QWidget* m_resizeHandle = nullptr;  // the corner being dragged
    TImage* m_dragThumb = nullptr;      // the thumb being dragged
    bool m_splitting = false;
    bool m_moving = false;
    // Scroll buttons held down, repeated by Timer1.
    bool m_listUpHeld = false, m_listDownHeld = false, m_groupUpHeld = false, m_groupDownHeld = false;
    QString m_listHint;
    QStringList m_skinErrors;
    bool m_shownOnce = false;
    bool m_applyingSkin = false;  // the skin places everything itself: size changes wait
};
