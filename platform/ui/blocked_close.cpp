#include "platform/ui/blocked_close.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform::ui {

namespace {

// An atom the X server already knows (the window manager's protocol names
// are known once a window manager runs); 0 when it does not.
uint32_t KnownAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(
        connection, /*only_if_exists=*/1, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return 0;
    const uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

BlockedCloseWatch::BlockedCloseWatch(QWidget* window, std::function<void()> closed)
    : window_(window), closed_(std::move(closed)) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    protocols_ = KnownAtom(connection, "WM_PROTOCOLS");
    delete_window_ = KnownAtom(connection, "WM_DELETE_WINDOW");
    if (protocols_ == 0 || delete_window_ == 0) {
        delete_window_ = 0;
        return;
    }
    app->installNativeEventFilter(this);
}

BlockedCloseWatch::~BlockedCloseWatch() {
    if (watching()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool BlockedCloseWatch::nativeEventFilter(const QByteArray& type, void* message,
                                          qintptr* /*result*/) {
    if (!window_ || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE) return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    if (request->format != 32 || request->type != protocols_ ||
        request->data.data32[0] != delete_window_)
        return false;
    // internalWinId: 0 (never this request's window) before the window has
    // one, and asking makes none.
    if (window_->internalWinId() == 0 || request->window != window_->internalWinId()) return false;
    // Not blocked: Qt hands the close to the window itself.
    const QWindow* modal = QGuiApplication::modalWindow();
    if (!modal || modal == window_->windowHandle()) return false;
    // Never from inside the X event's handling: the owner may end windows.
    QMetaObject::invokeMethod(window_.data(), closed_, Qt::QueuedConnection);
    return false;
}

}  // namespace platform::ui
