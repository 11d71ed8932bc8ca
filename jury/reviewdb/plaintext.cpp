/*
 * Escapes text that Qt would read as rich text and wraps it in a paragraph that keeps its spacing.
 */
#include "jury/reviewdb/plaintext.h"

#include <QTextDocument>

namespace PlainText {

QString toolTip(const QString &text) {
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace PlainText
