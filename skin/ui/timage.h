#pragma once
// TImage: the skinned image control of the bar and the playlist window. It shows one frame of a
// frame strip (normal, under the pointer, pressed) composed over the window's background image
// (`Backdrop`), and switches frames as the pointer enters, leaves, presses and releases it.
// Without a skin it is a plain image control that paints its picture.
//
// All of it runs on the UI thread.
#include "skinhelpers.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

    // Copies the strip into StateBitmap and runs Slice. Set FrameCount and Backdrop first, so
    // the first composed frame already lies over the background.
    void LoadFrames(const QImage& bitmap);
    // Recomputes frames, size and picture from StateBitmap, FrameCount and the skin rectangle,
    // then composes the normal frame (the pressed one when Latched).
    void Slice();
    // Composes the frame shown now once more, over the backdrop at the control's current place
    // (a control that a layout or its anchors moved).
    void Recompose();

    // The picture the control paints. Callers may draw into it directly and call update().
    QImage& Picture() { return m_picture; }
    const QImage& Picture() const { return m_picture; }
    void SetPicture(const QImage& picture);

    const TRect& SkinRect() const { return m_skinRect; }
    void SetSkinRect(const TRect& rect) { m_skinRect = rect; }

    // How the picture is painted: unscaled at the top left (default), centred, or stretched
    // to the control (plain stretching). AutoSize makes the control take the picture's size.
    bool Center = false;
    bool Stretch = false;
    void SetAutoSize(bool on);
    bool AutoSize() const { return m_autoSize; }

    QImage StateBitmap;         // the whole frame strip
    int FrameCount = 1;         // 1 to 4
    QPointer<TImage> Backdrop;  // the window's background image; not owned
    TColor TransparentColor = kTransparentColor;
    bool Latched = false;  // every state shows the pressed frame
    int Tag = 0;

    TRect NormalRect, HoverRect, PressedRect;
    int FrameWidth = 0, FrameHeight = 0;

signals:
    void MouseEnter(TImage* sender);
    void MouseLeave(TImage* sender);
    // The framework's events of an image control. Click comes before MouseUp; a double click
    // gives one Click (on the first release), then DblClick (on the second press).
    void Click(TImage* sender);
    void DblClick(TImage* sender);
    void MouseDown(TImage* sender, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseMove(TImage* sender, Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseUp(TImage* sender, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Copies the backdrop under the control into the picture (when there is a backdrop), then
    // draws the source rectangle of StateBitmap over it, stretched to one frame.
    void compose(const TRect& source);
    // Pointer events change the frame only over a backdrop.
    void composeIfBackdrop(const TRect& source);
    // A press of any kind: the pressed frame, then MouseDown.
    void pressed(QMouseEvent* event);

    QImage m_picture;
    TRect m_skinRect;
    TRect m_shown;  // the source rectangle of the frame composed last
    bool m_autoSize = false;
    bool m_pressedLeft = false;  // a single left press began on this control (for Click)
};
