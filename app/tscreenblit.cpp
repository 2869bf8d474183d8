/*
 * Writes a 32-bit QImage into a widget's area of its X11 window with one xcb_put_image. Copy
 * checks the platform, the picture and the window. For each new top-level window it calls prepare,
 * which checks byte order, depth, pixmap format and visual masks and then creates a graphics
 * context. The connection, window, context and depth are kept between calls, and release drops the
 * context before each re-preparation.
 */
#include "tscreenblit.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>

TScreenBlit::~TScreenBlit() { release(); }

void TScreenBlit::release() {
    // The context is freed only while a connection is known. Clearing m_window makes the next Copy
    // prepare again.
    if (m_connection && m_gc) xcb_free_gc(m_connection, m_gc);
    m_gc = 0;
    m_window = 0;
    m_usable = false;
}

// Once per window: its depth and visual must take 32-bit pixels 0x??RRGGBB as they lie in
// memory.
bool TScreenBlit::prepare(uint32_t window) {
    release();
    // The window is recorded before any check, so a window that fails is not probed again on every
    // frame; Copy then returns false through m_usable.
    m_window = window;
    xcb_connection_t* c = m_connection;
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const uint8_t depth = geometry ? geometry->depth : 0;
    const xcb_visualid_t visual = attributes ? attributes->visual : 0;
    free(geometry);
    free(attributes);
    if (depth != 24 && depth != 32) return false;
    bool bits32 = false;
    // The last listed pixmap format of this depth decides whether its pixels take 32 bits.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) bits32 = f.data->bits_per_pixel == 32;
    bool rgb = false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem && !rgb; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem && !rgb; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual) {
                    rgb = v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
                    break;
                }
    if (!bits32 || !rgb) return false;
    m_gc = xcb_generate_id(c);
    xcb_create_gc(c, m_gc, window, 0, nullptr);
    m_depth = depth;
    m_usable = true;
    return true;
}

bool TScreenBlit::Copy(const QWidget* widget, const QImage& picture) {
    // Only on the xcb platform: others (offscreen) may offer the interface without a connection.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !widget || picture.isNull() || picture.depth() != 32) return false;
    const QWidget* top = widget->window();
    if (!top->isVisible() || !top->windowHandle() || top->windowHandle()->devicePixelRatio() != 1.0) return false;
    // A context belongs to its connection, so release runs while m_connection still names the old
    // one.
    if (m_connection != x11->connection()) {
        release();
        m_connection = x11->connection();
    }
    const auto window = uint32_t(top->winId());
    if (window != m_window && !prepare(window)) return false;
    if (!m_usable) return false;
    const uint32_t bytes = uint32_t(picture.sizeInBytes());
    // Rows must be packed without padding because the data goes as one block. The server's limit
    // is counted in 4-byte units, and 64 bytes are kept for the request's own header.
    if (picture.bytesPerLine() != picture.width() * 4 || bytes + 64 > xcb_get_maximum_request_length(m_connection) * 4)
        return false;
    const QPoint at = widget->mapTo(top, QPoint(0, 0));
    xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, m_gc, uint16_t(picture.width()),
                  uint16_t(picture.height()), int16_t(at.x()), int16_t(at.y()), 0, m_depth, bytes, picture.constBits());
    // No reply will push the request out, so it is flushed now.
    xcb_flush(m_connection);
    return true;
}
