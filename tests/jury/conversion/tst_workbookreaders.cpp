/*
 * Tests the workbook readers against packages built in memory and against files other programs
 * wrote. zipOf packs named parts into a zip, and xlsx, ods and biff assemble small workbooks from
 * the fixed XML parts and record helpers. Each data slot lists cases that its test slot replays:
 * cells reads an xlsx or ods book and checks one cell, refusals checks that a read fails with a
 * message fragment, biffRecords reads hand-built .xls streams, and realFiles reads committed files
 * through readAs, which picks the reader by format name. Cells are addressed by zero-based row and
 * column.
 */
#include <zip.h>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <cstring>

#include "jury/conversion/workbookreaders.h"
#include "mock/testsupport.h"

// Registers the readers' sheet list type with Qt's meta-type system so it can be held in a
// QVariant.
Q_DECLARE_METATYPE(WorkbookReaders::Sheets)

namespace {

// A zip package in memory from (part name, contents) pairs.
QByteArray zipOf(const QList<QPair<QString, QByteArray>> &parts) {
    // The package is written to a file in a temporary folder and read back whole before the folder
    // is removed at the end of this scope; an archive that cannot be created gives an empty array.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("package.zip"));
    int error = 0;
    // ZIP_TRUNCATE together with ZIP_CREATE starts from an empty archive even when the path
    // already exists.
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return QByteArray();
    QList<QByteArray> keep;  // libzip reads the buffers when the archive is closed
    for (const auto &part : parts) {
        keep.append(part.second);
        // The last argument 0 tells libzip not to free the buffer; the bytes stay owned by keep,
        // which lives until after zip_close.
        zip_source_t *source = zip_source_buffer(archive, keep.last().constData(),
                                                 zip_uint64_t(keep.last().size()), 0);
        zip_file_add(archive, part.first.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    }
    // libzip writes the parts to disk only here, so every buffer must still be alive at this call.
    zip_close(archive);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Package relationship that points the reader at xl/workbook.xml as the main document.
const QByteArray Rels =
    "<?xml version='1.0'?><Relationships "
    "xmlns='http://schemas.openxmlformats.org/package/2006/relationships'><Relationship Id='rId1' "
    "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument' "
    "Target='xl/workbook.xml'/></Relationships>";
// Four workbook relationships: two worksheets, one target relative to xl/ and the other absolute
// from the package root, so both forms must resolve, then the shared strings part and the styles
// part.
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
    // The sheet entries list rId2 before rId1, so sheets must come out in workbook order (名单, then
    // 空表) rather than by part name or sheetId. The date1904 flag shifts every date serial: 45658
    // reads as 2025-01-01 without it and as 2029-01-02 with it.
    return QByteArray(
               "<?xml version='1.0'?><workbook "
               "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
               "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>") +
           (system1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>") +
           "<sheets><sheet name='名单' sheetId='2' r:id='rId2'/><sheet name='空表' sheetId='1' "
           "r:id='rId1'/></sheets></workbook>";
}
// Two shared strings: index 0 is plain text, index 1 is split into a bold run and a run with
// preserved spaces, followed by a phonetic part. The runs are expected to join to 多段 文字, and the
// phonetic text is left out.
const QByteArray SharedStrings =
    "<?xml version='1.0'?><sst "
    "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><si><t>名称</t></"
    "si><si><r><rPr><b/></rPr><t>多</t></r><r><t xml:space='preserve'>段 "
    "文字</t></r><rPh><t>ふりがな</t></rPh></si></sst>";
// cellXfs index 0 is General, 1 is the built-in date format 14, 2 is a custom date format with
// quoted words, and 3 is a number format whose quoted word must not make it a date. The only
// cellStyleXfs entry holds a date format, yet unstyled cells still read as numbers (7 in the
// fourth row gives 7.0), so styles come from cellXfs.
const QByteArray Styles =
    "<?xml version='1.0'?><styleSheet "
    "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><numFmts count='2'><numFmt "
    "numFmtId='164' formatCode='yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;'/><numFmt "
    "numFmtId='165' formatCode='0.00&quot;分&quot;'/></numFmts><cellStyleXfs count='1'><xf "
    "numFmtId='14'/></cellStyleXfs><cellXfs count='4'><xf numFmtId='0'/><xf numFmtId='14'/><xf "
    "numFmtId='164'/><xf numFmtId='165'/></cellXfs></styleSheet>";
// Wraps row XML in a worksheet with the spreadsheetml namespace; an empty argument gives a sheet
// with no rows.
QByteArray sheet(const QByteArray &rows) {
    return "<?xml version='1.0'?><worksheet "
           "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheetData>" +
           rows + "</sheetData></worksheet>";
}
// Rows 1 and 3 carry references, so the second row reads empty, and the unreferenced last row
// becomes the fourth. The cells cover shared and inline strings, a boolean, numbers with styles 1,
// 2 and 3, an error, a formula with cached text and a rich inline string.
const QByteArray Sheet2 = sheet(
    "<row r='1'><c r='A1' t='s'><v>0</v></c><c r='C1' "
    "t='inlineStr'><is><t>内联</t></is></c></row><row r='3'><c r='A3' t='s'><v>1</v></c><c r='B3' "
    "t='b'><v>1</v></c><c r='C3' s='1'><v>45658</v></c><c r='D3' s='2'><v>45658.5</v></c><c r='E3' "
    "s='3'><v>88.5</v></c><c r='F3' t='e'><v>#DIV/0!</v></c><c r='G3' "
    "t='str'><f>A1</f><v>公式</v></c><c r='H3' "
    "t='inlineStr'><is><r><t>富</t></r><r><t>文本</t></r></is></c></row><row><c><v>7</v></c><c "
    "t='b'><v>0</v></c></row>");

// secondSheet replaces the part behind 名单, the first listed sheet; sheet1.xml, the sheet named 空表,
// stays empty in every book.
QByteArray xlsx(bool system1904 = false, const QByteArray &secondSheet = Sheet2) {
    return zipOf({{QStringLiteral("_rels/.rels"), Rels},
                  {QStringLiteral("xl/workbook.xml"), workbook(system1904)},
                  {QStringLiteral("xl/_rels/workbook.xml.rels"), WorkbookRels},
                  {QStringLiteral("xl/sharedStrings.xml"), SharedStrings},
                  {QStringLiteral("xl/styles.xml"), Styles},
                  {QStringLiteral("xl/worksheets/sheet1.xml"), sheet("")},
                  {QStringLiteral("xl/worksheets/sheet2.xml"), secondSheet}});
}

// A minimal OpenDocument package holding only a mimetype part and content.xml, which wraps the
// given table elements.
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

// The header row tests repetition (重复 fills columns 1 and 2), spanning (合并 at column 3) and a
// covered cell at column 4 that must read empty. The body row repeats three times, filling rows 1
// to 3, and holds float, boolean, date and time cells plus a multi-paragraph string with a space
// run and an annotation. The last row repeats 1024 empty cells 1048570 times and must add nothing,
// so the first sheet has four rows; 乙表 is an empty table.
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

// Records of a bare BIFF stream (as some programs write .xls files): little-endian numbers,
// each record its id, length and data.
QByteArray le16(quint16 v) {
    // Low byte first: 0x0600 becomes the bytes 0x00, 0x06.
    return QByteArray(1, char(v & 0xFF)) + char(v >> 8);
}
QByteArray le32(quint32 v) {
    // Low half first, so le32(30) gives the bytes 0x1E, 0x00, 0x00, 0x00.
    return le16(quint16(v & 0xFFFF)) + le16(quint16(v >> 16));
}
QByteArray f64(double v) {
    // The eight raw bytes of the double in machine order.
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &v, 8);  // the test machines are little-endian
    return bytes;
}
QByteArray record(quint16 id, const QByteArray &data) {
    // Each record is its id and its data length in bytes, both as little-endian words, followed by
    // the data.
    return le16(id) + le16(quint16(data.size())) + data;
}
QByteArray cell(quint16 row, quint16 column, quint16 xf) {
    // Row, column and style index: the prefix that each cell record below starts with.
    return le16(row) + le16(column) + le16(xf);
}
// A workbook of one worksheet named 表: BIFF8 (version 0x0600) or BIFF5 (0x0500).
QByteArray biff(bool biff8, const QByteArray &globals, const QByteArray &cells) {
    // The version goes into both opening records; apart from it, only the encoding of the sheet
    // name differs between the two forms.
    const quint16 version = biff8 ? 0x0600 : 0x0500;
    const QByteArray name = biff8 ? QByteArray("\x01\x01\x68\x88", 4)
                                  : QByteArray("\x02\xb1\xed", 3);  // 表 in UTF-16 or GBK
    // The globals part opens the stream. Its opening record holds the version and a type word
    // (0x0005 here, 0x0010 in the worksheet's opening record), and the caller's globals (formats,
    // styles, shared strings, date mode or code page) follow it.
    const QByteArray start = record(0x0809, le16(version) + le16(0x0005) + le32(0)) + globals;
    // Built only to measure. It has the same size as the real sheet entry, whose offset field can
    // only be filled in once this size is known.
    const QByteArray sheetEntry = record(0x0085, le32(0) + QByteArray(2, '\0') + name);
    // Offset of the worksheet's opening record from the start of the stream: the globals, the
    // sheet entry and the 4-byte empty record that closes the globals. For BIFF8 with no globals
    // this is 12 + 14 + 4 = 30.
    const quint32 position = quint32(start.size() + sheetEntry.size() + 4);
    // Layout: globals, the sheet entry with its offset, an empty closing record, the worksheet's
    // opening record, the caller's cell records and a final empty record.
    return start + record(0x0085, le32(position) + QByteArray(2, '\0') + name) +
           record(0x000A, {}) + record(0x0809, le16(version) + le16(0x0010) + le32(0)) + cells +
           record(0x000A, {});
}
// Four little-endian bytes; for example, the integer 7 becomes (7 << 2) | 2 = 30.
QByteArray rk(double value, bool integer) {
    // An integer (bit 1) or the top 30 bits of a double.
    if (integer)
        return le32((quint32(qint32(value)) << 2) | 2);
    // For 1.5 the bits are 0x3FF8000000000000; the high word 0x3FF80000 has both low flag bits
    // clear, so it reads back as a plain double. Only doubles whose low 32 bits are zero come back
    // exactly.
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    return le32(quint32(bits >> 32));
}

// Path of a committed file written by another program, under the test data folder.
QString realFile(const QString &name) {
    return testDataDir() + QStringLiteral("conversion/real/") + name;
}
// The whole file, or an empty array when it cannot be opened.
QByteArray contentsOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
// Picks the reader by format name; any other name, csv included, goes to readCsv with the sheet
// named 表.
std::optional<WorkbookReaders::Sheets> readAs(const QString &format, const QByteArray &contents,
                                              QString *error) {
    if (format == QLatin1String("xls"))
        return WorkbookReaders::readXls(contents, error);
    if (format == QLatin1String("xlsx"))
        return WorkbookReaders::readXlsx(contents, error);
    if (format == QLatin1String("ods"))
        return WorkbookReaders::readOds(contents, error);
    return WorkbookReaders::readCsv(contents, QStringLiteral("表"), error);
}

}  // namespace

// QtTest runs each test slot once for every row that its _data slot adds.
class TstWorkbookReaders : public QObject {
    Q_OBJECT
private slots:
    void cells_data();
    void cells();
    void refusals_data();
    void refusals();
    void biffRecords_data();
    void biffRecords();
    void realFiles_data();
    void realFiles();
};

// Cases for one cell: the expected sheet names, the raw row count of the first sheet and the value
// at a zero-based row and column. QVariant() expects an empty or absent cell.
void TstWorkbookReaders::cells_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("sheetNames");
    QTest::addColumn<int>("rowCount");  // raw rows of the first sheet, heading included
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    const QStringList xlsxSheets{QStringLiteral("名单"), QStringLiteral("空表")};
    // Built once and shared by every row that the lambda x adds.
    const QByteArray book = xlsx();
    auto x = [&](const char *tag, int row, int column, const QVariant &value) {
        // rowCount is 4: rows 1 and 3 by reference, the empty row between them and the
        // unreferenced last row.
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
    // With date1904 the same serial 45658 moves 1462 days later (three years of 365 days, one of
    // 366, plus one), to 2029-01-02.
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
    // A declaration with encoding and standalone, and an x14ac prefix that the row uses for an
    // extension attribute the reader has to pass over.
    const QByteArray prefixed =
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?><worksheet "
        "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
        "xmlns:x14ac='http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac'><sheetData>";
    // The two books differ only in a comment before </sheetData>; the loop below checks both
    // against the same expectations.
    const QByteArray plain = xlsx(false, prefixed + rows + "</sheetData></worksheet>");
    const QByteArray commented =
        xlsx(false, prefixed + rows + "<!-- c --></sheetData></worksheet>");
    // Each row tag is prefixed with plain or commented, so the two books' cases keep distinct
    // names.
    for (const auto &[tag, book] : {std::pair{"plain", plain}, std::pair{"commented", commented}}) {
        auto e = [&](const char *what, int row, int column, const QVariant &value) {
            QTest::addRow("%s: %s", tag, what)
                << "xlsx" << book << xlsxSheets << 4 << row << column << value;
        };
        // &#x4E2D; and &#25991; are a hex and a decimal character reference, and the CR LF pair
        // reads as a single \n.
        e("entities and line end", 1, 1, QStringLiteral("A&B <中文>\n\""));
        e("columns skipped are empty", 1, 3, QVariant());
        e("formula text with entity", 1, 4, QStringLiteral("R&D"));
        // Cells after E2 have no reference and continue one column past the previous cell, at 5, 6
        // and on; " 1e3 " with blanks reads as 1000.
        e("number with blanks and exponent", 1, 5, 1000.0);
        e("shared string index with blanks", 1, 6, QStringLiteral("多段 文字"));
        // -0 must stay negative zero; cells() compares the bits, so 0.0 would fail.
        e("negative zero", 1, 7, -0.0);
        e("trailing zero", 1, 8, 12.5);
        e("text in a number cell", 1, 9, QStringLiteral("x"));
        e("number type written out", 1, 10, 2.5);
        // AB4 sits on a row without r. A=1 and B=2, so AB = 1×26+2 = 28, which is column index 27.
        // The row index 3 also comes from the reference, so the first sheet still has four rows.
        e("row after a reference row", 3, 27, 3.0);
    }

    const QByteArray spreadsheet = ods(OdsTables);
    const QStringList odsSheets{QStringLiteral("甲表"), QStringLiteral("乙表")};
    auto o = [&](const char *tag, int row, int column, const QVariant &value) {
        // rowCount is 4: the header row plus three copies of the body row; the trailing run of
        // empty rows adds none.
        QTest::newRow(tag) << "ods" << spreadsheet << odsSheets << 4 << row << column << value;
    };
    o("string", 0, 0, QStringLiteral("名称"));
    o("repeated column", 0, 2, QStringLiteral("重复"));
    o("spanned cell", 0, 3, QStringLiteral("合并"));
    o("covered cell is empty", 0, 4, QVariant());
    // Row 3 is the third copy of the repeated body row.
    o("number", 3, 0, 5.0);
    o("boolean", 3, 1, true);
    o("date", 3, 2, QDate(2026, 3, 9));
    o("time", 3, 3, QTime(13, 30));
    // text:s with c='2' gives two spaces, paragraphs join with \n, span text is kept, and the
    // annotation's paragraph is left out.
    o("paragraphs, spaces, spans, no annotation", 3, 4, QStringLiteral("第一段  空格\n第二段"));
    // A time shown alone keeps its days.
    QTest::newRow("ods duration of twelve days")
        << "ods"
        << ods("<table:table table:name='甲'><table:table-row><table:table-cell "
               "office:value-type='time' office:time-value='PT288H00M00S'/></table:table-row>"
               "</table:table>")
        << QStringList{QStringLiteral("甲")} << 1 << 0 << 0 << QVariant(QDate(1900, 1, 12));
    // A number cell's value in every form reads as QString::toDouble() reads it (the shown text
    // where it reads none), whether or not the form is the plain decimal one read from its bytes.
    for (const char *number : {"80.5",
                               "-0.25",
                               "0.1",
                               "1.5E3",
                               "1e-5",
                               "-0",
                               "007",
                               "123456789012345678901234567890",
                               "0.30000000000000004",
                               "1.7976931348623157e308",
                               "2.2250738585072011e-308",
                               "4.9e-324",
                               "1e400",
                               "1e-400",
                               " 7 ",
                               "+3",
                               "1.",
                               ".5",
                               "1e",
                               "0x10",
                               "1,5",
                               "inf"}) {
        bool ok = false;
        const double expected = QString::fromLatin1(number).toDouble(&ok);
        QTest::addRow("ods number %s", number)
            << "ods"
            << ods("<table:table table:name='甲'><table:table-row><table:table-cell "
                   "office:value-type='float' office:value='" +
                   QByteArray(number) +
                   "'><text:p>shown</text:p></table:table-cell></table:table-row></table:table>")
            << QStringList{QStringLiteral("甲")} << 1 << 0 << 0
            << (ok ? QVariant(expected) : QVariant(QStringLiteral("shown")));
    }
    // A t='d' cell holding only an ISO time of day reads as a QTime, not as a date.
    QTest::newRow("xlsx ISO time of day")
        << "xlsx" << xlsx(false, sheet("<row r='1'><c r='A1' t='d'><v>10:10:10</v></c></row>"))
        << xlsxSheets << 1 << 0 << 0 << QVariant(QTime(10, 10, 10));
}

// Reads with readXlsx for xlsx and with readOds for any other format, then checks the sheet names
// in order, the first sheet's row count and one cell.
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
    // Rows are ragged: a column beyond a row's stored cells counts as empty.
    const QVariant cell = column < first.cells[row].size() ? first.cells[row][column] : QVariant();
    QCOMPARE(cell, value);
    // Equal QVariants may still hold doubles whose bits differ, such as -0.0 and 0.0, so the bytes
    // are compared as well.
    if (value.typeId() == QMetaType::Double) {
        // The very same double, not only a near one.
        const double read = cell.toDouble(), expected = value.toDouble();
        QVERIFY2(std::memcmp(&read, &expected, sizeof read) == 0,
                 qPrintable(QString::number(read, 'g', 17)));
    }
}

