/*
 * Watches the X events Qt receives for one window: that window's destruction runs onDestroyed, and
 * a client message of the bar's atom carrying ORVELLO_BAR_MESSAGE runs onMessage. The atom is
 * interned once in the constructor; if there is no X11 connection or no reply, it stays 0 and
 * every event passes on.
 */
#include "tbarmessagefilter.h"

#include "orvellohook.h"

#include <QGuiApplication>
#include <cstring>
#include <xcb/xcb.h>

TBarMessageFilter::TBarMessageFilter(uint32_t window, std::function<void()> onMessage,
                                     std::function<void()> onDestroyed)
    : m_window(window), m_onMessage(std::move(onMessage)), m_onDestroyed(std::move(onDestroyed)) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return;
    xcb_connection_t* connection = x11->connection();
    const char* name = ORVELLO_BAR_MESSAGE_ATOM;
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (reply) {
        m_atom = reply->atom;
        free(reply);
    }
}

bool TBarMessageFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_atom == 0 || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // Masking with 0x7f clears the flag X sets on events delivered by SendEvent, so sent events
    // and server events match alike.
    if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
        auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        if (destroyed->window != m_window) return false;
        m_onDestroyed();
        return true;
    }
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
    // Format 32 is required for data32 to hold the message word.
    if (client->type != m_atom || client->window != m_window || client->format != 32) return false;
    if (client->data.data32[0] != ORVELLO_BAR_MESSAGE) return false;
    m_onMessage();
    return true;
}
