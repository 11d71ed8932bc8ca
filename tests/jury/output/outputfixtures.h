#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVector>
#include <memory>

#include "jury/reviewdb/reviewdatabase.h"

// Review databases and PDF readings for the output tests.
namespace OutputFixtures {

// An item with name, publisher and the scores the printouts show.
inline ReviewItem item(const QString &name, const QString &publisher, std::optional<float> prior,
                       std::optional<float> additional, std::optional<float> average,
                       std::optional<float> finalScore) {
    ReviewItem item;
    item.name = name;
    item.publisher = publisher;
    item.priorScore = prior;
    item.additionalScore = additional;
    item.averageScore = average;
    item.finalScore = finalScore;
    return item;
}

// count items named 项目1 … with publishers 作者1 …, final score 60 + n.
inline QVector<ReviewItem> numberedItems(int count) {
    QVector<ReviewItem> items;
    for (int n = 1; n <= count; ++n)
        items.append(item(QStringLiteral("项目%1").arg(n), QStringLiteral("作者%1").arg(n), 80.0f,
                          1.0f, 70.0f + n / 10.0f, 60.0f + n));
    return items;
}

inline std::unique_ptr<ReviewDatabase> database(const QString &folder,
                                                const QVector<ReviewItem> &items,
                                                const QString &theme = QStringLiteral("歌手大赛")) {
    QString error;
    auto db = ReviewDatabase::create(folder + QStringLiteral("/评审.mdb"), theme, &error);
    if (!db) {
        qWarning("database not created: %s", qPrintable(error));
        return nullptr;
    }
    for (const ReviewItem &entry : items) {
        if (!db->appendItem(entry)) {
            qWarning("item not stored: %s", qPrintable(db->lastError()));
            return nullptr;
        }
    }
    return db;
}

// Output of a poppler tool on a file; empty when it failed.
inline QString runTool(const QString &tool, const QStringList &arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline int pdfPageCount(const QString &pdf) {
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    for (const QString &line : info.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

// The text of one page (1-based), laid out as on the page, as a viewer's copy would give it.
inline QString pdfPageText(const QString &pdf, int page) {
    return runTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                    QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
}

// The words of a page, each with its box in points: pdftotext -bbox.
struct Word {
    QString text;
    double xMin, yMin, xMax, yMax;
};
inline QVector<Word> pdfWords(const QString &pdf, int page) {
    const QString html =
        runTool(QStringLiteral("pdftotext"),
                {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                 QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    QVector<Word> words;
    const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    auto it = word.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        words.append({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                      m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

}  // namespace OutputFixtures
