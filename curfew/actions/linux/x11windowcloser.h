#pragma once

#include <QHash>

#include "curfew/actions/windowcloser.h"

struct xcb_connection_t;

// Other programs' top-level windows on an X11 desktop: the window manager's client list
// (_NET_CLIENT_LIST; the root's children where no window manager keeps one), their titles
// (_NET_WM_NAME, else WM_NAME) and classes (WM_CLASS). A close is the window's own close request
// (WM_DELETE_WINDOW), or the window manager's (_NET_CLOSE_WINDOW) for a window that takes none.
// The program's own windows are never listed.
class X11WindowCloser : public WindowCloser {
public:
    // On the program's own X11 connection; without one (Wayland, offscreen) nothing is seen.
    X11WindowCloser();
    explicit X11WindowCloser(xcb_connection_t *connection);

    bool canSeeOtherWindows() const override { return m_connection != nullptr; }
    QList<TopLevelWindow> topLevelWindows() override;
    bool requestClose(quint64 id) override;

private:
    quint32 atom(const char *name);

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    QHash<QByteArray, quint32> m_atoms;
};
