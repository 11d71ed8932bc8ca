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

// Creates a review database at path and appends BenchItemCount items to it in one transaction.
// Prints the reason and returns false on failure.
bool createBenchDatabase(const QString &path);

// The sqlite3 command-line tool, or empty (with a message printed) when it is not installed.
QString findSqlite3Tool();

// Runs the tool on the file with the given statements; outputSize receives the bytes it printed.
// options go before the file, for example -csv.
bool runSqlite3(const QString &tool, const QString &path, const QString &sql,
                qsizetype *outputSize = nullptr, const QStringList &options = {});
