#include <QtTest>

#include <QLabel>
#include <QTimer>

#include <sqlite3.h>

#include "curfew/scheduler/scheduleengine.h"
#include "curfew/scheduler/windowschedulehost.h"
#include "curfewrig.h"
#include "mock/fakeidletimesource.h"
#include "mock/fakesystemservices.h"
#include "shared/desktop/traypresence.h"

// The schedule engine and the task actions running in the real window, over fake clocks, clips
// and system services.
namespace {

struct WiredRig : Rig {
    FakeSystem system;
    FakeIdleTimeSource idle;
    WindowScheduleHost host{window, system.services};
    ScheduleEngine engine{host, wall, clock, idle, kAppDir};

    explicit WiredRig(const QString &folder) : Rig(folder) {
        host.setEngine(&engine);
        window.setEngineTick([this] { engine.tick(); });
        start();
    }
    // Task row `row` ticked at hh:mm:ss with the given action.
    void setTask(int row, const QString &action, const QString &h, const QString &m,
                 const QString &s) {
        check(QStringLiteral("Check1_%1").arg(row))->setChecked(true);
        choose(row, action);
        box(QStringLiteral("Text1_%1").arg(10 * row + 1))->setText(h);
        box(QStringLiteral("Text1_%1").arg(10 * row + 2))->setText(m);
        box(QStringLiteral("Text1_%1").arg(10 * row + 3))->setText(s);
    }
    void tickAt(const QTime &t) {
        wall.time.setTime(t);
        window.clockTick();
        engine.tick();
    }
    QString line(int row) { return box(QStringLiteral("Text2_%1").arg(row))->text(); }
};

}  // namespace

class TestWindowScheduleHost : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }
    void timer2RunsTheEngineAfterStartUp();
    void reminderTaskBlinksAndSpeaks();
    void refusedShutdownStaysInItsLine();
    void exceptionsComeFromTheClock();
    void unknownStoredActionNeverRuns_data();
    void unknownStoredActionNeverRuns();
    void noTimerWorkStartsInsideATick();

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestWindowScheduleHost::timer2RunsTheEngineAfterStartUp() {
    WiredRig rig(m_dir->path());
    QVERIFY(rig.window.timer2()->isActive());
    // The first start ticks tasks 2-5; task 1 (unticked, 2010-01-01) has long passed.
    QTRY_COMPARE_WITH_TIMEOUT(
        rig.line(0), QStringLiteral("此项设定的时间已过，将不再执行此项设定的“断开网络”任务。"),
        3000);
    QCOMPARE(rig.line(1), QStringLiteral("再过 1 小时 48 分 48 秒，执行“关闭电脑”任务。"));
    QCOMPARE(rig.window.AwokeLable()->text(), QStringLiteral(" 提醒项 　 无"));
}

void TestWindowScheduleHost::reminderTaskBlinksAndSpeaks() {
    WiredRig rig(m_dir->path());
    rig.window.timer2()->stop();
    rig.setTask(1, QStringLiteral("定时提醒"), "10", "12", "0");
    QStringList captions;
    rig.waiter.onHold = [&](qint64) {
        const QString c = rig.window.AwokeLable()->isVisible() ? rig.window.AwokeLable()->text()
                                                               : QStringLiteral("-");
        if (captions.isEmpty() || captions.last() != c)
            captions << c;
    };
    rig.tickAt(QTime(10, 11, 59));
    QCOMPARE(rig.line(1), QStringLiteral("再过 0 小时 0 分 1 秒，执行“定时提醒”任务。"));
    rig.wave.calls.clear();
    rig.wave.length = 700;
    rig.waiter.holds.clear();
    rig.tickAt(QTime(10, 12, 0));
    // Blinked by the engine and by the reminder, then the task's number and the reminder sound.
    QCOMPARE(rig.openedClips(), (QStringList{kAppDir + "2.wav", kAppDir + "already3.wav"}));
    QCOMPARE(rig.window.ReminderClip(), QStringLiteral("2.wav"));
    // Two blinks of four times shown and hidden, then the two clips.
    QList<qint64> blink;
    for (int i = 0; i < 4; ++i)
        blink << onCurfewScale(1000) << onCurfewScale(500);
    const QList<qint64> clips{onCurfewScale(700), onCurfewScale(700)};
    QCOMPARE(rig.waiter.holds, blink + blink + clips);
    QVERIFY(captions.contains(QStringLiteral(" 第２项 报时提醒")));
    QCOMPARE(rig.window.AwokeLable()->text(), QStringLiteral(" 提醒项 　 无"));
    QVERIFY(rig.system.journal.calls.isEmpty());
}

