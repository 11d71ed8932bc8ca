#include <QtTest>

#include "curfew/actions/linux/linuxidletimesource.h"
#include "curfew/scheduler/scheduleengine.h"
#include "mock/fakeclock.h"
#include "mock/recordingschedulehost.h"
#include "shared/audio/steadyclock.h"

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

private:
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
