/*
 * Keeps a private Wayland connection that reports how long the seat has gone without input.
 * connect binds the seat and whichever idle protocol the compositor offers, then asks for a
 * one-second idle notification. The protocol's listeners call idled and resumed, which set m_idle
 * and restart m_sinceIdled. idleMs drains waiting events without blocking, through readEvents, and
 * turns that state into milliseconds. Every listener receives the WaylandIdleNotify pointer as its
 * user data, so the object must outlive the proxies that its destructor tears down.
 */
#include "waylandidlenotify.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

namespace {

// Runs once for each global the compositor announces during the first roundtrip. Only the first
// seat, ext notifier and KDE idle manager are bound, each at version 1. Later duplicates are
// passed over because their member is already set.
void registryGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                    uint32_t version) {
    auto *self = static_cast<WaylandIdleNotify *>(data);
    if (!self->m_seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
        self->m_seat =
            static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (!self->m_notifier &&
               std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
        self->m_notifier = static_cast<ext_idle_notifier_v1 *>(
            wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    } else if (!self->m_kdeIdle && std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
        self->m_kdeIdle = static_cast<org_kde_kwin_idle *>(
            wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
    (void)version;
}

// Removed globals are ignored: the bound proxies stay held until the destructor.
void registryGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kRegistryListener = {registryGlobal, registryGlobalRemove};

// Listener of the ext notification; data is the WaylandIdleNotify registered in connect.
void notificationIdled(void *data, ext_idle_notification_v1 *) {
    static_cast<WaylandIdleNotify *>(data)->idled();
}

void notificationResumed(void *data, ext_idle_notification_v1 *) {
    static_cast<WaylandIdleNotify *>(data)->resumed();
}

const ext_idle_notification_v1_listener kNotificationListener = {notificationIdled,
                                                                 notificationResumed};

// The same mapping for the KDE timeout, whose two events are idle and resumed.
void kdeIdle(void *data, org_kde_kwin_idle_timeout *) {
    static_cast<WaylandIdleNotify *>(data)->idled();
}

void kdeResumed(void *data, org_kde_kwin_idle_timeout *) {
    static_cast<WaylandIdleNotify *>(data)->resumed();
}

const org_kde_kwin_idle_timeout_listener kKdeTimeoutListener = {kdeIdle, kdeResumed};

}  // namespace

// Returning nullptr on any failure lets the unique_ptr run the destructor, which releases whatever
// was bound so far.
std::unique_ptr<WaylandIdleNotify> WaylandIdleNotify::connect(const QByteArray &displayName) {
    // Without a name libwayland would try "wayland-0", which may be another session's.
    if (displayName.isEmpty())
        return nullptr;
    std::unique_ptr<WaylandIdleNotify> self(new WaylandIdleNotify);
    self->m_display = wl_display_connect(displayName.constData());
    if (!self->m_display)
        return nullptr;
    self->m_registry = wl_display_get_registry(self->m_display);
    // The listener must be in place before the roundtrip so that the globals announced in reply
    // reach registryGlobal.
    wl_registry_add_listener(self->m_registry, &kRegistryListener, self.get());
    // The roundtrip blocks until the compositor has answered, so the registry has been fully
    // announced after it. A seat and at least one idle protocol are required.
    if (wl_display_roundtrip(self->m_display) < 0 || !self->m_seat ||
        (!self->m_notifier && !self->m_kdeIdle))
        return nullptr;
    // ext-idle-notify-v1 is preferred when both are offered; the KDE protocol is used only without
    // it.
    if (self->m_notifier) {
        self->m_notification = ext_idle_notifier_v1_get_idle_notification(
            self->m_notifier, kThresholdMs, self->m_seat);
        ext_idle_notification_v1_add_listener(self->m_notification, &kNotificationListener,
                                              self.get());
    } else {
        self->m_kdeTimeout =
            org_kde_kwin_idle_get_idle_timeout(self->m_kdeIdle, self->m_seat, kThresholdMs);
        org_kde_kwin_idle_timeout_add_listener(self->m_kdeTimeout, &kKdeTimeoutListener,
                                               self.get());
    }
    // A second roundtrip makes the compositor take in the new notification object, so a protocol
    // error shows here rather than at the first idleMs.
    if (wl_display_roundtrip(self->m_display) < 0)
        return nullptr;
    return self;
}

// A failed connect leaves m_display null and nothing bound. Objects are released children first
// (notification before notifier, timeout before manager), and the display is disconnected last
// since every proxy belongs to it.
WaylandIdleNotify::~WaylandIdleNotify() {
    if (!m_display)
        return;
    if (m_notification)
        ext_idle_notification_v1_destroy(m_notification);
    if (m_notifier)
        ext_idle_notifier_v1_destroy(m_notifier);
    if (m_kdeTimeout)
        org_kde_kwin_idle_timeout_release(m_kdeTimeout);
    if (m_kdeIdle)
        org_kde_kwin_idle_destroy(m_kdeIdle);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

const char *WaylandIdleNotify::protocol() const {
    // m_notification is created only on the ext path, so its presence names the protocol.
    return m_notification ? "ext-idle-notify-v1" : "org_kde_kwin_idle";
}

// Called during dispatch; restarting the timer at each idle event makes the elapsed time count
// from the latest one.
void WaylandIdleNotify::idled() {
    m_idle = true;
    m_sinceIdled.start();
}

void WaylandIdleNotify::resumed() {
    m_idle = false;
}

// This is libwayland's non-blocking read sequence. prepare_read fails while events are already
// queued, so those are dispatched until the queue is empty and the read can be prepared.
bool WaylandIdleNotify::readEvents() {
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0)
            return false;
    }
    // EAGAIN only means the socket buffer is full and is not taken as a broken link. A prepared
    // read must end in read_events or cancel_read, hence the cancel before returning.
    if (wl_display_flush(m_display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(m_display);
        return false;
    }
    // A zero timeout makes poll only check whether the socket holds data, so idleMs never waits.
    pollfd fd{wl_display_get_fd(m_display), POLLIN, 0};
    if (poll(&fd, 1, 0) > 0) {
        if (wl_display_read_events(m_display) < 0)
            return false;
    } else {
        // With nothing to read, the prepared read is given back.
        wl_display_cancel_read(m_display);
    }
    // Delivers the events just read, which calls idled or resumed.
    return wl_display_dispatch_pending(m_display) >= 0;
}

// Example: idled arrived 4000 ms ago with no resume since, so *ms is 1000 + 4000 = 5000; after
// resumed it is 0. On false, *ms is left untouched.
bool WaylandIdleNotify::idleMs(qint64 *ms) {
    if (!readEvents())
        return false;
    // The compositor speaks once the threshold has passed; before that the seat counts as busy.
    *ms = m_idle ? kThresholdMs + m_sinceIdled.elapsed() : 0;
    return true;
}
