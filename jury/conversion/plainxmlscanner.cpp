/*
 * Scans a UTF-8 XML byte buffer in place and hands back one token per next() call. It gives up
 * with Unsupported on anything outside a plain subset: comments, processing instructions, CDATA
 * and DOCTYPE are refused, names must be ASCII, and only an optional standard declaration is
 * taken. Each start tag records its qualified name, its attribute views into the buffer and its
 * namespace prefix bindings. Every open element remembers how many bindings existed before it, so
 * its end tag can drop exactly its own. Tag bytes already read once under the same bindings are
 * served from a small hash-slotted cache instead of being parsed again, and text and values are
 * checked as UTF-8 XML characters, with references decoded into strings only where present.
 */
#include "plainxmlscanner.h"

#include <algorithm>
#include <cstring>

namespace {

// Only the four XML blank bytes count here; other control bytes are rejected where text and
// attribute values are read.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Byte classes of the names the scanner takes (ASCII only), looked up once per byte.
enum : unsigned char { NameStart = 1, NameChar = 2 };

// Built at compile time. Letters and '_' get both bits, while digits, '-' and '.' get only
// NameChar. Every other byte gets 0, including ':' and all bytes from 0x80, so readName handles
// the colon itself and stops at non-ASCII bytes.
struct NameClasses {
    unsigned char of[256] = {};
    constexpr NameClasses() {
        for (int c = 0; c < 256; ++c) {
            const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
            const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
            of[c] = start ? (NameStart | NameChar) : other ? NameChar : 0;
        }
    }
};
constexpr NameClasses nameClasses;

bool isNameStart(char c) {
    return nameClasses.of[static_cast<unsigned char>(c)] & NameStart;
}

bool isNameChar(char c) {
    return nameClasses.of[static_cast<unsigned char>(c)] & NameChar;
}

// Byte equality without a call out of line (names and prefixes are a few bytes long).
bool sameBytes(QByteArrayView a, QByteArrayView b) {
    // The isEmpty test keeps memcmp from receiving the possibly null data pointer of an empty
    // view; two empty views compare equal.
    return a.size() == b.size() &&
           (a.isEmpty() || std::memcmp(a.data(), b.data(), size_t(a.size())) == 0);
}

// Length of the UTF-8 sequence at p (a byte from 0x80) when it encodes a character that XML
// allows; 0 otherwise.
inline qsizetype validSequence(const unsigned char *p, qsizetype available) {
    const unsigned char b = p[0];
    // Most Chinese text: E1-EC with two continuation bytes is always an allowed character.
    if (b >= 0xE1 && b <= 0xEC && available >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80)
        return 3;
    // continuation never reads at or past available, so a sequence cut off by the end of the
    // buffer yields 0 instead of reading out of bounds.
    auto continuation = [&](qsizetype i) { return i < available && (p[i] & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return 0;
        // For example E0 9F BF passes the continuation checks but has a second byte below A0, and
        // ED A0 80 lies in the surrogate block; both return 0.
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] >= 0xA0))
            return 0;  // overlong, or a surrogate
        if (b == 0xEF && p[1] == 0xBF && p[2] >= 0xBE)
            return 0;  // U+FFFE and U+FFFF
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        // F0 with a second byte below 90 would be an overlong form, and F4 from 90 upward would
        // lie beyond U+10FFFF.
        if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] >= 0x90))
            return 0;
        return 4;
    }
    // Lead bytes 80-C1 and F5-FF are never accepted.
    return 0;
}

