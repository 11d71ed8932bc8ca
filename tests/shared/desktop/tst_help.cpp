/*
 * Checks help and download page opening through FakeDocumentOpener, which records the URLs it is
 * asked to open and opens nothing. ShowHelp(opener, folder) opens the manual only when it exists
 * in that folder as a regular file. ShowHelp() with no arguments uses the program folder and
 * whatever opener setDefaultDocumentOpener() installed. OpenDownloadPage() opens the cleaned-up
 * address for page 1 or 2 and ignores blank addresses and other numbers, and downloadPageAddress()
 * reads the build's configured addresses.
 */
#include <QtTest>

#include "mock/fakedocumentopener.h"
#include "shared/desktop/appdir.h"
#include "shared/desktop/help.h"

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void missingManualOpensNothing();
    void manualOpensInTheBrowser();
    void folderNamedLikeTheManualOpensNothing();
    void showHelpUsesTheProgramFolder();
    void downloadPages_data();
    void downloadPages();
    void configuredDownloadPages();
};

void TestHelp::missingManualOpensNothing() {
    QTemporaryDir dir;
    FakeDocumentOpener opener;
    // The folder is passed with its trailing slash, the same form AppDir() gives.
    ShowHelp(opener, withTrailingSlash(dir.path()));
    QVERIFY(opener.opened.isEmpty());
}

void TestHelp::manualOpensInTheBrowser() {
    QTemporaryDir dir;
    const QString manual = dir.filePath("晷衡系统使用说明书.html");
    QFile f(manual);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<html><body>说明</body></html>");
    f.close();
    FakeDocumentOpener opener;
    ShowHelp(opener, withTrailingSlash(dir.path()));
    QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(manual)});
}

void TestHelp::folderNamedLikeTheManualOpensNothing() {
    QTemporaryDir dir;
    // A directory bearing the manual's name must not be opened as if it were the file.
    QVERIFY(QDir(dir.path()).mkdir("晷衡系统使用说明书.html"));
    FakeDocumentOpener opener;
    ShowHelp(opener, withTrailingSlash(dir.path()));
    QVERIFY(opener.opened.isEmpty());
}

void TestHelp::showHelpUsesTheProgramFolder() {
    // The build puts the manual beside the executables; ShowHelp() opens that one through the
    // replaceable opener.
    const QString manual = QStringLiteral(SUITE_BIN_DIR "/晷衡系统使用说明书.html");
    QVERIFY2(QFileInfo(manual).isFile(), qPrintable(manual));
    FakeDocumentOpener opener;
    setDefaultDocumentOpener(&opener);
    ShowHelp();
    // The default is cleared before the local fake goes out of scope.
    setDefaultDocumentOpener(nullptr);
    QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(manual)});
}

void TestHelp::downloadPages_data() {
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QList<QUrl>>("opened");
    // The second address is trimmed and, having no scheme, is expected to gain http.
    QTest::newRow("both set") << QStringList{"https://example.org/guiheng/", " www.example.com/dl "}
                              << QList<QUrl>{QUrl("https://example.org/guiheng/"),
                                             QUrl("http://www.example.com/dl")};
    QTest::newRow("second empty") << QStringList{"https://example.org/a", ""}
                                  << QList<QUrl>{QUrl("https://example.org/a")};
    // Addresses that are empty or only spaces open nothing.
    QTest::newRow("none set") << QStringList{"", "  "} << QList<QUrl>{};
}

void TestHelp::downloadPages() {
    QFETCH(QStringList, addresses);
    // Pages 1 and 2 open their addresses; other numbers open nothing.
    FakeDocumentOpener opener;
    // Pages 0 and 3 fall outside the two configured pages, so at most two URLs are recorded.
    for (int page : {0, 1, 2, 3})
        OpenDownloadPage(page, opener, addresses);
    QTEST(opener.opened, "opened");
}

void TestHelp::configuredDownloadPages() {
    // The build's own settings (empty unless the builder gives addresses).
    QCOMPARE(downloadPageAddress(1), QStringLiteral(SUITE_DOWNLOAD_PAGE_1).trimmed());
    QCOMPARE(downloadPageAddress(2), QStringLiteral(SUITE_DOWNLOAD_PAGE_2).trimmed());
    QVERIFY(downloadPageAddress(0).isEmpty());
    QVERIFY(downloadPageAddress(3).isEmpty());
}

QTEST_GUILESS_MAIN(TestHelp)
#include "tst_help.moc"
