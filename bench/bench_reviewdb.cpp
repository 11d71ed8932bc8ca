// Times the review database's listing and statistics writes against the sqlite3 command-line tool
// reading and writing the same rows of the same file in the same run, and prints the ratios.

#include "benchsupport.h"

#include "jury/reviewdb/reviewdatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int ItemCount = BenchItemCount;
constexpr int Rounds = 15;

struct Comparison {
    double ours;
    double reference;
    double ratio;  // median of the per-round ratios
};

// Runs ours and the reference alternately, so that a change in the machine's load between them
// falls on both alike.
Comparison compare(const std::function<bool()> &ours, const std::function<bool()> &reference) {
    std::vector<double> a, b, ratios;
    for (int i = 0; i < Rounds; ++i) {
        const double x = timedMs(ours);
        const double y = timedMs(reference);
        a.push_back(x);
        b.push_back(y);
        ratios.push_back(x / y);
    }
    return {median(a), median(b), median(ratios)};
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString tool = findSqlite3Tool();
    if (tool.isEmpty())
        return 2;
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
    qsizetype cliBytes = 0;
    const auto cliList = [&] {
        return runSqlite3(tool, path,
                          QStringLiteral("select 项目名称,发布者 from 评审项目 order by rowid"),
                          &cliBytes);
    };
    const Comparison list = compare(
        [&] {
            const auto items = db->listItems();
            return items && items->size() == ItemCount;
        },
        cliList);
    const Comparison openList = compare(
        [&] {
            std::unique_ptr<ReviewDatabase> fresh = ReviewDatabase::open(path, &error);
            const auto items = fresh ? fresh->listItems() : std::nullopt;
            return items && items->size() == ItemCount;
        },
        cliList);

    // --- the writes of one statistics run ---
    int next = 0;
    QStringList judges;
    for (int judge = 0; judge < JudgeCount; ++judge)
        judges << ReviewDatabase::judgeColumn(judge);
    const Comparison write = compare(
        [&] {
            const int position = (next++ * 7919) % ItemCount;
            const QString id = QString::number(position + 1);
            if (!db->goToItem(position))
                return false;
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
            if (!db->updateItem(item))
                return false;
            ScoreRow row;
            row.itemId = id;
            row.name = item.name;
            row.publisher = item.publisher;
            for (int judge = 0; judge < JudgeCount; ++judge)
                row.scores[size_t(judge)] = judge < 5 ? 80.f + judge : 0.f;
            return db->writeScoreRow(row);
        },
        [&] {
            const int position = (next++ * 7919) % ItemCount;
            const QString id = QString::number(position + 1);
            const QString sql =
                QStringLiteral(
                    "update 评审项目 set 项目ID='%1',初审分权值=0.4,终审分权值=0.6,附加分=-1,"
                    "最高分=95,最低分=70,去高低='去高低',平均分=85,最终分=85.2 where rowid=(select "
                    "rowid from 评审项目 order by rowid limit 1 offset %2);"
                    "select rowid from 评委评分 where 项目ID='%1' order by rowid limit 1;"
                    "insert into 评委评分(项目ID,项目名称,发布者,%3) select 项目ID,项目名称,发布者,"
                    "80,81,82,83,84,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0 from 评审项目 where 项目ID='%1';")
                    .arg(id)
                    .arg(position)
                    .arg(judges.join(QLatin1Char(',')));
            return runSqlite3(tool, path, sql);
        });

    std::printf("review database benchmark: %d items, %d alternating rounds, medians\n", ItemCount,
                Rounds);
    std::printf(
        "listing (项目名称, 发布者) of all items: ours %.2f ms, sqlite3 CLI %.2f ms "
        "(%lld bytes of output)\n",
        list.ours, list.reference, qint64(cliBytes));
    std::printf("  ratio ours / CLI %.2f (target <= 2.00)\n", list.ratio);
    std::printf("open + listing: ours %.2f ms, sqlite3 CLI %.2f ms, ratio %.2f\n", openList.ours,
                openList.reference, openList.ratio);
    std::printf("writes of one statistics run: ours %.2f ms, sqlite3 CLI %.2f ms, ratio %.2f\n",
                write.ours, write.reference, write.ratio);
    return 0;
}
