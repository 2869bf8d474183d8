// The bar's layout, its Button Visible submenu and the drawing of the progress and volume bars.
#include "barlayout.h"
#include "tbarform.h"
#include "tfoptions.h"
#include "timage.h"
#include "tsettingsfile.h"
#include "tskinpackage.h"
#include "transportrules.h"

#include <QAction>
#include <QMenu>
#include <QPainter>

namespace {

// The background under `area` of the bar copied into the top left of `picture`.
void copyBackground(QImage& picture, const QImage& background, const QRect& area) {
    // A zero-width picture, such as withWidth makes for a negative width, is null and left
    // untouched.
    if (picture.isNull()) return;
    QPainter p(&picture);
    // Source mode makes the transparent fill replace the old pixels instead of blending into them;
    // the area is given in bar coordinates, so the background under the control lands at the
    // picture's origin.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(picture.rect(), Qt::transparent);
    p.drawImage(QPoint(0, 0), background, area);
}

// `picture` made `width` wide; what it held stays where the two overlap.
QImage withWidth(const QImage& picture, int width) {
    if (picture.width() == width) return picture;
    QImage out(std::max(width, 0), picture.height(), QImage::Format_ARGB32);
    if (out.isNull()) return out;
    out.fill(Qt::transparent);
    QPainter p(&out);
    // Growing leaves the new right part transparent, and shrinking crops from the right.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, picture);
    return out;
}

}  // namespace

void TBarForm::showProgress(bool shown) {
    imgProgress->setVisible(shown);
    // The thumb follows its bar only when the skin gave it a picture (Tag above 0).
    btnthumb->setVisible(shown && btnthumb->Tag > 0);
    VisibleItems[8]->setChecked(shown);
}

void TBarForm::showVolume(bool shown) {
    imgVol->setVisible(shown);
    btnvthumb->setVisible(shown && btnvthumb->Tag > 0);
    VisibleItems[9]->setChecked(shown);
}

void TBarForm::BarLayout() {
    const TSettingsRead settings = ReadSkinSettings(SettingsFileName, CurrentSkinName);
    // An unreadable file is reported and the layout still runs with the values held now; only a
    // found section replaces them.
    if (settings.State == TSettingsState::Unreadable) ReportUnreadableSettings(SettingsFileName, settings.Error);
    if (settings.State == TSettingsState::Found) {
        if (settings.Values.ButtonOrder) ButtonOrder = *settings.Values.ButtonOrder;
        if (settings.Values.ButtonCheck) ButtonCheck = *settings.Values.ButtonCheck;
        showProgress(ShownBy(settings.Values.ProgressShow));
        showVolume(ShownBy(settings.Values.VolumnShow));
    }

    btnPlay->hide();
    TBarLayoutInput in;
    in.ButtonOrder = ButtonOrder;
    in.ButtonCheck = ButtonCheck;
    in.BarEdge = BarEdge;
    for (int slot = 0; slot < kBarSlotCount; ++slot) {
        // Every slot is hidden first; widths are read regardless of visibility, and the loop below
        // shows only what the layout marks visible.
        SlotControl(slot)->hide();
        in.Widths[size_t(slot)] = SlotControl(slot)->width();
    }
    in.ProgressLeft = imgProgress->x();
    in.ProgressPictureWidth = imgProgress->Picture().width();
    in.VolumeSkinLeft = imgVol->SkinRect().Left;
    in.VolumeWidth = imgVol->width();
    const TBarLayout layout = ComputeBarLayout(in);

    for (int slot = 0; slot < kBarSlotCount; ++slot) {
        QWidget* control = SlotControl(slot);
        const bool visible = layout.Visible[size_t(slot)];
        control->setVisible(visible);
        VisibleItems[size_t(slot)]->setChecked(visible);
        if (const std::optional<int> left = layout.Left[size_t(slot)]) {
            // Skinned buttons are recomposed over the background at their new place; pVis is a
            // plain widget and only moves.
            if (auto* skinned = qobject_cast<TImage*>(control))
                placeSkinned(skinned, *left, control->y());
            else
                control->move(*left, control->y());
        }
    }
    // Play and pause share the "Play" slot.
    btnPlay->setVisible(btnPause->isVisibleTo(this));
    // Placed after the loop, so btnPlay lands where btnPause was just put.
    placeSkinned(btnPlay, btnPause->x(), btnPause->y());

    BarWidth = layout.BarWidth;
    resize(BarWidth, height());

    // The progress picture gets its new width first and the widget follows it; Timer_stepTimer
    // then repaints at that width.
    imgProgress->Picture() = withWidth(imgProgress->Picture(), layout.ProgressPictureWidth);
    imgProgress->resize(imgProgress->Picture().width(), imgProgress->height());
    Timer_stepTimer();

    // The volume bar goes the other way: the widget takes the width and the picture follows the
    // widget.
    imgVol->resize(layout.VolumeWidth, imgVol->height());
    imgVol->Picture() = withWidth(imgVol->Picture(), imgVol->width());
    DrawVolumeBar();

    // Called last, when every size is final.
    HookChangeSize(BarWidth);
}

