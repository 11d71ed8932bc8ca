/*
 * Tests SpreadsheetSource::open against fixture workbooks in xls, xlsx, ods and csv: sheet names,
 * row counts, column names with type codes and sizes, and single cells. It also checks that
 * reading never changes the file, that broken files give Chinese error messages, and that the fuzz
 * inputs are either read or refused. WorkbookReaders::readCsv and buildTable are tested directly
 * for CSV fields and column type guessing. WorkbookReaders::serialDate and isDateFormatCode are
 * checked with worked serial numbers and format codes.
 */
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "jury/conversion/spreadsheetsource.h"
#include "jury/conversion/workbookreaders.h"
#include "mock/testsupport.h"

// Needed so QTest can store a QVector<QVariant> in a data column for typeGuessing.
Q_DECLARE_METATYPE(QVector<QVariant>)

namespace {

QString fixture(const QString &name) {
    return testDataDir() + QStringLiteral("conversion/") + name;
}

// "name/code/size" of every column.
QStringList columnsOf(const SheetTable &table) {
    QStringList columns;
    for (const SheetColumn &column : table.columns)
        columns.append(QStringLiteral("%1/%2/%3")
                           .arg(column.name)
                           .arg(column.typeCode)
                           .arg(column.definedSize));
    return columns;
}

// Gives an empty array when the file cannot be opened, so for a missing file the before and after
// comparison still holds.
QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// All four formats of the item list must give exactly these columns, so every reader and
// buildTable must agree on names, type codes and sizes.
const QStringList ItemColumns = {
    QStringLiteral("序号/5/8"),       QStringLiteral("项目名称/202/255"),
    QStringLiteral("发布者/202/255"), QStringLiteral("初审分/202/255"),
    QStringLiteral("复审分/5/8"),     QStringLiteral("提交日期/7/8")};
const QStringList ThreeTextColumns = {QStringLiteral("项目名称/202/255"),
                                      QStringLiteral("发布者/202/255"),
                                      QStringLiteral("初审分/202/255")};

}  // namespace

class TstSpreadsheetSource : public QObject {
    Q_OBJECT
private slots:
    void readsEveryFixture_data();
    void readsEveryFixture();
    void brokenFilesGiveChineseErrors_data();
    void brokenFilesGiveChineseErrors();
    void failedInputsGiveErrors_data();
    void failedInputsGiveErrors();
    void csvFields_data();
    void csvFields();
    void typeGuessing_data();
    void typeGuessing();
    void serialDates_data();
    void serialDates();
    void dateFormats_data();
    void dateFormats();
};

