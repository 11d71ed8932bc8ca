#include "benchsupport.h"

#include "jury/reviewdb/reviewdatabase.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Only the set-up, not measured: every item appended in one transaction.
bool fillItems(const QString &path) {
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "insert into 评审项目(项目名称,发布者,初审分) values(?,?,?)", -1,
                       &insert, nullptr);
    for (int i = 0; i < BenchItemCount; ++i) {
        const QByteArray name =
            QStringLiteral("第%1号参评论文：现场评审系统的设计与实现").arg(i + 1).toUtf8();
        const QByteArray publisher = QStringLiteral("作者%1").arg(i % 997).toUtf8();
        sqlite3_bind_text(insert, 1, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, publisher.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, double(float(80 + i % 20 * 0.5)));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const bool ok = sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace

double timedMs(const std::function<bool()> &work) {
    QElapsedTimer timer;
    timer.start();
    if (!work()) {
        std::fprintf(stderr, "benchmark step failed\n");
        std::exit(1);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool createBenchDatabase(const QString &path) {
    QString error;
    if (!ReviewDatabase::create(path, QStringLiteral("性能测试"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    if (!fillItems(path)) {
        std::fprintf(stderr, "the benchmark items could not be written\n");
        return false;
    }
    return true;
}

QString findSqlite3Tool() {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty())
        std::fprintf(stderr, "the sqlite3 command-line tool is needed as the reference\n");
    return tool;
}

bool runSqlite3(const QString &tool, const QString &path, const QString &sql, qsizetype *outputSize,
                const QStringList &options) {
    QProcess process;
    process.start(tool, options + QStringList{path, sql});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return false;
    const QByteArray output = process.readAllStandardOutput();
    if (outputSize)
        *outputSize = output.size();
    return true;
}
