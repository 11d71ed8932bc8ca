// Times the conversion of a 32,767-row, 3-column workbook (.xls and .xlsx) into a review database
// against, in the same run, the sqlite3 command-line tool importing the same rows as CSV (the
// limit: target ratio ≤ 3) and LibreOffice converting the same workbook to CSV (a peer: target at
// least 10 times slower than the conversion). The .xls workbook is made by LibreOffice; where it
// is not installed, the .xls side and the peer are skipped with a message.

#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench/benchsupport.h"
#include "jury/conversion/convertspreadsheet.h"
#include "jury/conversion/spreadsheetsource.h"
#include "jury/reviewdb/evaluate.h"
#include "shared/desktop/messageboxes.h"

namespace {

constexpr int Rows = BenchItemCount;
constexpr int Rounds = 5;

class SilentBoxes : public MessageBoxes {
public:
    int shown = 0;
    void show(Icon, const QString &, const QString &) override { ++shown; }
    bool ask(Icon, const QString &, const QString &, bool) override { return true; }
};

QString nameOf(int i) {
    return QStringLiteral("第%1号参评论文：现场评审系统的设计与实现").arg(i + 1);
}
QString publisherOf(int i) {
    return QStringLiteral("作者%1").arg(i % 997);
}
double priorOf(int i) {
    return 80 + i % 20 * 0.5;
}

bool writeCsv(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("项目名称,发布者,初审分\n");
    for (int i = 0; i < Rows; ++i)
        file.write(QStringLiteral("%1,%2,%3\n")
                       .arg(nameOf(i), publisherOf(i), QString::number(priorOf(i)))
                       .toUtf8());
    return true;
}

bool writeXlsx(const QString &path) {
    lxw_workbook *workbook = workbook_new(QFile::encodeName(path).constData());
    if (!workbook)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "评审项目");
    worksheet_write_string(sheet, 0, 0, "项目名称", nullptr);
    worksheet_write_string(sheet, 0, 1, "发布者", nullptr);
    worksheet_write_string(sheet, 0, 2, "初审分", nullptr);
    for (int i = 0; i < Rows; ++i) {
        worksheet_write_string(sheet, lxw_row_t(i + 1), 0, nameOf(i).toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, lxw_row_t(i + 1), 1, publisherOf(i).toUtf8().constData(),
                               nullptr);
        worksheet_write_number(sheet, lxw_row_t(i + 1), 2, priorOf(i), nullptr);
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

bool runTool(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(300'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Our whole conversion: read the workbook, create the database, append every row.
bool convert(const QString &workbook, const QString &target) {
    QFile::remove(target);
    QString error;
    const std::unique_ptr<SpreadsheetSource> source = SpreadsheetSource::open(workbook, &error);
    if (!source) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    SpreadsheetConversion::ConversionChoice choice;
    choice.sheet = source->sheet(source->sheetNames().first());
    choice.itemNameBox = QStringLiteral("项目名称");
    choice.publisherBox = QStringLiteral("发布者");
    choice.priorScoreBox = QStringLiteral("初审分");
    choice.priorScoreType = QStringLiteral("双精度");
    choice.targetPath = target;
    choice.theme = QStringLiteral("性能测试");
    ReviewSession session;
    SilentBoxes boxes;
    const auto outcome = SpreadsheetConversion::ConvertSpreadsheet(choice, session, boxes);
    if (outcome.appended != Rows) {
        std::fprintf(stderr, "converted %d of %d rows\n", outcome.appended, Rows);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString sqlite3 = findSqlite3Tool();
    if (sqlite3.isEmpty())
        return 2;
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    const QString xlsx = dir.filePath(QStringLiteral("rows.xlsx"));
    const QString xls = dir.filePath(QStringLiteral("rows.xls"));
    const QString profile =
        QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile"));
    if (!writeCsv(csv) || !writeXlsx(xlsx))
        return 1;
    QStringList workbooks{xlsx};
    if (soffice.isEmpty()) {
        std::printf(
            "LibreOffice (soffice) is not installed: the .xls workbook and the peer "
            "comparison are skipped.\n");
    } else {
        if (!runTool(soffice, {profile, QStringLiteral("--headless"),
                               QStringLiteral("--convert-to"), QStringLiteral("xls:MS Excel 97"),
                               QStringLiteral("--outdir"), dir.path(), xlsx}))
            return 1;
        workbooks.prepend(xls);
    }

    // The limit: the same rows imported as CSV into a table of the same columns.
    const QString importDb = dir.filePath(QStringLiteral("import.db"));
    const auto sqliteImport = [&] {
        QFile::remove(importDb);
        return runTool(
            sqlite3,
            {importDb, QStringLiteral("create table t(项目名称 text, 发布者 text, 初审分 real);"),
             QStringLiteral(".import --csv --skip 1 ") + csv + QStringLiteral(" t")});
    };

    std::printf("%d rows, 3 columns, median of %d rounds\n", Rows, Rounds);
    int missed = 0;
    for (const QString &workbook : workbooks) {
        const QString kind = QFileInfo(workbook).suffix();
        const QString target = dir.filePath(QStringLiteral("converted.mdb"));
        std::vector<double> ours, limit, peer, limitRatios, peerRatios;
        for (int round = 0; round < Rounds; ++round) {
            const double a = timedMs([&] { return convert(workbook, target); });
            const double b = timedMs(sqliteImport);
            if (a < 0 || b < 0)
                return 1;
            ours.push_back(a);
            limit.push_back(b);
            limitRatios.push_back(a / b);
            if (!soffice.isEmpty()) {
                const QString out = dir.filePath(QStringLiteral("peer"));
                const double c = timedMs([&] {
                    return runTool(soffice, {profile, QStringLiteral("--headless"),
                                             QStringLiteral("--convert-to"), QStringLiteral("csv"),
                                             QStringLiteral("--outdir"), out, workbook});
                });
                if (c < 0)
                    return 1;
                peer.push_back(c);
                peerRatios.push_back(c / a);
            }
        }
        const double limitRatio = median(limitRatios);
        std::printf(
            ".%s: conversion %.0f ms, sqlite3 .import %.0f ms: ratio %.2f (target <= 3) %s\n",
            qPrintable(kind), median(ours), median(limit), limitRatio,
            limitRatio <= 3 ? "met" : "MISSED");
        missed += limitRatio > 3;
        if (!peer.empty()) {
            const double peerRatio = median(peerRatios);
            std::printf(
                ".%s: LibreOffice to CSV %.0f ms: the conversion is %.1f times faster "
                "(target >= 10) %s\n",
                qPrintable(kind), median(peer), peerRatio, peerRatio >= 10 ? "met" : "MISSED");
            missed += peerRatio < 10;
        }
    }
    return missed == 0 ? 0 : 3;
}
