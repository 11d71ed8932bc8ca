#include <QFile>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>

#include "jury/output/printouts.h"
#include "jury/output/systemprintertarget.h"
#include "mock/fakedocumentopener.h"
#include "mock/fakemessageboxes.h"
#include "outputfixtures.h"

// The printer path with no printer at all: CUPS is pointed at a server that does not exist, so the
// machine's own printers never take part.
class TestSystemPrinterTarget : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QVector<ResultRow> rows() const {
        return {{QStringLiteral(" 1"), QStringLiteral("春天"), QStringLiteral("李四"),
                 QStringLiteral(" 85.333"), QStringLiteral("-2"), QStringLiteral(" 84"),
                 QStringLiteral(" 90.001")}};
    }

private slots:
    void initTestCase() {
        qputenv("CUPS_SERVER", m_dir.filePath(QStringLiteral("no-cups.sock")).toLocal8Bit());
        qputenv("HOME", m_dir.path().toLocal8Bit());
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("a default printer is still found");
    }

    void refusedOfferPrintsNothing() {
        FakeMessageBoxes boxes;
        boxes.defaultAnswer = false;
        FakeDocumentOpener opener;
        const QString pdf = m_dir.filePath(QStringLiteral("refused.pdf"));
        SystemPrinterTarget printer(boxes, opener, [&] { return pdf; });
        QVERIFY(!ResultsTablePrintout(rows(), QString(), printer, boxes));
        // One box: it says there is no printer, critical, under the program's title, and offers
        // the PDF file with No as the default.
        QCOMPARE(boxes.shown.size(), 1);
        const FakeMessageBoxes::Shown &box = boxes.shown.first();
        QCOMPARE(box.icon, MessageBoxes::Icon::Critical);
        QCOMPARE(box.title, QString());
        QVERIFY(box.question);
        QVERIFY(!box.defaultYes);
        QVERIFY(box.text.startsWith(SystemPrinterTarget::noPrinterText()));
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(opener.opened.isEmpty());
    }

    void acceptedOfferWritesAndOpensAPdf_data() {
        QTest::addColumn<bool>("opens");
        QTest::newRow("opened") << true;
        QTest::newRow("nothing opens PDF files") << false;
    }
    void acceptedOfferWritesAndOpensAPdf() {
        QFETCH(bool, opens);
        FakeMessageBoxes boxes;
        boxes.defaultAnswer = true;
        FakeDocumentOpener opener;
        opener.result = opens;
        const QString pdf = m_dir.filePath(QStringLiteral("文档/accepted-%1.pdf").arg(opens));
        SystemPrinterTarget printer(boxes, opener, [&] { return pdf; });
        QVERIFY(ResultsTablePrintout(rows(), QStringLiteral("【歌手大赛】"), printer, boxes));
        QCOMPARE(OutputFixtures::pdfPageCount(pdf), 1);
        QVERIFY(OutputFixtures::pdfPageText(pdf, 1).contains(QStringLiteral("春天")));
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(pdf)});
        // Where nothing opens the file, a second box names it.
        QCOMPARE(boxes.shown.size(), opens ? 1 : 2);
        if (!opens) {
            QCOMPARE(boxes.shown.last().icon, MessageBoxes::Icon::Critical);
            QVERIFY(boxes.shown.last().text.contains(pdf));
        }
    }
};

QTEST_MAIN(TestSystemPrinterTarget)
#include "tst_systemprintertarget.moc"
