// Applying a skin to the playlist window: the package's playlist_window section and
// playlist.xml, read by ReadPlaylistSkin, become the window's size, background, shape, close
// button, toolbar, scroll bars, list area and colours.
#include "tfplaylist.h"

#include "playlistgeometry.h"
#include "timage.h"
#include "tlistgrid.h"

#include <QPainter>

namespace {

QColor toQColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// The frame strip with its frames of `frames`, composed over the window's background.
void loadStrip(TImage* control, TImage* backdrop, const QImage& bitmap, int frames) {
    control->SetSkinRect(TRect{0, 0, bitmap.width() / frames, bitmap.height()});
    control->FrameCount = frames;
    control->Backdrop = backdrop;
    control->LoadFrames(bitmap);
}

}  // namespace

void TFPlayList::LoadSkinImage(TImage* control, const TZipReader& archive, const QString& member, int frames) {
    loadStrip(control, img, ReadBitmap(archive, member).Image, frames);
}

void TFPlayList::ApplyPlaylistSkin(const TZipReader& archive) {
    // The reader shows the skin error once for each part that fails and keeps what the part
    // read before it failed.
    const TPlaylistSkin skin = ReadPlaylistSkin(archive);
    m_skinErrors = skin.Errors;
    m_applyingSkin = true;

    // 1. The window's attributes.
    if (skin.ResizeRect) ResizeRect = *skin.ResizeRect;
    if (skin.WindowSize) {
        const QSize background = skin.Background ? skin.Background->Image.size() : SkinBackground.size();
        resize(UsableWindowSize(*skin.WindowSize, background, size()));
        MinWindowSize = size();
    }
    if (!skin.WindowOk) {
        m_applyingSkin = false;
        windowResized();
        return;
    }
    SkinBackground = skin.Background->Image;

    // 2.-5. The background at the window's size, and the shape cut from it.
    img->setGeometry(rect());
    img->Picture() = QImage(size(), QImage::Format_RGB32);  // opaque: drawn without blending
    PaintSkinBackground();
    ShapeWindow();
    applyAnchors();

    // 6. The children of the section, as far as they were read.
    if (skin.CloseStrip) {
        loadStrip(btnClose, img, skin.CloseStrip->Image, 4);
        btnClose->move(skin.CloseLeft, skin.CloseTop);
    }
    if (skin.CloseAnchors) setAnchors(btnClose, *skin.CloseAnchors);
    if (skin.ToolbarImage) applyToolbar(skin);
    if (skin.ScrollButtons) applyScrollButtons(*skin.ScrollButtons);
    if (skin.ScrollThumb) {
        loadStrip(btnbarthumb, img, *skin.ScrollThumb, 3);
        loadStrip(btnthumb, img, *skin.ScrollThumb, 3);
    }
    if (skin.ScrollBar) {
        imgbar->SetPicture(*skin.ScrollBar);
        imgbar1->SetPicture(*skin.ScrollBar);
        imgbar->resize(btnbarpre->width(), imgbar->height());
        imgbar1->resize(btnpre->width(), imgbar1->height());
    }
    if (skin.ListsRect && skin.ListMargins) {
        ListsRect = *skin.ListsRect;
        ListMargins = *skin.ListMargins;
        if (skin.ListBackground) {
            List->SetColor(toQColor(*skin.ListBackground));
            Lists->SetColor(toQColor(*skin.ListBackground));
        }
    }
    m_applyingSkin = false;
    LayoutLists();

    // 7. The list colours.
    if (skin.Colors) ListColors = *skin.Colors;

    // 8.-9. The close button over the new background at its final place; the lists repainted.
    btnClose->Slice();
    placeHandles();
    List->update();
    Lists->update();
    update();

    // 10. Beside the taskbar.
    if (m_placement) move(m_placement(size()));
}

void TFPlayList::applyToolbar(const TPlaylistSkin& skin) {
    TImage* buttons[7] = {btnAdd, btnDel, btnList, btnSort, btnFind, btnEdit, btnMode};
    const QImage& icons = *skin.ToolbarImage;
    const int w = skin.IconWidth, h = skin.IconHeight;
    for (int tag = 0; tag < 7; ++tag) {
        TImage* button = buttons[tag];
        const QImage icon = icons.copy(tag * w, 0, w, h).convertToFormat(QImage::Format_RGB32);
        if (skin.ToolbarHotImage) {
            // Normal and hot icon side by side: the second frame shows under the pointer.
            QImage both(2 * w, h, QImage::Format_RGB32);
            if (!both.isNull()) {
                both.fill(Qt::black);
                QPainter p(&both);
                p.drawImage(0, 0, icon);
                p.drawImage(w, 0, skin.ToolbarHotImage->copy(tag * w, 0, w, h));
            }
            button->StateBitmap = both;
            button->FrameCount = 2;
        } else {
            button->StateBitmap = icon;
            button->FrameCount = 1;
        }
        button->Backdrop = img;
        button->SetSkinRect(TRect{0, 0, w + 4, h});
        if (skin.ToolbarLefts[size_t(tag)] >= 0) button->move(skin.ToolbarLefts[size_t(tag)], skin.ToolbarTop);
        button->Slice();
        setAnchors(button, skin.ToolbarAnchors);
    }
}

void TFPlayList::applyScrollButtons(const QImage& buttons) {
    // Two rows of three frames: the upper row the "up" buttons, the lower row the "down" ones.
    const int w = buttons.width(), half = buttons.height() / 2;
    const QImage up = buttons.copy(0, 0, w, half), down = buttons.copy(0, half, w, half);
    const std::pair<TImage*, const QImage*> parts[] = {
        {btnbarpre, &up}, {btnpre, &up}, {btnbarnext, &down}, {btnNext, &down}};
    for (const auto& [button, strip] : parts) {
        button->StateBitmap = strip->convertToFormat(QImage::Format_RGB32);
        button->FrameCount = 3;
        button->Backdrop = img;
        button->resize(w / 3, half);
        button->SetSkinRect(TRect{0, 0, w / 3, half});
        button->Slice();
    }
}

void TFPlayList::PaintSkinBackground() {
    if (img->Picture().size() != size())
        img->Picture() = QImage(size(), QImage::Format_RGB32);  // opaque: drawn without blending
    PaintNineSlice(img->Picture(), SkinBackground, ResizeRect);
    img->update();
}

void TFPlayList::ShapeWindow() { setMask(ShapeRegion(img->Picture())); }
