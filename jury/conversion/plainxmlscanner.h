#pragma once

// A fast forward-only reader for the plain XML that the large parts of a workbook are made of:
// one root element, elements with attributes, text with the predefined entities and character
// references, an optional UTF-8 declaration, namespace prefixes declared with xmlns:. It stops
// with Unsupported at anything else (comments, CDATA sections, processing instructions, document
// types, other encodings) and at anything malformed; the caller then reads the part again with
// QXmlStreamReader, which reads those and reports malformed input. So everything it accepts is
// well-formed XML that QXmlStreamReader reads the same way. It never reads outside its bytes.

#include <QByteArrayView>
#include <QLatin1StringView>
#include <string>
#include <vector>

class PlainXmlScanner {
public:
    enum Token { StartElement, EndElement, Text, EndDocument, Unsupported };

    explicit PlainXmlScanner(QByteArrayView xml);

    Token next();
    // The local name (without prefix) of the current start or end element.
    QLatin1StringView name() const { return m_localName; }
    // The current start element's attribute of that qualified name, entities replaced; an empty
    // view when it has none. Valid until the next call.
    QByteArrayView attribute(QLatin1StringView qualifiedName);
    // The current text, in UTF-8 with entities replaced and line ends as LF.
    const std::string &text() const { return m_text; }
    // At a start element: appends the text of the element and of all its children to *out and
    // moves to its end element. False when the rest is not plain.
    bool readElementText(std::string *out);
    bool skipCurrentElement();

private:
    // A name with the position of its colon (-1 without prefix).
    struct Name {
        QByteArrayView text;
        qsizetype colon = -1;
        QByteArrayView prefix() const { return colon < 0 ? QByteArrayView() : text.first(colon); }
        QByteArrayView local() const { return colon < 0 ? text : text.sliced(colon + 1); }
    };
    struct Attribute {
        Name name;
        QByteArrayView rawValue;
        bool hasEntity;
    };
    struct Element {
        Name name;
        size_t declarations;  // m_prefixes size before this element's own declarations
    };
    // A start tag read before, kept to read the same bytes again without checking them: a part
    // repeats the same few tags (a row, a text cell, a paragraph) thousands of times.
    struct KnownTag {
        qsizetype start = 0;   // offset of its '<' in the part
        qsizetype length = 0;  // up to and with its '>'; 0 for an unused slot
        quint64 scope = 0;     // m_scope when it was read
        Name name;
        std::vector<Attribute> attributes;
        bool empty = false;  // <.../>
    };
    // Slots by the tag's length and first bytes, so that one comparison finds a known tag.
    static constexpr int KnownTags = 32;
    static int knownSlot(const char *tag, qsizetype length);
    bool readKnownTag();
    void rememberTag(qsizetype start, const Name &name);
    Token fail();
    // Moves from a start element to its end element, appending the text on the way to *text
    // when given; false when the rest is not plain.
    bool walkToElementEnd(std::string *text);
    bool readDeclaration();
    Token readStartTag();
    Token readEndTag();
    Token readText();
    bool readName(Name *name);
    bool isDeclared(QByteArrayView prefix) const;
    // The namespace a prefix is bound to here (null when it is not declared).
    QByteArrayView namespaceOf(QByteArrayView prefix) const;
    bool decodeValue(QByteArrayView raw, std::string *out) const;
    // Replaces the reference at m_data[*pos] ('&') and appends it; false when it is not valid.
    bool appendReference(qsizetype *pos, qsizetype end, std::string *out) const;
    void skipSpace();

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    bool m_failed = false;
    bool m_rootSeen = false;
    bool m_pendingEnd = false;  // an empty element's end comes next
    QLatin1StringView m_localName;
    std::vector<Element> m_open;
    std::vector<QByteArrayView> m_prefixes;
    std::vector<QByteArrayView> m_uris;  // the namespace each prefix is bound to
    quint64 m_scope = 0;                 // changes whenever the declared prefixes change
    KnownTag m_known[KnownTags];
    mutable size_t m_lastDeclared = 0;  // index in m_prefixes of the prefix isDeclared() found last
    std::vector<Attribute> m_attributes;
    std::string m_text;
    std::string m_value;
};
