#include <zip.h>

#include <QDate>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include "jury/conversion/workbookreaders.h"

Q_DECLARE_METATYPE(WorkbookReaders::Sheets)

namespace {

// A zip package in memory from (part name, contents) pairs.
QByteArray zipOf(const QList<QPair<QString, QByteArray>> &parts) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("package.zip"));
    int error = 0;
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return QByteArray();
    QList<QByteArray> keep;  // libzip reads the buffers when the archive is closed
    for (const auto &part : parts) {
        keep.append(part.second);
        zip_source_t *source = zip_source_buffer(archive, keep.last().constData(),
                                                 zip_uint64_t(keep.last().size()), 0);
        zip_file_add(archive, part.first.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray Rels =
    "<?xml version='1.0'?><Relationships "
    "xmlns='http://schemas.openxmlformats.org/package/2006/relationships'><Relationship Id='rId1' "
    "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument' "
    "Target='xl/workbook.xml'/></Relationships>";
const QByteArray WorkbookRels =
    "<?xml version='1.0'?><Relationships "
    "xmlns='http://schemas.openxmlformats.org/package/2006/relationships'><Relationship Id='rId1' "
    "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' "
    "Target='worksheets/sheet1.xml'/><Relationship Id='rId2' "
    "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' "
    "Target='/xl/worksheets/sheet2.xml'/><Relationship Id='rId3' "
    "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings' "
    "Target='sharedStrings.xml'/><Relationship Id='rId4' "
    "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles' "
    "Target='styles.xml'/></Relationships>";
// The second sheet part comes first in the workbook.
QByteArray workbook(bool system1904) {
    return QByteArray(
               "<?xml version='1.0'?><workbook "
               "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
               "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>") +
           (system1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>") +
           "<sheets><sheet name='名单' sheetId='2' r:id='rId2'/><sheet name='空表' sheetId='1' "
           "r:id='rId1'/></sheets></workbook>";
}
const QByteArray SharedStrings =
    "<?xml version='1.0'?><sst "
    "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><si><t>名称</t></"
    "si><si><r><rPr><b/></rPr><t>多</t></r><r><t xml:space='preserve'>段 "
    "文字</t></r><rPh><t>ふりがな</t></rPh></si></sst>";
const QByteArray Styles =
    "<?xml version='1.0'?><styleSheet "
    "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><numFmts count='2'><numFmt "
    "numFmtId='164' formatCode='yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;'/><numFmt "
    "numFmtId='165' formatCode='0.00&quot;分&quot;'/></numFmts><cellStyleXfs count='1'><xf "
    "numFmtId='14'/></cellStyleXfs><cellXfs count='4'><xf numFmtId='0'/><xf numFmtId='14'/><xf "
    "numFmtId='164'/><xf numFmtId='165'/></cellXfs></styleSheet>";
QByteArray sheet(const QByteArray &rows) {
    return "<?xml version='1.0'?><worksheet "
           "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheetData>" +
           rows + "</sheetData></worksheet>";
}
const QByteArray Sheet2 = sheet(
    "<row r='1'><c r='A1' t='s'><v>0</v></c><c r='C1' "
    "t='inlineStr'><is><t>内联</t></is></c></row><row r='3'><c r='A3' t='s'><v>1</v></c><c r='B3' "
    "t='b'><v>1</v></c><c r='C3' s='1'><v>45658</v></c><c r='D3' s='2'><v>45658.5</v></c><c r='E3' "
    "s='3'><v>88.5</v></c><c r='F3' t='e'><v>#DIV/0!</v></c><c r='G3' "
    "t='str'><f>A1</f><v>公式</v></c><c r='H3' "
    "t='inlineStr'><is><r><t>富</t></r><r><t>文本</t></r></is></c></row><row><c><v>7</v></c><c "
    "t='b'><v>0</v></c></row>");

QByteArray xlsx(bool system1904 = false, const QByteArray &secondSheet = Sheet2) {
    return zipOf({{QStringLiteral("_rels/.rels"), Rels},
                  {QStringLiteral("xl/workbook.xml"), workbook(system1904)},
                  {QStringLiteral("xl/_rels/workbook.xml.rels"), WorkbookRels},
                  {QStringLiteral("xl/sharedStrings.xml"), SharedStrings},
                  {QStringLiteral("xl/styles.xml"), Styles},
                  {QStringLiteral("xl/worksheets/sheet1.xml"), sheet("")},
                  {QStringLiteral("xl/worksheets/sheet2.xml"), secondSheet}});
}

QByteArray ods(const QByteArray &tables) {
    const QByteArray content =
        "<?xml version='1.0'?><office:document-content "
        "xmlns:office='urn:oasis:names:tc:opendocument:xmlns:office:1.0' "
        "xmlns:table='urn:oasis:names:tc:opendocument:xmlns:table:1.0' "
        "xmlns:text='urn:oasis:names:tc:opendocument:xmlns:text:1.0'><office:body><office:"
        "spreadsheet>" +
        tables + "</office:spreadsheet></office:body></office:document-content>";
    return zipOf({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
                  {QStringLiteral("content.xml"), content}});
}

const QByteArray OdsTables =
    "<table:table table:name='甲表'><table:table-header-rows><table:table-row><table:table-cell "
    "office:value-type='string'><text:p>名称</text:p></table:table-cell><table:table-cell "
    "table:number-columns-repeated='2' "
    "office:value-type='string'><text:p>重复</text:p></table:table-cell><table:table-cell "
    "table:number-columns-spanned='2' "
    "office:value-type='string'><text:p>合并</text:p></table:table-cell><table:covered-table-cell "
    "office:value-type='string'><text:p>被盖住</text:p></table:covered-table-cell></"
    "table:table-row></table:table-header-rows><table:table-row "
    "table:number-rows-repeated='3'><table:table-cell office:value-type='float' "
    "office:value='5'><text:p>5</text:p></table:table-cell><table:table-cell "
    "office:value-type='boolean' "
    "office:boolean-value='true'><text:p>TRUE</text:p></table:table-cell><table:table-cell "
    "office:value-type='date' "
    "office:date-value='2026-03-09'><text:p>2026/3/9</text:p></table:table-cell><table:table-cell "
    "office:value-type='time' "
    "office:time-value='PT13H30M00S'><text:p>13:30</text:p></table:table-cell><table:table-cell "
    "office:value-type='string'><text:p>第一段<text:s "
    "text:c='2'/>空格</text:p><text:p><text:span>第二段</text:span></"
    "text:p><office:annotation><text:p>批注</text:p></office:annotation></table:table-cell></"
    "table:table-row><table:table-row table:number-rows-repeated='1048570'><table:table-cell "
    "table:number-columns-repeated='1024'/></table:table-row></table:table><table:table "
    "table:name='乙表'/>";

}  // namespace

class TstWorkbookReaders : public QObject {
    Q_OBJECT
private slots:
    void cells_data();
    void cells();
    void refusals_data();
    void refusals();
};

void TstWorkbookReaders::cells_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("sheetNames");
    QTest::addColumn<int>("rowCount");  // raw rows of the first sheet, heading included
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    const QStringList xlsxSheets{QStringLiteral("名单"), QStringLiteral("空表")};
    const QByteArray book = xlsx();
    auto x = [&](const char *tag, int row, int column, const QVariant &value) {
        QTest::newRow(tag) << "xlsx" << book << xlsxSheets << 4 << row << column << value;
    };
    x("shared string", 0, 0, QStringLiteral("名称"));
    x("inline string", 0, 2, QStringLiteral("内联"));
    x("cell between references is empty", 0, 1, QVariant());
    x("rich text runs, phonetic left out", 2, 0, QStringLiteral("多段 文字"));
    x("boolean", 2, 1, true);
    x("built-in date style", 2, 2, QDate(2025, 1, 1));
    x("custom date style with time", 2, 3, QDateTime(QDate(2025, 1, 1), QTime(12, 0)));
    x("number style with a quoted word", 2, 4, 88.5);
    x("error value is empty", 2, 5, QVariant());
    x("formula text", 2, 6, QStringLiteral("公式"));
    x("rich inline string", 2, 7, QStringLiteral("富文本"));
    x("row without reference follows", 3, 0, 7.0);
    x("false", 3, 1, false);
    QTest::newRow("1904 dates") << "xlsx" << xlsx(true) << xlsxSheets << 4 << 2 << 2
                                << QVariant(QDate(2029, 1, 2));
    // Entities, line ends, prefixes, skipped columns and rows, numbers in other forms; the same
    // sheet with a comment is read by the stream reader and gives the same cells.
    const QByteArray rows =
        "<row r='2' x14ac:dyDescent='0.25'><c r='B2' t='inlineStr'><is><t>A&amp;B &lt;&#x4E2D;"
        "&#25991;&gt;\r\n&quot;</t></is></c><c r='E2' t='str'><v>R&amp;D</v></c><c><v> 1e3 "
        "</v></c><c t='s'><v> 1 </v></c><c><v>-0</v></c><c><v>12.50</v></c><c><v>x</v></c><c "
        "t='n'><v>2.5</v></c>"
        "</row><row><c r='AB4'><v>3</v></c></row>";
    const QByteArray prefixed =
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?><worksheet "
        "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
        "xmlns:x14ac='http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac'><sheetData>";
    const QByteArray plain = xlsx(false, prefixed + rows + "</sheetData></worksheet>");
    const QByteArray commented =
        xlsx(false, prefixed + rows + "<!-- c --></sheetData></worksheet>");
    for (const auto &[tag, book] : {std::pair{"plain", plain}, std::pair{"commented", commented}}) {
        auto e = [&](const char *what, int row, int column, const QVariant &value) {
            QTest::addRow("%s: %s", tag, what)
                << "xlsx" << book << xlsxSheets << 4 << row << column << value;
        };
        e("entities and line end", 1, 1, QStringLiteral("A&B <中文>\n\""));
        e("columns skipped are empty", 1, 3, QVariant());
        e("formula text with entity", 1, 4, QStringLiteral("R&D"));
        e("number with blanks and exponent", 1, 5, 1000.0);
        e("shared string index with blanks", 1, 6, QStringLiteral("多段 文字"));
        e("negative zero", 1, 7, -0.0);
        e("trailing zero", 1, 8, 12.5);
        e("text in a number cell", 1, 9, QStringLiteral("x"));
        e("number type written out", 1, 10, 2.5);
        e("row after a reference row", 3, 27, 3.0);
    }

    const QByteArray spreadsheet = ods(OdsTables);
    const QStringList odsSheets{QStringLiteral("甲表"), QStringLiteral("乙表")};
    auto o = [&](const char *tag, int row, int column, const QVariant &value) {
        QTest::newRow(tag) << "ods" << spreadsheet << odsSheets << 4 << row << column << value;
    };
    o("string", 0, 0, QStringLiteral("名称"));
    o("repeated column", 0, 2, QStringLiteral("重复"));
    o("spanned cell", 0, 3, QStringLiteral("合并"));
    o("covered cell is empty", 0, 4, QVariant());
    o("number", 3, 0, 5.0);
    o("boolean", 3, 1, true);
    o("date", 3, 2, QDate(2026, 3, 9));
    o("time", 3, 3, QTime(13, 30));
    o("paragraphs, spaces, spans, no annotation", 3, 4, QStringLiteral("第一段  空格\n第二段"));
}

void TstWorkbookReaders::cells() {
    QFETCH(QString, format);
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, sheetNames);
    QFETCH(int, rowCount);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QString error;
    const auto sheets = format == QLatin1String("xlsx")
                            ? WorkbookReaders::readXlsx(contents, &error)
                            : WorkbookReaders::readOds(contents, &error);
    QVERIFY2(sheets, qPrintable(error));
    QStringList names;
    for (const RawSheet &sheet : *sheets)
        names.append(sheet.name);
    QCOMPARE(names, sheetNames);
    const RawSheet &first = sheets->first();
    QCOMPARE(first.cells.size(), rowCount);
    const QVariant cell = column < first.cells[row].size() ? first.cells[row][column] : QVariant();
    QCOMPARE(cell, value);
}