// Allowed code points are tab, LF, CR and everything from 0x20 up, except the surrogate block
// D800-DFFF and FFFE-FFFF; this vets numeric references.
bool isXmlCharacter(unsigned code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Encodes a code point already vetted by isXmlCharacter; for example 0xE9 takes the two-byte
// branch as C3 A9 (0xC0|3, then 0x80|0x29).
void appendUtf8(unsigned code, std::string *out) {
    if (code < 0x80) {
        out->push_back(char(code));
    } else if (code < 0x800) {
        out->push_back(char(0xC0 | (code >> 6)));
        out->push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(char(0xE0 | (code >> 12)));
        out->push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(char(0x80 | (code & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (code >> 18)));
        out->push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(char(0x80 | (code & 0x3F)));
    }
}

}  // namespace

// Only a pointer and size are kept, so the bytes of xml must stay alive and unchanged while the
// scanner is used, since every name, value and cached tag view points into them. A leading UTF-8
// byte order mark is skipped before the declaration check.
PlainXmlScanner::PlainXmlScanner(QByteArrayView xml) : m_data(xml.data()), m_size(xml.size()) {
    if (m_size >= 3 && std::memcmp(m_data, "\xEF\xBB\xBF", 3) == 0)
        m_pos = 3;
    // A bad declaration is recorded rather than reported, so the first next() call returns
    // Unsupported.
    if (!readDeclaration())
        m_failed = true;
}

// Once m_failed is set, next() keeps returning Unsupported, so every error path can simply return
// fail().
PlainXmlScanner::Token PlainXmlScanner::fail() {
    m_failed = true;
    return Unsupported;
}

void PlainXmlScanner::skipSpace() {
    while (m_pos < m_size && isSpace(m_data[m_pos]))
        ++m_pos;
}

// Only the usual declaration: version 1.0, UTF-8, standalone yes or no, in that order.
bool PlainXmlScanner::readDeclaration() {
    // Input not starting with '<?' has no declaration, which is accepted; a '<?' that is not
    // '<?xml' followed by a blank is a processing instruction and fails.
    const QByteArrayView rest(m_data + m_pos, m_size - m_pos);
    if (!rest.startsWith("<?"))
        return true;
    if (!rest.startsWith("<?xml") || rest.size() < 6 || !isSpace(rest[5]))
        return false;
    m_pos += 5;
    // 1: read into *value, 0: not there, -1: malformed.
    auto pseudoAttribute = [&](const char *name, QByteArrayView *value) {
        const qsizetype start = m_pos;
        skipSpace();
        const qsizetype length = qsizetype(std::strlen(name));
        if (m_pos == start || m_size - m_pos < length ||
            std::memcmp(m_data + m_pos, name, size_t(length)) != 0) {
            m_pos = start;
            return 0;
        }
        m_pos += length;
        skipSpace();
        if (m_pos >= m_size || m_data[m_pos] != '=')
            return -1;
        ++m_pos;
        skipSpace();
        if (m_pos >= m_size || (m_data[m_pos] != '"' && m_data[m_pos] != '\''))
            return -1;
        const char quote = m_data[m_pos++];
        const qsizetype begin = m_pos;
        while (m_pos < m_size && m_data[m_pos] != quote)
            ++m_pos;
        if (m_pos >= m_size)
            return -1;
        *value = QByteArrayView(m_data + begin, m_pos - begin);
        ++m_pos;
        return 1;
    };
    QByteArrayView value;
    // version is mandatory and must be exactly 1.0; encoding and standalone may be left out, but
    // when present they must come in this order.
    if (pseudoAttribute("version", &value) != 1 || value != "1.0")
        return false;
    int found = pseudoAttribute("encoding", &value);
    if (found < 0 || (found > 0 && value.compare("UTF-8", Qt::CaseInsensitive) != 0))
        return false;
    found = pseudoAttribute("standalone", &value);
    if (found < 0 || (found > 0 && value != "yes" && value != "no"))
        return false;
    skipSpace();
    if (m_size - m_pos < 2 || m_data[m_pos] != '?' || m_data[m_pos + 1] != '>')
        return false;
    m_pos += 2;
    return true;
}

PlainXmlScanner::Token PlainXmlScanner::next() {
    if (m_failed)
        return Unsupported;
    // A self-closing tag returned StartElement with m_pendingEnd set, so this call yields its
    // EndElement. It drops any bindings that tag declared and bumps m_scope so cached tags no
    // longer match.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_localName = QLatin1StringView(m_open.back().name.local());
        if (m_prefixes.size() != m_open.back().declarations) {
            m_prefixes.resize(m_open.back().declarations);
            m_uris.resize(m_open.back().declarations);
            ++m_scope;
        }
        m_open.pop_back();
        return EndElement;
    }
    for (;;) {
        // Running out of data is a clean end only after a root element has been seen and closed;
        // an empty document or an unclosed element fails.
        if (m_pos >= m_size)
            return m_open.empty() && m_rootSeen ? EndDocument : fail();
        if (m_data[m_pos] != '<') {
            if (!m_open.empty())
                return readText();
            // Outside the root element only blanks.
            if (!isSpace(m_data[m_pos]))
                return fail();
            skipSpace();
            continue;
        }
        if (m_pos + 1 >= m_size)
            return fail();
        const char second = m_data[m_pos + 1];
        if (second == '/')
            return readEndTag();
        // '!' would start a comment, CDATA or DOCTYPE and '?' a processing instruction, none of
        // which this scanner reads.
        if (second == '?' || second == '!')
            return fail();
        return readStartTag();
    }
}