void TestWindowScheduleHost::refusedShutdownStaysInItsLine() {
    WiredRig rig(m_dir->path());
    rig.window.timer2()->stop();
    rig.system.power.outcome = ActionOutcome::refused(QStringLiteral("系统不允许本用户执行此操作"));
    rig.setTask(2, QStringLiteral("关闭电脑"), "10", "12", "0");
    rig.box(QStringLiteral("Text1_60"))->setText(QStringLiteral("1"));
    rig.tickAt(QTime(10, 11, 0));
    QCOMPARE(rig.engine.advanceSeconds(), 60);
    rig.tickAt(QTime(10, 12, 0));
    QCOMPARE(rig.system.journal.calls, QStringList{"powerOff"});
    const QString refused = QStringLiteral("未能执行“关闭电脑”任务：系统不允许本用户执行此操作。");
    QCOMPARE(rig.line(2), refused);
    rig.clock.now += 1000;
    rig.tickAt(QTime(10, 12, 1));
    QCOMPARE(rig.line(2), refused);
}

void TestWindowScheduleHost::exceptionsComeFromTheClock() {
    WiredRig rig(m_dir->path());
    rig.window.timer2()->stop();
    rig.setTask(1, QStringLiteral("关闭电脑"), "10", "12", "0");
    rig.check(QStringLiteral("Check2_1"))->setChecked(true);  // Tuesday, as 2026-12-15 is
    rig.tickAt(QTime(10, 11, 59));
    rig.tickAt(QTime(10, 12, 0));
    for (int row = 0; row < 6; ++row)
        QCOMPARE(rig.line(row),
                 QStringLiteral("有例外，即当前日期（星 期 二）符合例外，故不执行此项任务。"));
    QVERIFY(rig.system.journal.calls.isEmpty());
    QVERIFY(rig.openedClips().isEmpty());
}

void TestWindowScheduleHost::unknownStoredActionNeverRuns_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QTime>("due");  // the default time of the row
    QTest::newRow("关机 at noon") << "上午" << 1 << "关机" << QTime(12, 0);
    QTest::newRow("empty in the evening") << "下午" << 2 << "" << QTime(18, 0);
    QTest::newRow("English at bedtime") << "晚上" << 3 << "Shutdown" << QTime(23, 45);
}

// A stored action that the list does not have leaves its row unticked, with the reason in its
// line, instead of the list's start-up choice "关闭电脑" running at the row's time.
void TestWindowScheduleHost::unknownStoredActionNeverRuns() {
    QFETCH(QString, key);
    QFETCH(int, row);
    QFETCH(QString, stored);
    QFETCH(QTime, due);
    { Rig(m_dir->path()).start(); }  // the first start writes the default tasks
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(m_dir->path() + "/Curfew.mdb").constData(), &db),
             SQLITE_OK);
    sqlite3_stmt *update = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "update 定时任务 set 操作任务 = ?1 where 时序 = ?2", -1,
                                &update, nullptr),
             SQLITE_OK);
    const QByteArray action = stored.toUtf8(), k = key.toUtf8();
    sqlite3_bind_text(update, 1, action.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(update, 2, k.constData(), -1, SQLITE_TRANSIENT);
    QCOMPARE(sqlite3_step(update), SQLITE_DONE);
    sqlite3_finalize(update);
    sqlite3_close(db);

    WiredRig rig(m_dir->path());
    rig.window.timer2()->stop();
    QVERIFY(!rig.check(QStringLiteral("Check1_%1").arg(row))->isChecked());
    const QString note = QStringLiteral("存储的操作“") + stored +
                         QStringLiteral("”不是可选的操作，此项未钩选；请选择操作后再钩选。");
    QCOMPARE(rig.line(row), note);
    for (int s = -1; s <= 1; ++s)
        rig.tickAt(due.addSecs(s));
    QCOMPARE(rig.line(row), note);
    QVERIFY(rig.system.journal.calls.isEmpty());
    // Choosing an action is the user's word: the row's countdown comes back.
    rig.choose(row, QStringLiteral("定时提醒"));
    rig.tickAt(due.addSecs(2));
    QCOMPARE(rig.line(row),
             QStringLiteral("若钩选此项，则再过 23 小时 59 分 58 秒，执行“定时提醒”任务。"));
}

// A nested event loop inside a tick (a box, a wait for a reply) lets the timers fire: none of
// them starts its work inside the running tick; the clock's exit request is taken afterwards.
void TestWindowScheduleHost::noTimerWorkStartsInsideATick() {
    WiredRig rig(m_dir->path());
    rig.setTask(1, QStringLiteral("定时提醒"), "10", "12", "0");
    rig.wall.time.setTime(QTime(10, 12, 0));
    bool nested = false;
    int quitsInside = -1;
    rig.waiter.onHold = [&](qint64) {
        if (nested)
            return;
        nested = true;
        rig.window.tray()->requestExit();
        QTest::qWait(2500);  // Timer1 and Timer2 fall due meanwhile
        quitsInside = rig.quitCount;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(nested, "Timer2's tick never reached the blink of task 2", 10000);
    QCOMPARE(quitsInside, 0);
    QCOMPARE(rig.openedClips().count(kAppDir + "2.wav"), 1);
    QTRY_VERIFY2_WITH_TIMEOUT(rig.quitCount > 0, "the exit request was never taken", 10000);
}

QTEST_MAIN(TestWindowScheduleHost)
#include "tst_windowschedulehost.moc"