// Each format of the item list gets six rows, each checking one cell: text, text that looks like a
// score, an empty cell, blanks only, a number and a date. All of them expect 30 data rows.
void TstSpreadsheetSource::readsEveryFixture_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("sheetNames");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("columns");
    // A cell to check: data row, column, value.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");

    const QStringList itemSheet{QStringLiteral("评审项目")};
    const QStringList threeSheets{QStringLiteral("项目"), QStringLiteral("其他"),
                                  QStringLiteral("仅标题")};
    for (const QString &ext : {QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("ods"),
                               QStringLiteral("csv")}) {
        const QString file = QStringLiteral("评审项目.") + ext;
        const QByteArray tag = ext.toLatin1();
        QTest::newRow(tag + " name") << file << itemSheet << itemSheet[0] << 30 << ItemColumns << 0
                                     << 1 << QVariant(QStringLiteral("项目01：城市水资源调查"));
        QTest::newRow(tag + " text prior score")
            << file << itemSheet << itemSheet[0] << 30 << ItemColumns << 1 << 3
            << QVariant(QStringLiteral("88.5分"));
        // An empty cell must come back as an invalid QVariant, not as an empty string.
        QTest::newRow(tag + " empty publisher")
            << file << itemSheet << itemSheet[0] << 30 << ItemColumns << 4 << 2 << QVariant();
        // A name of three spaces is kept as written rather than trimmed or treated as empty.
        QTest::newRow(tag + " blank name") << file << itemSheet << itemSheet[0] << 30 << ItemColumns
                                           << 19 << 1 << QVariant(QStringLiteral("   "));
        QTest::newRow(tag + " number")
            << file << itemSheet << itemSheet[0] << 30 << ItemColumns << 29 << 4 << QVariant(85.0);
        // The date cell must be a QDate in every format, including csv, where it is recognised
        // from text.
        QTest::newRow(tag + " date") << file << itemSheet << itemSheet[0] << 30 << ItemColumns << 29
                                     << 5 << QVariant(QDate(2026, 3, 30));
    }
    // The same list in other encodings: the worksheet is named after the file.
    QTest::newRow("csv with BOM") << QStringLiteral("评审项目-bom.csv")
                                  << QStringList{QStringLiteral("评审项目-bom")}
                                  << QStringLiteral("评审项目-bom") << 30 << ItemColumns << 0 << 0
                                  << QVariant(1.0);
    QTest::newRow("csv in GB18030")
        << QStringLiteral("评审项目-gb18030.csv") << QStringList{QStringLiteral("评审项目-gb18030")}
        << QStringLiteral("评审项目-gb18030") << 30 << ItemColumns << 29 << 2
        << QVariant(QStringLiteral("发布者30"));
    // Only formats that can hold several worksheets get the three-sheet fixture, since csv always
    // yields one sheet named after its file.
    for (const QString &ext :
         {QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("ods")}) {
        const QString file = QStringLiteral("多表.") + ext;
        const QByteArray tag = ext.toLatin1();
        QTest::newRow(tag + " first of three sheets")
            << file << threeSheets << threeSheets[0] << 3 << ThreeTextColumns << 2 << 0
            << QVariant(QStringLiteral("道路养护评估"));
        QTest::newRow(tag + " second sheet")
            << file << threeSheets << threeSheets[1] << 2
            << QStringList{QStringLiteral("姓名/202/255"), QStringLiteral("单位/202/255")} << 1 << 1
            << QVariant(QStringLiteral("研究所"));
        // A sheet with only a heading row still has its three columns but no rows; asking for cell
        // 0,0 must give an invalid QVariant.
        QTest::newRow(tag + " heading only") << file << threeSheets << threeSheets[2] << 0
                                             << ThreeTextColumns << 0 << 0 << QVariant();
    }
}

void TstSpreadsheetSource::readsEveryFixture() {
    QFETCH(QString, file);
    QFETCH(QStringList, sheetNames);
    QFETCH(QString, sheet);
    QFETCH(int, rows);
    QFETCH(QStringList, columns);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, value);

    // The file's bytes are taken before opening so the last check can show that reading leaves
    // them unchanged.
    const QByteArray before = bytesOf(fixture(file));
    QString error;
    const std::unique_ptr<SpreadsheetSource> source =
        SpreadsheetSource::open(fixture(file), &error);
    QVERIFY2(source, qPrintable(error));
    QCOMPARE(source->sheetNames(), sheetNames);
    const SheetTable *table = source->sheet(sheet);
    QVERIFY(table);
    QCOMPARE(table->rows.size(), rows);
    QCOMPARE(columnsOf(*table), columns);
    QCOMPARE(table->value(row, column), value);
    // Reading never changes the file.
    QCOMPARE(bytesOf(fixture(file)), before);
}

// Each expected text is a reason that must appear after the common prefix naming the file.
void TstSpreadsheetSource::brokenFilesGiveChineseErrors_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text named .xls")
        << QStringLiteral("错误类型.xls") << QStringLiteral("它不是Excel 97-2003工作簿（.xls）");
    QTest::newRow("picture named .xlsx")
        << QStringLiteral("错误类型.xlsx") << QStringLiteral("它不是Excel工作簿（.xlsx）");
    QTest::newRow("truncated .xlsx")
        << QStringLiteral("截断.xlsx") << QStringLiteral("文件已损坏或不完整");
    QTest::newRow("compound file named .xlsx")
        << QStringLiteral("复合文件.xlsx") << QStringLiteral("文件设有打开密码（已加密）");
    // No such file exists, so bytesOf gives an empty array both before and after.
    QTest::newRow("missing file") << QStringLiteral("没有这个文件.xls")
                                  << QStringLiteral("文件不存在");
    QTest::newRow("other extension")
        << QStringLiteral("sources") << QStringLiteral("只能转换Excel工作簿");
}