// Reads an ASCII name with at most one colon, which must be followed by a name-start byte; for
// 'office:value' colon becomes 6 and text spans all 12 bytes. A name directly followed by a byte
// from 0x80 fails instead of being cut short.
bool PlainXmlScanner::readName(Name *name) {
    const qsizetype start = m_pos;
    if (m_pos >= m_size || !isNameStart(m_data[m_pos]))
        return false;
    name->colon = -1;
    for (;;) {
        while (m_pos < m_size && isNameChar(m_data[m_pos]))
            ++m_pos;
        if (m_pos >= m_size || m_data[m_pos] != ':')
            break;
        // One colon between a prefix and a local name.
        if (name->colon >= 0 || m_pos + 1 >= m_size || !isNameStart(m_data[m_pos + 1]))
            return false;
        name->colon = m_pos - start;
        ++m_pos;
    }
    if (m_pos < m_size && static_cast<unsigned char>(m_data[m_pos]) >= 0x80)
        return false;  // a name with letters beyond ASCII
    name->text = QByteArrayView(m_data + start, m_pos - start);
    return true;
}

// The xml prefix is bound without a declaration. Otherwise the search runs from the newest
// binding, so an inner redeclaration hides an outer one; a null view means the prefix is unbound.
QByteArrayView PlainXmlScanner::namespaceOf(QByteArrayView prefix) const {
    if (sameBytes(prefix, "xml"))
        return QByteArrayView("http://www.w3.org/XML/1998/namespace");
    for (size_t i = m_prefixes.size(); i-- > 0;) {
        if (sameBytes(m_prefixes[i], prefix))
            return m_uris[i];
    }
    return QByteArrayView();
}

// The empty prefix counts as declared; unlike namespaceOf this does not know xml, so callers test
// that prefix separately.
bool PlainXmlScanner::isDeclared(QByteArrayView prefix) const {
    if (prefix.isEmpty())
        return true;
    for (size_t i = m_prefixes.size(); i-- > 0;) {
        if (sameBytes(m_prefixes[i], prefix))
            return true;
    }
    return false;
}

