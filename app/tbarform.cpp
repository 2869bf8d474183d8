#include "tbarform.h"

#include "tacapartpopupmenu.h"
#include "timage.h"
#include "tskinpackage.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

QString ProgramFolder;
QString SettingsFileName;

namespace {

// The design-time pictures, shown until the first skin load replaces them.
constexpr QSize kDesignBackground(200, 30);
constexpr QSize kDesignDigits(108, 11);

// A skin's numbers reach the widgets only within the sizes a widget can have.
constexpr int64_t kMaxExtent = (1 << 24) - 1;
int extent(int64_t v) { return int(std::clamp<int64_t>(v, -kMaxExtent, kMaxExtent)); }

QImage designBackground() {
    QImage picture(kDesignBackground, QImage::Format_ARGB32);
    QPainter p(&picture);
    QLinearGradient shade(0, 0, 0, picture.height());
    shade.setColorAt(0, QColor(0x3a, 0x3f, 0x47));
    shade.setColorAt(1, QColor(0x1d, 0x20, 0x25));
    p.fillRect(picture.rect(), shade);
    p.setPen(QColor(0x5a, 0x61, 0x6c));
    p.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    return picture;
}

QImage blank(QSize size) {
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    return picture;
}

}  // namespace

TBarForm::TBarForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
    createControls();
    createMenu();
    BarWidth = kDesignBackground.width();
    resize(kDesignBackground);
}

TBarForm::~TBarForm() { delete PopupMenu1; }

void TBarForm::createControls() {
    // Created from the back to the front: the background, the buttons (play in front of
    // pause), the display area, the bars and their thumbs.
    img = new TImage(this);
    img->setObjectName(QStringLiteral("img"));
    img->SetPicture(designBackground());
    img->setGeometry(QRect(QPoint(0, 0), kDesignBackground));

    auto button = [this](const char* name) {
        auto* b = new TImage(this);
        b->setObjectName(QString::fromLatin1(name));
        b->Center = true;
        return b;
    };
    btnPause = button("btnPause");
    btnPlay = button("btnPlay");
    btnPre = button("btnPre");
    btnNext = button("btnNext");
    btnStop = button("btnStop");
    btnMute = button("btnMute");
    btnOpen = button("btnOpen");
    btnList = button("btnList");

    pVis = new QWidget(this);  // paints nothing of its own yet: the background shows through
    pVis->setObjectName(QStringLiteral("pVis"));
    pVis->setGeometry(2, 6, 77, 17);

    imgnumber = new TImage(this);
    imgnumber->setObjectName(QStringLiteral("imgnumber"));
    imgnumber->SetPicture(blank(kDesignDigits));
    imgnumber->Tag = kDesignDigits.width() / 12;
    imgnumber->hide();

    imgProgress = new TImage(this);
    imgProgress->setObjectName(QStringLiteral("imgProgress"));
    imgProgress->Stretch = true;
    imgProgFill = new TImage(this);
    imgProgFill->setObjectName(QStringLiteral("imgProgFill"));
    imgProgFill->hide();
    btnthumb = button("btnthumb");

    imgVol = new TImage(this);
    imgVol->setObjectName(QStringLiteral("imgVol"));
    imgVol->Stretch = true;
    imgvolFill = new TImage(this);
    imgvolFill->setObjectName(QStringLiteral("imgvolFill"));
    imgvolFill->SetAutoSize(true);
    imgvolFill->hide();
    btnvthumb = button("btnvthumb");
}

