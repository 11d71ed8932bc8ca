#include <QtTest>

#include <sys/syscall.h>
#include <unistd.h>

#include "curfew/actions/linux/linuxidletimesource.h"
#include "curfew/scheduler/scheduleengine.h"
#include "mock/fakeclock.h"
#include "mock/recordingschedulehost.h"
#include "shared/audio/steadyclock.h"

// The X11 headers come last: their macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

// The idle time of a real X server (see with_xvfb.sh), with xdotool standing in for the user.
class TestX11IdleTime : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    }

    void idleGrowsAndInputResetsIt() {
        LinuxIdleTimeSource idle;
        input();
        qint64 before = -1, after = -1;
        QVERIFY(idle.idleMs(&before));
        QCOMPARE(idle.kind(), LinuxIdleTimeSource::Kind::X11);
        QTest::qWait(1200);
        QVERIFY(idle.idleMs(&after));
        QVERIFY2(after >= before + 1000,
                 qPrintable(QStringLiteral("%1 → %2").arg(before).arg(after)));
        input();
        QVERIFY(idle.idleMs(&after));
        QVERIFY2(after < 500, qPrintable(QString::number(after)));
    }

    // The idle task's line counts down while nobody touches anything and starts again on input.
    void idleTaskFollowsTheDesktop() {
        RecordingScheduleHost host;
        host.snapshot.rows[5] =
            TaskRowSettings{true, QStringLiteral("锁定电脑"), {"10", "0", ""}, {}, {}, {}};
        host.snapshot.advanceMinutes = QStringLiteral("3");
        FakeWallClock wall;
        SteadyClock clock;
        LinuxIdleTimeSource idle;
        ScheduleEngine engine(host, wall, clock, idle, QStringLiteral("/opt/curfew/"));
        const QString fresh =
            QStringLiteral("若键盘、鼠标同时在 10 分钟内无动作，则执行“锁定电脑”任务。");
        input();
        engine.tick();
        QCOMPARE(host.lines[5], fresh);
        for (int i = 0; i < 2; ++i) {
            QTest::qWait(1000);
            engine.tick();
        }
        QVERIFY2(host.lines[5].startsWith(QStringLiteral("若键盘、鼠标同时在 9 分 5")),
                 qPrintable(host.lines[5]));
        input();
        QTest::qWait(300);
        engine.tick();
        QCOMPARE(host.lines[5], fresh);
    }

    // Once the desktop has been left alone, a reading is counted here instead of asked of the
    // server, and still agrees with the server's own idle time; input ends that at once.
    void leftAloneReadingsNeedNoAnswerFromTheServer() {
        LinuxIdleTimeSource idle;
        input();
        qint64 ms = -1;
        QVERIFY(idle.idleMs(&ms));
        QTRY_VERIFY2_WITH_TIMEOUT(idle.idleMs(&ms) && ms >= 1500, "the desktop left alone", 20000);

        // A reading that waits for the server's reply puts the thread to sleep.
        const qint64 switchesBefore = voluntarySwitches();
        for (int i = 0; i < 50; ++i)
            QVERIFY(idle.idleMs(&ms));
        const qint64 switches = voluntarySwitches() - switchesBefore;
        QVERIFY2(switches <= 3,
                 qPrintable(QStringLiteral("%1 sleeps in 50 readings").arg(switches)));

        // The server's own figure lies between two readings taken around it.
        Display *display = XOpenDisplay(nullptr);
        QVERIFY(display);
        XScreenSaverInfo *info = XScreenSaverAllocInfo();
        qint64 first = -1, last = -1;
        QVERIFY(idle.idleMs(&first));
        QVERIFY(XScreenSaverQueryInfo(display, DefaultRootWindow(display), info));
        QVERIFY(idle.idleMs(&last));
        const qint64 server = qint64(info->idle);
        XFree(info);
        XCloseDisplay(display);
        constexpr qint64 kServerTickMs = 30;
        QVERIFY2(first - kServerTickMs <= server && server <= last + kServerTickMs,
                 qPrintable(QStringLiteral("%1 ≤ %2 ≤ %3").arg(first).arg(server).arg(last)));

        input();
        QTRY_VERIFY2_WITH_TIMEOUT(idle.idleMs(&ms) && ms < 1000,
                                  "the reading to start again after input", 10000);
        QCOMPARE(idle.kind(), LinuxIdleTimeSource::Kind::X11);
        // And the next time the desktop is left alone, the same again.
        QTRY_VERIFY2_WITH_TIMEOUT(idle.idleMs(&ms) && ms >= 1500, "the desktop left alone again",
                                  20000);
        input();
        QTRY_VERIFY2_WITH_TIMEOUT(idle.idleMs(&ms) && ms < 1000,
                                  "the reading to start again after the second input", 10000);
    }

private:
    static qint64 voluntarySwitches() {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(::syscall(SYS_gettid)));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        return -1;
    }

    static void input() {
        static int x = 100;
        x = x == 100 ? 200 : 100;
        QCOMPARE(QProcess::execute(
                     QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QString::number(x), QStringLiteral("300")}),
                 0);
    }
};

QTEST_MAIN(TestX11IdleTime)
#include "tst_x11idletime.moc"