// Maps a tag's bytes to one of KnownTags slots. Tags of 17 bytes or more hash their length and the
// 16 bytes after '<', which lie inside the tag because length counts '<' and '>'; shorter tags mix
// in every byte after '<'. Different tags can share a slot, so readKnownTag compares bytes before
// trusting a hit.
int PlainXmlScanner::knownSlot(const char *tag, qsizetype length) {
    quint64 hash = quint64(length) * 0x9E3779B97F4A7C15ull;
    if (length >= 17) {
        // The 16 bytes after '<' (the name and the start of the first attribute), two loads.
        quint64 first, second;
        std::memcpy(&first, tag + 1, 8);
        std::memcpy(&second, tag + 9, 8);
        hash ^= first * 0xC2B2AE3D27D4EB4Full;
        hash ^= (second ^ (hash >> 29)) * 0x165667B19E3779F9ull;
    } else {
        for (qsizetype i = 1; i < length; ++i)
            hash = (hash ^ static_cast<unsigned char>(tag[i])) * 0x100000001B3ull;
    }
    return int((hash >> 40) % KnownTags);
}

bool PlainXmlScanner::readKnownTag() {
    // A tag's bytes up to its first '>': a known tag ends there when these are its bytes (a '>'
    // inside an attribute value only makes this shorter than any known tag it could be).
    const void *close = std::memchr(m_data + m_pos, '>', size_t(m_size - m_pos));
    // With no '>' left the tag cannot be complete; the full parse then reports the error.
    if (!close)
        return false;
    const qsizetype length = static_cast<const char *>(close) - (m_data + m_pos) + 1;
    const KnownTag &known = m_known[knownSlot(m_data + m_pos, length)];
    // The same bytes in the same namespace scope read the same way.
    if (known.length != length || known.scope != m_scope ||
        std::memcmp(m_data + m_pos, m_data + known.start, size_t(length)) != 0)
        return false;
    // The cached views point into the earlier copy of the tag. Shifting each by the distance
    // between copies (cached at 100, now at 460: shift 360) makes it cover the same bytes here.
    const qsizetype shift = m_pos - known.start;
    const auto moved = [shift](QByteArrayView view) {
        return QByteArrayView(view.data() + shift, view.size());
    };
    m_attributes.clear();
    for (Attribute attribute : known.attributes) {
        attribute.name.text = moved(attribute.name.text);
        attribute.rawValue = moved(attribute.rawValue);
        m_attributes.push_back(attribute);
    }
    Name name = known.name;
    name.text = moved(name.text);
    m_pos += length;
    // A cached self-closing tag again schedules its EndElement. No bindings are pushed, because
    // tags that declare prefixes are never cached.
    m_pendingEnd = known.empty;
    m_open.push_back({name, m_prefixes.size()});
    m_localName = QLatin1StringView(name.local());
    return true;
}

void PlainXmlScanner::rememberTag(qsizetype start, const Name &name) {
    KnownTag &known = m_known[knownSlot(m_data + start, m_pos - start)];
    known.start = start;
    known.length = m_pos - start;
    known.scope = m_scope;
    known.name = name;
    known.attributes = m_attributes;
    known.empty = m_pendingEnd;
}

