#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <memory>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

// The idle time a Wayland compositor reports through ext-idle-notify-v1, or where it offers only
// that, KDE's older org_kde_kwin_idle (wlroots 0.15 desktops such as sway 1.7): either says when
// the seat has been left alone for a short threshold and when input comes again, and the idle time
// is counted on from there. The connection to the compositor is its own (WAYLAND_DISPLAY), so the
// answer is the compositor's whether Qt itself runs natively or under Xwayland.
class WaylandIdleNotify {
public:
    static constexpr int kThresholdMs = 1000;

    // Null where there is no compositor or it offers neither protocol and no seat.
    static std::unique_ptr<WaylandIdleNotify> connect(const QByteArray &displayName);
    // The protocol in use: "ext-idle-notify-v1" or "org_kde_kwin_idle".
    const char *protocol() const;
    ~WaylandIdleNotify();
    WaylandIdleNotify(const WaylandIdleNotify &) = delete;
    WaylandIdleNotify &operator=(const WaylandIdleNotify &) = delete;

    // Reads what the compositor has sent, without waiting. False once the connection is broken.
    bool idleMs(qint64 *ms);

    // The protocol's two events.
    void idled();
    void resumed();

    // Filled in while the registry is read.
    wl_seat *m_seat = nullptr;
    ext_idle_notifier_v1 *m_notifier = nullptr;
    org_kde_kwin_idle *m_kdeIdle = nullptr;

private:
    WaylandIdleNotify() = default;
    bool readEvents();

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    ext_idle_notification_v1 *m_notification = nullptr;
    org_kde_kwin_idle_timeout *m_kdeTimeout = nullptr;
    bool m_idle = false;
    QElapsedTimer m_sinceIdled;
};
