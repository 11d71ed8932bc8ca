// The plain XML scanner against QXmlStreamReader: whatever the scanner reads to its end, the
// stream reader reads as well-formed with the same elements and text; what it does not take it
// must refuse rather than read differently.

#include <QFile>
#include <QTest>

#include "fuzz/xmltokens.h"
#include "jury/conversion/plainxmlscanner.h"
#include "mock/testsupport.h"

class TstPlainXmlScanner : public QObject {
    Q_OBJECT
private slots:
    void sameAsStreamReader_data();
    void sameAsStreamReader();
    void attributes();
};

// Each row pairs an input with whether the scanner must read it to its end. Rows marked false are
// either malformed XML or forms the scanner refuses although they are well-formed, such as
// comments, CDATA, processing instructions and document types.
void TstPlainXmlScanner::sameAsStreamReader_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("plain");  // the scanner reads it to the end
    auto row = [](const char *tag, const QByteArray &xml, bool plain) {
        QTest::newRow(tag) << xml << plain;
    };
    // Starts with a UTF-8 byte order mark and uses CRLF, both quote styles, and blanks around '='
    // and before '>' in an end tag, all of which the scanner must take.
    row("declaration, prefixes, empty element",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<x:a xmlns:x='u' xmlns:y=\"v\" y:k='1'><x:b/><c  r = \"A1\" >1</c ></x:a>\n",
        true);
    // A failed QVERIFY here stops the whole test when the worksheet fixture cannot be opened.
    QFile worksheet(testDataDir() + QStringLiteral("conversion/工作表.xml"));
    QVERIFY(worksheet.open(QIODevice::ReadOnly));
    row("worksheet as spreadsheet programs write it", worksheet.readAll(), true);
    row("entities and references", "<a>&amp;&lt;&gt;&quot;&apos;&#x4E2D;&#25991;&#x1F600;</a>",
        true);
    row("line ends", "<a>x\r\ny\rz\n\tw</a>", true);
    row("nested text", "<a><v>1<b>2</b>3</v></a>", true);
    row("UTF-8 text", "<a>评审 ü ✓ \xF0\x9F\x98\x80</a>", true);
    row("comment", "<a><!-- c --></a>", false);
    row("CDATA", "<a><![CDATA[<x>]]></a>", false);
    row("processing instruction", "<a><?pi x?></a>", false);
    row("document type", "<!DOCTYPE a><a/>", false);
    // Only UTF-8 is taken, so a declaration naming another encoding is refused even if the rest is
    // plain.
    row("other encoding", "<?xml version='1.0' encoding='GBK'?><a/>", false);
    row("declaration without blank", "<?xml version='1.0'encoding='UTF-8'?><a/>", false);
    row("declaration half", "<?xml version='1.0' encoding ?><a/>", false);
    row("unclosed", "<a><b></a>", false);
    row("truncated", "<a><b>text", false);
    row("crossed", "<a><b></a></b>", false);
    row("two roots", "<a/><b/>", false);
    row("text outside", "<a/>x", false);
    row("empty", "", false);
    row("unknown entity", "<a>&nbsp;</a>", false);
    row("bare ampersand", "<a>A & B</a>", false);
    // A character reference must still name a legal XML character, so zero and values above 10FFFF
    // fail. So do raw control bytes, malformed or surrogate UTF-8 and U+FFFF in the rows below.
    row("reference to NUL", "<a>&#0;</a>", false);
    row("reference beyond Unicode", "<a>&#x110000;</a>", false);
    row("control character", "<a>\x01</a>", false);
    row("invalid UTF-8", "<a>\xC3\x28</a>", false);
    row("UTF-8 surrogate", "<a>\xED\xA0\x80</a>", false);
    row("U+FFFF", "<a>\xEF\xBF\xBF</a>", false);
    // Only the sequence "]]>" is forbidden in text, so the next row, with lone brackets, must be
    // read through.
    row("end of CDATA in text", "<a>]]></a>", false);
    row("lone brackets", "<a>]]x]</a>", true);
    row("undeclared prefix", "<x:a/>", false);
    row("undeclared attribute prefix", "<a x:k='1'/>", false);
    row("prefix out of scope", "<a><b xmlns:x='u'/><x:c/></a>", false);
    row("redefined attribute", "<a k='1' k='2'/>", false);
    row("attributes without blank", "<a k='1'l='2'/>", false);
    row("unquoted attribute", "<a k=1/>", false);
    row("less-than in attribute", "<a k='<'/>", false);
    row("tab in attribute", "<a k='\t'/>", false);
    row("non-ASCII name", "<评审/>", false);
    row("name starting with a digit", "<1a/>", false);
    // XML namespaces do not allow binding a prefix to an empty namespace name.
    row("empty namespace prefix", "<a xmlns:x=''/>", false);
    // Tags seen before are read again from memory: only where the bytes and the declared
    // prefixes are the same.
    row("repeated tags",
        "<a><c k='1' t='s'>1</c><c k='1' t='s'>2</c><c k='1' t='s'/><c k='1' t='s'/></a>", true);
    // The second x:c has the same bytes as the first, but x is no longer declared there, so a tag
    // remembered by its bytes alone must not be reused.
    row("repeated tag with its prefix out of scope",
        "<a><b xmlns:x='u'><x:c k='1'/></b><x:c k='1'/></a>", false);
    // Here x is bound again, to another namespace; the second x:c is still well-formed, so reusing
    // it is right and the tokens must match.
    row("repeated tag with its prefix declared again",
        "<a><b xmlns:x='u'><x:c/></b><b xmlns:x='v'><x:c/></b></a>", true);
    // In the second b, y is bound to u like x, so x:k and y:k name the same attribute and the
    // document is not well-formed, although c's bytes match the earlier c.
    row("repeated attribute names in another namespace scope",
        "<a xmlns:x='u'><b xmlns:y='v'><c x:k='1' y:k='2'/></b><b xmlns:y='u'><c x:k='1' "
        "y:k='2'/></b></a>",
        false);
    row("repeated tag cut off", "<a><c k='1'/><c k='1'", false);
}

