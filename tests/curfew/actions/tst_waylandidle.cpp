/*
 * Runs WaylandIdleNotify and LinuxIdleTimeSource against a small in-process Wayland server.
 * TestCompositor offers a seat and, per Offers, the ext-idle-notify-v1 notifier,
 * org_kde_kwin_idle, both or neither. Its event loop runs on its own thread. The test queues idle
 * and resumed events under a mutex, and that thread sends them to every live notification or
 * timeout object on its next turn. Before each test, init() points XDG_RUNTIME_DIR at a fresh
 * temporary folder, so the auto-named sockets land there.
 */
#include <wayland-server.h>

#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

#include "curfew/actions/linux/linuxidletimesource.h"
#include "curfew/actions/linux/waylandidlenotify.h"
#include "ext-idle-notify-v1-server-protocol.h"
#include "kde-idle-server-protocol.h"

namespace {

// A compositor of the test's own on a socket in a private folder: a seat and, when asked for,
// one of the idle protocols. Its loop runs on a thread; the test tells it when the seat went idle.
class TestCompositor {
public:
    // NoIdle offers only the seat, so a client finds no idle protocol to bind.
    enum Offers { NoIdle, ExtIdleNotify, KdeIdle, Both };
    explicit TestCompositor(Offers offers) {
        m_display = wl_display_create();
        // wl_display_add_socket_auto picks a free wayland-N name in XDG_RUNTIME_DIR and returns
        // it. socket() hands that name to the client under test.
        m_socket = wl_display_add_socket_auto(m_display);
        // The idle globals get this as user data, so their requests can reach m_notifications,
        // m_kdeTimeouts and requestedTimeout.
        wl_global_create(m_display, &wl_seat_interface, 1, this, bindSeat);
        if (offers == KdeIdle || offers == Both)
            wl_global_create(m_display, &org_kde_kwin_idle_interface, 1, this, bindKdeIdle);
        if (offers == ExtIdleNotify || offers == Both)
            wl_global_create(m_display, &ext_idle_notifier_v1_interface, 1, this, bindNotifier);
        // Dispatch waits at most 20 ms, so queued events go out within a turn even with no client
        // traffic. The flush after sendPending is what writes them to the socket.
        m_thread = std::thread([this] {
            wl_event_loop *loop = wl_display_get_event_loop(m_display);
            while (!m_stop) {
                wl_event_loop_dispatch(loop, 20);
                sendPending();
                wl_display_flush_clients(m_display);
            }
        });
    }
    // The loop thread is stopped and joined before clients and display are destroyed, so it never
    // dispatches on a freed display.
    ~TestCompositor() {
        m_stop = true;
        m_thread.join();
        wl_display_destroy_clients(m_display);
        wl_display_destroy(m_display);
    }
    QByteArray socket() const { return m_socket; }
    // Sent from the compositor's thread at its next turn.
    void sendIdled() { queue(1); }
    void sendResumed() { queue(2); }
    // Set on the loop thread and read by the test thread, hence atomic. It is -1 until a client
    // asks for a notification.
    std::atomic<int> requestedTimeout{-1};

private:
    static void bindSeat(wl_client *client, void *, uint32_t version, uint32_t id) {
        wl_resource *seat = wl_resource_create(client, &wl_seat_interface, int(version), id);
        // The seat gets no request handlers; it is bound only so a client has a seat to name when
        // it asks for a notification.
        wl_resource_set_implementation(seat, nullptr, nullptr, nullptr);
    }
    static void destroyResource(wl_client *, wl_resource *resource) {
        wl_resource_destroy(resource);
    }
    // Destroy hook: removes the resource from the list before it is freed, so sendPending never
    // sends to a destroyed object.
    static void notificationGone(wl_resource *resource) {
        auto *self = static_cast<TestCompositor *>(wl_resource_get_user_data(resource));
        self->m_notifications.removeAll(resource);
    }
    // The seat argument is ignored, so every notification gets the same events whatever seat it
    // names.
    static void getNotification(wl_client *client, wl_resource *notifier, uint32_t id,
                                uint32_t timeout, wl_resource *) {
        auto *self = static_cast<TestCompositor *>(wl_resource_get_user_data(notifier));
        wl_resource *n = wl_resource_create(client, &ext_idle_notification_v1_interface, 1, id);
        static const struct ext_idle_notification_v1_interface impl = {destroyResource};
        wl_resource_set_implementation(n, &impl, self, notificationGone);
        self->m_notifications << n;
        // Keeps the timeout of the latest request, in milliseconds.
        self->requestedTimeout = int(timeout);
    }
    static void bindNotifier(wl_client *client, void *data, uint32_t version, uint32_t id) {
        wl_resource *notifier =
            wl_resource_create(client, &ext_idle_notifier_v1_interface, int(version), id);
        static const struct ext_idle_notifier_v1_interface impl = {destroyResource,
                                                                   getNotification};
        wl_resource_set_implementation(notifier, &impl, data, nullptr);
    }
    static void kdeTimeoutGone(wl_resource *resource) {
        auto *self = static_cast<TestCompositor *>(wl_resource_get_user_data(resource));
        self->m_kdeTimeouts.removeAll(resource);
    }
    // The KDE request carries the seat before the timeout, the reverse of the ext request.
    static void getKdeTimeout(wl_client *client, wl_resource *idle, uint32_t id, wl_resource *,
                              uint32_t timeout) {
        auto *self = static_cast<TestCompositor *>(wl_resource_get_user_data(idle));
        wl_resource *t = wl_resource_create(client, &org_kde_kwin_idle_timeout_interface, 1, id);
        // The second KDE timeout request is accepted and does nothing.
        static const struct org_kde_kwin_idle_timeout_interface impl = {
            destroyResource, [](wl_client *, wl_resource *) {}};
        wl_resource_set_implementation(t, &impl, self, kdeTimeoutGone);
        self->m_kdeTimeouts << t;
        self->requestedTimeout = int(timeout);
    }
    static void bindKdeIdle(wl_client *client, void *data, uint32_t version, uint32_t id) {
        wl_resource *idle =
            wl_resource_create(client, &org_kde_kwin_idle_interface, int(version), id);
        static const struct org_kde_kwin_idle_interface impl = {getKdeTimeout};
        wl_resource_set_implementation(idle, &impl, data, nullptr);
    }
    // Called on the test thread; the mutex guards m_pending against the loop thread.
    void queue(int event) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending << event;
    }
    // Runs on the loop thread. Event 1 sends idle and event 2 resumed, in queue order, to every
    // ext notification and KDE timeout; then the queue is emptied. The two resource lists change
    // only on this thread, so the lock covers just m_pending.
    void sendPending() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int event : std::as_const(m_pending)) {
            for (wl_resource *n : std::as_const(m_notifications))
                event == 1 ? ext_idle_notification_v1_send_idled(n)
                           : ext_idle_notification_v1_send_resumed(n);
            for (wl_resource *t : std::as_const(m_kdeTimeouts))
                event == 1 ? org_kde_kwin_idle_timeout_send_idle(t)
                           : org_kde_kwin_idle_timeout_send_resumed(t);
        }
        m_pending.clear();
    }

    wl_display *m_display = nullptr;
    QByteArray m_socket;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QList<int> m_pending;
    QList<wl_resource *> m_notifications;
    QList<wl_resource *> m_kdeTimeouts;
};

}  // namespace

