#include <QTextDocument>
#include <QtTest>

#include "jury/reviewdb/plaintext.h"

// Tooltips that carry a file name, a path or a stored value show its characters, never markup.
class TestPlainText : public QObject {
    Q_OBJECT
private slots:
    void toolTipShowsTheTextAsItStands_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain path") << "/home/评审/评审-20261216-01.mdb";
        QTest::newRow("bold file name") << "<b>粗</b>.xls";
        QTest::newRow("image") << "【<img src=\"/tmp/fifo\">】";
        QTest::newRow("entity and tag") << "a &amp; <i>b</i>";
    }
    void toolTipShowsTheTextAsItStands() {
        QFETCH(QString, text);
        const QString tip = PlainText::toolTip(text);
        // What a tooltip shows: its text as markup when Qt takes it for rich text, else as is.
        QTextDocument shown;
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        QCOMPARE(shown.toPlainText(), text);
        // Plain text keeps its form, so screen readers read the same words.
        if (!Qt::mightBeRichText(text))
            QCOMPARE(tip, text);
    }
};

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
