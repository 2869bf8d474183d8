#pragma once
// A picture copied straight into a widget's place in its X11 window, past Qt's backing store:
// one PutImage request and no reply to wait for. For a small area drawn many times a second
// (the bar's spectrum), where Qt's repaint of each frame costs many times the drawing itself.
// Qt does not know what was drawn so: its next repaint of the place shows what it paints there.
//
// UI thread only.
#include <QImage>
#include <cstdint>

class QWidget;
struct xcb_connection_t;

class TScreenBlit {
public:
    TScreenBlit() = default;
    ~TScreenBlit();
    TScreenBlit(const TScreenBlit&) = delete;
    TScreenBlit& operator=(const TScreenBlit&) = delete;

    // Copies `picture` (32 bits per pixel) to `widget`'s place in its top-level window. False
    // when that cannot be done here (not on X11, a scaled screen, a window that is not shown, a
    // visual or byte order the picture's pixels do not fit, a picture too large for one
    // request): the caller then paints the usual way.
    bool Copy(const QWidget* widget, const QImage& picture);

private:
    bool prepare(uint32_t window);
    void release();

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_window = 0;  // the window the values below are for
    uint32_t m_gc = 0;
    uint8_t m_depth = 0;
    bool m_usable = false;
};