// Each case must fail, and its error text must contain the expected fragment.
void TstWorkbookReaders::refusals_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("expected");
    // The table holds two strings (indexes 0 and 1), so index 9 is out of range.
    QTest::newRow("shared string out of range")
        << "xlsx" << xlsx(false, sheet("<row r='1'><c r='A1' t='s'><v>9</v></c></row>"))
        << QStringLiteral("共享字符串 9");
    // A reference is letters followed by digits; 1A reverses them.
    QTest::newRow("bad cell reference")
        << "xlsx" << xlsx(false, sheet("<row r='1'><c r='1A'><v>1</v></c></row>"))
        << QStringLiteral("单元格 1A");
    // The part ends inside an open row, so the XML is incomplete.
    QTest::newRow("broken xml") << "xlsx" << xlsx(false, "<worksheet><sheetData><row>")
                                << QStringLiteral("文件已损坏或不完整");
    // &nbsp; is neither one of the predefined XML entities nor a character reference.
    QTest::newRow("unknown entity")
        << "xlsx" << xlsx(false, sheet("<row><c t='str'><v>&nbsp;</v></c></row>"))
        << QStringLiteral("文件已损坏或不完整");
    // The bad reference must still be reported after the entity; A0 fails because rows count from
    // 1.
    QTest::newRow("bad cell reference after an entity")
        << "xlsx" << xlsx(false, sheet("<row><c t='str'><v>&#x4E2D;</v></c><c r='A0'/></row>"))
        << QStringLiteral("单元格 A0");
    // A zip with none of the package parts is not a workbook.
    QTest::newRow("zip without workbook") << "xlsx" << zipOf({{QStringLiteral("a.txt"), "x"}})
                                          << QStringLiteral("它不是Excel工作簿（.xlsx）");
    QTest::newRow("ods given to the xlsx reader")
        << "xlsx" << ods(OdsTables) << QStringLiteral("它不是Excel工作簿（.xlsx）");
    QTest::newRow("xlsx given to the ods reader")
        << "ods" << xlsx() << QStringLiteral("它不是OpenDocument电子表格（.ods）");
    // encryption-data in the manifest marks the package as encrypted, even though content.xml
    // holds only a word.
    QTest::newRow("encrypted ods")
        << "ods"
        << zipOf({{QStringLiteral("content.xml"), "binary"},
                  {QStringLiteral("META-INF/manifest.xml"),
                   "<manifest><file-entry><encryption-data/></file-entry></manifest>"}})
        << QStringLiteral("文件设有打开密码（已加密）");
    // Five million repeats of a row with a value are refused as too large, unlike the empty
    // repeated rows in OdsTables, which are dropped.
    QTest::newRow("too many filled rows")
        << "ods"
        << ods("<table:table table:name='大'><table:table-row "
               "table:number-rows-repeated='5000000'><table:table-cell office:value-type='float' "
               "office:value='1'/></table:table-row></table:table>")
        << QStringLiteral("过大");
    // Entities that expand a few hundred bytes beyond any memory ("billion laughs"): refused
    // at the document type, before anything expands.
    QByteArray bomb = "<?xml version='1.0'?><!DOCTYPE worksheet [<!ENTITY a0 'aaaaaaaaaa'>";
    // Ten entities, each made of ten references to the one before: a0 is 10 characters, a1 is 100,
    // and a9 is 10^10.
    for (int i = 1; i < 10; ++i)
        bomb += QByteArray("<!ENTITY a%1 '").replace("%1", QByteArray::number(i)) +
                QByteArray("&a%1;").replace("%1", QByteArray::number(i - 1)).repeated(10) + "'>";
    bomb +=
        "]><worksheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
        "<sheetData><row><c t='inlineStr'><is><t>&a9;</t></is></c></row></sheetData>"
        "</worksheet>";
    // The refusal is for the document type definition itself.
    QTest::newRow("entity bomb in a worksheet")
        << "xlsx" << xlsx(false, bomb) << QStringLiteral("含有文档类型定义");
    // The same document type under an ods root element, so the ods reader meets the same entities.
    QByteArray odsBomb = bomb;
    odsBomb.replace("<worksheet", "<office:document-content")
        .replace("</worksheet>", "</office:document-content>");
    QTest::newRow("entity bomb in an ods")
        << "ods"
        << zipOf({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
                  {QStringLiteral("content.xml"), odsBomb}})
        << QStringLiteral("含有文档类型定义");
    // A committed file that is protected by a password.
    QTest::newRow("encrypted xls") << "xls" << contentsOf(realFile("password_2002_40_xor.xls"))
                                   << QStringLiteral("文件设有打开密码（已加密）");
    // Plain text, which is neither a workbook container nor a bare record stream.
    QTest::newRow("xls file of another kind") << "xls" << QByteArray("This is not a workbook.\n")
                                              << QStringLiteral("它不是Excel 97-2003工作簿");
    // A stream whose first record id is 0x0409, not the 0x0809 that biff() writes, is refused as
    // an older format.
    QTest::newRow("xls of Excel 4.0")
        << "xls" << record(0x0409, le16(0) + le16(0x10)) << QStringLiteral("Excel 2.x–4.0");
    // The shared strings record declares one string, "a" (length 1, one byte per character), while
    // the cell asks for index 5.
    QTest::newRow("shared string beyond the table")
        << "xls"
        << biff(true, record(0x00FC, le32(1) + le32(1) + le16(1) + '\0' + 'a'),
                record(0x00FD, cell(0, 0, 0) + le32(5)))
        << QStringLiteral("共享字符串 5");
}

