// Times the review database's listing and statistics writes against the sqlite3 C library doing
// the same work on the same file in the same process and run (prepared statements, every row's
// two columns copied into strings, values bound as parameters), and prints the ratios.

#include "benchsupport.h"

#include "jury/reviewdb/reviewdatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Expected row count for each listing and the modulus for the positions the write rounds visit.
constexpr int ItemCount = BenchItemCount;
constexpr int Rounds = 15;

// The ratio fields come from the per-round ours/reference ratios, so the median ratio need not
// equal ours divided by reference.
struct Comparison {
    double ours, oursMin, oursMax;
    double reference, referenceMin, referenceMax;
    double ratio, ratioMin, ratioMax;  // the per-round ratios
};

// Runs ours and the reference alternately, so that a change in the machine's load between them
// falls on both alike.
Comparison compare(const std::function<bool()> &ours, const std::function<bool()> &reference) {
    std::vector<double> a, b, ratios;
    // Each round times ours and then the reference back to back, so both see nearly the same
    // machine load.
    for (int i = 0; i < Rounds; ++i) {
        const double x = timedMs(ours);
        const double y = timedMs(reference);
        a.push_back(x);
        b.push_back(y);
        ratios.push_back(x / y);
    }
    // Rounds is positive, so every vector is non-empty and dereferencing the min and max iterators
    // below is valid.
    const auto [aMin, aMax] = std::minmax_element(a.begin(), a.end());
    const auto [bMin, bMax] = std::minmax_element(b.begin(), b.end());
    const auto [rMin, rMax] = std::minmax_element(ratios.begin(), ratios.end());
    // The brace order must match the field order of Comparison: ours, reference, then ratio, each
    // as median, min and max.
    return {median(a), *aMin, *aMax, median(b), *bMin, *bMax, median(ratios), *rMin, *rMax};
}

void print(const char *what, const Comparison &c) {
    std::printf(
        "%s: ours %.2f ms (%.2f-%.2f), sqlite3 library %.2f ms (%.2f-%.2f), ratio %.2f "
        "(%.2f-%.2f)\n",
        what, c.ours, c.oursMin, c.oursMax, c.reference, c.referenceMin, c.referenceMax, c.ratio,
        c.ratioMin, c.ratioMax);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("评审-bench.mdb"));
    if (!createBenchDatabase(path))
        return 1;
    QString error;
    std::unique_ptr<ReviewDatabase> db = ReviewDatabase::open(path, &error);
    if (!db) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // --- listing all items ---
    LibraryReference reference(path);
    // The reference reads the same file that ReviewDatabase just opened, so both sides list
    // identical rows.
    if (!reference.isOpen()) {
        std::fprintf(stderr, "the sqlite3 library cannot open %s\n", qPrintable(path));
        return 1;
    }
    const Comparison list = compare(
        [&] {
            // A round counts as correct only when the listing succeeded and returned exactly
            // ItemCount items.
            const auto items = db->listItems();
            return items && items->size() == ItemCount;
        },
        [&] { return reference.list(ItemCount); });
    // Each round opens a fresh database on both sides, so the opening cost is inside the timed
    // work.
    const Comparison openList = compare(
        [&] {
            std::unique_ptr<ReviewDatabase> fresh = ReviewDatabase::open(path, &error);
            const auto items = fresh ? fresh->listItems() : std::nullopt;
            return items && items->size() == ItemCount;
        },
        [&] { return LibraryReference(path).list(ItemCount); });

    // --- the writes of one statistics run ---
    int next = 0;
    // next is shared by both lambdas and advances in each, so ours and the reference alternate
    // through one position sequence and write different items.
    const Comparison write = compare(
        [&] {
            // Stepping by 7919 modulo ItemCount scatters the items; with 10000 items, next = 2
            // gives 15838 % 10000 = 5838.
            const int position = (next++ * 7919) % ItemCount;
            // Item ids are one-based, so position 0 gets id "1".
            const QString id = QString::number(position + 1);
            // One transaction, as the reference's: the writes of one action land together.
            if (!db->beginAction())
                return false;
            // Every failure path rolls back first, so no transaction is left open for the next
            // round.
            if (!db->goToItem(position)) {
                db->rollbackAction();
                return false;
            }
            // Starting from the stored item keeps every field not overwritten below.
            ReviewItem item = *db->readItem();
            item.itemId = id;
            item.priorWeight = 0.4f;
            item.finalWeight = 0.6f;
            item.additionalScore = -1.f;
            item.highestScore = 95.f;
            item.lowestScore = 70.f;
            item.modeMarker = QStringLiteral("去高低");
            item.averageScore = 85.f;
            item.finalScore = 85.2f;
            if (!db->updateItem(item)) {
                db->rollbackAction();
                return false;
            }
            ScoreRow row;
            row.itemId = id;
            row.name = item.name;
            row.publisher = item.publisher;
            // The first five judges score 80 to 84 and every other slot is zero.
            for (int judge = 0; judge < JudgeCount; ++judge)
                row.scores[size_t(judge)] = judge < 5 ? 80.f + judge : 0.f;
            if (!db->writeScoreRow(row)) {
                db->rollbackAction();
                return false;
            }
            // Only a successful commit makes the round count as done.
            return db->commitAction();
        },
        [&] { return reference.statisticsWrites((next++ * 7919) % ItemCount); });

    std::printf(
        "review database benchmark: %d items, %d alternating rounds, medians (min-max); "
        "the reference is the sqlite3 C library in this process\n",
        ItemCount, Rounds);
    print("listing (项目名称, 发布者) of all items", list);
    std::printf("  target: ratio <= 2.00\n");
    print("open + listing", openList);
    std::printf("  target: ratio <= 1.50\n");
    print("writes of one statistics run", write);
    return 0;
}
