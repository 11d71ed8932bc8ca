/*
 * Keeps one random, URL-safe token per judge and replaces them on demand. It also maps a token
 * from a request back to its judge number, 0 meaning none matched.
 */
#include "judgetokens.h"

#include <QRandomGenerator>

namespace {

constexpr int kTokenBytes = 16;

QByteArray freshToken() {
    std::array<quint32, kTokenBytes / 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    // 16 random bytes drawn as four 32-bit words; base64url without padding turns them into a
    // 22-character token.
    const QByteArray raw(reinterpret_cast<const char *>(words.data()), kTokenBytes);
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool sameBytes(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    // Differences are ORed over all bytes instead of returning at the first mismatch, so
    // equal-length comparisons take the same time.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

}  // namespace

JudgeTokens::JudgeTokens() {
    renewAll();
}

void JudgeTokens::renewAll() {
    for (QByteArray &token : m_tokens)
        token = freshToken();
}

void JudgeTokens::renew(int judge) {
    if (judge >= 1 && judge <= JudgeCount)
        m_tokens[judge - 1] = freshToken();
}

QString JudgeTokens::token(int judge) const {
    if (judge < 1 || judge > JudgeCount)
        return QString();
    return QString::fromLatin1(m_tokens[judge - 1]);
}

int JudgeTokens::judgeFor(const QString &token) const {
    const QByteArray given = token.toLatin1();
    int found = 0;
    // Every token is compared, so the time does not tell which judge's was close.
    for (int i = 0; i < JudgeCount; ++i) {
        if (sameBytes(given, m_tokens[i]))
            found = i + 1;
    }
    return found;
}
