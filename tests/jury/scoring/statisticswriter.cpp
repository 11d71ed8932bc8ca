// A Jury-side writer for the crash test: statistics runs over the items of a review database,
// one after the other until it is killed. Before each run it prints "begin <position> <scores>",
// after the run is stored "done <position>", each line flushed at once.
#include <QRandomGenerator>
#include <QStringList>
#include <cstdio>

#include "jury/reviewdb/reviewdatabase.h"
#include "jury/scoring/statisticsrun.h"
#include "mock/fakemessageboxes.h"

int main(int argc, char *argv[]) {
    if (argc < 3)
        return 2;
    QString error;
    std::unique_ptr<ReviewDatabase> db =
        ReviewDatabase::open(QString::fromLocal8Bit(argv[1]), &error);
    if (!db) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const std::optional<QVector<ItemTitle>> titles = db->listItems();
    if (!titles || titles->isEmpty())
        return 1;
    QRandomGenerator random(quint32(QByteArray(argv[2]).toUInt()));
    FakeMessageBoxes boxes;
    std::printf("ready\n");
    std::fflush(stdout);
    for (int run = 0;; ++run) {
        const int position = int(random.bounded(titles->size()));
        ScoreSheet sheet;
        sheet.itemName = titles->at(position).name;
        sheet.publisher = titles->at(position).publisher;
        QStringList scores;
        for (int judge = 0; judge < 5; ++judge) {
            sheet.judges[judge] = QString::number(60 + random.bounded(40));
            scores << sheet.judges[judge];
        }
        std::printf("begin %d %s\n", position, qPrintable(scores.join(',')));
        std::fflush(stdout);
        const StatisticsOutcome outcome =
            RunStatistics(sheet, StatisticsMode::PlainAverage, position, *db, boxes);
        if (outcome.status != StatisticsOutcome::Status::Stored) {
            std::fprintf(stderr, "%s\n", qPrintable(boxes.shown.value(0).text));
            return 1;
        }
        std::printf("done %d\n", position);
        std::fflush(stdout);
    }
}