void TstSpreadsheetSource::brokenFilesGiveChineseErrors() {
    QFETCH(QString, file);
    QFETCH(QString, expected);
    const QByteArray before = bytesOf(fixture(file));
    QString error;
    QVERIFY(!SpreadsheetSource::open(fixture(file), &error));
    // The message quotes the bare file name as listed in the data, although open was given the
    // full path.
    QVERIFY2(error.startsWith(QStringLiteral("无法打开文件“") + file + QStringLiteral("”。")),
             qPrintable(error));
    QVERIFY2(error.contains(expected), qPrintable(error));
    QCOMPARE(bytesOf(fixture(file)), before);
}

// Only file names with a '-' become rows; the part before the first '-' names the format the input
// is fed to.
void TstSpreadsheetSource::failedInputsGiveErrors_data() {
    // Inputs that once made a reader (or the .xls library used before) fail, named "<format>-...".
    QTest::addColumn<QString>("file");
    const QDir folder(fixture(QStringLiteral("fuzz")));
    for (const QString &name : folder.entryList(QDir::Files)) {
        if (name.contains(QLatin1Char('-')))
            QTest::newRow(qPrintable(name)) << folder.filePath(name);
    }
}

void TstSpreadsheetSource::failedInputsGiveErrors() {
    QFETCH(QString, file);
    QTemporaryDir dir;
    // For example, a file named "xlsx-7" gives "xlsx".
    const QString format = QFileInfo(file).fileName().section(QLatin1Char('-'), 0, 0);
    // The copy gets a fixed name with the format as its extension, so the extension chooses the
    // reader and the error prefix checked below is known in advance.
    const QString copy = dir.filePath(QStringLiteral("输入.") + format);
    QVERIFY(QFile::copy(file, copy));
    QString error;
    const std::unique_ptr<SpreadsheetSource> source = SpreadsheetSource::open(copy, &error);
    // Either read or refused with a reason; the test process is still here either way.
    QVERIFY(source || error.startsWith(QStringLiteral("无法打开文件“输入.")));
}

// Each row is a whole CSV file with a heading line; row and column index the data rows below it.
void TstSpreadsheetSource::csvFields_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("quoted comma") << QByteArray("a,b\n\"x,y\",2\n") << 0 << 0
                                  << QVariant(QStringLiteral("x,y"));
    QTest::newRow("doubled quote") << QByteArray("a\n\"say \"\"hi\"\"\"\n") << 0 << 0
                                   << QVariant(QStringLiteral("say \"hi\""));
    QTest::newRow("line end in quotes") << QByteArray("a,b\r\n\"one\r\ntwo\",3\r\n") << 0 << 0
                                        << QVariant(QStringLiteral("one\r\ntwo"));
    // Quoting keeps "85" as text, while the unquoted -1.5e2 on the next row becomes the number
    // -150.
    QTest::newRow("quoted number stays text")
        << QByteArray("a\n\"85\"\n") << 0 << 0 << QVariant(QStringLiteral("85"));
    QTest::newRow("unquoted number") << QByteArray("a\n-1.5e2\n") << 0 << 0 << QVariant(-150.0);
    QTest::newRow("slash date") << QByteArray("a\n2026/3/9\n") << 0 << 0
                                << QVariant(QDate(2026, 3, 9));
    // 30 February does not exist, so the value stays text instead of becoming a date.
    QTest::newRow("impossible date is text")
        << QByteArray("a\n2026-02-30\n") << 0 << 0 << QVariant(QStringLiteral("2026-02-30"));
    QTest::newRow("no final line end")
        << QByteArray("a,b\n1,last") << 0 << 1 << QVariant(QStringLiteral("last"));
    QTest::newRow("unclosed quote keeps the rest")
        << QByteArray("a\n\"open") << 0 << 0 << QVariant(QStringLiteral("open"));
    // The bytes carry no byte order mark and must be read as GB18030.
    QTest::newRow("GB18030") << QByteArray("\xc3\xfb\xb3\xc6\n\xd5\xc5\xc8\xfd\n") << 0 << 0
                             << QVariant(QStringLiteral("张三"));
    // A column whose type is text keeps each value as written.
    QTest::newRow("leading zeros in a text column")
        << QByteArray("编号\n000123\nA-7\nB-8\n") << 0 << 0 << QVariant(QStringLiteral("000123"));
    // The column is mostly text because of x and y, so 1.50 keeps its trailing zero rather than
    // becoming 1.5.
    QTest::newRow("number in a text column as written")
        << QByteArray("a\n1.50\nx\ny\n") << 0 << 0 << QVariant(QStringLiteral("1.50"));
    QTest::newRow("leading zeros in a number column")
        << QByteArray("a\n000123\n5\n") << 0 << 0 << QVariant(123.0);
    QTest::newRow("boolean") << QByteArray("a\nTrue\n") << 0 << 0 << QVariant(true);
    QTest::newRow("error value is empty") << QByteArray("a,b\n#DIV/0!,1\n") << 0 << 0 << QVariant();
}

