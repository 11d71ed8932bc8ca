// A small X11 client for the window closing tests: opens one top-level window per pair of
// arguments (title, class), answers the close request by destroying that window and writes
// "closed <index>" for it; ends when every window is closed. A window whose class ends in "!"
// (the mark is dropped) takes no close request.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace {

xcb_atom_t intern(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

}  // namespace

int main(int argc, char **argv) {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t protocols = intern(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = intern(c, "WM_DELETE_WINDOW");
    const xcb_atom_t netName = intern(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");

    std::vector<xcb_window_t> windows;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string title = argv[i];
        std::string cls = argv[i + 1];
        const bool refusesClose = !cls.empty() && cls.back() == '!';
        if (refusesClose)
            cls.pop_back();
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 20 * int(windows.size()), 20,
                          200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netName, utf8, 8, uint32_t(title.size()),
                            title.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, utf8, 8,
                            uint32_t(title.size()), title.data());
        const std::string wmClass = cls + '\0' + cls + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(wmClass.size()), wmClass.data());
        if (!refusesClose)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, protocols, XCB_ATOM_ATOM, 32, 1,
                                &deleteWindow);
        xcb_map_window(c, w);
        windows.push_back(w);
    }
    xcb_flush(c);

    // Ready once every window is on the screen (with a window manager: once it manages them).
    size_t mapped = 0;
    size_t open = windows.size();
    if (open == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
    }
    while (open > 0) {
        xcb_generic_event_t *event = xcb_wait_for_event(c);
        if (!event)
            break;  // the X server went away, or the window manager killed the client
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && ++mapped == windows.size()) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
            if (message->type == protocols && message->data.data32[0] == deleteWindow) {
                for (size_t i = 0; i < windows.size(); ++i) {
                    if (windows[i] == message->window) {
                        xcb_destroy_window(c, windows[i]);
                        xcb_flush(c);
                        windows[i] = XCB_WINDOW_NONE;
                        --open;
                        std::printf("closed %zu\n", i);
                        std::fflush(stdout);
                    }
                }
            }
        }
        free(event);
    }
    xcb_disconnect(c);
    return 0;
}
