#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "shared/desktop/documentopener.h"

// xdg-mime under a private home: whether an application is set up for workbooks is decided by the
// test's own (empty) configuration. Nothing is ever opened: xdg-open without a display falls back
// to whatever terminal browser the machine has.
class TestDocumentOpener : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    QString workbook() const { return m_home.filePath(QStringLiteral("评审结果.xlsx")); }

    void writeFile(const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", m_home.filePath(QStringLiteral("etc")).toLocal8Bit());
        // The system's MIME database stays reachable; its applications are hidden behind a
        // private applications folder with nothing for workbooks.
        qputenv("XDG_DATA_DIRS", "/usr/share");
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        qunsetenv("BROWSER");
        writeFile(workbook(), "PK");
    }

    void missingFileOpensNothing() {
        XdgDocumentOpener opener;
        QVERIFY(!opener.openFile(m_home.filePath(QStringLiteral("nowhere.xlsx"))));
    }

    void noApplicationForTheType() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
            QSKIP("xdg-mime is not installed");
        XdgDocumentOpener opener;
        QProcess query;
        query.start(
            QStringLiteral("xdg-mime"),
            {QStringLiteral("query"), QStringLiteral("default"),
             QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")});
        QVERIFY(query.waitForFinished(10000));
        if (!query.readAllStandardOutput().trimmed().isEmpty())
            QSKIP("the system itself names a spreadsheet program");
        QVERIFY(!opener.openFile(workbook()));
    }
};

QTEST_GUILESS_MAIN(TestDocumentOpener)
#include "tst_documentopener.moc"
