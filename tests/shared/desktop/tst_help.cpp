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
    void downloadPages();
};

void TestHelp::missingManualOpensNothing() {
    QTemporaryDir dir;
    FakeDocumentOpener opener;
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
    QVERIFY(QDir(dir.path()).mkdir("晷衡系统使用说明书.html"));
    FakeDocumentOpener opener;
    ShowHelp(opener, withTrailingSlash(dir.path()));
    QVERIFY(opener.opened.isEmpty());
}

void TestHelp::showHelpUsesTheProgramFolder() {
    // ShowHelp() looks beside the executable and goes through the replaceable opener.
    FakeDocumentOpener opener;
    setDefaultDocumentOpener(&opener);
    ShowHelp();
    setDefaultDocumentOpener(nullptr);
    const QString manual = AppDir() + "晷衡系统使用说明书.html";
    if (QFileInfo(manual).isFile())
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(manual)});
    else
        QVERIFY(opener.opened.isEmpty());
}

void TestHelp::downloadPages() {
    FakeDocumentOpener opener;
    for (int page : {0, 1, 2, 3})
        OpenDownloadPage(page, opener);
    QList<QUrl> expected;
    for (int page : {1, 2})
        if (!downloadPageAddress(page).isEmpty())
            expected.append(QUrl::fromUserInput(downloadPageAddress(page)));
    QCOMPARE(opener.opened, expected);
    QVERIFY(downloadPageAddress(0).isEmpty());
    QVERIFY(downloadPageAddress(3).isEmpty());
}

QTEST_GUILESS_MAIN(TestHelp)
#include "tst_help.moc"