void TBarForm::createMenu() {
    // A window of its own without a parent: the bar itself lives inside another program's
    // window, and a popup's parent must be a top-level window.
    PopupMenu1 = new TacApartPopupMenu(nullptr);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    miAbout = PopupMenu1->addAction(QStringLiteral("About Orvello"));
    PopupMenu1->addSeparator();  // N1
    PlayPause1 = PopupMenu1->addAction(QStringLiteral("Play"));
    Pause1 = PopupMenu1->addAction(QStringLiteral("Pause"));
    Stop2 = PopupMenu1->addAction(QStringLiteral("Stop"));
    PreviousTrack1 = PopupMenu1->addAction(QStringLiteral("Previous Track"));
    NextTrack1 = PopupMenu1->addAction(QStringLiteral("Next Track"));
    mnMute = PopupMenu1->addAction(QStringLiteral("Mute"));
    mnMute->setCheckable(true);
    open1 = PopupMenu1->addAction(QStringLiteral("Open Files..."));
    PopupMenu1->addSeparator();  // N2

    miBtnvisible = PopupMenu1->addMenu(QStringLiteral("Button Visible"));
    miBtnvisible->setObjectName(QStringLiteral("miBtnvisible"));
    static const char* const kCaptions[10] = {"Play Button Visible", "Pre Button Visible",  "Next Button Visible",
                                              "Stop Button Visible", "Mute Button Visible", "Open Button Visible",
                                              "List Button Visible", "Visual Visible",      "Progress Track",
                                              "Volumn Strength"};
    for (int tag = 0; tag < 10; ++tag) {
        if (tag == 8) miBtnvisible->addSeparator();
        QAction* item = miBtnvisible->addAction(QString::fromLatin1(kCaptions[tag]));
        item->setData(tag);
        item->setCheckable(true);
        item->setChecked(true);
        connect(item, &QAction::triggered, this, [this, item] { btnVisibleClick(item); });
        VisibleItems[size_t(tag)] = item;
    }

    OpenPlayList1 = PopupMenu1->addAction(QStringLiteral("Edit PlayList..."));
    mnSkins = PopupMenu1->addMenu(QStringLiteral("Skins"));
    mnSkins->setObjectName(QStringLiteral("mnSkins"));
    mnSkins->menuAction()->setVisible(false);
    m_skinGroup = new QActionGroup(this);
    m_skinGroup->setExclusive(true);
    Options1 = PopupMenu1->addAction(QStringLiteral("Options..."));
    connect(Options1, &QAction::triggered, this, &TBarForm::Options1Click);
    PopupMenu1->addSeparator();  // N5
    Properties1 = PopupMenu1->addAction(QStringLiteral("Properties"));
    PopupMenu1->addSeparator();  // N3
    Close1 = PopupMenu1->addAction(QStringLiteral("Exit Orvello"));
}

QWidget* TBarForm::SlotControl(int slot) const {
    switch (slot) {
    case 0:
        return btnPause;
    case 1:
        return btnPre;
    case 2:
        return btnNext;
    case 3:
        return btnStop;
    case 4:
        return btnMute;
    case 5:
        return btnOpen;
    case 6:
        return btnList;
    case 7:
        return pVis;
    default:
        return nullptr;
    }
}

void TBarForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    img->setGeometry(rect());  // the background fills the bar; its picture is not scaled
}