// Tokens are compared only when the scanner reached the end. For refused input the stream reader's
// verdict is not checked, because some refused forms, such as comments, are well-formed.
void TstPlainXmlScanner::sameAsStreamReader() {
    QFETCH(QByteArray, xml);
    QFETCH(bool, plain);
    bool scannedToEnd = false;
    const QStringList scanned = scannerXmlTokens(xml, &scannedToEnd);
    QCOMPARE(scannedToEnd, plain);
    bool wellFormed = false;
    const QStringList streamed = streamXmlTokens(xml, &wellFormed);
    if (scannedToEnd) {
        QVERIFY(wellFormed);
        QCOMPARE(scanned, streamed);
    }
}

// Lookup uses the qualified name as written, so "s" does not find "x:s". Values come back as UTF-8
// bytes with entity and character references replaced.
void TstPlainXmlScanner::attributes() {
    PlainXmlScanner scanner("<c r=\"B7\" t='s&amp;&#x4E2D;' x:s='2' xmlns:x='u'/>");
    QCOMPARE(scanner.next(), PlainXmlScanner::StartElement);
    QCOMPARE(scanner.attribute(QLatin1StringView("r")), QByteArrayView("B7"));
    QCOMPARE(scanner.attribute(QLatin1StringView("t")), QByteArrayView("s&中"));
    QVERIFY(scanner.attribute(QLatin1StringView("s")).isEmpty());
    QCOMPARE(scanner.attribute(QLatin1StringView("x:s")), QByteArrayView("2"));
    // An empty element tag yields a StartElement followed by an EndElement with the same name.
    QCOMPARE(scanner.next(), PlainXmlScanner::EndElement);
    QCOMPARE(scanner.name(), QLatin1StringView("c"));
    QCOMPARE(scanner.next(), PlainXmlScanner::EndDocument);

    // A tag read again from memory gives the attributes of its own bytes.
    PlainXmlScanner repeated(
        "<r><c t='a&amp;b' v='1'>x</c><c t='a&amp;b' v='1'/><c t='a&amp;b' v='2'/></r>");
    // The second c repeats the first one's bytes and the third differs only in v, so each must
    // report its own values. skipCurrentElement moves past the first c's text and end tag.
    QCOMPARE(repeated.next(), PlainXmlScanner::StartElement);
    for (const char *v : {"1", "1", "2"}) {
        QCOMPARE(repeated.next(), PlainXmlScanner::StartElement);
        QCOMPARE(repeated.name(), QLatin1StringView("c"));
        QCOMPARE(repeated.attribute(QLatin1StringView("t")), QByteArrayView("a&b"));
        QCOMPARE(repeated.attribute(QLatin1StringView("v")), QByteArrayView(v));
        QVERIFY(repeated.skipCurrentElement());
    }
    // After the three c elements, only r's end and the end of the document remain.
    QCOMPARE(repeated.next(), PlainXmlScanner::EndElement);
    QCOMPARE(repeated.next(), PlainXmlScanner::EndDocument);
}

QTEST_GUILESS_MAIN(TstPlainXmlScanner)
#include "tst_plainxmlscanner.moc"
