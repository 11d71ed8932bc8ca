#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// What the review-database benchmarks share: a large database to work on, timing, and the sqlite3
// command-line tool as the reference.

// Items in the benchmark database: the most the item lists hold.
constexpr int BenchItemCount = 32767;

// Milliseconds work takes; a failed step ends the benchmark.
double timedMs(const std::function<bool()> &work);
double median(std::vector<double> values);

// The 50th and 99th percentiles (nearest rank) of latencies in milliseconds.
struct Percentiles {
    double p50 = 0;
    double p99 = 0;
};
Percentiles percentiles(std::vector<double> ms);

// Runs the event loop until done() or the time-out; false on time-out. The thread sleeps in the
// event loop between events as the programs do (no busy polling); a timer wakes it to look at the
// time-out.
bool waitForEvents(const std::function<bool()> &done, int timeoutMs);

// Creates a review database at path and appends BenchItemCount items to it in one transaction.
// Prints the reason and returns false on failure.
bool createBenchDatabase(const QString &path);

// The sqlite3 command-line tool, or empty (with a message printed) when it is not installed.
QString findSqlite3Tool();

// Runs the tool on the file with the given statements; outputSize receives the bytes it printed.
// options go before the file, for example -csv.
bool runSqlite3(const QString &tool, const QString &path, const QString &sql,
                qsizetype *outputSize = nullptr, const QStringList &options = {});

struct sqlite3;
struct sqlite3_stmt;

// The in-process reference: the sqlite3 C library on its own connection to the same file, doing
// the same reads and writes as the review database with prepared statements and bound values.
class LibraryReference {
public:
    explicit LibraryReference(const QString &path);
    ~LibraryReference();
    LibraryReference(const LibraryReference &) = delete;
    LibraryReference &operator=(const LibraryReference &) = delete;
    bool isOpen() const { return m_db != nullptr; }

    // Every item's (项目名称, 发布者) in table order, each copied into strings as a list holds
    // them; true when there were `expected` rows.
    bool list(int expected) const;
    // Every field of the item at position (0-based, table order) read as text.
    bool readItem(int position) const;
    // The writes of one statistics run on one item, in one transaction: the item read at its
    // position, its fields written back (项目ID = position + 1), its score row looked for and
    // appended with five judges' scores.
    bool statisticsWrites(int position) const;

private:
    bool exec(const char *sql, const std::function<void(sqlite3_stmt *)> &bind,
              bool *gotRow = nullptr) const;
    sqlite3 *m_db = nullptr;
    QString m_judgeColumns;
};