void TstWorkbookReaders::refusals_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("expected");
    QTest::newRow("shared string out of range")
        << "xlsx" << xlsx(false, sheet("<row r='1'><c r='A1' t='s'><v>9</v></c></row>"))
        << QStringLiteral("共享字符串 9");
    QTest::newRow("bad cell reference")
        << "xlsx" << xlsx(false, sheet("<row r='1'><c r='1A'><v>1</v></c></row>"))
        << QStringLiteral("单元格 1A");
    QTest::newRow("broken xml") << "xlsx" << xlsx(false, "<worksheet><sheetData><row>")
                                << QStringLiteral("文件已损坏或不完整");
    QTest::newRow("unknown entity")
        << "xlsx" << xlsx(false, sheet("<row><c t='str'><v>&nbsp;</v></c></row>"))
        << QStringLiteral("文件已损坏或不完整");
    QTest::newRow("bad cell reference after an entity")
        << "xlsx" << xlsx(false, sheet("<row><c t='str'><v>&#x4E2D;</v></c><c r='A0'/></row>"))
        << QStringLiteral("单元格 A0");
    QTest::newRow("zip without workbook") << "xlsx" << zipOf({{QStringLiteral("a.txt"), "x"}})
                                          << QStringLiteral("它不是Excel工作簿（.xlsx）");
    QTest::newRow("ods given to the xlsx reader")
        << "xlsx" << ods(OdsTables) << QStringLiteral("它不是Excel工作簿（.xlsx）");
    QTest::newRow("xlsx given to the ods reader")
        << "ods" << xlsx() << QStringLiteral("它不是OpenDocument电子表格（.ods）");
    QTest::newRow("encrypted ods")
        << "ods"
        << zipOf({{QStringLiteral("content.xml"), "binary"},
                  {QStringLiteral("META-INF/manifest.xml"),
                   "<manifest><file-entry><encryption-data/></file-entry></manifest>"}})
        << QStringLiteral("文件设有打开密码（已加密）");
    QTest::newRow("too many filled rows")
        << "ods"
        << ods("<table:table table:name='大'><table:table-row "
               "table:number-rows-repeated='5000000'><table:table-cell office:value-type='float' "
               "office:value='1'/></table:table-row></table:table>")
        << QStringLiteral("过大");
}

void TstWorkbookReaders::refusals() {
    QFETCH(QString, format);
    QFETCH(QByteArray, contents);
    QFETCH(QString, expected);
    QString error;
    const auto sheets = format == QLatin1String("xlsx")
                            ? WorkbookReaders::readXlsx(contents, &error)
                            : WorkbookReaders::readOds(contents, &error);
    QVERIFY(!sheets);
    QVERIFY2(error.contains(expected), qPrintable(error));
}

QTEST_GUILESS_MAIN(TstWorkbookReaders)
#include "tst_workbookreaders.moc"
