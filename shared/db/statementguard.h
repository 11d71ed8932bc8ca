#pragma once

#include <sqlite3.h>

// Resets a cached statement when it goes out of scope, so that no read stays open and no lock is
// held between calls.
class StatementGuard {
public:
    explicit StatementGuard(sqlite3_stmt *statement) : m_statement(statement) {}
    ~StatementGuard() {
        if (m_statement)
            sqlite3_reset(m_statement);
    }
    StatementGuard(const StatementGuard &) = delete;
    StatementGuard &operator=(const StatementGuard &) = delete;

private:
    sqlite3_stmt *m_statement;
};
