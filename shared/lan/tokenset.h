#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// A fixed number of secrets, one per holder 1 … count, each 128 random bits from the system's
// generator written in URL-safe base64 (22 characters). A browser proves which holder it belongs
// to by the token in its address. Tokens live in memory only: they are never written to a file
// or a log.
class TokenSet {
public:
    explicit TokenSet(int count);

    int count() const { return int(m_tokens.size()); }
    // New tokens for every holder.
    void renewAll();
    // A new token for holder 1 … count; the old one stops working at once.
    void renew(int holder);

    // The token of holder 1 … count.
    QString token(int holder) const;
    // The holder 1 … count whose token this is, 0 for none. The comparison takes the same time
    // whichever character differs, so a peer learns nothing from the time of a refusal.
    int holderFor(const QString &token) const;

    // A fresh token, and the comparison above, for code that keeps its own.
    static QByteArray freshToken();
    static bool sameBytes(const QByteArray &a, const QByteArray &b);

private:
    std::vector<QByteArray> m_tokens;
};
