#include <QtTest>

#include "curfew/curfewfactory.h"

class TestCurfewProgram : public QObject {
    Q_OBJECT
private slots:
    void storeFolder_data();
    void storeFolder();
};

void TestCurfewProgram::storeFolder_data() {
    QTest::addColumn<QString>("appDir");
    QTest::addColumn<bool>("besideProgram");
    QTest::newRow("program folder that can be written") << QString() << true;
    QTest::newRow("program folder that does not exist")
        << QStringLiteral("/nonexistent/guiheng/") << false;
}

void TestCurfewProgram::storeFolder() {
    QFETCH(QString, appDir);
    QFETCH(bool, besideProgram);
    QTemporaryDir dir;
    if (appDir.isEmpty())
        appDir = dir.path() + QLatin1Char('/');
    const QString userFolder = QStringLiteral("/home/u/.local/share/guiheng/");
    QCOMPARE(CurfewProgram::storePathFor(appDir, userFolder),
             (besideProgram ? appDir : userFolder) + QStringLiteral("Curfew.mdb"));
}

QTEST_GUILESS_MAIN(TestCurfewProgram)
#include "tst_curfewprogram.moc"
