// A real meeting timing with a notice and a flash every minute, driven by real one-second timers
// and the real hold, compared with the monotonic clock.
//
//   bench_timing [--minutes N]      (default 10)
//
// Each minute mark plays a clip and flashes the real window (4.5 s held, as a notice does).
// Reported: how far the elapsed display is from the monotonic clock at the end and at every tick
// that held nothing, beside what a count of ticks alone would show (the reference).

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include "shared/audio/clipplayer.h"
#include "shared/audio/eventholdwaiter.h"
#include "shared/audio/qtwaveplayer.h"
#include "shared/audio/steadyclock.h"
#include "shared/audio/wallclock.h"
#include "shared/desktop/appdir.h"
#include "shared/desktop/qtmessageboxes.h"
#include "timing/frmtiming.h"
#include "timing/meetingtimer.h"

namespace {

// Shows the timing in the real window and adds a notice every minute.
class MinuteNoticeHost : public MeetingTimerHost {
public:
    MinuteNoticeHost(FrmTiming &window, const QString &clip) : m_window(window), m_clip(clip) {
        m_running.setTimerType(Qt::PreciseTimer);
        m_paused.setTimerType(Qt::PreciseTimer);
        m_running.setInterval(1000);
        m_paused.setInterval(1000);
    }
    QTimer &runningTimer() { return m_running; }
    int flashes = 0;

    MeetingSettings readSettings() override { return m_window.readSettings(); }
    void setLimitText(const QString &t) override { m_window.setLimitText(t); }
    void setAdvanceText(const QString &t) override { m_window.setAdvanceText(t); }
    void showElapsed(const QString &t) override {
        m_window.showElapsed(t);
        // The minute mark: clip and flash, as a notice gives them.
        if (t.endsWith(QStringLiteral(":00")) && t != QStringLiteral("00:00:00")) {
            m_window.playWave(m_clip);
            flashForm();
        }
    }
    void showRest(const QString &t) override { m_window.showRest(t); }
    void showPaused(const QString &t) override { m_window.showPaused(t); }
    void setRestLabel(const QString &t) override { m_window.setRestLabel(t); }
    void setStartCaption(const QString &t) override { m_window.setStartCaption(t); }
    void setStartTime(const QString &t) override { m_window.setStartTime(t); }
    void setPauseCaption(const QString &t) override { m_window.setPauseCaption(t); }
    void setTrayTip(const QString &t) override { m_window.setTrayTip(t); }
    void setCommandsEnabled(bool a, bool b, bool c) override {
        m_window.setCommandsEnabled(a, b, c);
    }
    void setMenuItemsEnabled(bool a, bool b, bool c, bool d) override {
        m_window.setMenuItemsEnabled(a, b, c, d);
    }
    void setSettingsEnabled(bool on) override { m_window.setSettingsEnabled(on); }
    void setRunningTickOn(bool on) override { on ? m_running.start() : m_running.stop(); }
    void setPausedTickOn(bool on) override { on ? m_paused.start() : m_paused.stop(); }
    void playWave(const QString &path) override { m_window.playWave(path); }
    void closeClip() override { m_window.closeClip(); }
    void flashForm() override {
        ++flashes;
        m_window.flashForm();
    }

private:
    FrmTiming &m_window;
    QString m_clip;
    QTimer m_running;
    QTimer m_paused;
};

// The offscreen platform cannot raise a window; that is all it has to say here.
void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (message.contains(QStringLiteral("does not support raise")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg)
        std::abort();
}

}  // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption minutesOption(QStringLiteral("minutes"),
                                     QStringLiteral("Length of the run in minutes."),
                                     QStringLiteral("N"), QStringLiteral("10"));
    parser.addOption(minutesOption);
    parser.process(app);
    const int minutes = qMax(1, parser.value(minutesOption).toInt());

    const QString appDir = AppDir();
    SteadyClock clock;
    SystemWallClock wallClock;
    QtWavePlayer wavePlayer;
    EventHoldWaiter waiter;
    QtMessageBoxes boxes(QStringLiteral("晷衡会议报时子系统"));
    ClipPlayer player(ClipPlayer::Variant::Timing, wavePlayer, clock, waiter, boxes);
    FrmTiming window(player, boxes, clock, wallClock, appDir, QIcon());
    window.show();

    MinuteNoticeHost host(window, appDir + QStringLiteral("advance3.wav"));
    MeetingTimer timer(host, clock, wallClock, boxes, appDir);
    timer.initialise();
    // The timing's own notices fall beyond the run, so only the minute marks flash.
    window.setLimitText(QString::number(minutes * 2));
    window.setAdvanceText(QStringLiteral("0"));

    const qint64 runMs = qint64(minutes) * 60000;
    qint64 startMs = 0;
    qint64 ticks = 0;
    double worstQuietGap = 0;
    QObject::connect(&host.runningTimer(), &QTimer::timeout, &app, [&] {
        ++ticks;
        const int flashesBefore = host.flashes;
        timer.RunningTick();
        const double clockSeconds = (clock.nowMs() - startMs) / 1000.0;
        const double gap = clockSeconds - timer.elapsedSeconds();
        if (host.flashes == flashesBefore)
            worstQuietGap = qMax(worstQuietGap, std::fabs(gap));
        if (ticks % 30 == 0)
            std::printf("  %7.1f s on the clock, display %s, ticks %lld, flashes %d\n",
                        clockSeconds, qPrintable(FormatHms(timer.elapsedSeconds())), ticks,
                        host.flashes);
        std::fflush(stdout);
        // End at the first quiet tick after the run's length.
        if (clock.nowMs() - startMs >= runMs + 1000 && host.flashes == flashesBefore) {
            std::printf("\nrun: %.1f s on the monotonic clock, %d flashes of 4.5 s\n", clockSeconds,
                        host.flashes);
            std::printf("elapsed display          : %s (%d s)\n",
                        qPrintable(FormatHms(timer.elapsedSeconds())), int(timer.elapsedSeconds()));
            std::printf("gap to the clock, end    : %.3f s (target <= 1 s)\n", gap);
            std::printf("gap, worst quiet tick    : %.3f s\n", worstQuietGap);
            std::printf("reference, ticks counted : %lld (gap %.3f s, %.1f%% of the run lost)\n",
                        ticks, clockSeconds - ticks, 100.0 * (clockSeconds - ticks) / clockSeconds);
            QCoreApplication::exit(std::fabs(gap) <= 1.0 ? 0 : 1);
        }
    });

    std::printf("bench_timing: %d minute(s), a notice and a 4.5 s flash every minute\n", minutes);
    startMs = clock.nowMs();
    timer.StartTiming();
    return app.exec();
}
