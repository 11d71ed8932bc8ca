#pragma once

// The elements and texts of an XML document as PlainXmlScanner and as QXmlStreamReader read
// them, for comparing the two: elements as "<name" and "</name" (local names), text as its
// content with adjacent pieces joined.

#include <QStringList>
#include <QXmlStreamReader>

#include "jury/conversion/plainxmlscanner.h"

// The tokens QXmlStreamReader reads; *wellFormed false when it reports an error.
inline QStringList streamXmlTokens(const QByteArray &xml, bool *wellFormed) {
    QStringList tokens;
    QXmlStreamReader reader(xml);
    bool inText = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            tokens << QLatin1Char('<') + reader.name().toString();
        } else if (reader.isEndElement()) {
            tokens << QStringLiteral("</") + reader.name().toString();
        } else if (reader.isCharacters() && !tokens.isEmpty()) {
            if (!inText)
                tokens << QString();
            tokens.last() += reader.text();
            inText = true;
            continue;
        }
        inText = false;
    }
    *wellFormed = !reader.hasError();
    // Blanks after the root element are no text.
    if (!tokens.isEmpty() && !tokens.last().startsWith(QLatin1Char('<')))
        tokens.removeLast();
    return tokens;
}

// The tokens the scanner reads; *plain false when it stops with Unsupported.
inline QStringList scannerXmlTokens(const QByteArray &xml, bool *plain) {
    QStringList tokens;
    PlainXmlScanner scanner(xml);
    bool inText = false;
    for (;;) {
        const PlainXmlScanner::Token token = scanner.next();
        if (token == PlainXmlScanner::EndDocument || token == PlainXmlScanner::Unsupported) {
            *plain = token == PlainXmlScanner::EndDocument;
            return tokens;
        }
        if (token == PlainXmlScanner::Text) {
            if (!inText)
                tokens << QString();
            tokens.last() +=
                QString::fromUtf8(scanner.text().data(), qsizetype(scanner.text().size()));
            inText = true;
            continue;
        }
        inText = false;
        tokens << (token == PlainXmlScanner::StartElement ? QStringLiteral("<")
                                                          : QStringLiteral("</")) +
                      QString(scanner.name());
    }
}