class TestWaylandIdle : public QObject {
    Q_OBJECT
private slots:
    void init();
    void idleTimeFollowsTheCompositor_data();
    void idleTimeFollowsTheCompositor();
    void compositorWithoutTheProtocolIsNotTaken();
    void noCompositorNamedNoConnection();

private:
    // Recreated in each init(), which deletes the previous test's folder along with it.
    std::unique_ptr<QTemporaryDir> m_runtime;
};

void TestWaylandIdle::init() {
    // The sockets live in a folder of this test alone.
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
    // Unset so the client cannot pick up an inherited socket descriptor instead of the named
    // socket.
    qunsetenv("WAYLAND_SOCKET");
}

void TestWaylandIdle::idleTimeFollowsTheCompositor_data() {
    QTest::addColumn<int>("offers");
    QTest::addColumn<QString>("protocol");
    // The both row expects ext-idle-notify-v1, so that protocol wins when a compositor offers
    // both.
    QTest::newRow("KWin") << int(TestCompositor::ExtIdleNotify) << "ext-idle-notify-v1";
    QTest::newRow("sway 1.7") << int(TestCompositor::KdeIdle) << "org_kde_kwin_idle";
    QTest::newRow("both") << int(TestCompositor::Both) << "ext-idle-notify-v1";
}

