// Jury's data path, whole process against whole process: a process that runs the scoring
// program's own code for one task on a review database of 32,767 items and exits, alternating in
// the same run with the sqlite3 command-line tool doing the same reads on the same file.
//
//   bench_datapath                      the comparison (builds the database, runs both sides)
//   bench_datapath --list DB            the scoring window opened on DB, its two item lists filled
//   bench_datapath --ranking DB         the ranking window opened on DB and sorted on 最终分
//   bench_datapath --export DB FOLDER   the Excel export of every item into FOLDER
//   bench_datapath --nothing DB         the application object alone (the floor of our side)
//   bench_datapath --make DB            writes the benchmark's database, for the tasks alone
//
// BENCH_BEFORE=PATH adds each task of this build against the same task of the bench_datapath
// at PATH (an earlier build), alternating. The task modes are what the comparison starts as its own
// side; run alone they can be profiled (perf record, callgrind). With BENCH_PHASES=1 they print the
// time of each step to stderr.
#include <sys/resource.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "benchsupport.h"
#include "benchwindow.h"
#include "jury/output/documentexport.h"
#include "jury/output/printertarget.h"
#include "jury/output/sorts.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "shared/desktop/documentopener.h"

namespace {

constexpr int Rounds = 11;

class NoOpener : public DocumentOpener {
public:
    bool open(const QUrl &) override { return true; }
};

class NoPrinter : public PrinterTarget {
public:
    QPrinter *printer(QString *) override { return nullptr; }
};

// The time of each step of a task, on stderr when BENCH_PHASES is set.
class Phases {
public:
    Phases() : m_on(qEnvironmentVariableIsSet("BENCH_PHASES")) { m_timer.start(); }
    void mark(const char *step) {
        if (m_on)
            std::fprintf(stderr, "  %-28s %7.1f ms\n", step, double(m_timer.nsecsElapsed()) / 1e6);
        m_timer.restart();
    }

private:
    bool m_on;
    QElapsedTimer m_timer;
};

std::unique_ptr<ReviewDatabase> openOrSay(const QString &path) {
    QString error;
    std::unique_ptr<ReviewDatabase> db = ReviewDatabase::open(path, &error);
    if (!db)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return db;
}

int runTask(const QString &task, const QStringList &args) {
    Phases phases;
    CountingBoxes boxes(false);
    const QString path = args.value(0);
    // The least a process of the program does: the application object and nothing else.
    if (task == QLatin1String("--nothing"))
        return 0;
    if (task == QLatin1String("--list")) {
        // What the scoring window does when a review database is opened: the window, the file
        // opened with its tables, both item lists filled and the first item shown.
        QTemporaryDir folder;
        const std::unique_ptr<Counting> window =
            scoringWindowOn(path, QFileInfo(path).fileName(), boxes, folder.path());
        phases.mark("window, open, lists");
        return window && window->itemCount() == BenchItemCount && boxes.shown == 0 ? 0 : 1;
    }
    const std::unique_ptr<ReviewDatabase> db = openOrSay(path);
    if (!db)
        return 1;
    phases.mark("open");
    if (task == QLatin1String("--ranking")) {
        NoPrinter printer;
        Sorts window(*db, QString(), printer, boxes);
        phases.mark("ranking window filled");
        window.show();
        QCoreApplication::processEvents();
        phases.mark("shown");
        // One click on the heading 最终分: an ascending sort of every row.
        const int column = window.grid().columnOf(QStringLiteral("最终分"));
        window.gridPressed(column);
        window.gridReleased(column);
        QCoreApplication::processEvents();
        phases.mark("sorted, painted");
        return window.grid().rowCount() == BenchItemCount + 1 &&
                       window.sortDirection() == SortDirection::Ascending && boxes.shown == 0
                   ? 0
                   : 1;
    }
    if (task == QLatin1String("--export")) {
        NoOpener opener;
        QString failure;
        const bool written =
            ExcelExport(*db, QStringLiteral("【性能测试】"),
                        {args.value(1), QDateTime::currentDateTime()}, opener, &failure);
        phases.mark("export");
        if (!written)
            std::fprintf(stderr, "%s\n", qPrintable(failure));
        return written ? 0 : 1;
    }
    std::fprintf(stderr, "unknown task %s\n", qPrintable(task));
    return 2;
}

// The CPU time (user and system) of the process timedProcess() ran last, in milliseconds.
double lastProcessCpuMs = 0;

double childrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Milliseconds from the start of a process to its end; its standard output goes to outputFile.
// Its CPU time is left in lastProcessCpuMs (the children's usage grows by it once it is reaped).
double timedProcess(const QString &program, const QStringList &args, const QString &outputFile) {
    const double cpuBefore = childrenCpuMs();
    QProcess process;
    process.setStandardOutputFile(outputFile);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed\n", qPrintable(program), qPrintable(args.join(' ')));
        std::exit(1);
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    lastProcessCpuMs = childrenCpuMs() - cpuBefore;
    return elapsed;
}

struct Figures {
    double median, min, max;
};

Figures figures(std::vector<double> values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {median(values), *low, *high};
}

// Both sides alternately, each round's order switched, so that a change in the machine's load
// falls on both alike. Prints medians with min–max and the median of the rounds' ratios; a
// target of 0 is none.
bool compare(const char *what, double target, const std::function<double()> &ours,
             const std::function<double()> &reference, const char *referenceName = "sqlite3") {
    std::vector<double> a, b, ratios, cpuA, cpuB, cpuRatios;
    for (int round = 0; round < Rounds; ++round) {
        double x = 0, y = 0, cx = 0, cy = 0;
        if (round % 2 == 0) {
            x = ours();
            cx = lastProcessCpuMs;
            y = reference();
            cy = lastProcessCpuMs;
        } else {
            y = reference();
            cy = lastProcessCpuMs;
            x = ours();
            cx = lastProcessCpuMs;
        }
        a.push_back(x);
        b.push_back(y);
        ratios.push_back(x / y);
        cpuA.push_back(cx);
        cpuB.push_back(cy);
        cpuRatios.push_back(cx / qMax(cy, 0.001));
    }
    const Figures o = figures(a), r = figures(b), q = figures(ratios);
    std::printf("%s: ours %.1f ms (%.1f-%.1f), %s %.1f ms (%.1f-%.1f), ratio %.2f (%.2f-%.2f)",
                what, o.median, o.min, o.max, referenceName, r.median, r.min, r.max, q.median,
                q.min, q.max);
    if (target > 0)
        std::printf(", target <= %.1f%s", target, q.median <= target ? "" : "  MISSED");
    // The CPU time of each process, which a busy machine sways far less than the time to the
    // end: the wait for a core and, on our side, for the disk (the export's sync) are not in it.
    const Figures co = figures(cpuA), cr = figures(cpuB), cq = figures(cpuRatios);
    std::printf(
        "\n    CPU time: ours %.1f ms (%.1f-%.1f), %s %.1f ms (%.1f-%.1f), ratio %.2f "
        "(%.2f-%.2f)\n",
        co.median, co.min, co.max, referenceName, cr.median, cr.min, cr.max, cq.median, cq.min,
        cq.max);
    std::fflush(stdout);
    if (target <= 0)
        return true;
    return q.median <= target;
}

// The benchmark database with scores for every item, so that the sort and the export have real
// values (set-up, not measured).
bool makeDatabase(const QString &tool, const QString &path) {
    if (!createBenchDatabase(path))
        return false;
    if (!runSqlite3(tool, path,
                    QStringLiteral("update 评审项目 set 项目ID = rowid, 附加分 = rowid % 5 - 2, "
                                   "平均分 = (rowid * 7919 % 4001) / 100.0, "
                                   "最终分 = (rowid * 104729 % 6007) / 100.0, "
                                   "去高低 = '去高低', 初审分权值 = 0.4, 终审分权值 = 0.6"))) {
        std::fprintf(stderr, "the scores could not be set\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char *argv[]) {
    if (argc == 3 && argv[1] == std::string_view("--make")) {
        QCoreApplication app(argc, argv);
        const QString tool = findSqlite3Tool();
        return !tool.isEmpty() && makeDatabase(tool, app.arguments().at(2)) ? 0 : 1;
    }
    if (argc >= 3 && argv[1][0] == '-') {
        QApplication app(argc, argv);
        QStringList args = app.arguments().mid(2);
        return runTask(app.arguments().at(1), args);
    }
    QCoreApplication app(argc, argv);
    const QString tool = findSqlite3Tool();
    if (tool.isEmpty())
        return 1;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.mdb"));
    if (!makeDatabase(tool, path))
        return 1;
    const QString self = QCoreApplication::applicationFilePath();
    const QString null = QProcess::nullDevice();
    // Our side paints nothing on a screen: the same windows, offscreen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::printf("items: %d, %d alternating rounds, whole processes on both sides\n", BenchItemCount,
                Rounds);

    // The floor of our side, for reading the ratios below: a process that only starts the
    // application object, against the tool opening the file and counting the items.
    compare(
        "a Qt application that only starts (no target)", 0,
        [&] {
            return timedProcess(self, {QStringLiteral("--nothing"), path}, null);
        },
        [&] {
            return timedProcess(tool, {path, QStringLiteral("select count(*) from 评审项目")},
                                null);
        });
    bool met = compare(
        "open + list every item", 1.5,
        [&] {
            return timedProcess(self, {QStringLiteral("--list"), path}, null);
        },
        [&] {
            return timedProcess(
                tool, {path, QStringLiteral("select 项目名称,发布者 from 评审项目 order by rowid")},
                null);
        });
    met &= compare(
        "ranking window + sort on 最终分", 2.0,
        [&] {
            return timedProcess(self, {QStringLiteral("--ranking"), path}, null);
        },
        [&] {
            return timedProcess(
                tool, {path, QStringLiteral("select * from 评审项目 order by 最终分")}, null);
        });
    int exported = 0;
    met &= compare(
        "Excel export (.xlsx) of every item", 5.0,
        [&] {
            const QString folder = dir.filePath(QStringLiteral("export%1").arg(exported++));
            return timedProcess(self, {QStringLiteral("--export"), path, folder}, null);
        },
        [&] {
            return timedProcess(
                tool, {QStringLiteral("-csv"), path, QStringLiteral("select * from 评审项目")},
                dir.filePath(QStringLiteral("rows.csv")));
        });
    // Against another build of this benchmark (BENCH_BEFORE=path of its bench_datapath): each
    // task of this build against the same task of that one, alternating, for before/after figures.
    const QString before = qEnvironmentVariable("BENCH_BEFORE");
    if (!before.isEmpty()) {
        const char *name = "before";
        for (const char *task : {"--list", "--ranking", "--export"}) {
            const auto run = [&](const QString &program) {
                QStringList args{QLatin1String(task), path};
                if (args.first() == QLatin1String("--export"))
                    args << dir.filePath(QStringLiteral("export%1").arg(exported++));
                return timedProcess(program, args, null);
            };
            compare(
                qPrintable(QStringLiteral("%1, this build against the one before").arg(task)), 0,
                [&] { return run(self); }, [&] { return run(before); }, name);
        }
    }
    return met ? 0 : 3;
}
