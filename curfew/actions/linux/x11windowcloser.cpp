/*
 * Lists and closes other programs' top-level windows over an X11 connection, by default the one Qt
 * itself uses. The constructor keeps the connection only when it is healthy and has a screen;
 * without it, every later call returns empty or false. topLevelWindows reads the window list from
 * the root, then sends all property requests before collecting any reply. requestClose picks the
 * close message from the window's WM_PROTOCOLS. Atom names are resolved through atom(), which
 * caches them in m_atoms for the object's lifetime.
 */
#include "x11windowcloser.h"

#include <cstring>
#include <vector>

#include <QGuiApplication>

#include <unistd.h>

// The X11 headers come last: their macros clash with Qt's names.
#include <xcb/xcb.h>

namespace {

// Yields null when the program is not a QGuiApplication or Qt is not running on X11.
xcb_connection_t *programConnection() {
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    // Under the offscreen platform the interface exists but has no connection.
    return x11 ? x11->connection() : nullptr;
}

// A property's value, empty when the window or the property is missing.
QByteArray propertyValue(xcb_connection_t *c, xcb_get_property_cookie_t cookie,
                         xcb_atom_t *type = nullptr) {
    // Waits for the reply to an earlier request. With no reply the result is an empty array and
    // *type is not written. The reply is allocated by xcb and freed here.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return QByteArray();
    const int length = xcb_get_property_value_length(reply);
    QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)), length);
    if (type)
        *type = reply->type;
    free(reply);
    return value;
}

xcb_get_property_cookie_t ask(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property,
                              xcb_atom_t type) {
    // Asks for at most 4096 32-bit units (16384 bytes) from offset 0, without deleting the
    // property; a longer value arrives cut off.
    return xcb_get_property(c, 0, w, property, type, 0, 4096);
}

// Reads the value as 32-bit ids in host byte order and drops a trailing partial word, so 10 bytes
// give 2 ids.
QList<quint32> windowList(const QByteArray &value) {
    QList<quint32> ids;
    for (int i = 0; i + 4 <= value.size(); i += 4) {
        quint32 id;
        std::memcpy(&id, value.constData() + i, 4);
        ids << id;
    }
    return ids;
}

}  // namespace

X11WindowCloser::X11WindowCloser() : X11WindowCloser(programConnection()) {}

// A null or broken connection, or one without screens, leaves m_connection null, and so
// canSeeOtherWindows false. The first screen's root is used.
X11WindowCloser::X11WindowCloser(xcb_connection_t *connection) {
    if (!connection || xcb_connection_has_error(connection))
        return;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (!screens.rem)
        return;
    m_connection = connection;
    m_root = screens.data->root;
}

// Interning with only_if_exists 0 creates the atom when the server lacks it. XCB_ATOM_NONE comes
// back on failure and is not cached, so the next call asks again.
quint32 X11WindowCloser::atom(const char *name) {
    const auto it = m_atoms.constFind(QByteArray(name));
    if (it != m_atoms.constEnd())
        return *it;
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const quint32 value = reply ? quint32(reply->atom) : quint32(XCB_ATOM_NONE);
    free(reply);
    if (value != XCB_ATOM_NONE)
        m_atoms.insert(QByteArray(name), value);
    return value;
}

QList<TopLevelWindow> X11WindowCloser::topLevelWindows() {
    QList<TopLevelWindow> result;
    if (!m_connection || xcb_connection_has_error(m_connection))
        return result;
    xcb_connection_t *c = m_connection;
    QList<quint32> ids =
        windowList(propertyValue(c, ask(c, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)));
    if (ids.isEmpty()) {
        // No window manager keeps a list: the root's children are the top-level windows.
        if (xcb_query_tree_reply_t *tree =
                xcb_query_tree_reply(c, xcb_query_tree(c, m_root), nullptr)) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                ids << children[i];
            free(tree);
        }
    }
    const xcb_atom_t netName = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    // All questions go out at once and the answers are collected after: one round trip.
    struct Asked {
        xcb_get_property_cookie_t netName, name, wmClass, pid;
    };
    // Cookies are kept in the order of ids, so the i-th entry answers the i-th window.
    std::vector<Asked> asked;
    asked.reserve(size_t(ids.size()));
    for (quint32 id : std::as_const(ids)) {
        asked.push_back({ask(c, id, netName, utf8),
                         ask(c, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY),
                         ask(c, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
                         ask(c, id, pidAtom, XCB_ATOM_CARDINAL)});
    }
    // Windows whose _NET_WM_PID is this process are skipped, while a window without that property
    // gives owner 0 and is listed. All four replies are collected before the skip, so none is left
    // unread.
    const quint32 self = quint32(getpid());
    for (int i = 0; i < ids.size(); ++i) {
        const Asked &a = asked[size_t(i)];
        TopLevelWindow w;
        w.id = ids[i];
        const QByteArray utf8Title = propertyValue(c, a.netName);
        xcb_atom_t nameType = XCB_ATOM_NONE;
        const QByteArray plainTitle = propertyValue(c, a.name, &nameType);
        const QByteArray wmClass = propertyValue(c, a.wmClass);
        const QByteArray pid = propertyValue(c, a.pid);
        quint32 owner = 0;
        if (pid.size() >= 4)
            std::memcpy(&owner, pid.constData(), 4);
        if (owner == self)
            continue;
        // The title is _NET_WM_NAME when that is non-empty. Otherwise it is WM_NAME, read as UTF-8
        // when its type is UTF8_STRING and as Latin-1 otherwise.
        if (!utf8Title.isEmpty())
            w.title = QString::fromUtf8(utf8Title);
        else
            w.title =
                nameType == utf8 ? QString::fromUtf8(plainTitle) : QString::fromLatin1(plainTitle);
        // WM_CLASS holds "instance\0class\0"; value(1) gives an empty string when the class part
        // is missing.
        const QList<QByteArray> parts = wmClass.split('\0');
        if (!parts.isEmpty())
            w.instance = QString::fromLocal8Bit(parts.value(0));
        w.className = QString::fromLocal8Bit(parts.value(1));
        result << w;
    }
    return result;
}

// True means only that the server raised no error for the send, not that the window closed.
// Without a connection the result is false.
bool X11WindowCloser::requestClose(quint64 id) {
    if (!m_connection || xcb_connection_has_error(m_connection))
        return false;
    xcb_connection_t *c = m_connection;
    const xcb_window_t window = xcb_window_t(id);
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    const QList<quint32> offered =
        windowList(propertyValue(c, ask(c, window, protocols, XCB_ATOM_ATOM)));

    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    xcb_void_cookie_t sent;
    // WM_DELETE_WINDOW goes to the window itself with an empty event mask, which delivers it to
    // the client that created the window.
    if (offered.contains(deleteWindow)) {
        event.type = protocols;
        event.data.data32[0] = deleteWindow;
        event.data.data32[1] = XCB_CURRENT_TIME;
        sent = xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                      reinterpret_cast<const char *>(&event));
    } else {
        // A window that takes no close request: the window manager closes it its own way.
        event.type = atom("_NET_CLOSE_WINDOW");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = 2;  // asked by a program acting for the user
        // Sent to the root with the substructure masks so that the window manager, which selects
        // them on the root, receives it.
        sent = xcb_send_event_checked(
            c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&event));
    }
    // request_check flushes the connection and waits for the server's verdict on the checked send.
    xcb_generic_error_t *error = xcb_request_check(c, sent);
    const bool ok = error == nullptr;
    free(error);
    return ok;
}