// readAs sends csv and unknown formats to readCsv; no case here may return sheets.
void TstWorkbookReaders::refusals() {
    QFETCH(QString, format);
    QFETCH(QByteArray, contents);
    QFETCH(QString, expected);
    QString error;
    const auto sheets = readAs(format, contents, &error);
    QVERIFY(!sheets);
    QVERIFY2(error.contains(expected), qPrintable(error));
}

// Cases for single cells of hand-built .xls streams; every stream must read as one sheet named 表.
void TstWorkbookReaders::biffRecords_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    // Cell styles: 0 General, 1 a custom date format, 2 a scientific format.
    const QByteArray styles = record(0x041E, le16(164) + le16(10) + '\0' + "yyyy-mm-dd") +
                              record(0x041E, le16(165) + le16(8) + '\0' + "0.00E+00") +
                              record(0x00E0, le16(0) + le16(0)) +
                              record(0x00E0, le16(0) + le16(164)) +
                              record(0x00E0, le16(0) + le16(165));
    // Shared strings: "甲", then "ab中文" whose characters go on in a CONTINUE record that
    // switches to two bytes a character.
    const QByteArray sst =
        record(0x00FC, le32(2) + le32(2) + le16(1) + '\x01' + "\x32\x75" + le16(4) + '\0' + "ab") +
        record(0x003C, QByteArray("\x01") + "\x2d\x4e\x87\x65");
    // Row 0 is shared string 1. Row 1 is one record holding two cells: row 1, first column 0, a
    // style and a value per cell, then last column 1. Row 2 holds formula results of text,
    // boolean, error and number; the text arrives in the record after its formula, here with a
    // shared formula record between them. Row 3 holds a boolean and an error. Row 4 holds numbers
    // with the date, scientific and date styles.
    const QByteArray book8 =
        biff(true, styles + sst,
             record(0x00FD, cell(0, 0, 0) + le32(1)) +
                 record(0x00BD, le16(1) + le16(0) + le16(0) + rk(7, true) + le16(0) +
                                    rk(1.5, false) + le16(1)) +
                 record(0x0006, cell(2, 0, 0) + QByteArray("\0\0\0\0\0\0\xff\xff", 8) + le16(0) +
                                    le32(0) + le16(0)) +
                 record(0x04BC, QByteArray(8, '\0')) +
                 record(0x0207, le16(2) + '\x01' + QByteArray("\x6c\x51\x0f\x5f", 4)) +
                 record(0x0006, cell(2, 1, 0) + QByteArray("\x01\0\x01\0\0\0\xff\xff", 8) +
                                    le16(0) + le32(0) + le16(0)) +
                 record(0x0006, cell(2, 2, 0) + QByteArray("\x02\0\x07\0\0\0\xff\xff", 8) +
                                    le16(0) + le32(0) + le16(0)) +
                 record(0x0006, cell(2, 3, 0) + f64(2.5) + le16(0) + le32(0) + le16(0)) +
                 record(0x0205, cell(3, 0, 0) + QByteArray("\x00\x00", 2)) +
                 record(0x0205, cell(3, 1, 0) + QByteArray("\x0f\x01", 2)) +
                 record(0x0203, cell(4, 0, 1) + f64(45658.75)) +
                 record(0x0203, cell(4, 1, 2) + f64(12345)) +
                 record(0x027E, cell(4, 2, 1) + rk(1, true)));
    // Adds a case that reads book8.
    auto b = [&](const char *tag, int row, int column, const QVariant &value) {
        QTest::newRow(tag) << book8 << row << column << value;
    };
    b("shared string", 0, 0, QStringLiteral("ab中文"));
    b("multiple RK integer", 1, 0, 7.0);
    b("multiple RK double", 1, 1, 1.5);
    b("formula text after a shared formula", 2, 0, QStringLiteral("公式"));
    b("formula boolean", 2, 1, true);
    b("formula error is empty", 2, 2, QVariant());
    b("formula number", 2, 3, 2.5);
    b("boolean false", 3, 0, false);
    b("error value is empty", 3, 1, QVariant());
    // 45658.75 with style 1: the fraction 0.75 is 18:00, and the custom date format keeps it as a
    // date-time.
    b("custom date format keeps the time", 4, 0, QDateTime(QDate(2025, 1, 1), QTime(18, 0)));
    b("scientific format is a number", 4, 1, 12345.0);
    b("serial 1 is the first of January 1900", 4, 2, QDate(1900, 1, 1));
    // The date mode record with value 1 switches to the 1904 system, where serial 1 is 1904-01-02.
    QTest::newRow("1904 date system")
        << biff(true, record(0x0022, le16(1)) + styles, record(0x027E, cell(0, 0, 1) + rk(1, true)))
        << 0 << 0 << QVariant(QDate(1904, 1, 2));
    // The code page record, 936, tells the reader how to decode BIFF5's byte strings.
    QTest::newRow("BIFF5 text in code page 936")
        << biff(false, record(0x0042, le16(936)),
                record(0x0204, cell(0, 0, 0) + le16(4) + QByteArray("\xc6\xc0\xc9\xf3", 4)))
        << 0 << 0 << QVariant(QStringLiteral("评审"));
    // In BIFF5 the formula's text result is a byte string with a 16-bit length and no flag byte,
    // unlike the BIFF8 one above.
    QTest::newRow("BIFF5 formula text")
        << biff(false, record(0x0042, le16(936)),
                record(0x0006, cell(0, 0, 0) + QByteArray("\0\0\0\0\0\0\xff\xff", 8) + le16(0) +
                                   le32(0) + le16(0)) +
                    record(0x0207, le16(3) + "abc"))
        << 0 << 0 << QVariant(QStringLiteral("abc"));
}

