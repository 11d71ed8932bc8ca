/*
 * Checks SpreadsheetConversion: how column entries are labelled and split for choosing columns,
 * which column types each role accepts, and ConvertSpreadsheet. ConvertSpreadsheet writes a chosen
 * worksheet's rows into a new review database attached to a ReviewSession. sheetOf builds a
 * three-column sheet (name, publisher, prior score), and choiceFor maps those columns to the three
 * roles with a padded theme and a target path. Conversions run against FakeMessageBoxes, so every
 * message shown is recorded. The replacement case watches the old file's digest through the
 * progress callback.
 */
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cfloat>

#include "jury/conversion/convertspreadsheet.h"
#include "jury/reviewdb/evaluate.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "mock/fakemessageboxes.h"
#include "mock/filedigest.h"

using namespace SpreadsheetConversion;

namespace {

// A worksheet of 名称, 单位, 分数 with the given data rows.
SheetTable sheetOf(const QVector<QVector<QVariant>> &rows, int priorType = ColumnType::Text) {
    SheetTable sheet;
    sheet.name = QStringLiteral("表");
    sheet.columns = {{QStringLiteral("名称"), ColumnType::Text, 255},
                     {QStringLiteral("单位"), ColumnType::Text, 255},
                     {QStringLiteral("分数"), priorType, ColumnType::definedSize(priorType)}};
    sheet.rows = rows;
    return sheet;
}

ConversionChoice choiceFor(const SheetTable &sheet, const QString &target) {
    ConversionChoice choice;
    choice.sheet = &sheet;
    choice.itemNameBox = QStringLiteral("名称");
    choice.publisherBox = QStringLiteral("单位");
    choice.priorScoreBox = QStringLiteral("分数");
    // The prior type is taken with typePart from the label fieldEntries builds for the third
    // column, so both functions are exercised together.
    choice.priorScoreType = typePart(fieldEntries(sheet.columns)[2]);
    choice.targetPath = target;
    // Padded with spaces; the session's theme label is later expected as "【主题】", so the theme is
    // trimmed before it is bracketed.
    choice.theme = QStringLiteral("  主题  ");
    return choice;
}

}  // namespace

class TstConvertSpreadsheet : public QObject {
    Q_OBJECT
private slots:
    void fieldEntries_data();
    void fieldEntries();
    void entryParts_data();
    void entryParts();
    void valuesThatDoNotFitAreReported_data();
    void valuesThatDoNotFitAreReported();
    void fittingValuesAreStoredSilently();
    void replacedFileStaysUntilTheNewOneIsWhole();
};

void TstConvertSpreadsheet::fieldEntries_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("entry");
    // Each row pairs a numeric type code and size with the entry expected: name, then 【type
    // name：size】.
    QTest::newRow("text") << 202 << 255 << QStringLiteral("列 【字符型：255】");
    QTest::newRow("double") << 5 << 8 << QStringLiteral("列 【双精度型：8】");
    QTest::newRow("date") << 7 << 8 << QStringLiteral("列 【日期型：8】");
    QTest::newRow("boolean") << 11 << 2 << QStringLiteral("列 【逻辑型：2】");
    QTest::newRow("memo") << 203 << 0 << QStringLiteral("列 【备注型：0】");
    QTest::newRow("OLE") << 205 << 0 << QStringLiteral("列 【OLE 对象：0】");
    // A code without a name keeps the type name of the column before it.
    QTest::newRow("unknown after text") << 999 << 4 << QStringLiteral("列 【字符型：4】");
}

void TstConvertSpreadsheet::fieldEntries() {
    QFETCH(int, code);
    QFETCH(int, size);
    QFETCH(QString, entry);
    const QVector<SheetColumn> columns = {{QStringLiteral("前"), ColumnType::Text, 255},
                                          {QStringLiteral("列"), code, size}};
    QCOMPARE(SpreadsheetConversion::fieldEntries(columns).at(1), entry);
}

