#pragma once
// The player bar's skinned form: its controls, the bar skin (background, buttons, spectrum area,
// progress and volume bars), the window shape, the Skins menu, the layout of the row and the
// Button Visible submenu. It needs neither the engine nor the taskbar: TFMain derives from it
// and adds those, and tests build it on their own.
//
// All of it runs on the UI thread.
#include "skinhelpers.h"
#include "tzipreader.h"

#include <QString>
#include <QWidget>
#include <array>

class QAction;
class QActionGroup;
class QMenu;
class TacApartPopupMenu;
class TImage;
struct TBarSkin;

// Process-wide values owned by the bar.
extern QString ProgramFolder;     // the executable's folder with a trailing "/"
extern QString SettingsFileName;  // the settings file in ProgramFolder ("Orvello.xml")

class TBarForm : public QWidget {
    Q_OBJECT
public:
    explicit TBarForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~TBarForm() override;

    // ---- The bar skin ----------------------------------------------------------------------
    // Opens the package at `path` (the built-in one, with a notice, when the file is missing)
    // and applies its mini_window section. A failure at any step ends the load without a
    // message: what was applied stays, the rest keeps the previous skin's state.
    void LoadBarSkin(const QString& path);
    // The bar takes the size of its background picture, and the picture's magenta pixels are
    // cut out of the window's shape.
    void ShapeBar();
    // One radio item per package in the skins folder, shown only with two packages or more.
    void BuildSkinsMenu();
    // Click on an item of the Skins menu: that package becomes the current skin.
    void ChooseSkin(QAction* item);

    // ---- Layout ------------------------------------------------------------------------------
    // Reads the current skin's settings, places the shown slots in ButtonOrder from BarEdge on,
    // sizes the bar, the progress and the volume bar, and tells the hook the new width.
    void BarLayout();
    // Click on one of the ten Button Visible items (its check mark already flipped).
    void btnVisibleClick(QAction* item);
    // The volume bar drawn for the engine's volume; the progress bar drawn for the position.
    void DrawVolumeBar();
    void Timer_stepTimer();
    // "Options...": the options dialog, then the layout when it closes with OK.
    void Options1Click();

    // ---- Components --------------------------------------------------------------------------
    TImage* img = nullptr;  // the background; Backdrop of every skinned control
    TImage* btnPause = nullptr;
    TImage* btnPlay = nullptr;
    TImage* btnPre = nullptr;
    TImage* btnNext = nullptr;
    TImage* btnStop = nullptr;
    TImage* btnMute = nullptr;
    TImage* btnOpen = nullptr;
    TImage* btnList = nullptr;
    QWidget* pVis = nullptr;      // the spectrum and time display area
    TImage* imgnumber = nullptr;  // hidden: the digit strip; Tag = glyph width
    TImage* imgProgress = nullptr;
    TImage* btnthumb = nullptr;     // Tag 1 when the skin has a thumb picture
    TImage* imgProgFill = nullptr;  // hidden
    TImage* imgVol = nullptr;
    TImage* btnvthumb = nullptr;
    TImage* imgvolFill = nullptr;  // hidden

    TacApartPopupMenu* PopupMenu1 = nullptr;
    QAction* miAbout = nullptr;
    QAction* PlayPause1 = nullptr;
    QAction* Pause1 = nullptr;
    QAction* Stop2 = nullptr;
    QAction* PreviousTrack1 = nullptr;
    QAction* NextTrack1 = nullptr;
    QAction* mnMute = nullptr;
    QAction* open1 = nullptr;
    QMenu* miBtnvisible = nullptr;
    std::array<QAction*, 10> VisibleItems{};  // by tag: miPlay ... miVisual, miProgress, miVol
    QAction* OpenPlayList1 = nullptr;
    QMenu* mnSkins = nullptr;
    QAction* Options1 = nullptr;
    QAction* Properties1 = nullptr;
    QAction* Close1 = nullptr;

    // ---- Values of the skin and the layout ----------------------------------------------------
    TZipReader SkinArchive;  // the open package; the playlist window reads from it too
    int32_t BarWidth = 0;
    int32_t BarEdge = 2;
    bool FixedLayout = false;
    QString ButtonOrder = QStringLiteral("Visual,Play,Prev,Next,Stop,Mute,Open,List");
    QString ButtonCheck = QStringLiteral("y,y,y,y,y,y,y,y");
    bool ThumbDragging = false;  // the progress thumb is being dragged
    int SpectrumHeight = 12;
    TColor SpectrumTopColor = RGBColor(255, 0, 0);
    TColor SpectrumMidColor = RGBColor(255, 255, 0);
    TColor SpectrumBtmColor = RGBColor(129, 254, 0);
    TColor SpectrumPeakColor = RGBColor(192, 192, 192);

    // The control of a slot (btnPause for "Play", pVis for "Visual").
    QWidget* SlotControl(int slot) const;

protected:
    // Hooks for the parts of the bar that live elsewhere.
    virtual uint32_t EngineVolume() const { return 0; }
    virtual uint32_t EnginePlayLength() const { return 0; }
    virtual uint32_t EnginePosition() const { return 0; }
    virtual void HookChangeSize(int32_t /*width*/) {}
    // Rebuilds the spectrum display's bitmaps from the skin's colours and SpectrumHeight.
    virtual void PrepareSpectrumBitmaps() {}
    // Re-applies the current package to the playlist window once that window exists.
    virtual void ApplyPlaylistSkinHook() {}

    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // The progress bar redrawn for `position` of `length` (the background, the fill), with the
    // thumb's centre at the fill's end; without a length only the background.
    void PaintProgress(uint32_t position, uint32_t length);
    // A skinned control moved to (x, y), recomposed over the background at its new place.
    void placeSkinned(TImage* control, int x, int y);

private:
    void createControls();
    void createMenu();
    void applyBarSkin(const TBarSkin& skin);
    // The frame strip given to a skinned control over the background (4 frames).
    void LoadFrameStrip(TImage* control, const QImage& strip, int frames);
    // The bars' show flags from the settings, with their thumbs and menu checks.
    void showProgress(bool shown);
    void showVolume(bool shown);

    QActionGroup* m_skinGroup = nullptr;
};
