#pragma once

#include <QPointer>
#include <Qt>

class QWidget;

// The halves of a window's flash or blink and its end. On X11 the "off" half minimises the
// window. A Wayland client cannot bring back a window it minimised (the shell protocol has no way
// back, and some compositors have no task bar to do it), so there the "off" half unmaps the
// window (hides it) and the next "on" half maps it again. The flash ends where it started: shown
// if the window was shown, hidden (in the notification area) if it was hidden.
class WindowFlash {
public:
    enum class Off { Minimise, Unmap };

    explicit WindowFlash(QWidget *window, Off off = platformOff());

    // Shown, not minimised, raised and painted.
    void on();
    void off();
    // Back to the state the window had when the flash began. A window minimised on Wayland comes
    // back shown: minimised again it could be out of reach for good.
    void end();
    bool unmaps() const { return m_off == Off::Unmap; }

    // Unmap under a Wayland platform, else Minimise. Tests may fix the answer.
    static Off platformOff();
    static void setPlatformOffForTests(Off off);
    static void clearPlatformOffForTests();

    // Brings the window back shown and not minimised. Where minimising cannot be undone by the
    // program (Wayland), a minimised window is unmapped first so that it is mapped afresh.
    static void showRestored(QWidget *window, Off off = platformOff());

private:
    QPointer<QWidget> m_window;
    Off m_off;
    Qt::WindowStates m_state;
    bool m_visible = false;
};