PlainXmlScanner::Token PlainXmlScanner::readStartTag() {
    // Only one root element: once it has been seen and closed, any further start tag fails.
    if (m_open.empty() && m_rootSeen)
        return fail();  // a second root element
    // The root is always parsed fully, so the cache is consulted only for elements after it.
    if (m_rootSeen && readKnownTag())
        return StartElement;
    const qsizetype tagStart = m_pos;
    ++m_pos;
    Name name;
    if (!readName(&name))
        return fail();
    // Bindings declared on this tag are pushed while its attributes are read, so the prefix checks
    // below already see them; the open element keeps this count so its end tag can pop them.
    const size_t declarationsBefore = m_prefixes.size();
    m_attributes.clear();
    for (;;) {
        const qsizetype beforeSpace = m_pos;
        skipSpace();
        if (m_pos >= m_size)
            return fail();
        const char c = m_data[m_pos];
        if (c == '>' || c == '/')
            break;
        // This also covers the first attribute and later ones: in '<a b="1"c="2">' the tag fails
        // at c because no blank follows the closing quote.
        if (m_pos == beforeSpace)
            return fail();  // attributes are separated by blanks
        Attribute attribute;
        if (!readName(&attribute.name))
            return fail();
        skipSpace();
        if (m_pos >= m_size || m_data[m_pos] != '=')
            return fail();
        ++m_pos;
        skipSpace();
        if (m_pos >= m_size || (m_data[m_pos] != '"' && m_data[m_pos] != '\''))
            return fail();
        const char quote = m_data[m_pos++];
        const qsizetype begin = m_pos;
        attribute.hasEntity = false;
        while (m_pos < m_size && m_data[m_pos] != quote) {
            const unsigned char b = static_cast<unsigned char>(m_data[m_pos]);
            if (b < 0x20 || b == '<')
                return fail();  // also tabs and line ends, which values would turn into blanks
            // References are only validated here, into a throwaway string; hasEntity tells
            // attribute() to decode the value on request.
            if (b == '&') {
                std::string scratch;
                if (!appendReference(&m_pos, m_size, &scratch))
                    return fail();
                attribute.hasEntity = true;
                continue;
            }
            if (b >= 0x80) {
                const qsizetype length = validSequence(
                    reinterpret_cast<const unsigned char *>(m_data) + m_pos, m_size - m_pos);
                if (length == 0)
                    return fail();
                m_pos += length;
                continue;
            }
            ++m_pos;
        }
        if (m_pos >= m_size)
            return fail();
        attribute.rawValue = QByteArrayView(m_data + begin, m_pos - begin);
        ++m_pos;
        // Namespace declarations: only plain prefixes bound to a name.
        const QByteArrayView prefix = attribute.name.prefix();
        // xmlns:p="..." binds p. Binding xml or xmlns, or giving an empty value or one with
        // references, fails. Each binding bumps m_scope so cached tags read under other bindings
        // stop matching.
        if (sameBytes(prefix, "xmlns")) {
            const QByteArrayView declared = attribute.name.local();
            if (sameBytes(declared, "xml") || sameBytes(declared, "xmlns") ||
                attribute.rawValue.isEmpty() || attribute.hasEntity)
                return fail();
            m_prefixes.push_back(declared);
            m_uris.push_back(attribute.rawValue);
            ++m_scope;
        }
        m_attributes.push_back(attribute);
    }
    // m_pos is in range here, because the loop only breaks on an existing '>' or '/' byte.
    if (m_data[m_pos] == '/') {
        if (m_pos + 1 >= m_size || m_data[m_pos + 1] != '>')
            return fail();
        m_pos += 2;
        m_pendingEnd = true;
    } else {
        ++m_pos;
    }
    // The same local name twice is a redefined attribute when both have the same prefix or
    // prefixes bound to the same namespace (office:value-type beside calcext:value-type is not).
    for (size_t i = 0; i < m_attributes.size(); ++i) {
        const Name &a = m_attributes[i].name;
        for (size_t j = 0; j < i; ++j) {
            const Name &b = m_attributes[j].name;
            if (!sameBytes(a.local(), b.local()))
                continue;
            if (sameBytes(a.prefix(), b.prefix()))
                return fail();
            if (!a.prefix().isEmpty() && !b.prefix().isEmpty()) {
                // Both prefixes must resolve, so an undeclared one fails here as well; a:x beside
                // b:x also fails when a and b are bound to the same value.
                const QByteArrayView uriA = namespaceOf(a.prefix());
                if (uriA.isNull() || uriA == namespaceOf(b.prefix()))
                    return fail();
            }
        }
    }
    // Prefixes must be declared, here or on an enclosing element; xml: is always declared.
    if (!isDeclared(name.prefix()) || sameBytes(name.prefix(), "xml") ||
        sameBytes(name.prefix(), "xmlns"))
        return fail();
    // xmlns attributes are declarations themselves, and xml: attributes need no declaration.
    for (const Attribute &attribute : m_attributes) {
        const QByteArrayView prefix = attribute.name.prefix();
        if (!sameBytes(prefix, "xmlns") && !sameBytes(prefix, "xml") && !isDeclared(prefix))
            return fail();
    }
    // A tag that declares prefixes changes the scope, and is read afresh each time.
    if (m_prefixes.size() == declarationsBefore)
        rememberTag(tagStart, name);
    m_open.push_back({name, declarationsBefore});
    m_rootSeen = true;
    m_localName = QLatin1StringView(name.local());
    return StartElement;
}

