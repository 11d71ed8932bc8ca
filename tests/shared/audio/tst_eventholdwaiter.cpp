#include <QWidget>
#include <QtTest>
#include <ctime>

#include "mock/fakemessageboxes.h"
#include "mock/fakewaveplayer.h"
#include "shared/audio/clipplayer.h"
#include "shared/audio/eventholdwaiter.h"
#include "shared/audio/steadyclock.h"
#include "shared/desktop/traypresence.h"

namespace {

// Counts what reaches it and when its paints happen.
class Probe : public QWidget {
public:
    int inputs = 0;
    int paints = 0;
    QElapsedTimer *clock = nullptr;
    QList<qint64> paintTimes;

protected:
    bool event(QEvent *e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                ++inputs;
                return true;
            default:
                return QWidget::event(e);
        }
    }
    void paintEvent(QPaintEvent *) override {
        ++paints;
        if (clock)
            paintTimes.append(clock->elapsed());
    }
};

// Posts clicks, keys and repaint requests from another thread while the program is held.
// The input devices are looked up here, in the program's thread: the first lookup creates them as
// children of the application, which a worker thread may not do.
class Poster : public QThread {
public:
    explicit Poster(Probe *probe)
        : m_probe(probe),
          m_mouse(QPointingDevice::primaryPointingDevice()),
          m_keyboard(QInputDevice::primaryKeyboard()) {}

protected:
    void run() override {
        for (int i = 0; i < 5; ++i) {
            msleep(40);
            const QPointF at(5, 5);
            QCoreApplication::postEvent(
                m_probe, new QMouseEvent(QEvent::MouseButtonPress, at, at, Qt::LeftButton,
                                         Qt::LeftButton, Qt::NoModifier, m_mouse));
            QCoreApplication::postEvent(
                m_probe, new QMouseEvent(QEvent::MouseButtonRelease, at, at, Qt::LeftButton,
                                         Qt::NoButton, Qt::NoModifier, m_mouse));
            QCoreApplication::postEvent(
                m_probe, new QKeyEvent(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, 0, 0, 0,
                                       QStringLiteral("1"), false, 1, m_keyboard));
            QMetaObject::invokeMethod(
                m_probe, [p = m_probe] { p->update(); }, Qt::QueuedConnection);
        }
    }

private:
    Probe *m_probe;
    const QPointingDevice *m_mouse;
    const QInputDevice *m_keyboard;
};

}  // namespace

class TestEventHoldWaiter : public QObject {
    Q_OBJECT
private slots:
    void holdLetsOnlyPaintingThrough();
    void holdSleeps();
    void windowShownDuringAFlashIsPainted();
    void zeroAndNegativeReturnAtOnce();
    void trayCommandsDuringAHoldWaitForItsEnd_data();
    void trayCommandsDuringAHoldWaitForItsEnd();
};

void TestEventHoldWaiter::holdLetsOnlyPaintingThrough() {
    Probe probe;
    probe.resize(100, 100);
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe));
    QCoreApplication::processEvents();

    int ticks = 0;
    QTimer tick;
    tick.setInterval(20);
    connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
    tick.start();
    bool singleShotRan = false;
    QTimer::singleShot(50, this, [&] { singleShotRan = true; });

    QElapsedTimer clock;
    clock.start();
    probe.clock = &clock;
    const int paintsBefore = probe.paints;

    EventHoldWaiter waiter;
    Poster poster(&probe);
    poster.start();
    waiter.holdFor(300);
    const qint64 held = clock.elapsed();
    poster.wait();

    QVERIFY2(held >= 300, qPrintable(QString::number(held)));
    QVERIFY2(held < 2000, qPrintable(QString::number(held)));
    QCOMPARE(ticks, 0);
    QVERIFY(!singleShotRan);
    QCOMPARE(probe.inputs, 0);
    QVERIFY(probe.paints > paintsBefore);
    QVERIFY(!probe.paintTimes.isEmpty() && probe.paintTimes.last() > 40);
    QVERIFY(!waiter.isHolding());

    // Dropped input is not delivered afterwards; the timer runs on after the hold.
    QCoreApplication::processEvents();
    QCOMPARE(probe.inputs, 0);
    QTRY_VERIFY(ticks > 0);
    QTRY_VERIFY(singleShotRan);

    // Input that comes after the hold is handled as usual.
    QTest::mouseClick(&probe, Qt::LeftButton);
    QCOMPARE(probe.inputs, 2);
}