void TstSpreadsheetSource::csvFields() {
    QFETCH(QByteArray, contents);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QString error;
    // readCsv takes the raw bytes and the sheet name and gives null with an error on failure;
    // buildTable then turns the single raw sheet into typed columns.
    const auto sheets = WorkbookReaders::readCsv(contents, QStringLiteral("表"), &error);
    QVERIFY2(sheets, qPrintable(error));
    QCOMPARE(sheets->size(), 1);
    const SheetTable table = buildTable(sheets->first());
    QCOMPARE(table.value(row, column), value);
}

// Each vector is the first column's cells under its heading; t, n, d, b and e are one text,
// number, date, boolean and empty cell.
void TstSpreadsheetSource::typeGuessing_data() {
    QTest::addColumn<QVector<QVariant>>("cells");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("size");
    const QVariant t(QStringLiteral("甲"));
    const QVariant n(1.5);
    const QVariant d(QDate(2026, 1, 2));
    const QVariant b(true);
    const QVariant e;
    QTest::newRow("all text") << QVector<QVariant>{t, t} << 202 << 255;
    QTest::newRow("numbers") << QVector<QVariant>{n, n, e, n} << 5 << 8;
    QTest::newRow("dates") << QVector<QVariant>{d, d} << 7 << 8;
    QTest::newRow("booleans") << QVector<QVariant>{b, e, b} << 11 << 2;
    QTest::newRow("majority number") << QVector<QVariant>{n, t, n} << 5 << 8;
    QTest::newRow("majority text") << QVector<QVariant>{t, n, t, d} << 202 << 255;
    // One number against one date is a tie, and a tie gives the text type.
    QTest::newRow("tie is text") << QVector<QVariant>{n, d} << 202 << 255;
    QTest::newRow("no data is text") << QVector<QVariant>{e, e} << 202 << 255;
    // Counting only the first eight cells, it is four text against four numbers, a tie, so the
    // column is text even though all eleven cells hold more numbers.
    QTest::newRow("ninth row does not count")
        << QVector<QVariant>{t, t, t, t, n, n, n, n, n, n, n} << 202 << 255;
    // The eight rows that count are all empty, so the number in the ninth row is ignored and the
    // column is text.
    QTest::newRow("only the first eight rows")
        << QVector<QVariant>{e, e, e, e, e, e, e, e, n} << 202 << 255;
}