PlainXmlScanner::Token PlainXmlScanner::readEndTag() {
    // Skips '</'. The name is compared with the open element's qualified bytes, so an element
    // written as 'a:b' is closed only by '</a:b>'.
    m_pos += 2;
    if (m_open.empty())
        return fail();
    // The name must be the open element's: compared in place, then not continued.
    const Name &open = m_open.back().name;
    const qsizetype length = open.text.size();
    // Requiring more bytes than the name guarantees a byte to read into after; '</ab>' for an open
    // 'a' fails because 'b' continues the name.
    if (m_size - m_pos <= length ||
        std::memcmp(m_data + m_pos, open.text.data(), size_t(length)) != 0)
        return fail();
    m_pos += length;
    const unsigned char after = static_cast<unsigned char>(m_data[m_pos]);
    if (isNameChar(char(after)) || after == ':' || after >= 0x80)
        return fail();
    skipSpace();
    if (m_pos >= m_size || m_data[m_pos] != '>')
        return fail();
    ++m_pos;
    m_localName = QLatin1StringView(open.local());
    // Drops the bindings this element declared and bumps m_scope so cached tags read under them
    // stop matching.
    if (m_prefixes.size() != m_open.back().declarations) {
        m_prefixes.resize(m_open.back().declarations);
        m_uris.resize(m_open.back().declarations);
        ++m_scope;
    }
    m_open.pop_back();
    return EndElement;
}