void TstConvertSpreadsheet::entryParts_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("asName");
    QTest::addColumn<bool>("asPrior");
    // columnName takes the text before " 【". typePart keeps "型" for most types but gives "双精度" and
    // "OLE", which the accepts checks use as they are.
    QTest::newRow("text") << QStringLiteral("项目名称 【字符型：255】")
                          << QStringLiteral("项目名称") << QStringLiteral("字符型") << true << true;
    QTest::newRow("double") << QStringLiteral("初审分 【双精度型：8】") << QStringLiteral("初审分")
                            << QStringLiteral("双精度") << false << true;
    QTest::newRow("date") << QStringLiteral("日期 【日期型：8】") << QStringLiteral("日期")
                          << QStringLiteral("日期型") << false << false;
    QTest::newRow("memo") << QStringLiteral("备注 【备注型：0】") << QStringLiteral("备注")
                          << QStringLiteral("备注型") << false << false;
    QTest::newRow("OLE") << QStringLiteral("图 【OLE 对象：0】") << QStringLiteral("图")
                         << QStringLiteral("OLE") << false << false;
    QTest::newRow("boolean") << QStringLiteral("是否 【逻辑型：2】") << QStringLiteral("是否")
                             << QStringLiteral("逻辑型") << false << true;
}

void TstConvertSpreadsheet::entryParts() {
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(bool, asName);
    QFETCH(bool, asPrior);
    QCOMPARE(columnName(entry), name);
    QCOMPARE(typePart(entry), type);
    QCOMPARE(accepts(Role::ItemName, type), asName);
    QCOMPARE(accepts(Role::Publisher, type), asName);
    // Name and publisher accept only text. A prior score accepts text, double and boolean; date,
    // memo and OLE columns are refused for every role.
    QCOMPARE(accepts(Role::PriorScore, type), asPrior);
}

void TstConvertSpreadsheet::valuesThatDoNotFitAreReported_data() {
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<QVariant>("prior");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<bool>("priorStored");
    QTest::addColumn<QString>("reported");
    // 50 copies of one CJK character, the largest name that fits.
    const QString fifty(50, QChar(0x4e00));
    QTest::newRow("name of 51 characters")
        << QVariant(fifty + QStringLiteral("尾")) << QVariant(80.0) << fifty << true
        << QStringLiteral("第3行　项目名称：超过50个字符");
    // Length is counted in characters, not UTF-16 units. 51 of this two-unit character are cut to
    // 50 characters, that is 100 units.
    const QString rare = QString::fromUcs4(U"\U00020BB7", 1);  // two UTF-16 units, one character
    QTest::newRow("51 characters beyond the basic plane")
        << QVariant(rare.repeated(51)) << QVariant(80.0) << rare.repeated(50) << true
        << QStringLiteral("第3行　项目名称：超过50个字符");
    // 1e39 is beyond the largest float (about 3.4e38), so the prior score is left empty and the
    // message quotes the value as "1e+39".
    QTest::newRow("prior beyond 32 bits")
        << QVariant(QStringLiteral("甲")) << QVariant(1e39) << QStringLiteral("甲") << false
        << QStringLiteral("第3行　初审分：“1e+39”超出了");
    // A 9 followed by 40 zeros, about 9e40 written as text, is also beyond float range.
    QTest::newRow("prior text beyond 32 bits")
        << QVariant(QStringLiteral("甲")) << QVariant(QStringLiteral("9") + QString(40, '0'))
        << QStringLiteral("甲") << false << QStringLiteral("第3行　初审分：");
    QTest::newRow("prior date") << QVariant(QStringLiteral("甲")) << QVariant(QDate(2026, 1, 1))
                                << QStringLiteral("甲") << false
                                << QStringLiteral("第3行　初审分：“2026-01-01”不是数值");
}

void TstConvertSpreadsheet::valuesThatDoNotFitAreReported() {
    QFETCH(QVariant, name);
    QFETCH(QVariant, prior);
    QFETCH(QString, storedName);
    QFETCH(bool, priorStored);
    QFETCH(QString, reported);
    QTemporaryDir dir;
    // The first row is valid, so exactly one problem row is reported. The prior column is typed
    // Number.
    const SheetTable sheet = sheetOf({{QStringLiteral("好"), QStringLiteral("单位"), 90.0},
                                      {name, QStringLiteral("单位"), prior}},
                                     ColumnType::Number);
    ReviewSession session;
    FakeMessageBoxes boxes;
    const ConversionOutcome outcome = ConvertSpreadsheet(
        choiceFor(sheet, dir.filePath(QStringLiteral("新.mdb"))), session, boxes);
    QCOMPARE(outcome.status, ConversionOutcome::Status::Converted);
    // The row is kept, with the value cut or the field left empty.
    QCOMPARE(outcome.appended, 2);
    const auto items = session.database->allItems();
    QVERIFY(items);
    QCOMPARE(items->at(1).name.value_or(QString()), storedName);
    QCOMPARE(items->at(1).priorScore.has_value(), priorStored);
    // One message at the end names the row and the field.
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY2(boxes.shown[0].text.contains(reported), qPrintable(boxes.shown[0].text));
    QCOMPARE(outcome.problems.size(), 1);
}

