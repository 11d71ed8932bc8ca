/*
 * Carries a window through the halves of a flash and back to where it started. The constructor
 * records the window's state and visibility. on() and off() alternate between shown-and-raised and
 * either minimised or hidden. end() puts back what was recorded. platformOff() chooses hiding
 * under Wayland platforms and minimising elsewhere, unless a test has fixed the choice in an
 * optional that every WindowFlash shares.
 */
#include "windowflash.h"

#include <QGuiApplication>
#include <QWidget>
#include <optional>

namespace {

// A function-local static: empty until a test sets it, and shared by every WindowFlash in the
// process.
std::optional<WindowFlash::Off> &fixedOff() {
    static std::optional<WindowFlash::Off> off;
    return off;
}

}  // namespace

WindowFlash::WindowFlash(QWidget *window, Off off) : m_window(window), m_off(off) {
    if (m_window) {
        m_state = m_window->windowState();
        m_visible = m_window->isVisible();
    }
}

WindowFlash::Off WindowFlash::platformOff() {
    if (fixedOff())
        return *fixedOff();
    // "wayland", "wayland-egl", "wayland-brcm", ...
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ? Off::Unmap
                                                                                : Off::Minimise;
}

void WindowFlash::setPlatformOffForTests(Off off) {
    fixedOff() = off;
}

void WindowFlash::clearPlatformOffForTests() {
    fixedOff().reset();
}

void WindowFlash::showRestored(QWidget *window, Off off) {
    if (!window)
        return;
    // Only a window that is both visible and minimised is hidden first; a window that is already
    // hidden is just shown below.
    if (off == Off::Unmap && window->isVisible() && window->isMinimized())
        window->hide();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
}

void WindowFlash::on() {
    if (!m_window)
        return;
    showRestored(m_window, m_off);
    m_window->raise();
    m_window->repaint();
}

void WindowFlash::off() {
    if (!m_window)
        return;
    if (m_off == Off::Unmap)
        m_window->hide();
    else
        m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
}

void WindowFlash::end() {
    if (!m_window)
        return;
    // A window that was hidden when the flash began ends hidden, with the state recorded at
    // construction put back.
    if (!m_visible) {
        m_window->hide();
        m_window->setWindowState(m_state);
        return;
    }
    // m_state is the state captured at construction; under Unmap its minimised flag is dropped
    // before it is applied.
    m_window->setWindowState(m_off == Off::Unmap ? m_state & ~Qt::WindowMinimized : m_state);
    m_window->show();
}
