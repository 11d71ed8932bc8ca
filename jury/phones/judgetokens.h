#pragma once

#include <QByteArray>
#include <QString>
#include <array>

#include "jury/reviewdb/reviewdatabase.h"

// One secret per judge, 128 random bits from the system's generator, written in URL-safe base64
// (22 characters). A phone proves which judge it belongs to by the token in its address. Tokens
// live in memory only: they are never written to a file or a log.
class JudgeTokens {
public:
    JudgeTokens();

    // New tokens for every judge (a new database, or the operator cut every phone off).
    void renewAll();
    // A new token for judge 1 … 20; the old one stops working at once.
    void renew(int judge);

    // The token of judge 1 … 20.
    QString token(int judge) const;
    // The judge 1 … 20 whose token this is, 0 for none. The comparison takes the same time
    // whichever character differs, so a peer learns nothing from the time of a refusal.
    int judgeFor(const QString &token) const;

private:
    std::array<QByteArray, JudgeCount> m_tokens;
};
