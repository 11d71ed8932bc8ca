/*
 * Checks how DetectOsName turns a platform number and a major and minor version into a Windows
 * name, passing the previous name back when a version has no name of its own, and checks that the
 * overload with no arguments gives an empty string on the machine running the tests.
 */
#include <QtTest>

#include "curfew/actions/osname.h"

class TestOsName : public QObject {
    Q_OBJECT

private slots:
    void mapping_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("name");
        QTest::newRow("95") << 1 << 4 << 0 << ""
                            << "Windows 95";
        QTest::newRow("98") << 1 << 4 << 10 << ""
                            << "Windows 98";
        QTest::newRow("Me") << 1 << 4 << 90 << ""
                            << "Windows Me";
        // Minor 3 under major 4 matches none of 0, 10 or 90, so the name passed in is returned as
        // it was.
        QTest::newRow("9x other minor") << 1 << 4 << 3 << "Windows 98"
                                        << "Windows 98";
        QTest::newRow("NT 3.51") << 2 << 3 << 51 << ""
                                 << "Windows NT 3.51";
        QTest::newRow("NT 4") << 2 << 4 << 0 << ""
                              << "Windows NT 4.0";
        QTest::newRow("2000") << 2 << 5 << 0 << ""
                              << "Windows 2000";
        QTest::newRow("XP") << 2 << 5 << 1 << ""
                            << "Windows XP";
        QTest::newRow("2003") << 2 << 5 << 2 << ""
                              << "Windows 2003";
        // Version 6.1 has no name of its own, so the empty name passed in stays empty.
        QTest::newRow("6.1 keeps empty") << 2 << 6 << 1 << ""
                                         << "";
        QTest::newRow("10 keeps what was") << 2 << 10 << 0 << "Windows XP"
                                           << "Windows XP";
        // Platform 0 is answered with the literal "Failed" rather than a name.
        QTest::newRow("Win32s") << 0 << 3 << 1 << ""
                                << "Failed";
    }
    void mapping() {
        QFETCH(int, platform);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, before);
        QFETCH(QString, name);
        QCOMPARE(DetectOsName(platform, major, minor, before), name);
    }
    void linuxIsACurrentSystem() { QCOMPARE(DetectOsName(), QString()); }
};

QTEST_GUILESS_MAIN(TestOsName)
#include "tst_osname.moc"
