// The playlist window: its components, its life from creation to the save at destruction, and
// what a change of size does. The skin is applied in tfplaylist_skin.cpp, the lists are drawn and
// scrolled in tfplaylist_lists.cpp, moving, resizing and the splitter are in tfplaylist_drag.cpp.
#include "tfplaylist.h"

#include "playlistgeometry.h"
#include "timage.h"
#include "tlistgrid.h"
#include "tshellwindows.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QResizeEvent>

namespace {

// The design-time size, until a skin gives the window its own.
constexpr QSize kDesignSize(420, 199);
constexpr int kRightHandleSize = 13;
constexpr int kLeftHandleSize = 8;

// Readable colours for a window that no skin has reached yet.
TListColors designColors() {
    TListColors c;
    c.Text = RGBColor(0, 0, 0);
    c.Hilight = RGBColor(0, 0, 255);
    c.Bkgnd = RGBColor(255, 255, 255);
    c.Bkgnd2 = RGBColor(240, 240, 240);
    c.Number = c.Duration = c.Text;
    c.SelectionColor = RGBColor(127, 127, 127);
    return c;
}

}  // namespace

TFPlayList::TFPlayList(const QString& programFolder, const TZipReader* skinArchive, TPlacement placement)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      m_playlist(std::make_unique<TPlaylist>(programFolder)),
      m_placement(std::move(placement)) {
    setWindowTitle(QStringLiteral("Orvello playlist"));
    // The form's 8-point sans font (11 pixels high); a metric-compatible face stands in where the
    // named one is not installed, so that the 35-pixel duration column holds "00:00".
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    setFont(font);
    resize(kDesignSize);
    MinWindowSize = kDesignSize;
    ListColors = designColors();
    createComponents();
    createMenus();
    createAddProgress();
    FormCreate();
    if (skinArchive) ApplyPlaylistSkin(*skinArchive);
    // The model after the skin: the grids then fill and lay out in the skin's list area.
    connectModel();
    m_playlist->LoadPlaylist();
    RefreshGroups();
    RefreshItems();
    LayoutLists();
}

TFPlayList::~TFPlayList() { FormDestroy(); }

void TFPlayList::FormCreate() {
    // Until a skin comes, a black background of the design size with the handles in its corners.
    windowResized();
}

void TFPlayList::FormDestroy() {
    m_cancelAdding = true;
    if (Timer1) Timer1->stop();
    m_playlist->SaveIfModified();
}

void TFPlayList::createComponents() {
    // In stacking order, bottom first: the background, the splitter, the grids, the scroll bars
    // (thumbs above their tracks), the toolbar, the close button and the resize handles.
    img = new TImage(this);
    img->installEventFilter(this);

    imgsplit = new TImage(this);
    imgsplit->setCursor(Qt::SplitHCursor);
    connect(imgsplit, &TImage::MouseDown, this,
            [this](TImage*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) { imgsplitMouseDown(x, y); });
    connect(imgsplit, &TImage::MouseMove, this,
            [this](TImage*, Qt::KeyboardModifiers, int x, int y) { imgsplitMouseMove(x, y); });
    connect(imgsplit, &TImage::MouseUp, this, [this] { dragMouseUp(); });

    Lists = new TListGrid(this);
    List = new TListGrid(this);
    for (TListGrid* grid : {Lists, List}) {
        grid->OnDrawCell = [this](TListGrid* g, QPainter& p, int col, int row, const QRect& r, bool selected) {
            ListDrawCell(g, p, col, row, r, selected);
        };
        connect(grid, &TListGrid::RowChanged, this, &TFPlayList::ListRowChanged);
        connect(grid, &TListGrid::MouseMove, this, &TFPlayList::ListMouseMove);
        connect(grid, &TListGrid::MouseWheel, this, &TFPlayList::ListMouseWheel);
    }
    List->SetColWidths({std::max(0, List->width() - kDurationColumnWidth), kDurationColumnWidth});
    Lists->SetColWidths({Lists->width()});

    auto makeImage = [this](bool stretch) {
        auto* image = new TImage(this);
        image->Stretch = stretch;
        image->resize(0, 0);
        return image;
    };
    imgbar1 = makeImage(true);
    btnthumb = makeImage(false);
    btnpre = makeImage(false);
    btnNext = makeImage(false);
    imgbar = makeImage(true);
    btnbarthumb = makeImage(false);
    btnbarpre = makeImage(false);
    btnbarnext = makeImage(false);
    for (TImage* button : {btnpre, btnNext, btnbarpre, btnbarnext}) {
        connect(button, &TImage::MouseDown, this, [this](TImage* b) { scrollButtonDown(b); });
        connect(button, &TImage::MouseUp, this, [this](TImage* b) { scrollButtonUp(b); });
    }
    for (TImage* thumb : {btnthumb, btnbarthumb}) {
        connect(thumb, &TImage::MouseDown, this,
                [this](TImage* t, Qt::MouseButton, Qt::KeyboardModifiers, int, int y) { thumbMouseDown(t, y); });
        connect(thumb, &TImage::MouseMove, this,
                [this](TImage* t, Qt::KeyboardModifiers, int, int y) { thumbMouseMove(t, y); });
        connect(thumb, &TImage::MouseUp, this, [this] { dragMouseUp(); });
    }

    TImage** toolbar[] = {&btnAdd, &btnDel, &btnList, &btnSort, &btnFind, &btnEdit, &btnMode};
    for (int tag = 0; tag < 7; ++tag) {
        TImage* button = makeImage(false);
        button->Tag = tag;
        connect(button, &TImage::MouseDown, this,
                [this](TImage* b, Qt::MouseButton, Qt::KeyboardModifiers, int x, int) { toolbarMouseDown(b, x); });
        *toolbar[tag] = button;
    }
    btnFind->hide();
    btnEdit->hide();

    btnClose = makeImage(false);
    connect(btnClose, &TImage::Click, this, [this] { hide(); });

    dragrb = new QWidget(this);
    dragrb->resize(kRightHandleSize, kRightHandleSize);
    draglt = new QWidget(this);
    draglt->resize(kLeftHandleSize, kLeftHandleSize);
    for (QWidget* handle : {dragrb, draglt}) {
        handle->setCursor(Qt::SizeFDiagCursor);
        handle->installEventFilter(this);
    }

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TFPlayList::Timer1Timer);
}

