#pragma once

#include <QString>

#include "jury/reviewdb/reviewdatabase.h"
#include "shared/lan/tokenset.h"

// One secret per judge (see TokenSet). A phone proves which judge it belongs to by the token in
// its address.
class JudgeTokens : public TokenSet {
public:
    JudgeTokens() : TokenSet(JudgeCount) {}

    // The judge 1 … 20 whose token this is, 0 for none, in constant time.
    int judgeFor(const QString &token) const { return holderFor(token); }
};
