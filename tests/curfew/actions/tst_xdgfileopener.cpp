/*
 * Checks how XdgFileOpener turns the exit code of xdg-open into an ActionOutcome, and that the
 * path reaches xdg-open as a single argument. initTestCase places a shell script named xdg-open
 * first on PATH. The script writes each argument on its own line to the file args and exits with
 * the number it reads from the file code, both in the temporary folder. Each test writes code
 * before calling the opener.
 */
#include <QtTest>

#include "curfew/actions/linux/xdgfileopener.h"

// xdg-open is replaced by a script on PATH that writes down its arguments and answers with the
// exit code the test chooses.
class TestXdgFileOpener : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
            "read code < \"$(dirname \"$0\")/code\"\n"
            "exit $code\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Prepending makes the script win over any installed xdg-open for the rest of the process.
        qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + qgetenv("PATH"));
    }

    void exitCodeDecides_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reason");
        QTest::newRow("opened") << 0 << true << "";
        // The "%1" in the reason is filled with the target path by the test.
        QTest::newRow("file gone meanwhile") << 2 << false << "文件“%1”不存在";
        QTest::newRow("no program") << 3 << false << "没有找到打开此类文件的程序";
        QTest::newRow("program failed")
            << 4 << false << "打开文件的程序没有成功（xdg-open 返回 4）";
    }

    void exitCodeDecides() {
        QFETCH(int, code);
        QFETCH(bool, ok);
        QFETCH(QString, reason);
        writeFile(QStringLiteral("code"), QByteArray::number(code) + '\n');
        // A name with a blank and a leading dash reaches xdg-open as one file argument.
        const QString target = m_dir.filePath(QStringLiteral("-日程 表.odt"));
        // The file must exist, since the opener checks existence before handing it over.
        writeFile(QStringLiteral("-日程 表.odt"), "x");
        XdgFileOpener opener;
        const ActionOutcome outcome = opener.openFile(target);
        QCOMPARE(outcome.ok, ok);
        QCOMPARE(outcome.reason,
                 reason.contains(QLatin1String("%1")) ? reason.arg(target) : reason);
        // args must hold exactly the path and one newline, so the blank did not split it and the
        // dash did not make it an option.
        QCOMPARE(readFile(QStringLiteral("args")), (target + QLatin1Char('\n')).toUtf8());
    }

    void missingFileIsNotHandedOver() {
        // Removing args first keeps a file from an earlier test from passing the final check.
        QFile::remove(m_dir.filePath(QStringLiteral("args")));
        XdgFileOpener opener;
        const QString target = m_dir.filePath(QStringLiteral("没有.txt"));
        const ActionOutcome outcome = opener.openFile(target);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.reason, QStringLiteral("文件“%1”不存在").arg(target));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("args"))));
    }

private:
    void writeFile(const QString &name, const QByteArray &bytes) {
        QFile f(m_dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile(const QString &name) {
        QFile f(m_dir.filePath(name));
        // An unreadable file yields an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestXdgFileOpener)
#include "tst_xdgfileopener.moc"