void TFPlayList::connectModel() {
    connect(m_playlist.get(), &TPlaylist::groupsChanged, this, [this] {
        RefreshGroups();
        LayoutLists();
    });
    connect(m_playlist.get(), &TPlaylist::itemsChanged, this, [this] {
        RefreshItems();
        LayoutLists();
    });
    connect(m_playlist.get(), &TPlaylist::playingChanged, this, [this] {
        List->update();
        Lists->update();
    });
}

// ---------------------------------------------------------------------------------------------
// Size

void TFPlayList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    windowResized();
}

void TFPlayList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    windowResized();
    if (!m_shownOnce) {
        m_shownOnce = true;
        // The bar stands for the program in the taskbar; the playlist window has no button there.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) SetSkipTaskbar(winId(), true);
    }
}

// Everything that follows the window's size: the background and the shape cut from it, the
// anchored controls, the resize handles and the lists. Runs once per new size.
void TFPlayList::windowResized() {
    if (m_applyingSkin || (img->size() == size() && img->Picture().size() == size())) return;
    img->setGeometry(rect());
    img->Picture() = QImage(size(), QImage::Format_RGB32);  // opaque: drawn without blending
    PaintSkinBackground();
    applyAnchors();
    LayoutLists();
    ShapeWindow();
    update();
}

void TFPlayList::placeHandles() {
    dragrb->move(width() - dragrb->width(), height() - dragrb->height());
    draglt->move(0, 0);
    dragrb->raise();
    draglt->raise();
}

void TFPlayList::setAnchors(QWidget* control, TAnchors anchors) {
    std::erase_if(m_anchored, [&](const TAnchored& a) { return a.Control == control || !a.Control; });
    m_anchored.push_back({control, control->geometry(), size(), anchors});
}

void TFPlayList::applyAnchors() {
    for (const TAnchored& a : m_anchored) {
        if (!a.Control) continue;
        const QRect g = AnchoredGeometry(a.Placed, a.Reference, size(), a.Anchors);
        if (g == a.Control->geometry()) continue;
        a.Control->setGeometry(g);
        if (auto* image = qobject_cast<TImage*>(a.Control.data())) image->Recompose();
    }
    placeHandles();
}

bool TFPlayList::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Global positions: the window moves under the pointer while it is dragged.
    const QPoint global = mouse->globalPosition().toPoint();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (watched == img) {
        if (press)
            imgMouseDown(mouse->position().toPoint());
        else if (type == QEvent::MouseMove)
            imgMouseMove(global);
        else
            dragMouseUp();
    } else if (watched == dragrb || watched == draglt) {
        if (press)
            resizeMouseDown(static_cast<QWidget*>(watched), global);
        else if (type == QEvent::MouseMove)
            resizeMouseMove(global);
        else
            dragMouseUp();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
