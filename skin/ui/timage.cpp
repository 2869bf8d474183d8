#include "timage.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
bool emptyRect(const TRect& r) { return r.Right == r.Left || r.Bottom == r.Top; }
}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {}

TImage::~TImage() = default;

void TImage::SetPicture(const QImage& picture) {
    m_picture = picture.convertToFormat(QImage::Format_ARGB32);
    if (m_autoSize && !m_picture.isNull()) resize(m_picture.size());
    update();
}

void TImage::SetAutoSize(bool on) {
    m_autoSize = on;
    if (on && !m_picture.isNull()) resize(m_picture.size());
}

void TImage::LoadFrames(const QImage& bitmap) {
    StateBitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    Slice();
}

void TImage::Slice() {
    const int frames = FrameCount > 0 ? FrameCount : 1;
    FrameWidth = StateBitmap.width() / frames;
    FrameHeight = StateBitmap.height();

    // A new picture of one frame's size; what the old one held stays where the two overlap
    // (a control without a backdrop draws its frame over that).
    QImage picture(std::max(FrameWidth, 0), std::max(FrameHeight, 0), QImage::Format_ARGB32);
    if (!picture.isNull()) {
        picture.fill(Qt::transparent);
        if (!m_picture.isNull()) {
            QPainter p(&picture);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, m_picture);
        }
    }
    m_picture = picture;

    if (emptyRect(m_skinRect)) m_skinRect = TRect{0, 0, FrameWidth, FrameHeight};
    // 64 bits: a skin rectangle from outside may span more than an int.
    auto extent = [](int32_t from, int32_t to) {
        return int(std::clamp<int64_t>(int64_t(to) - from, 0, QWIDGETSIZE_MAX));
    };
    resize(extent(m_skinRect.Left, m_skinRect.Right), extent(m_skinRect.Top, m_skinRect.Bottom));

    NormalRect = TRect{0, 0, FrameWidth, FrameHeight};
    // A single frame under the pointer is drawn from (1, 1): slightly enlarged and shifted.
    HoverRect = frames == 1 ? TRect{1, 1, FrameWidth, FrameHeight} : TRect{FrameWidth, 0, 2 * FrameWidth, FrameHeight};
    PressedRect = frames < 3 ? NormalRect : TRect{2 * FrameWidth, 0, 3 * FrameWidth, FrameHeight};

    compose(Latched ? PressedRect : NormalRect);
}

void TImage::Recompose() {
    if (!StateBitmap.isNull()) compose(m_shown);
}

void TImage::compose(const TRect& source) {
    m_shown = source;
    if (m_picture.isNull()) return;
    if (Backdrop && !Backdrop->Picture().isNull()) {
        // The background under this control: the backdrop fills the window, so the control's
        // place in its parent is the place in the backdrop's picture. Only the part that lies
        // inside the backdrop is copied.
        const QImage& back = Backdrop->Picture();
        const QRect area = QRect(x(), y(), FrameWidth, FrameHeight).intersected(back.rect());
        if (!area.isEmpty()) {
            QPainter p(&m_picture);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(area.topLeft() - QPoint(x(), y()), back, area);
        }
    }
    DrawTransparent(m_picture, StateBitmap, TRect{0, 0, FrameWidth, FrameHeight}, TransparentColor, source);
    update();
}

void TImage::composeIfBackdrop(const TRect& source) {
    if (Backdrop) compose(source);
}

void TImage::paintEvent(QPaintEvent*) {
    if (m_picture.isNull()) return;
    QPainter p(this);
    if (Stretch) {
        p.drawImage(rect(), m_picture);  // no smooth transform: plain stretching
    } else if (Center) {
        p.drawImage((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2, m_picture);
    } else {
        p.drawImage(0, 0, m_picture);
    }
}

void TImage::enterEvent(QEnterEvent* event) {
    emit MouseEnter(this);
    composeIfBackdrop(Latched ? PressedRect : HoverRect);
    QWidget::enterEvent(event);
}

void TImage::leaveEvent(QEvent* event) {
    emit MouseLeave(this);
    composeIfBackdrop(Latched ? PressedRect : NormalRect);
    QWidget::leaveEvent(event);
}

void TImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_pressedLeft = true;
    pressed(event);
}

void TImage::pressed(QMouseEvent* event) {
    composeIfBackdrop(PressedRect);
    const QPoint pos = event->position().toPoint();
    emit MouseDown(this, event->button(), event->modifiers(), pos.x(), pos.y());
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    emit MouseMove(this, event->modifiers(), pos.x(), pos.y());
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const bool inside = rect().contains(pos);
    // The click comes first, so a click handler that flips Latched (mute) is shown by the frame
    // composed on this release.
    if (event->button() == Qt::LeftButton && m_pressedLeft) {
        m_pressedLeft = false;
        if (inside) {
            QPointer<TImage> self(this);
            emit Click(this);
            if (!self) return;  // the handler destroyed the control
        }
    }
    composeIfBackdrop(Latched ? PressedRect : (inside ? HoverRect : NormalRect));
    emit MouseUp(this, event->button(), event->modifiers(), pos.x(), pos.y());
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click shows the pressed frame and is a mouse-down, but it
    // arms no click: its release must not click again, so a double click is one click, then
    // one double click (a double-clicked "Next" skips one track).
    m_pressedLeft = false;
    pressed(event);
    emit DblClick(this);
}
