// The ranking window and the workbook export on a review database of 32,767 items, each against
// the sqlite3 command-line tool doing the same work on the same file in the same run.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "benchsupport.h"
#include "benchwindow.h"
#include "jury/output/documentexport.h"
#include "jury/output/printertarget.h"
#include "jury/output/prints.h"
#include "jury/output/sorts.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "shared/desktop/documentopener.h"
#include "shared/desktop/messageboxes.h"

namespace {

// Reports every open as done without opening anything, so an export that ends by opening its
// document starts no outside program while it is timed.
class NoOpener : public DocumentOpener {
public:
    bool open(const QUrl &) override { return true; }
};

class NoPrinter : public PrinterTarget {
public:
    // Gives no printer and leaves the error text untouched; only the workbook paths are measured,
    // so nothing here should ask for one.
    QPrinter *printer(QString *) override { return nullptr; }
};

}  // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const QString tool = findSqlite3Tool();
    // An empty path means no sqlite3 tool was found; every measurement is paired with one run of
    // it, so the benchmark cannot go on without it.
    if (tool.isEmpty())
        return 1;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.mdb"));
    if (!createBenchDatabase(path))
        return 1;
    // Scores for every item, so that the sort has real keys (set-up, not measured).
    if (!runSqlite3(tool, path,
                    QStringLiteral("update 评审项目 set 项目ID = rowid, 附加分 = rowid % 5 - 2, "
                                   "平均分 = (rowid * 7919 % 4001) / 100.0, "
                                   "最终分 = (rowid * 104729 % 6007) / 100.0, "
                                   "去高低 = '去高低', 初审分权值 = 0.4, 终审分权值 = 0.6"))) {
        std::fprintf(stderr, "the scores could not be set\n");
        return 1;
    }
    QString error;
    // Opened only after the update above has finished, so the window and the exports read the
    // scores just written.
    std::unique_ptr<ReviewDatabase> db = ReviewDatabase::open(path, &error);
    if (!db) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    CountingBoxes boxes(false);
    NoPrinter printer;
    NoOpener opener;
    // The ranking is timed five times and each export three times; only the medians of each list
    // are printed.
    constexpr int runs = 5;

    // Opening the ranking window and one click on 最终分 (ascending).
    std::vector<double> ranking, rankingReference;
    for (int i = 0; i < runs; ++i) {
        ranking.push_back(timedMs([&] {
            Sorts window(*db, QString(), printer, boxes);
            // The press and release on column 12 make one click on 最终分; the check below wants the
            // ascending order that one click gives.
            window.gridPressed(12);
            window.gridReleased(12);
            return window.grid().rowCount() == BenchItemCount + 1 &&
                   window.sortDirection() == SortDirection::Ascending;
        }));
        rankingReference.push_back(timedMs([&] {
            // The reference pays for starting the sqlite3 process as well as for the query, in
            // every run.
            return runSqlite3(tool, path, QStringLiteral("select * from 评审项目 order by 最终分"));
        }));
    }

    // The workbook of every item against the same rows dumped as CSV.
    std::vector<double> excel, excelReference;
    for (int i = 0; i < 3; ++i) {
        // A fresh directory for each run keeps the exports from writing over or next to an earlier
        // workbook.
        QTemporaryDir out;
        excel.push_back(timedMs([&] {
            QString failure;
            return ExcelExport(*db, QStringLiteral("【性能测试】"),
                               {out.path(), QDateTime::currentDateTime()}, opener, &failure);
        }));
        excelReference.push_back(timedMs([&] {
            qsizetype printed = 0;
            // The printed count must be above zero, so a reference run that dumps no rows is not
            // taken as a success.
            return runSqlite3(tool, path, QStringLiteral("select * from 评审项目"), &printed,
                              {QStringLiteral("-csv")}) &&
                   printed > 0;
        }));
    }
    // The same workbook as the window makes it: the print dialog over the scoring window with
    // the database open, 输出全部结果至EXCEL文档 and 确 定.
    std::vector<double> windowExcel;
    {
        const std::unique_ptr<Counting> scoring =
            scoringWindowOn(path, QStringLiteral("bench.mdb"), boxes, dir.path());
        if (!scoring)
            return 1;
        Counting &window = *scoring;
        for (int i = 0; i < 3; ++i) {
            QTemporaryDir out;
            PrintServices services{&printer, &boxes, &opener, nullptr, out.path()};
            // The source is read from the window when the dialog asks for it, so the dialog sees
            // the same database, theme, count and position the window would pass.
            prints dialog(
                [&window] {
                    PrintSource from;
                    from.db = window.reviewDatabase();
                    from.themeLabel = window.themeLabel();
                    from.itemCount = window.itemCount();
                    from.position = window.currentPosition();
                    return from;
                },
                services, &window);
            windowExcel.push_back(timedMs([&] {
                dialog.confirm();
                // Succeeds only when exactly one workbook is in this run's new directory.
                return QDir(out.path()).entryList({QStringLiteral("*.xlsx")}).size() == 1;
            }));
        }
    }
    // Any message box shown during the runs means something measured went wrong, so no timings are
    // printed.
    if (boxes.shown > 0)
        return 1;

    const double r = median(ranking), rr = median(rankingReference);
    const double e = median(excel), er = median(excelReference);
    std::printf("items: %d\n", BenchItemCount);
    std::printf(
        "ranking window + one sort: %.1f ms, sqlite3 ORDER BY: %.1f ms, ratio %.2f (target <= 3)\n",
        r, rr, r / rr);
    std::printf("workbook export: %.1f ms, sqlite3 -csv: %.1f ms, ratio %.2f (target <= 5)\n", e,
                er, e / er);
    // w / e is the cost of going through the dialog: with w = 120 ms and e = 100 ms the ratio is
    // 1.20, just at the target.
    const double w = median(windowExcel);
    std::printf(
        "workbook export from the window: %.1f ms, ratio %.2f to sqlite3 -csv, %.2f to the "
        "export alone (target <= 1.2)\n",
        w, w / er, w / e);
    // The targets are only printed; the status is 0 whatever the ratios are.
    return 0;
}
