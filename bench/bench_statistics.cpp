// Times one statistics run of the scoring window on a review database of 32,767 items, from
// 数据统计 through the refill of both item lists to the item shown again, against the sqlite3 C
// library in the same process doing a statistics run's reads and writes on the same file (the
// item's writes and its score row in one transaction, the listing of every item, the item read
// again), alternating in the same run, and prints the ratio.

#include "benchsupport.h"
#include "benchwindow.h"

#include "jury/reviewdb/reviewdatabase.h"
#include "jury/scoring/counting.h"
#include "shared/desktop/messageboxes.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int ItemCount = BenchItemCount;
constexpr int Rounds = 9;

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("评审-bench.mdb"));
    if (!createBenchDatabase(path))
        return 1;
    QString error;

    CountingBoxes boxes;
    const std::unique_ptr<Counting> scoring =
        scoringWindowOn(path, QStringLiteral("评审-bench.mdb"), boxes, dir.path());
    if (!scoring)
        return 1;
    Counting &window = *scoring;
    auto *itemList = window.findChild<QComboBox *>(QStringLiteral("Item"));
    if (itemList->count() != ItemCount) {
        std::fprintf(stderr, "the lists hold %d items\n", itemList->count());
        return 1;
    }

    const QStringList scores{QStringLiteral("80"), QStringLiteral("85"), QStringLiteral("90"),
                             QStringLiteral("95"), QStringLiteral("70")};
    int round = 0;
    const auto statisticsRun = [&] {
        // A different item each round, deep in the list, so that both the first run of an item
        // (score row appended) and the lists' refill are measured.
        const int position = ItemCount - 1 - (round++ * 7919) % 1000;
        itemList->setCurrentIndex(position);
        window.chooseItem(position);
        for (int judge = 0; judge < scores.size(); ++judge)
            window.findChild<QLineEdit *>(QStringLiteral("Text9_%1").arg(judge))
                ->setText(scores[judge]);
        QElapsedTimer timer;
        timer.start();
        window.runStatistics(StatisticsMode::DropExtremes);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const bool ok =
            boxes.shown == 0 && window.currentPosition() == position &&
            itemList->count() == ItemCount &&
            window.findChild<QLineEdit *>(QStringLiteral("Text5"))->text() == QStringLiteral("85");
        return std::make_pair(ok, ms);
    };
    LibraryReference library(path);
    if (!library.isOpen()) {
        std::fprintf(stderr, "the sqlite3 library cannot open %s\n", qPrintable(path));
        return 1;
    }
    int referenceRound = 0;
    const auto referenceRun = [&] {
        // Other items than ours, the same kind of work: first run of an item deep in the list.
        const int position = ItemCount - 2000 - (referenceRound++ * 7919) % 1000;
        return library.statisticsWrites(position) && library.list(ItemCount) &&
               library.readItem(position);
    };

    // Alternate ours and the reference, so that a change in the machine's load falls on both.
    std::vector<double> ours, reference, ratios;
    for (int i = 0; i < Rounds; ++i) {
        const auto [ok, ms] = statisticsRun();
        if (!ok) {
            std::fprintf(stderr, "the statistics run did not show the expected result\n");
            return 1;
        }
        const double ref = timedMs(referenceRun);
        ours.push_back(ms);
        reference.push_back(ref);
        ratios.push_back(ms / ref);
    }
    const auto range = [](const std::vector<double> &v) {
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return std::make_pair(*lo, *hi);
    };
    const auto [oMin, oMax] = range(ours);
    const auto [rMin, rMax] = range(reference);
    const auto [qMin, qMax] = range(ratios);
    std::printf("statistics run benchmark: %d items, %d alternating rounds, medians (min-max)\n",
                ItemCount, Rounds);
    std::printf(
        "one statistics run (store, refill both lists, show again): ours %.2f ms "
        "(%.2f-%.2f), sqlite3 library doing its reads and writes %.2f ms (%.2f-%.2f)\n",
        median(ours), oMin, oMax, median(reference), rMin, rMax);
    const double ratio = median(ratios);
    std::printf("  ratio ours / library %.2f (%.2f-%.2f) (target <= 5.00) %s\n", ratio, qMin, qMax,
                ratio <= 5.0 ? "met" : "NOT met");
    return 0;
}