void TestEventHoldWaiter::holdSleeps() {
    // A correctness check of "sleeps rather than spins", with a generous bound: the process may
    // use at most a tenth of the held time on the processor (a sleeping hold uses about 1%).
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTimer busy;  // a program timer that would keep a spinning hold busy
    busy.start(0);
    EventHoldWaiter waiter;
    QElapsedTimer wall;
    const std::clock_t cpuStart = std::clock();
    wall.start();
    waiter.holdFor(300);
    const qint64 wallMs = wall.elapsed();
    const double cpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    QVERIFY(wallMs >= 300);
    QVERIFY2(cpuMs < wallMs / 10.0,
             qPrintable(QStringLiteral("cpu %1 ms of %2 ms held").arg(cpuMs).arg(wallMs)));
}

void TestEventHoldWaiter::windowShownDuringAFlashIsPainted() {
    // The blink pattern: shown and held, hidden and held. The window must really appear (be
    // exposed and painted) while the program is held.
    Probe probe;
    probe.resize(120, 80);
    QElapsedTimer clock;
    clock.start();
    probe.clock = &clock;
    EventHoldWaiter waiter;
    for (int round = 0; round < 2; ++round) {
        const int paintsBefore = probe.paints;
        const qint64 shownAt = clock.elapsed();
        probe.show();
        waiter.holdFor(300);
        QVERIFY2(probe.paints > paintsBefore, qPrintable(QStringLiteral("round %1").arg(round)));
        QVERIFY(probe.paintTimes.last() >= shownAt);
        QVERIFY(probe.windowHandle() && probe.windowHandle()->isExposed());
        probe.hide();
        waiter.holdFor(150);
        QVERIFY(!probe.isVisible());
    }
}

void TestEventHoldWaiter::zeroAndNegativeReturnAtOnce() {
    EventHoldWaiter waiter;
    QElapsedTimer wall;
    wall.start();
    waiter.holdFor(0);
    waiter.holdFor(-5);
    QVERIFY(wall.elapsed() < 50);
}

void TestEventHoldWaiter::trayCommandsDuringAHoldWaitForItsEnd_data() {
    QTest::addColumn<bool>("timing");
    QTest::newRow("meeting timer's delay") << true;
    QTest::newRow("clip waited for (Jury, Curfew)") << false;
}

// A StatusNotifierItem host reaches the program over D-Bus: a chosen menu item and a click on the
// icon arrive as queued calls, here posted just before the hold begins.
void TestEventHoldWaiter::trayCommandsDuringAHoldWaitForItsEnd() {
    QFETCH(bool, timing);
    QWidget window;
    TrayPresence tray(&window, QIcon(), QStringLiteral("tip"), QStringLiteral("menu"));
    EventHoldWaiter waiter;
    QStringList ran;
    auto record = [&](const QString &what) {
        ran << what + (waiter.isHolding() ? QStringLiteral(" (held)") : QString());
    };
    connect(tray.addItem(QStringLiteral("PauseKey"), QStringLiteral("暂停计时")),
            &QAction::triggered, this, [&] { record(QStringLiteral("pause")); });
    connect(tray.addItem(QStringLiteral("StopKey"), QStringLiteral("中止定时")),
            &QAction::triggered, this, [&] { record(QStringLiteral("stop")); });
    connect(&tray, &TrayPresence::doubleClicked, this, [&] { record(QStringLiteral("restore")); });

    qRegisterMetaType<QSystemTrayIcon::ActivationReason>();
    const QList<QAction *> items = tray.iconMenu()->actions();
    QMetaObject::invokeMethod(items.at(1), "trigger", Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        tray.trayIcon(), "activated", Qt::QueuedConnection,
        Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::DoubleClick));
    QMetaObject::invokeMethod(items.at(0), "trigger", Qt::QueuedConnection);

    FakeWavePlayer wave;
    wave.length = 150;
    SteadyClock clock;
    FakeMessageBoxes boxes;
    ClipPlayer player(timing ? ClipPlayer::Variant::Timing : ClipPlayer::Variant::JuryCurfew, wave,
                      clock, waiter, boxes);
    if (timing)
        player.Delay(150);
    else
        player.PlayWave(QStringLiteral("sum.wav"));
    // Nothing ran inside the hold, nor on its way out into the caller.
    QCOMPARE(ran, QStringList());
    QTRY_COMPARE(ran, QStringList({"stop", "restore", "pause"}));
}

QTEST_MAIN(TestEventHoldWaiter)
#include "tst_eventholdwaiter.moc"
