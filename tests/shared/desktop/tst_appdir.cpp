/*
 * Checks the desktop folder helpers. withTrailingSlash() ends a path with exactly one slash, and
 * AppDir() is the canonical program folder. WritableFolderFor() gives back the program folder when
 * isFolderWritable() accepts it, and otherwise UserDataFolder(). The writableFolder case points
 * XDG_DATA_HOME into a temporary home and restores it afterwards. It also tries a scratch mount
 * when a row asks for special mount options, so the read-only case can be seen.
 */
#include <QScopeGuard>
#include <QtTest>
#include <memory>

#include "mock/scratchmount.h"
#include "shared/desktop/appdir.h"

class TestAppDir : public QObject {
    Q_OBJECT
private slots:
    void trailingSlash_data();
    void trailingSlash();
    void appDirIsTheProgramFolder();
    void writableFolder_data();
    void writableFolder();
};

void TestAppDir::trailingSlash_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << "/opt/guiheng"
                            << "/opt/guiheng/";
    QTest::newRow("already ends in /") << "/opt/guiheng/"
                                       << "/opt/guiheng/";
    // A path that is only the root keeps its single slash instead of becoming a double slash.
    QTest::newRow("root gets no second /") << "/"
                                           << "/";
    QTest::newRow("Chinese folder") << "/home/评审/晷衡"
                                    << "/home/评审/晷衡/";
    // An empty folder is expected to come back as the root.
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

void TestAppDir::writableFolder_data() {
    // The rows cover a writable folder that is kept, a read-only mount that falls back to the user
    // folder, and a folder that was never created, which also falls back.
    QTest::addColumn<QString>("mountOptions");  // empty: a plain folder of the temporary folder
    QTest::addColumn<bool>("programFolderExists");
    QTest::addColumn<bool>("keptInProgramFolder");
    QTest::newRow("own copy of the programs") << QString() << true << true;
    QTest::newRow("read-only system-wide install") << "ro" << true << false;
    QTest::newRow("program folder gone") << QString() << false << false;
}

void TestAppDir::writableFolder() {
    QFETCH(QString, mountOptions);
    QFETCH(bool, programFolderExists);
    QFETCH(bool, keptInProgramFolder);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("数据 目录")));
    // The guard runs on every return from this function, including the early returns that QVERIFY,
    // QCOMPARE and QSKIP make on failure.
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", oldDataHome); });

    std::unique_ptr<ScratchMount> mount;
    QTemporaryDir plain;
    QString programFolder = plain.filePath("晷衡 程序");
    if (!mountOptions.isEmpty()) {
        mount = std::make_unique<ScratchMount>(mountOptions);
        // The read-only case needs a real mount; when the mount cannot be made, the test is
        // skipped with the mount's own reason.
        if (!mount->isMounted())
            QSKIP(qPrintable(mount->whyNot()));
        programFolder = mount->path();
    } else if (programFolderExists) {
        QVERIFY(QDir().mkpath(programFolder));
    }

    // UserDataFolder() follows the XDG_DATA_HOME set above, so the variable must be set before
    // this call.
    const QString userFolder = home.filePath("数据 目录") + "/guiheng/";
    QCOMPARE(UserDataFolder(), userFolder);
    QCOMPARE(isFolderWritable(programFolder), keptInProgramFolder);
    const QString expected = keptInProgramFolder ? programFolder + "/" : userFolder;
    QCOMPARE(WritableFolderFor(programFolder), expected);
    // A trailing slash on the argument must not change the result.
    QCOMPARE(WritableFolderFor(programFolder + "/"), expected);
    // The folder is there to write into.
    QFile probe(expected + "probe");
    // The user folder under the temporary home is never created here, so this open succeeds only
    // if the helpers create the folder they return.
    QVERIFY2(probe.open(QIODevice::WriteOnly), qPrintable(probe.errorString()));
}

QTEST_GUILESS_MAIN(TestAppDir)
#include "tst_appdir.moc"
