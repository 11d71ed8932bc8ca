/*
 * Sets up and measures the review-database benchmarks. createBenchDatabase makes the database
 * through ReviewDatabase and then fills it with the sqlite3 library directly. timedMs, median and
 * percentiles turn runs into milliseconds and summary figures, and waitForEvents lets a step wait
 * on the Qt event loop. The references are the sqlite3 tool run as a child process (runSqlite3)
 * and LibraryReference, which is the C library on its own connection to the same file.
 */
#include "benchsupport.h"

#include "jury/reviewdb/reviewdatabase.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Only the set-up, not measured: every item appended in one transaction.
bool fillItems(const QString &path) {
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    // All BenchItemCount inserts share one transaction. Only the commit's result decides the
    // return value.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    // Prepared once and reused for every row, with a reset after each step.
    sqlite3_prepare_v2(db, "insert into 评审项目(项目名称,发布者,初审分) values(?,?,?)", -1,
                       &insert, nullptr);
    for (int i = 0; i < BenchItemCount; ++i) {
        const QByteArray name =
            QStringLiteral("第%1号参评论文：现场评审系统的设计与实现").arg(i + 1).toUtf8();
        // Publishers repeat every 997 items: item index 1000 gets 作者3.
        const QByteArray publisher = QStringLiteral("作者%1").arg(i % 997).toUtf8();
        // SQLITE_TRANSIENT makes sqlite take its own copy, since name and publisher are rebuilt on
        // each pass.
        sqlite3_bind_text(insert, 1, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, publisher.constData(), -1, SQLITE_TRANSIENT);
        // The score steps by 0.5 from 80 to 89.5 (i = 7 gives 83.5). It is passed through float
        // before it is bound, so the stored value is the single-precision one.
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
    // A failed step ends the whole process with status 1, so callers never see a timing for failed
    // work.
    if (!work()) {
        std::fprintf(stderr, "benchmark step failed\n");
        std::exit(1);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// The upper middle for an even count: {1,2,3,4} gives index 2, which is 3. Needs at least one
// value.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Percentiles percentiles(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    // Nearest rank, 1-based rank = ceil(q·n). With n = 200, p99 is rank 198, which is ms[197];
    // with n = 1 both percentiles are ms[0]. Needs a non-empty list.
    const auto at = [&](double q) {
        const auto rank = static_cast<size_t>(std::ceil(q * double(ms.size())));
        return ms[std::min(ms.size() - 1, rank == 0 ? 0 : rank - 1)];
    };
    return {at(0.50), at(0.99)};
}

bool waitForEvents(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The 100 ms timer wakes WaitForMoreEvents even when nothing else happens, so the time-out is
    // checked and overshoots by at most about one period.
    QTimer wake;
    wake.start(100);
    // done() is checked before the time-out, so work that is already done returns true even with a
    // time-out of 0.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool createBenchDatabase(const QString &path) {
    QString error;
    // The schema comes first; the items are appended into the new file afterwards.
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
    // Arguments go in the order options, file, then the SQL as the last argument.
    process.start(tool, options + QStringList{path, sql});
    // A run that outlasts 60 s or exits nonzero counts as failed; of the output, only its size is
    // kept.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return false;
    const QByteArray output = process.readAllStandardOutput();
    if (outputSize)
        *outputSize = output.size();
    return true;
}

LibraryReference::LibraryReference(const QString &path) {
    // READWRITE without CREATE, so the file must already exist. On failure the handle is closed
    // and m_db is left null, so isOpen is false and every query returns false.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    QStringList judges;
    // The judge column list is built once here for the insert in statisticsWrites.
    for (int judge = 0; judge < JudgeCount; ++judge)
        judges << ReviewDatabase::judgeColumn(judge);
    m_judgeColumns = judges.join(QLatin1Char(','));
}

LibraryReference::~LibraryReference() {
    sqlite3_close(m_db);
}

bool LibraryReference::exec(const char *sql, const std::function<void(sqlite3_stmt *)> &bind,
                            bool *gotRow) const {
    sqlite3_stmt *st = nullptr;
    // The bind callback runs after prepare and before the first step.
    if (!m_db || sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
        return false;
    bind(st);
    int rc;
    bool row = false;
    QStringList fields;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        row = true;
        // Every column read as text, as a reader of the row does.
        for (int c = 0, n = sqlite3_column_count(st); c < n; ++c)
            fields << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                        sqlite3_column_bytes(st, c));
    }
    sqlite3_finalize(st);
    if (gotRow)
        *gotRow = row;
    // True only when stepping ended in SQLITE_DONE. An error partway gives false even after rows
    // were read; gotRow tells whether any row came.
    return rc == SQLITE_DONE;
}

bool LibraryReference::list(int expected) const {
    sqlite3_stmt *st = nullptr;
    if (!m_db || sqlite3_prepare_v2(m_db, "select 项目名称,发布者 from 评审项目 order by rowid", -1,
                                    &st, nullptr) != SQLITE_OK)
        return false;
    QVector<QPair<QString, QString>> rows;
    int rc;
    const auto text = [st](int c) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                 sqlite3_column_bytes(st, c));
    };
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        rows.append({text(0), text(1)});
    sqlite3_finalize(st);
    // Succeeds only with SQLITE_DONE and exactly the expected count, for example BenchItemCount
    // after createBenchDatabase.
    return rc == SQLITE_DONE && rows.size() == expected;
}

bool LibraryReference::readItem(int position) const {
    bool found = false;
    return exec(
               "select * from 评审项目 order by rowid limit 1 offset ?",
               [&](sqlite3_stmt *st) { sqlite3_bind_int(st, 1, position); }, &found) &&
           found;
}

bool LibraryReference::statisticsWrites(int position) const {
    // The id is bound as text, position + 1: position 0 gives "1".
    const QByteArray id = QByteArray::number(position + 1);
    const auto bindId = [&](sqlite3_stmt *st, int at) {
        sqlite3_bind_text(st, at, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    };
    // The select supplies 20 scores, five of them nonzero, and their count must match the
    // JudgeCount columns joined in the constructor.
    const QByteArray insert =
        "insert into 评委评分(项目ID,项目名称,发布者," + m_judgeColumns.toUtf8() +
        ") select 项目ID,项目名称,发布者,80,81,82,83,84,0,0,0,0,0,0,0,0,0,0,0,"
        "0,0,0,0 from 评审项目 where 项目ID=?";
    const auto none = [](sqlite3_stmt *) {};
    // The steps run in order and the first failure stops the chain.
    const bool done =
        exec("begin", none) && readItem(position) &&
        exec(
            "update 评审项目 set 项目ID=?,初审分权值=0.4,终审分权值=0.6,附加分=-1,最高分=95,"
            "最低分=70,去高低='去高低',平均分=85,最终分=85.2 where rowid=(select rowid from "
            "评审项目 order by rowid limit 1 offset ?)",
            [&](sqlite3_stmt *st) {
                // Parameter 1 sets 项目ID; parameter 2 picks the row by its offset in table order.
                bindId(st, 1);
                sqlite3_bind_int(st, 2, position);
            }) &&
        exec("select rowid from 评委评分 where 项目ID=? order by rowid limit 1",
             [&](sqlite3_stmt *st) { bindId(st, 1); }) &&
        exec(insert.constData(), [&](sqlite3_stmt *st) { bindId(st, 1); }) && exec("commit", none);
    // Any failed step rolls the transaction back, so a partial statistics run leaves no writes.
    if (!done)
        exec("rollback", none);
    return done;
}
