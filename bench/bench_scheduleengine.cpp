// One schedule engine tick against the bare cost of what a tick must at least do.
//
//   bench_scheduleengine [--ticks N]      (default 100000)
//
// The engine runs N ticks with all six tasks ticked, the advance reminder on and every status
// line written, on fake clocks, a fake idle source and a window that only keeps the lines. The
// reference reads the time of day once and formats the same six countdown lines with
// QString::arg, N times. Target: engine / reference ≤ 3.
//
// A second figure for the real-time control, which looks for many program names every 1.5 s:
// one look at /proc matched against 20 names, against 20 separate looks (one per name).

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include "curfew/actions/idletimesource.h"
#include "curfew/actions/linux/procprocesscontrol.h"
#include "curfew/scheduler/scheduleengine.h"
#include "shared/audio/monotonicclock.h"
#include "shared/audio/wallclock.h"

namespace {

class BenchWallClock : public WallClock {
public:
    QDateTime time = QDateTime(QDate(2016, 3, 9), QTime(0, 0, 1));
    QDateTime now() const override { return time; }
};

class BenchClock : public MonotonicClock {
public:
    qint64 ms = 1000;
    qint64 nowMs() const override { return ms; }
};

class BenchIdle : public IdleTimeSource {
public:
    qint64 idle = 0;
    bool idleMs(qint64 *ms) override {
        *ms = idle;
        return true;
    }
};

// A window that keeps the lines and does nothing else.
class LinesHost : public ScheduleEngineHost {
public:
    TaskSnapshot snapshot;
    QString lines[6];
    QString caption;
    qint64 actions = 0;
    TaskSnapshot readSnapshot() override { return snapshot; }
    void setStatusLine(int row, const QString &text) override { lines[row] = text; }
    void setReminderCaption(const QString &text) override { caption = text; }
    void setReminderClip(const QString &) override {}
    void setReminderClipPath(const QString &path) override { snapshot.reminderClipPath = path; }
    void blinkWindow() override {}
    void playWave(const QString &) override {}
    void playReminderMusic() override {}
    void executeTask(int) override { ++actions; }
};

TaskSnapshot everyTaskTicked() {
    TaskSnapshot s;
    const char *times[5][3] = {{"23", "0", "0"},
                               {"12", "00", "00"},
                               {"18", "00", "00"},
                               {"23", "30", "00"},
                               {"04", "15", "00"}};
    const char *actions[6] = {"断开网络", "关闭电脑", "打开文件",
                              "关闭程序", "实时报时", "锁定电脑"};
    for (int row = 0; row < 6; ++row) {
        s.rows[row].ticked = true;
        s.rows[row].action = QString::fromUtf8(actions[row]);
        for (int f = 0; f < 3 && row < 5; ++f)
            s.rows[row].fields[f] = QString::fromLatin1(times[row][f]);
        s.rows[row].openFilePath = QStringLiteral("/home/user/文档/日程.odt");
        s.rows[row].closeProgramPath = QStringLiteral("/opt/games/QQGame.exe");
    }
    s.rows[5].fields = {QStringLiteral("30"), QStringLiteral("00"), QString()};
    s.taskDate = QStringLiteral("2016-12-31");
    s.advanceMinutes = QStringLiteral("3");
    s.advanceOn = true;
    s.reminderClipPath = QStringLiteral("/opt/curfew/Advance3.wav");
    s.dateLabel = QStringLiteral("2016-03-09");
    s.weekdayLabel = QStringLiteral("星 期 三");
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption ticksOption(QStringLiteral("ticks"), QStringLiteral("ticks to run"),
                                   QStringLiteral("N"), QStringLiteral("100000"));
    parser.addOption(ticksOption);
    parser.process(app);
    const int ticks = parser.value(ticksOption).toInt();

    LinesHost host;
    host.snapshot = everyTaskTicked();
    BenchWallClock wall;
    BenchClock clock;
    BenchIdle idle;
    ScheduleEngine engine(host, wall, clock, idle, QStringLiteral("/opt/curfew/"));

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < ticks; ++i) {
        wall.time = wall.time.addSecs(1);
        clock.ms += 1000;
        idle.idle += 1000;
        engine.tick();
    }
    const qint64 engineNs = timer.nsecsElapsed();

    QString lines[6];
    const QString action = QStringLiteral("关闭电脑");
    const QString pattern = QStringLiteral("再过 %1 小时 %2 分 %3 秒，执行“%4”任务。");
    qint64 sink = 0;
    timer.restart();
    for (int i = 0; i < ticks; ++i) {
        const QDateTime now = QDateTime::currentDateTime();
        const int d = 86399 - now.time().msecsSinceStartOfDay() / 1000;
        for (int row = 0; row < 6; ++row) {
            const int s = d - row;
            lines[row] = pattern.arg(s / 3600).arg(s % 3600 / 60).arg(s % 60).arg(action);
        }
        sink += lines[5].size();
    }
    const qint64 referenceNs = timer.nsecsElapsed();

    std::printf("engine tick, 6 tasks ticked:   %8.2f µs\n", engineNs / 1000.0 / ticks);
    std::printf("reference (clock + 6 × arg):    %8.2f µs\n", referenceNs / 1000.0 / ticks);
    std::printf("ratio engine / reference:       %8.2f   (target ≤ 3)\n",
                double(engineNs) / double(referenceNs));
    std::printf("(tasks fired: %lld; reference sink %lld)\n", host.actions, sink);

    // The real-time control's look for many names.
    ProcProcessControl processes;
    QStringList names;
    for (int i = 0; i < 20; ++i)
        names << QStringLiteral("absent-program-%1.exe").arg(i);
    const int rounds = 200;
    timer.restart();
    for (int r = 0; r < rounds; ++r) {
        QList<ProcessInfo> look = processes.ownProcesses();
        for (const QString &name : names)
            KillProcessByName(processes, look, name);
    }
    const qint64 oneLookNs = timer.nsecsElapsed();
    timer.restart();
    for (int r = 0; r < rounds; ++r)
        for (const QString &name : names)
            KillProcessByName(processes, name);
    const qint64 perNameNs = timer.nsecsElapsed();
    std::printf("20 names, one /proc look:       %8.2f ms\n", oneLookNs / 1e6 / rounds);
    std::printf("20 names, one look per name:    %8.2f ms\n", perNameNs / 1e6 / rounds);
    return 0;
}