void TstConvertSpreadsheet::fittingValuesAreStoredSilently() {
    QTemporaryDir dir;
    // 50 characters of two UTF-16 units each fit exactly, with no message.
    const QString fifty = QString::fromUcs4(U"\U00020BB7", 1).repeated(50);
    const SheetTable sheet =
        sheetOf({{fifty, QStringLiteral("单位"), QStringLiteral("85")},
                 {QStringLiteral("乙"), QStringLiteral("单位"), QVariant(true)},
                 {QStringLiteral("丙"), QStringLiteral("　"), QStringLiteral("70")},
                 {QStringLiteral("丁"), QStringLiteral("单位"), 12345.678}});
    ReviewSession session;
    FakeMessageBoxes boxes;
    const ConversionOutcome outcome = ConvertSpreadsheet(
        choiceFor(sheet, dir.filePath(QStringLiteral("新.mdb"))), session, boxes);
    QCOMPARE(outcome.status, ConversionOutcome::Status::Converted);
    QVERIFY2(boxes.shown.isEmpty(), boxes.shown.isEmpty() ? "" : qPrintable(boxes.shown[0].text));
    QCOMPARE(session.themeLabelText, QStringLiteral("【主题】"));
    const auto items = session.database->allItems();
    QVERIFY(items);
    // The row whose publisher is an ideographic space is skipped.
    QCOMPARE(items->size(), 3);
    // 丙 is skipped, so indexes 1 and 2 hold 乙 and 丁.
    QCOMPARE(items->at(0).name.value_or(QString()), fifty);
    QCOMPARE(items->at(0).priorScore, std::optional<float>(85.0f));
    QCOMPARE(items->at(1).priorScore, std::optional<float>(-1.0f));
    QCOMPARE(items->at(2).priorScore, std::optional<float>(float(12345.678)));
}

// The file the user agreed to replace stays under its name while the rows are written; the new
// database takes the name with every row in it, and nothing is left beside it.
void TstConvertSpreadsheet::replacedFileStaysUntilTheNewOneIsWhole() {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("三万.mdb"));
    {
        QString error;
        // The old database holds one item, and its digest is taken once it is closed at the end of
        // this block.
        auto old = ReviewDatabase::create(target, QStringLiteral("旧的"), &error);
        QVERIFY2(old, qPrintable(error));
        QVERIFY(old->insertItem(QStringLiteral("旧项目"), QStringLiteral("旧单位")));
    }
    const QByteArray oldDigest = fileDigest(target);
    // 3000 rows make the conversion report progress more than once.
    constexpr int Rows = 3000;
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < Rows; ++r)
        rows.append({QStringLiteral("项目%1").arg(r), QStringLiteral("单位"), double(r % 100)});
    const SheetTable sheet = sheetOf(rows, ColumnType::Number);
    ReviewSession session;
    FakeMessageBoxes boxes;
    int reports = 0;
    int oldWhileWriting = 0;
    const ConversionOutcome outcome =
        ConvertSpreadsheet(choiceFor(sheet, target), session, boxes, [&](int, int total) {
            ++reports;
            QCOMPARE(total, Rows);
            // At each progress report the target must still be the old file byte for byte, so the
            // new rows are written somewhere else until the end.
            oldWhileWriting += fileDigest(target) == oldDigest ? 1 : 0;
        });
    QCOMPARE(outcome.status, ConversionOutcome::Status::Converted);
    // The only message is the question about replacing the file; the 3000 valid rows raise no
    // problem.
    QCOMPARE(boxes.shown.size(), 1);  // the question before replacing
    QVERIFY(boxes.shown[0].question);
    QVERIFY(reports > 1);
    QCOMPARE(oldWhileWriting, reports);
    QCOMPARE(session.database->itemCount(), std::optional<int>(Rows));
    QCOMPARE(session.database->fullPath(), QFileInfo(target).absoluteFilePath());
    // Hidden files are listed too: no temporary or leftover file may remain beside the database.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("三万.mdb")});
}

QTEST_GUILESS_MAIN(TstConvertSpreadsheet)
#include "tst_convertspreadsheet.moc"