void TestWaylandIdle::idleTimeFollowsTheCompositor() {
    QFETCH(int, offers);
    QFETCH(QString, protocol);
    TestCompositor compositor{TestCompositor::Offers(offers)};
    // connect() opens the named socket and reports which idle protocol it bound, or returns
    // nothing.
    const auto probe = WaylandIdleNotify::connect(compositor.socket());
    QVERIFY(probe);
    QCOMPARE(QString::fromLatin1(probe->protocol()), protocol);
    // The session bus has no idle monitor here; the compositor's notifications are chosen.
    LinuxIdleTimeSource idle(QDBusConnection(QStringLiteral("none")), compositor.socket());
    qint64 ms = -1;
    QVERIFY(idle.idleMs(&ms));
    QCOMPARE(idle.kind(), LinuxIdleTimeSource::Kind::WaylandNotify);
    // Before any idle event the reading is 0, and the client has asked for kThresholdMs as its
    // timeout.
    QCOMPARE(ms, qint64(0));
    QCOMPARE(compositor.requestedTimeout.load(), WaylandIdleNotify::kThresholdMs);

    compositor.sendIdled();
    // The comma operator refreshes ms before each check. After idled, the reading must reach at
    // least the threshold, since the seat had already been idle that long.
    QTRY_VERIFY_WITH_TIMEOUT((idle.idleMs(&ms), ms >= WaylandIdleNotify::kThresholdMs), 10000);
    const qint64 first = ms;
    // Counted on while the seat stays idle.
    QTRY_VERIFY_WITH_TIMEOUT((idle.idleMs(&ms), ms >= first + 200), 10000);

    compositor.sendResumed();
    // Resumed brings the reading back to exactly 0, and the source keeps the Wayland kind rather
    // than falling back.
    QTRY_VERIFY_WITH_TIMEOUT((idle.idleMs(&ms), ms == 0), 10000);
    QCOMPARE(idle.kind(), LinuxIdleTimeSource::Kind::WaylandNotify);
}

void TestWaylandIdle::compositorWithoutTheProtocolIsNotTaken() {
    TestCompositor compositor(TestCompositor::NoIdle);
    // Without an idle global, connect() fails, idleMs returns false and the kind is Unavailable.
    QVERIFY(!WaylandIdleNotify::connect(compositor.socket()));
    LinuxIdleTimeSource idle(QDBusConnection(QStringLiteral("none")), compositor.socket());
    qint64 ms = -1;
    QVERIFY(!idle.idleMs(&ms));
    QCOMPARE(idle.kind(), LinuxIdleTimeSource::Kind::Unavailable);
}

void TestWaylandIdle::noCompositorNamedNoConnection() {
    // Even with a compositor on the default name, none is asked unless the session names one.
    TestCompositor compositor(TestCompositor::Both);
    // Both an empty name and a name with no socket fail, although a compositor listens on an
    // auto-picked name in the same folder.
    QVERIFY(!WaylandIdleNotify::connect(QByteArray()));
    QVERIFY(!WaylandIdleNotify::connect("wayland-does-not-exist"));
}

QTEST_GUILESS_MAIN(TestWaylandIdle)
#include "tst_waylandidle.moc"