// Any read error fails the case; the row must exist, and a column beyond its cells reads as empty.
void TstWorkbookReaders::biffRecords() {
    QFETCH(QByteArray, contents);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QString error;
    const auto sheets = WorkbookReaders::readXls(contents, &error);
    QVERIFY2(sheets, qPrintable(error));
    QCOMPARE(sheets->size(), 1);
    QCOMPARE(sheets->first().name, QStringLiteral("表"));
    const auto &cells = sheets->first().cells;
    QVERIFY(row < cells.size());
    QCOMPARE(column < cells[row].size() ? cells[row][column] : QVariant(), value);
}

void TstWorkbookReaders::realFiles_data() {
    // Files other programs wrote (tests/data/conversion/real/README.md names their sources).
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("sheetNames");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    const QStringList one{QStringLiteral("Sheet1")};
    // The sheet order of tests__issues.xls.
    const QStringList issues{QStringLiteral("datatypes"), QStringLiteral("Sheet1"),
                             QStringLiteral("issue2"), QStringLiteral("issue5"),
                             QStringLiteral("issue6")};
    auto f = [&](const char *tag, const char *file, const QStringList &names, int sheet, int row,
                 int column, const QVariant &value) {
        QTest::newRow(tag) << QString::fromUtf8(file) << names << sheet << row << column << value;
    };
    f("xls formula text", "tests__issues.xls", issues, 0, 2, 0, QStringLiteral("ab"));
    f("xls formula boolean", "tests__issues.xls", issues, 0, 3, 0, false);
    f("xls formula text beside its date", "1904__1900.xls", one, 0, 4, 2,
      QStringLiteral("1930-06-02"));
    f("xls saved by another program", "minimal_112.xls", {QStringLiteral("Sheet 1")}, 0, 2, 0,
      true);
    f("xls BIFF5 date and time", "tests__biff5_write.xls", {QStringLiteral("SheetJS")}, 0, 2, 2,
      QDateTime(QDate(2014, 2, 19), QTime(14, 30)));
    f("xls stream name in capitals", "tests__capitalized_wbook_stream.xls", one, 0, 0, 0,
      QVariant());
    // An empty name list skips the name check in realFiles.
    f("xls error value is empty", "ErrorTypes.xls", QStringList(), 0, 2, 0, QVariant());
    // The serial's whole days stay, giving 1900-01-10 15:10:10 rather than a bare time.
    f("xls time shown alone keeps its days", "tests__date.xls", one, 0, 2, 0,
      QDateTime(QDate(1900, 1, 10), QTime(15, 10, 10)));
    f("xls 1904 date system", "1904__1904.xls", one, 0, 4, 1, QDate(1934, 6, 3));
    f("xls serial 1", "1904__1900.xls", one, 0, 0, 1, QDate(1900, 1, 1));
    f("xlsx 1904 date system with x15 properties", "1904__1904.xlsx", one, 0, 4, 1,
      QDate(1934, 6, 3));
    f("xlsx serial 1", "1904__1900.xlsx", one, 0, 0, 1, QDate(1900, 1, 1));
    f("xlsx empty shared string value", "tests__empty_shared_string_value.xlsx", one, 0, 2, 1,
      QStringLiteral("Berlin"));
    f("xlsx escaped characters", "tests__has_x000D_.xlsx", one, 0, 0, 0,
      QStringLiteral("ABC\r\nDEF"));
    f("xlsx chart sheet left out", "testdocs__testchartsheet.xlsx", one, 0, 4, 0, 4.0);
    // =0/0 stored as the number 0 beside its shown error.
    f("ods error value is empty", "formula_stress_test.ods", QStringList(), 4, 1, 2, QVariant());
}

// Picks the reader by file suffix; a row or column beyond the cells read compares as empty.
void TstWorkbookReaders::realFiles() {
    QFETCH(QString, file);
    QFETCH(QStringList, sheetNames);
    QFETCH(int, sheet);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QString error;
    const auto sheets = readAs(QFileInfo(file).suffix(), contentsOf(realFile(file)), &error);
    QVERIFY2(sheets, qPrintable(error));
    QStringList names;
    for (const RawSheet &raw : *sheets)
        names.append(raw.name);
    if (!sheetNames.isEmpty())
        QCOMPARE(names, sheetNames);
    QVERIFY(sheet < sheets->size());
    const auto &cells = sheets->at(sheet).cells;
    QCOMPARE(row < cells.size() && column < cells[row].size() ? cells[row][column] : QVariant(),
             value);
}

// A main without a GUI application, since the readers need no widgets.
QTEST_GUILESS_MAIN(TstWorkbookReaders)
#include "tst_workbookreaders.moc"