// Decodes the reference at *pos, which points at '&', into out and moves *pos past its ';'. The
// name may be at most 11 bytes long. Numeric forms are decimal or lowercase-x hex: '&#x41;' gives
// 4*16+1 = 65 and appends 'A'. Only the five predefined names are known, and any failure leaves
// *pos unchanged.
bool PlainXmlScanner::appendReference(qsizetype *pos, qsizetype end, std::string *out) const {
    qsizetype p = *pos + 1;
    qsizetype semicolon = p;
    while (semicolon < end && semicolon - p <= 10 && m_data[semicolon] != ';')
        ++semicolon;
    if (semicolon >= end || m_data[semicolon] != ';' || semicolon == p)
        return false;
    const QByteArrayView name(m_data + p, semicolon - p);
    if (name[0] == '#') {
        unsigned code = 0;
        const bool hex = name.size() > 1 && name[1] == 'x';
        const QByteArrayView digits = name.sliced(hex ? 2 : 1);
        if (digits.isEmpty())
            return false;
        for (const char c : digits) {
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = unsigned(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                digit = unsigned(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                digit = unsigned(c - 'A' + 10);
            else
                return false;
            code = code * (hex ? 16 : 10) + digit;
            // Checked after every digit, so code stays below 0x10FFFF*16+16 and cannot wrap
            // around.
            if (code > 0x10FFFF)
                return false;
        }
        // Rejects for example '&#0;', '&#xD800;' and '&#xFFFE;'.
        if (!isXmlCharacter(code))
            return false;
        appendUtf8(code, out);
    } else if (name == "amp") {
        out->push_back('&');
    } else if (name == "lt") {
        out->push_back('<');
    } else if (name == "gt") {
        out->push_back('>');
    } else if (name == "quot") {
        out->push_back('"');
    } else if (name == "apos") {
        out->push_back('\'');
    } else {
        return false;
    }
    *pos = semicolon + 1;
    return true;
}

// Collects text up to the next '<'. Bytes that need no change stay in the pending run that starts
// at run; they are copied in one append only when a reference, a CR or the end of the text is
// reached.
PlainXmlScanner::Token PlainXmlScanner::readText() {
    m_text.clear();
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(m_data);
    qsizetype run = m_pos;  // start of the bytes not yet copied
    while (m_pos < m_size) {
        const unsigned char b = bytes[m_pos];
        if (b == '<')
            break;
        if (b >= 0x20 && b < 0x80 && b != '&' && b != ']') {
            ++m_pos;
            continue;
        }
        if (b >= 0x80) {
            const qsizetype length = validSequence(bytes + m_pos, m_size - m_pos);
            if (length == 0)
                return fail();
            m_pos += length;
            continue;
        }
        if (b == ']') {
            if (m_size - m_pos >= 3 && m_data[m_pos + 1] == ']' && m_data[m_pos + 2] == '>')
                return fail();  // not allowed in text
            ++m_pos;
            continue;
        }
        if (b == '\t' || b == '\n') {
            ++m_pos;
            continue;
        }
        // Flushes the unchanged run before the replacement bytes are written.
        m_text.append(m_data + run, size_t(m_pos - run));
        if (b == '&') {
            if (!appendReference(&m_pos, m_size, &m_text))
                return fail();
        } else if (b == '\r') {
            // Line ends read as LF.
            m_text.push_back('\n');
            // 'a\r\nb' becomes 'a\nb', and a lone CR also becomes a single LF.
            ++m_pos;
            if (m_pos < m_size && m_data[m_pos] == '\n')
                ++m_pos;
        } else {
            return fail();  // a control character
        }
        run = m_pos;
    }
    m_text.append(m_data + run, size_t(m_pos - run));
    if (m_pos >= m_size)
        return fail();  // the document ends inside an element
    return Text;
}

// raw must be a view into the scanner's own buffer. Its bounds are turned back into offsets so
// appendReference can read m_data directly and stop at the value's end.
bool PlainXmlScanner::decodeValue(QByteArrayView raw, std::string *out) const {
    out->clear();
    const qsizetype end = raw.data() - m_data + raw.size();
    qsizetype pos = raw.data() - m_data;
    while (pos < end) {
        if (m_data[pos] == '&') {
            if (!appendReference(&pos, end, out))
                return false;
        } else {
            out->push_back(m_data[pos++]);
        }
    }
    return true;
}

// Matches the qualified name byte for byte, so the prefix must be written as in the tag. A value
// without references points into the input. A decoded value lives in m_value and is overwritten by
// the next decoded lookup, and unknown names give a null view.
QByteArrayView PlainXmlScanner::attribute(QLatin1StringView qualifiedName) {
    for (const Attribute &attribute : m_attributes) {
        if (sameBytes(attribute.name.text,
                      QByteArrayView(qualifiedName.data(), qualifiedName.size()))) {
            if (!attribute.hasEntity)
                return attribute.rawValue;
            decodeValue(attribute.rawValue, &m_value);  // checked when the tag was read
            return QByteArrayView(m_value.data(), qsizetype(m_value.size()));
        }
    }
    return QByteArrayView();
}

// Appends to out without clearing it first.
bool PlainXmlScanner::readElementText(std::string *out) {
    return walkToElementEnd(out);
}

bool PlainXmlScanner::skipCurrentElement() {
    return walkToElementEnd(nullptr);
}

// Must be called right after a StartElement: depth 1 stands for that element, and the walk ends
// once its matching EndElement is consumed, including a pending one from a self-closing tag. Text
// of all descendants is appended when text is given; an Unsupported or EndDocument token ends the
// walk with false.
bool PlainXmlScanner::walkToElementEnd(std::string *text) {
    int depth = 1;
    for (;;) {
        switch (next()) {
            case Text:
                if (text)
                    text->append(m_text);
                break;
            case StartElement:
                ++depth;
                break;
            case EndElement:
                if (--depth == 0)
                    return true;
                break;
            default:
                return false;
        }
    }
}
