#include "app/base/DisplayProfile.h"

#include <cstdlib>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atomNamed(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                         &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

}  // namespace

std::vector<uint8_t> displayProfile(const QWidget& widget) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return {};
    const QScreen* screen = widget.screen();
    const int monitor = screen ? static_cast<int>(QGuiApplication::screens().indexOf(const_cast<QScreen*>(screen))) : 0;
    const std::string name = monitor > 0 ? "_ICC_PROFILE_" + std::to_string(monitor) : "_ICC_PROFILE";
    const xcb_atom_t atom = atomNamed(connection, name);
    if (atom == XCB_ATOM_NONE) return {};
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem) return {};
    const xcb_window_t root = screens.data->root;
    // The length is asked for in 32-bit units; one more than the bound tells an oversized one.
    xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, root, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxDisplayProfileBytes / 4 + 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 8 || reply->bytes_after > 0) return {};
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0 || static_cast<uint32_t>(length) > kMaxDisplayProfileBytes) return {};
    const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint8_t>(bytes, bytes + length);
}
