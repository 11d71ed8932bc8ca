#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QtTest>

#include "shared/desktop/programsetup.h"

class TestProgramSetup : public QObject {
    Q_OBJECT
private slots:
    void standardButtonsReadChinese();
    void faceNames_data();
    void faceNames();
    void notoFacesAreInstalled();
};

void TestProgramSetup::standardButtonsReadChinese() {
    // The test runs under C.UTF-8; the buttons are Chinese whatever the locale.
    installChineseTranslations(*qApp);
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Ok |
                         QDialogButtonBox::Cancel);
    QVERIFY2(box.button(QDialogButtonBox::Yes)->text().startsWith("是"),
             qPrintable(box.button(QDialogButtonBox::Yes)->text()));
    QVERIFY(box.button(QDialogButtonBox::No)->text().startsWith("否"));
    QVERIFY(box.button(QDialogButtonBox::Ok)->text().startsWith("确定"));
    QVERIFY(box.button(QDialogButtonBox::Cancel)->text().startsWith("取消"));
}

void TestProgramSetup::faceNames_data() {
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("first");
    QTest::newRow("宋体") << "宋体"
                          << "Noto Serif CJK SC";
    QTest::newRow("黑体") << "黑体"
                          << "Noto Sans CJK SC";
    QTest::newRow("Arial") << "Arial"
                           << "Arial";
    QTest::newRow("SimSun") << "SimSun"
                            << "Noto Serif CJK SC";
    QTest::newRow("SimHei") << "SimHei"
                            << "Noto Sans CJK SC";
}

void TestProgramSetup::faceNames() {
    QFETCH(QString, face);
    QFETCH(QString, first);
    const QStringList families = suiteFontFamilies(face);
    QCOMPARE(families.value(0), first);
    // The original face is kept where the system has it; a face it lacks would only make every
    // font look up its fallback fonts ahead of need, for nothing to show.
    const bool installed = QFontDatabase::hasFamily(face);
    QCOMPARE(families.contains(face), face == first || installed);
    if (face != first && !installed)
        QCOMPARE(families, QStringList{first});
    QVERIFY(families.contains("Noto Serif CJK SC") || families.contains("Noto Sans CJK SC"));
    const QFont font = suiteFont(face, 12, true);
    QCOMPARE(font.families(), families);
    QCOMPARE(font.pointSizeF(), 12.0);
    QVERIFY(font.bold());
}

void TestProgramSetup::notoFacesAreInstalled() {
    // 楷体 falls back to the serif Noto face unless a Kai face is installed.
    const QStringList kai = suiteFontFamilies("楷体_GB2312");
    QVERIFY(kai.first() == "Noto Serif CJK SC" ||
            kai.first().contains("Kai", Qt::CaseInsensitive) || kai.first().contains("楷"));
    for (const QString &face :
         {QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("楷体_GB2312")}) {
        const QFontInfo info(suiteFont(face, 12));
        QCOMPARE(info.family(), suiteFontFamilies(face).first());
    }
}

QTEST_MAIN(TestProgramSetup)
#include "tst_programsetup.moc"