void TBarForm::btnVisibleClick(QAction* item) {
    // The item's check mark was flipped by its trigger.
    const int tag = item->data().toInt();
    const bool checked = item->isChecked();
    if (tag < kBarSlotCount) {
        // A slot that the order does not name has no flag to change.
        if (const std::optional<QString> check = SetSlotCheck(ButtonOrder, ButtonCheck, tag, checked)) {
            ButtonCheck = *check;
            WriteSkinSettings(SettingsFileName, CurrentSkinName,
                              {{"button_order", ButtonOrder}, {"button_check", ButtonCheck}});
        }
    } else {
        // Tag 8 writes progress_show, and every other tag here writes volumn_show.
        WriteSkinSettings(
            SettingsFileName, CurrentSkinName,
            {{tag == 8 ? "progress_show" : "volumn_show", checked ? QStringLiteral("true") : QStringLiteral("false")}});
    }
    // Rereads the settings just written, so the change takes effect through the same path as a
    // start.
    BarLayout();
}

void TBarForm::Timer_stepTimer() {
    // While the thumb is dragged, the timer leaves the bar alone.
    if (ThumbDragging) return;
    PaintProgress(EnginePosition(), EnginePlayLength());
}

void TBarForm::PaintProgress(uint32_t position, uint32_t length) {
    QImage& picture = imgProgress->Picture();
    copyBackground(picture, img->Picture(), imgProgress->geometry());
    if (length > 0 && !picture.isNull()) {
        // Without a length, only the background is restored and the thumb stays where it is.
        const int fill = ProgressFill(imgProgress->width(), position, length);
        QPainter p(&picture);
        p.drawImage(QRect(0, 0, fill, imgProgress->height()), imgProgFill->Picture());
        p.end();
        placeSkinned(btnthumb, ThumbLeftAt(imgProgress->x() + fill, btnthumb->width()), btnthumb->y());
    }
    imgProgress->update();
}

void TBarForm::DrawVolumeBar() {
    QImage& picture = imgVol->Picture();
    copyBackground(picture, img->Picture(), imgVol->geometry());
    if (!picture.isNull()) {
        const int fill = VolumeFill(EngineVolume(), imgVol->width());
        QPainter p(&picture);
        p.drawImage(QRect(0, 0, fill, imgVol->height()), imgvolFill->Picture());
    }
    imgVol->update();
}

void TBarForm::Options1Click() {
    // The dialog frees itself when it closes. Without a parent: the bar lives inside another
    // program's window, and a dialog's parent must be a top-level window.
    auto* options = new TFOptions(SettingsFileName, CurrentSkinName, ButtonOrder, ButtonCheck,
                                  imgProgress->isVisibleTo(this), imgVol->isVisibleTo(this));
    // exec runs modally; Cancel leaves the layout as it was.
    if (options->exec() == QDialog::Accepted) BarLayout();
}