void TstSpreadsheetSource::typeGuessing() {
    QFETCH(QVector<QVariant>, cells);
    QFETCH(int, code);
    QFETCH(int, size);
    // The first raw row is the heading; the second column is filled with "x" so every row has two
    // cells.
    RawSheet raw;
    raw.name = QStringLiteral("表");
    raw.cells.append({QVariant(QStringLiteral("列")), QVariant(QStringLiteral("标记"))});
    for (const QVariant &cell : cells)
        raw.cells.append({cell, QVariant(QStringLiteral("x"))});
    const SheetTable table = buildTable(raw);
    QCOMPARE(table.columns.size(), 2);
    QCOMPARE(table.columns[0].typeCode, code);
    QCOMPARE(table.columns[0].definedSize, size);
    // Cells keep their own kind whatever the column's type.
    QCOMPARE(table.rows.size(), cells.size());
    // In the tie row, for example, the column is text but cell 0,0 stays the number 1.5.
    QCOMPARE(table.value(0, 0), cells.first());
}

void TstSpreadsheetSource::serialDates_data() {
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("system1904");
    QTest::addColumn<QVariant>("value");
    // 45658 is 1 January 2025 in the 1900 date system; the 1904 system counts 1462 days fewer.
    QTest::newRow("1900 system") << 45658.0 << false << QVariant(QDate(2025, 1, 1));
    QTest::newRow("1904 system") << 44196.0 << true << QVariant(QDate(2025, 1, 1));
    // The fraction .75 of a day is 18 hours, so a serial with a fraction gives a QDateTime, and a
    // serial below 1 gives a QTime only.
    QTest::newRow("date and time")
        << 45658.75 << false << QVariant(QDateTime(QDate(2025, 1, 1), QTime(18, 0)));
    QTest::newRow("time only") << 0.5 << false << QVariant(QTime(12, 0));
    // A serial this large lies past year 9999, and the result must be an invalid QVariant.
    QTest::newRow("beyond year 9999") << 3e6 << false << QVariant();
    // The 1900 system counts a 29 February 1900 that never was.
    QTest::newRow("serial 1") << 1.0 << false << QVariant(QDate(1900, 1, 1));
    // Serial 60 is that 29 February, so 59 is 28 February and 61 is 1 March.
    QTest::newRow("serial 59") << 59.0 << false << QVariant(QDate(1900, 2, 28));
    QTest::newRow("serial 61") << 61.0 << false << QVariant(QDate(1900, 3, 1));
    QTest::newRow("serial 10 with a time")
        << 10.5 << false << QVariant(QDateTime(QDate(1900, 1, 10), QTime(12, 0)));
    // In the 1904 system serial 1 is 2 January 1904, one day after the system's start.
    QTest::newRow("1904 serial 1") << 1.0 << true << QVariant(QDate(1904, 1, 2));
}

void TstSpreadsheetSource::dateFormats_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("isDate");
    QTest::newRow("date") << QStringLiteral("yyyy-mm-dd") << true;
    QTest::newRow("time") << QStringLiteral("h:mm:ss") << true;
    QTest::newRow("elapsed hours") << QStringLiteral("[h]:mm") << true;
    QTest::newRow("era year") << QStringLiteral("ee/m/d") << true;
    // The letters here are an exponent, quoted text, a colour in brackets or the word General, so
    // none may count as a date, while [h] above does.
    QTest::newRow("scientific") << QStringLiteral("0.00E+00") << false;
    QTest::newRow("scientific, small e") << QStringLiteral("##0.0e-0") << false;
    QTest::newRow("quoted letters") << QStringLiteral("0.00\"days\"") << false;
    QTest::newRow("colour") << QStringLiteral("[Red]#,##0.00") << false;
    QTest::newRow("general") << QStringLiteral("General") << false;
}

void TstSpreadsheetSource::dateFormats() {
    QFETCH(QString, code);
    QFETCH(bool, isDate);
    QCOMPARE(WorkbookReaders::isDateFormatCode(code), isDate);
}

void TstSpreadsheetSource::serialDates() {
    QFETCH(double, serial);
    QFETCH(bool, system1904);
    QFETCH(QVariant, value);
    QCOMPARE(WorkbookReaders::serialDate(serial, system1904), value);
}

QTEST_GUILESS_MAIN(TstSpreadsheetSource)
#include "tst_spreadsheetsource.moc"
