/*
 * Keeps one random token per holder in a vector, holder n at index n − 1. The constructor fills
 * every slot through renewAll() and renew() replaces one slot. Lookups check a given string
 * against every slot with sameBytes(), so the last matching holder wins.
 */
#include "tokenset.h"

#include <QRandomGenerator>
#include <array>

namespace {

constexpr int kTokenBytes = 16;

}  // namespace

// A negative count is clamped to zero. That gives an empty set, where token() returns an empty
// string and holderFor() returns 0.
TokenSet::TokenSet(int count) : m_tokens(std::size_t(count > 0 ? count : 0)) {
    renewAll();
}

QByteArray TokenSet::freshToken() {
    // Four 32-bit words make the 16 bytes, filled from the system source in one call; 16 bytes in
    // unpadded URL-safe base64 come to 22 characters.
    std::array<quint32, kTokenBytes / 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray raw(reinterpret_cast<const char *>(words.data()), kTokenBytes);
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool TokenSet::sameBytes(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    // Byte differences are OR-ed together over the whole length with no early exit, so the result
    // is zero only when every byte agrees.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

void TokenSet::renewAll() {
    for (QByteArray &token : m_tokens)
        token = freshToken();
}

void TokenSet::renew(int holder) {
    if (holder >= 1 && holder <= count())
        m_tokens[std::size_t(holder - 1)] = freshToken();
}

QString TokenSet::token(int holder) const {
    if (holder < 1 || holder > count())
        return QString();
    return QString::fromLatin1(m_tokens[std::size_t(holder - 1)]);
}

int TokenSet::holderFor(const QString &token) const {
    const QByteArray given = token.toLatin1();
    int found = 0;
    // Every token is compared, so the time does not tell which holder's was close.
    for (int i = 0; i < count(); ++i) {
        if (sameBytes(given, m_tokens[std::size_t(i)]))
            found = i + 1;
    }
    return found;
}
