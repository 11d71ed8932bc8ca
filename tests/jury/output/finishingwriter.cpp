// A writer for the kill test of the files Jury makes for the user, run over and over until it is
// killed. "convert <target> <rows>": converts a worksheet of that many rows onto target,
// agreeing to replace the file there. "excel <database> <folder>" and "word <folder>": export
// into folder, one document after the other. Prints "ready" before the work and "done <path>"
// after each finished file, each line flushed at once.
#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

#include "jury/conversion/convertspreadsheet.h"
#include "jury/output/documentexport.h"
#include "jury/reviewdb/evaluate.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "mock/fakedocumentopener.h"
#include "mock/fakemessageboxes.h"

namespace {

void say(const char *word, const QString &path = QString()) {
    std::printf("%s %s\n", word, qPrintable(path));
    std::fflush(stdout);
}

SheetTable worksheet(int rows) {
    SheetTable sheet;
    sheet.name = QStringLiteral("Sheet1");
    sheet.columns = {{QStringLiteral("名称"), ColumnType::Text, 255},
                     {QStringLiteral("作者"), ColumnType::Text, 255},
                     {QStringLiteral("初审"), ColumnType::Number, 8}};
    sheet.rows.reserve(rows);
    for (int r = 0; r < rows; ++r)
        sheet.rows.append({QStringLiteral("项目%1").arg(r + 1),
                           QStringLiteral("黄广高%1").arg(r % 97), double(r % 100)});
    return sheet;
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    FakeMessageBoxes boxes;
    boxes.defaultAnswer = true;
    const QString mode = args.value(0);
    if (mode == QLatin1String("convert") && args.size() == 3) {
        const SheetTable sheet = worksheet(args[2].toInt());
        SpreadsheetConversion::ConversionChoice choice;
        choice.sheet = &sheet;
        choice.itemNameBox = QStringLiteral("名称");
        choice.publisherBox = QStringLiteral("作者");
        choice.priorScoreBox = QStringLiteral("初审");
        choice.priorScoreType = QStringLiteral("双精度");
        choice.targetPath = args[1];
        choice.theme = QStringLiteral("三万");
        ReviewSession session;
        say("ready");
        const auto outcome = SpreadsheetConversion::ConvertSpreadsheet(choice, session, boxes);
        if (outcome.status != SpreadsheetConversion::ConversionOutcome::Status::Converted)
            return 1;
        say("done", args[1]);
        return 0;
    }
    FakeDocumentOpener opener;
    const ExportPlace place{args.value(mode == QLatin1String("excel") ? 2 : 1),
                            QDateTime(QDate(2026, 12, 16), QTime(1, 0))};
    if (mode == QLatin1String("excel") && args.size() == 3) {
        QString error;
        std::unique_ptr<ReviewDatabase> db = ReviewDatabase::open(args[1], &error);
        if (!db) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        say("ready");
        for (;;) {
            QString written;
            if (!ExcelExport(*db, QStringLiteral("【三万】"), place, opener, &error, &written)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            say("done", written);
        }
    }
    if (mode == QLatin1String("word") && args.size() == 2) {
        WordResultInput input;
        input.themeLabel = QStringLiteral("【三万】");
        input.itemName = QStringLiteral("项目黄广高");
        input.publisher = QStringLiteral("发布者");
        input.finalScore = QStringLiteral("90");
        say("ready");
        for (;;) {
            QString written;
            if (!WordExport(input, place, opener, boxes, &written))
                return 1;
            say("done", written);
        }
    }
    return 2;
}