void TBarForm::contextMenuEvent(QContextMenuEvent* event) {
    // At the bar's right end; the menu keeps itself on the screen.
    const QPoint at = mapToGlobal(QPoint(width(), 0));
    PopupMenu1->Popup(at.x(), at.y());
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// The bar skin

void TBarForm::LoadBarSkin(const QString& path) {
    try {
        OpenSkinPackage(SkinArchive, path, SkinFolder(ProgramFolder));
    } catch (const std::exception&) {
        return;  // no package could be opened: the bar keeps its skin
    }
    applyBarSkin(ReadBarSkin(SkinArchive, pVis->isVisibleTo(this)));
}

void TBarForm::LoadFrameStrip(TImage* control, const QImage& strip, int frames) {
    control->FrameCount = frames;
    control->Backdrop = img;
    control->LoadFrames(strip);
}

void TBarForm::placeSkinned(TImage* control, int x, int y) {
    if (control->pos() == QPoint(x, y)) return;
    control->move(x, y);
    // The frame shows the background of the place where it was composed.
    if (!control->StateBitmap.isNull()) control->Slice();
}

void TBarForm::applyBarSkin(const TBarSkin& skin) {
    // The read stopped at its first failure; every value it reached is applied in the order of
    // the section, and what it did not reach keeps the previous skin's state.
    if (skin.FixedLayout) {
        FixedLayout = *skin.FixedLayout;
        miBtnvisible->menuAction()->setEnabled(!FixedLayout);
    }
    if (skin.BarEdge) BarEdge = *skin.BarEdge;
    if (!skin.Background) return;
    img->SetPicture(skin.Background->Image);
    if (skin.ButtonOrder) ButtonOrder = *skin.ButtonOrder;
    if (skin.ButtonCheck) ButtonCheck = *skin.ButtonCheck;

    TImage* const buttons[8] = {btnPause, btnPlay, btnPre, btnNext, btnStop, btnMute, btnOpen, btnList};
    for (size_t i = 0; i < skin.Buttons.size() && i < 8; ++i) {
        const TSkinButton& b = skin.Buttons[i];
        TImage* button = buttons[i];
        button->setVisible(b.Visible);
        if (!b.Complete) return;
        // Placed and sized (by its skin rectangle) before its frames are composed, so that they
        // lie over the background of their place.
        button->SetSkinRect(b.Rect);
        if (b.Visible) button->move(extent(b.Left), extent(b.Top));
        LoadFrameStrip(button, b.Strip.Image, 4);
        if (button == btnPlay) btnPause->stackUnder(btnPlay);
    }
    if (skin.Buttons.size() < 8 || !skin.VisualReached) return;

    if (skin.VisualHide) pVis->hide();
    if (!skin.VisualRect) return;
    if (pVis->isVisibleTo(this)) {
        const TRect& r = *skin.VisualRect;
        pVis->setGeometry(extent(skin.VisualLeft), extent(r.Top), std::max(0, extent(int64_t(r.Right) - r.Left)),
                          std::max(0, extent(int64_t(r.Bottom) - r.Top)));
        SpectrumHeight = pVis->height();
    }
    if (skin.BarWidth) BarWidth = *skin.BarWidth;
    if (skin.Digits) {
        imgnumber->SetPicture(*skin.Digits);
        imgnumber->resize(skin.Digits->size());
        imgnumber->Tag = skin.Digits->width() / 12;
    }
    if (skin.SpectrumTopColor) SpectrumTopColor = *skin.SpectrumTopColor;
    if (skin.SpectrumBtmColor) SpectrumBtmColor = *skin.SpectrumBtmColor;
    if (skin.SpectrumMidColor) SpectrumMidColor = *skin.SpectrumMidColor;
    if (skin.SpectrumPeakColor) SpectrumPeakColor = *skin.SpectrumPeakColor;

    // The progress and the volume bar: the same steps, with one difference in the fill's size.
    auto applySlider = [this](const TSkinSlider& s, TImage* bar, TImage* thumb, TImage* fill, bool sizeFill) {
        if (!s.Reached) return false;
        if (s.Hide) bar->hide();
        if (!s.Rect) return false;
        const TRect& r = *s.Rect;
        bar->SetSkinRect(r);
        bar->setGeometry(extent(r.Left), extent(r.Top), std::max(0, extent(int64_t(BarWidth) - r.Left - BarEdge)),
                         std::max(0, extent(int64_t(r.Bottom) - r.Top)));
        if (s.Bar) {
            bar->SetPicture(*s.Bar);
        } else if (s.BarEmpty) {
            // No picture of its own: the track shows the bar background.
            bar->SetPicture(img->Picture().copy(bar->geometry()));
        } else {
            return false;
        }
        if (s.Thumb) {
            thumb->move(extent(r.Left), extent(r.Top));
            LoadFrameStrip(thumb, s.Thumb->Image, 4);
            thumb->Tag = 1;
        } else if (s.ThumbEmpty) {
            thumb->hide();
            thumb->Tag = 0;
            thumb->move(extent(r.Left), extent(r.Top));
        } else {
            return false;
        }
        if (s.Fill) {
            fill->SetPicture(*s.Fill);
            if (sizeFill) fill->resize(s.Fill->size());
        }
        return s.Complete;
    };
    if (!applySlider(skin.Progress, imgProgress, btnthumb, imgProgFill, true)) return;
    applySlider(skin.Volume, imgVol, btnvthumb, imgvolFill, false);
}

void TBarForm::ShapeBar() {
    const QImage& picture = img->Picture();
    resize(picture.size());
    setMask(ShapeRegion(picture));
}

void TBarForm::BuildSkinsMenu() {
    QStringList names;
    ListFiles(SkinFolder(ProgramFolder) + QStringLiteral("*.skn"), names);
    if (names.size() >= 2) {
        for (const QString& name : names) {
            // The caption is the file name as it is: an "&" in it is shown, not a mnemonic.
            QAction* item = mnSkins->addAction(QString(name).replace(u'&', QStringLiteral("&&")));
            item->setData(name);
            item->setCheckable(true);
            m_skinGroup->addAction(item);
            item->setChecked(name.compare(CurrentSkinName, Qt::CaseInsensitive) == 0);
            connect(item, &QAction::triggered, this, [this, item] { ChooseSkin(item); });
        }
    }
    mnSkins->menuAction()->setVisible(!mnSkins->actions().isEmpty());
}

void TBarForm::ChooseSkin(QAction* item) {
    item->setChecked(true);
    CurrentSkinName = item->data().toString();
    LoadBarSkin(SkinFolder(ProgramFolder) + CurrentSkinName);
    // A package that vanished was replaced by the built-in one: the check follows the skin in use.
    for (QAction* other : mnSkins->actions())
        if (other->data().toString().compare(CurrentSkinName, Qt::CaseInsensitive) == 0) other->setChecked(true);
    ShapeBar();
    PrepareSpectrumBitmaps();
    BarLayout();  // after a choice the layout runs even for a fixed skin
    ApplyPlaylistSkinHook();
}
