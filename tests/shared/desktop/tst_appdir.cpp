#include <QtTest>

#include "shared/desktop/appdir.h"

class TestAppDir : public QObject {
    Q_OBJECT
private slots:
    void trailingSlash_data();
    void trailingSlash();
    void appDirIsTheProgramFolder();
};

void TestAppDir::trailingSlash_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << "/opt/guiheng"
                            << "/opt/guiheng/";
    QTest::newRow("already ends in /") << "/opt/guiheng/"
                                       << "/opt/guiheng/";
    QTest::newRow("root gets no second /") << "/"
                                           << "/";
    QTest::newRow("Chinese folder") << "/home/评审/晷衡"
                                    << "/home/评审/晷衡/";
    QTest::newRow("empty") << ""
                           << "/";
}

void TestAppDir::trailingSlash() {
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(withTrailingSlash(folder), expected);
}

void TestAppDir::appDirIsTheProgramFolder() {
    // The test executables are built into the build's bin folder.
    QCOMPARE(AppDir(), QDir(QStringLiteral(SUITE_BIN_DIR)).canonicalPath() + "/");
    QVERIFY(QFileInfo::exists(AppDir() + "tst_appdir"));
}

QTEST_GUILESS_MAIN(TestAppDir)
#include "tst_appdir.moc"
