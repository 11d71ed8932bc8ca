#pragma once

#include <QList>
#include <QString>

// One top-level window of the desktop: its title and its class (instance and class name).
struct TopLevelWindow {
    quint64 id = 0;
    QString title;
    QString instance;
    QString className;
};

// The desktop's top-level windows of other programs, and the polite close request.
class WindowCloser {
public:
    virtual ~WindowCloser() = default;
    // Whether other programs' windows can be seen at all (not on Wayland).
    virtual bool canSeeOtherWindows() const = 0;
    // One look at the top-level windows of other programs, in the desktop's order.
    virtual QList<TopLevelWindow> topLevelWindows() = 0;
    // Asks a window to close (as its close button would), without waiting for it.
    virtual bool requestClose(quint64 id) = 0;
};
