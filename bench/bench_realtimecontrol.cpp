// One real-time control tick against pgrep looking for the same names.
//
//   bench_realtimecontrol [--extra N] [--ticks N]      (defaults 500 and 20)
//
// The benchmark starts N extra processes of its own (copies of sleep in a temporary folder, each
// ending by itself after ten minutes at the latest) and ends them before it exits. It then times
// one control tick with all seven switches enforcing — over the real /proc, a desktop without
// windows and a network already in the wanted state — and, as the reference, `pgrep -x` run once
// for each program name the tick looks for. Nothing is ended: the benchmark's process control
// looks at /proc but never signals anyone, so the tick does its full work every time.
// Target: tick / pgrep ≤ 1.

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "curfew/actions/linux/procprocesscontrol.h"
#include "curfew/actions/networkcontrol.h"
#include "curfew/actions/realtimecontrol.h"

extern char **environ;

namespace {

class AllEnforcing : public RealTimeSwitches {
public:
    int option(RealTimeGroup) const override { return 2; }
};

class NoWindows : public WindowCloser {
public:
    bool canSeeOtherWindows() const override { return true; }
    QList<TopLevelWindow> topLevelWindows() override { return {}; }
    bool requestClose(quint64) override { return false; }
};

// Networking already off: the tick asks and leaves it.
class NetworkOff : public NetworkControl {
public:
    QStringList activeConnectionNames(QString *) override { return {}; }
    ActionOutcome setNetworkingEnabled(bool) override { return ActionOutcome::done(); }
    std::optional<bool> networkingEnabled() override { return false; }
};

// The real look at /proc; ending is only counted, never done.
class LookOnly : public ProcProcessControl {
public:
    int wouldEnd = 0;
    bool requestEnd(qint64) override { return ++wouldEnd, false; }
    bool kill(qint64) override { return ++wouldEnd, false; }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"extra", "extra processes to start", "N", "500"});
    parser.addOption({"ticks", "ticks to time", "N", "20"});
    parser.process(app);
    const int extra = parser.value("extra").toInt();
    const int ticks = qMax(1, parser.value("ticks").toInt());

    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    const QString pgrep = QStandardPaths::findExecutable(QStringLiteral("pgrep"));
    QTemporaryDir dir;
    if (sleep.isEmpty() || pgrep.isEmpty() || !dir.isValid()) {
        std::fprintf(stderr, "needs sleep, pgrep and a temporary folder\n");
        return 1;
    }
    QByteArray sleeper = QFile::encodeName(dir.filePath(QStringLiteral("bench-sleeper")));
    if (!QFile::copy(sleep, QFile::decodeName(sleeper))) {
        std::fprintf(stderr, "cannot copy sleep\n");
        return 1;
    }

    // The extra processes, started and later ended by this benchmark only.
    std::vector<pid_t> started;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    for (int i = 0; i < extra; ++i) {
        char *args[] = {sleeper.data(), const_cast<char *>("600"), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, sleeper.constData(), &quiet, nullptr, args, environ) == 0)
            started.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&quiet);
    const auto endStarted = [&started] {
        for (pid_t pid : started)
            ::kill(pid, SIGKILL);
        for (pid_t pid : started)
            waitpid(pid, nullptr, 0);
        started.clear();
    };

    AllEnforcing switches;
    NoWindows windows;
    LookOnly processes;
    NetworkOff network;
    RealTimeControl control(switches, windows, processes, network, [] { return QString(); });

    QStringList names;
    for (RealTimeGroup g : {RealTimeGroup::MsConfig, RealTimeGroup::RegEdit, RealTimeGroup::Taskmgr,
                            RealTimeGroup::Web, RealTimeGroup::Message, RealTimeGroup::Game}) {
        names << realTimeTargets(g).processes << realTimeTargets(g).linuxPrograms;
    }

    const int seen = int(processes.ownProcesses().size());
    std::vector<double> tickMs, pgrepMs;
    for (int i = 0; i < ticks; ++i) {
        QElapsedTimer t;
        t.start();
        control.tick();
        tickMs.push_back(t.nsecsElapsed() / 1e6);
    }
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        for (const QString &name : std::as_const(names)) {
            QProcess p;
            p.start(pgrep, {QStringLiteral("-x"), name});
            p.waitForFinished(10000);
        }
        pgrepMs.push_back(t.nsecsElapsed() / 1e6);
    }
    // A stricter reference: one pgrep walk of /proc for all names at once.
    QStringList escaped;
    for (const QString &name : std::as_const(names))
        escaped << QRegularExpression::escape(name);
    std::vector<double> onePgrepMs;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(pgrep, {QStringLiteral("-x"), escaped.join(QLatin1Char('|'))});
        p.waitForFinished(10000);
        onePgrepMs.push_back(t.nsecsElapsed() / 1e6);
    }
    endStarted();

    const double tick = median(tickMs), reference = median(pgrepMs);
    std::printf("own processes seen: %d (%d started by the benchmark)\n", seen, extra);
    std::printf("names looked for per tick: %lld\n", static_cast<long long>(names.size()));
    std::printf("one control tick, all seven switches enforcing: %.2f ms (median of %d)\n", tick,
                ticks);
    std::printf("pgrep -x for the same names, one run each: %.2f ms (median of 3)\n", reference);
    std::printf("ratio tick / pgrep: %.4f (target <= 1)\n", reference > 0 ? tick / reference : 0);
    const double one = median(onePgrepMs);
    std::printf("one pgrep -x with all names as one pattern: %.2f ms (median of 5), ratio %.3f\n",
                one, one > 0 ? tick / one : 0);
    std::printf("tick share of its 1500 ms interval: %.2f %%\n", tick / 15.0);
    if (processes.wouldEnd)
        std::printf("(processes of these names were running; none was ended)\n");
    return 0;
}
