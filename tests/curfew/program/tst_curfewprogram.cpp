/*
 * Checks where CurfewProgram::storePathFor places Curfew.mdb: beside the program when its folder
 * can be written, otherwise in guiheng under XDG_DATA_HOME. The test points XDG_DATA_HOME at a
 * fresh temporary folder and restores it afterwards. The read-only case needs a ScratchMount and
 * is skipped, with the mount's reason, when none can be made.
 */
#include <QtTest>

#include <QScopeGuard>
#include <memory>

#include "curfew/curfewfactory.h"
#include "mock/scratchmount.h"

class TestCurfewProgram : public QObject {
    Q_OBJECT
private slots:
    void storeFolder_data();
    void storeFolder();
};

void TestCurfewProgram::storeFolder_data() {
    QTest::addColumn<QString>("appDir");  // empty: a writable folder; "ro": a read-only mount
    QTest::addColumn<bool>("besideProgram");
    QTest::newRow("program folder that can be written") << QString() << true;
    QTest::newRow("program folder that does not exist")
        << QStringLiteral("/nonexistent/guiheng/") << false;
    QTest::newRow("read-only program folder of an installed copy") << QStringLiteral("ro") << false;
}

void TestCurfewProgram::storeFolder() {
    QFETCH(QString, appDir);
    QFETCH(bool, besideProgram);
    QTemporaryDir dir;
    QTemporaryDir home;
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    // The guard also restores the variable when QSKIP or a failed check returns early.
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", oldDataHome); });
    std::unique_ptr<ScratchMount> mount;
    if (appDir.isEmpty()) {
        appDir = dir.path() + QLatin1Char('/');
    } else if (appDir == QLatin1String("ro")) {
        mount = std::make_unique<ScratchMount>(QStringLiteral("ro"));
        if (!mount->isMounted())
            QSKIP(qPrintable(mount->whyNot()));
        appDir = mount->path() + QLatin1Char('/');
    }
    const QString userFolder = home.path() + QStringLiteral("/guiheng/");
    // For "/nonexistent/guiheng/" the expected path is <home>/guiheng/Curfew.mdb; appDir keeps its
    // trailing slash for the concatenation.
    QCOMPARE(CurfewProgram::storePathFor(appDir),
             (besideProgram ? appDir : userFolder) + QStringLiteral("Curfew.mdb"));
}

QTEST_GUILESS_MAIN(TestCurfewProgram)
#include "tst_curfewprogram.moc"
