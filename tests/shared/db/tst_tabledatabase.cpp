/*
 * Tests TableDatabase and its TableRowSet cursors, a table store kept in an SQLite file that takes
 * Jet-style create table text. init makes a fresh numbered file with two tables and opens a row
 * set on each. cleanup releases the row sets, then the database, and tests call it midway to close
 * the file before reopening it. The tests cover declared types, value checks and widths, row order
 * and cursor moves, transactions, and how foreign, missing, replaced, locked or closed files are
 * reported. Several of them reopen the file, or read it with raw sqlite3 calls, to see what really
 * reached disk.
 */
#include "shared/db/jetddl.h"
#include "shared/db/tabledatabase.h"

#include "mock/filedigest.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The text is kept with bracketed names, mixed-case type words and spaces before commas, so init
// also exercises the parser's tolerance for that form.
const QString storeTable = QStringLiteral(
    "Create Table[定时任务]([时序]TEXT(10),[年月日]DATE,[时分秒]DATE,[操作任务]TEXT(10),"
    "[整点报时]YesNo ,[半点报时]YesNo ,[日例外1]Integer ,[日例外2]Integer)");
const QString itemTable = QStringLiteral(
    "create table[评审项目]([项目ID]TEXT(5),[项目名称]text(50),[发布者]TEXT(50),"
    "[初审分]single,[去高低]Text(6))");

}  // namespace

class TestTableDatabase : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TableDatabase> m_db;
    std::unique_ptr<TableRowSet> m_items;
    std::unique_ptr<TableRowSet> m_tasks;
    QString m_path;

private slots:
    void init() {
        // The static counter gives every test, and every data row, its own file, so nothing one
        // test writes is seen by the next. QTemporaryDir removes all the files when the test
        // object goes away.
        static int n = 0;
        m_path = m_dir.filePath(QStringLiteral("store%1.mdb").arg(++n));
        DbError error;
        m_db = TableDatabase::create(m_path, &error);
        QVERIFY2(m_db, qPrintable(error.text));
        QVERIFY2(m_db->execute(itemTable), qPrintable(m_db->lastError().text));
        QVERIFY2(m_db->execute(storeTable), qPrintable(m_db->lastError().text));
        m_items = m_db->openTable(QStringLiteral("评审项目"));
        m_tasks = m_db->openTable(QStringLiteral("定时任务"));
        QVERIFY(m_items && m_tasks);
    }
    // The row sets are released before the database they were opened from.
    void cleanup() {
        m_items.reset();
        m_tasks.reset();
        m_db.reset();
    }

    void createdTablesKeepNamesTypesAndOrder() {
        // tableNames lists tables in creation order, and init creates the items table first.
        QCOMPARE(*m_db->tableNames(), QStringList({"评审项目", "定时任务"}));
        QCOMPARE(m_items->fieldNames(),
                 QStringList({"项目ID", "项目名称", "发布者", "初审分", "去高低"}));
        QCOMPARE(m_items->fields().at(0).type, FieldType::Text);
        // The width declared as TEXT(5) is kept as the field size.
        QCOMPARE(m_items->fields().at(0).size, 5);
        QCOMPARE(m_items->fields().at(3).type, FieldType::Single);
        QCOMPARE(m_tasks->fields().at(1).type, FieldType::Date);
        QCOMPARE(m_tasks->fields().at(4).type, FieldType::YesNo);
        QCOMPARE(m_tasks->fields().at(6).type, FieldType::Integer);
        // The declared types survive closing and reopening.
        cleanup();
        DbError error;
        m_db = TableDatabase::open(m_path, &error);
        QVERIFY2(m_db, qPrintable(error.text));
        m_items = m_db->openTable(QStringLiteral("评审项目"));
        QCOMPARE(m_items->fields().at(2).size, 50);
        QCOMPARE(m_items->fields().at(4).size, 6);
    }

    void bulkRowsAreWrittenTogetherOrNotAtAll_data() {
        QTest::addColumn<bool>("keep");
        QTest::newRow("kept") << true;
        QTest::newRow("taken back") << false;
    }
    void bulkRowsAreWrittenTogetherOrNotAtAll() {
        QFETCH(bool, keep);
        // This row is written outside the transaction, so it stays in both data rows.
        QVERIFY(m_items->addRow({{"项目名称", "在先"}}));
        std::vector<TableRowSet::FieldValues> rows;
        for (int i = 0; i < 100; ++i)
            rows.push_back({{"项目名称", QStringLiteral("第%1项").arg(i)}, {"初审分", i}});
        // A refused value leaves its row out and is told; the others go on.
        rows[40] = {{"项目名称", QString(51, QChar(0x540D))}};
        rows[41] = {{"没有的字段", 1}};
        QList<size_t> refused;
        // inTransaction keeps the writes only when the lambda returns true. addRows still returns
        // true despite the two refusals, so `&& keep` decides. In "taken back" the lambda returns
        // false, and only the first row survives.
        const bool kept = m_db->inTransaction([&] {
            return m_items->addRows(rows, [&](size_t index, const DbError &error) {
                QVERIFY(error.isError());
                refused.append(index);
            }) && keep;
        });
        QCOMPARE(kept, keep);
        QCOMPARE(refused, QList<size_t>({40, 41}));
        const auto names = m_items->readRows({"项目名称"});
        QVERIFY(names);
        // Either 1 + 98 accepted rows, or the first row alone.
        QCOMPARE(names->size(), keep ? 99 : 1);
        QCOMPARE(names->first().first().toString(), QStringLiteral("在先"));
        if (keep) {
            // Index 0 holds the first row and indexes 1–40 hold i = 0–39. With i = 40 and 41
            // refused, index 41 holds i = 42.
            QCOMPARE(names->at(41).first().toString(), QStringLiteral("第42项"));
            QVERIFY(m_items->moveLast());
            // The last row added is i = 99, read back as a float.
            QCOMPARE(m_items->value(QStringLiteral("初审分"))->toFloat(), 99.0f);
        }
        // The table is written to as usual afterwards.
        QVERIFY(m_items->addRow({{"项目名称", "在后"}}));
        // Either 99 + 1 or 1 + 1 rows.
        QCOMPARE(m_items->readRows({"项目名称"})->size(), keep ? 100 : 2);
        // Another open of the file sees the same.
        DbError error;
        // A separate open reads the file itself, so the counts show what was committed or rolled
        // back on disk.
        auto other = TableDatabase::open(m_path, &error);
        QVERIFY(other);
        QCOMPARE(other->openTable(QStringLiteral("评审项目"))->readRows({"项目名称"})->size(),
                 keep ? 100 : 2);
    }

    void createTableErrors_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("kind");
        // init has already run itemTable, so running it again must report that the table exists.
        QTest::newRow("exists") << itemTable << int(DbErrorKind::TableExists);
        QTest::newRow("unknown type")
            << "create table[x]([a]currencyx)" << int(DbErrorKind::Syntax);
        QTest::newRow("unclosed") << "create table[x]([a]single" << int(DbErrorKind::Syntax);
        // [a] and [A] count as duplicates, so field names are compared without regard to case.
        QTest::newRow("duplicate")
            << "create table[x]([a]single,[A]single)" << int(DbErrorKind::Syntax);
        // 256 is refused while the task-store text below is accepted with TEXT(255), so 255 is the
        // widest text allowed.
        QTest::newRow("text too wide")
            << "create table[x]([a]TEXT(256))" << int(DbErrorKind::Syntax);
    }
    void createTableErrors() {
        QFETCH(QString, statement);
        QFETCH(int, kind);
        QVERIFY(!m_db->execute(statement));
        QCOMPARE(int(m_db->lastError().kind), kind);
        QVERIFY(!m_db->lastError().text.isEmpty());
    }

    void textWidthIsCountedInCharacters_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        const QString name(QChar(0x540D));                         // 名
        // One code point beyond the BMP, two UTF-16 units long. Fifty of them have a QString
        // length of 100, yet still fit TEXT(50), because the limit counts characters.
        const QString rare = QString::fromUcs4(U"\U00020BB7", 1);  // 𠮷, two UTF-16 units
        QTest::newRow("50 Chinese") << "项目名称" << name.repeated(50) << true;
        QTest::newRow("51 Chinese") << "项目名称" << name.repeated(51) << false;
        QTest::newRow("50 beyond the BMP") << "项目名称" << rare.repeated(50) << true;
        QTest::newRow("51 beyond the BMP") << "项目名称" << rare.repeated(51) << false;
        // The two TEXT(5) rows check the limit exactly at its edge.
        QTest::newRow("5 of 5") << "项目ID"
                                << "12345" << true;
        QTest::newRow("6 of 5") << "项目ID"
                                << "123456" << false;
        QTest::newRow("6 of 6") << "去高低"
                                << "去高低去高低" << true;
    }
    void textWidthIsCountedInCharacters() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, fits);
        // An over-wide value fails the whole add, and no row is written.
        QCOMPARE(m_items->addRow({{field, text}}), fits);
        if (!fits) {
            QCOMPARE(m_items->lastError().kind, DbErrorKind::TextTooLong);
            QVERIFY(m_items->lastError().text.contains(field));
            QCOMPARE(m_items->rowCount(), 0);
            return;
        }
        cleanup();
        // A null error pointer is accepted; this open is expected to succeed.
        m_db = TableDatabase::open(m_path, nullptr);
        m_items = m_db->openTable(QStringLiteral("评审项目"));
        QVERIFY(m_items->moveFirst());
        QCOMPARE(m_items->value(field)->toString(), text);
    }

    // The create table texts the programs use (the ranking copy and the task store), as
    // they stand.
    void programsCreateTextsAreAccepted_data() {
        QTest::addColumn<QString>("statement");
        // The letters follow field order and use the same codes as the switch below.
        QTest::addColumn<QString>("types");  // one letter per field
        QTest::newRow("task store")
            << QStringLiteral(
                   "Create Table[定时任务]([时序]TEXT(10),[年月日]DATE,[时分秒]DATE,[操作任务]TEXT("
                   "10),[打开文件]TEXT(255),[关闭程序]TEXT(255),[整点报时]YesNo ,[半点报时]YesNo "
                   ",[刻点报时]YesNo ,[周一例外]YesNo ,[周二例外]YesNo ,[周三例外]YesNo ,[周四例外]"
                   "YesNo ,[周五例外]YesNo ,[周六例外]YesNo ,[周日例外]YesNo ,[日例外1]Integer "
                   ",[日例外2]Integer ,[日例外3]Integer ,[日例外4]Integer)")
            << "TDDTTTYYYYYYYYYYIIII";
        QTest::newRow("ranking copy")
            << QStringLiteral(
                   "create table[评审项目]([序号]single,[项目名称]text(60),[发布者]TEXT(60),"
                   "[初审分]single,[附加分]single,[平均分]single,[最终分]single)")
            << "STTSSSS";
    }
    void programsCreateTextsAreAccepted() {
        QFETCH(QString, statement);
        QFETCH(QString, types);
        // The data tag names the file, so each row gets a new file apart from the one init made.
        const QString path =
            m_dir.filePath(QStringLiteral("created%1.mdb").arg(QTest::currentDataTag()));
        auto db = TableDatabase::create(path, nullptr);
        QVERIFY(db);
        QVERIFY2(db->execute(statement), qPrintable(db->lastError().text));
        JetCreateTable parsed;
        DbError error;
        QVERIFY(parseJetCreateTable(statement, &parsed, &error));
        // The table is opened by the name the Jet parser read, and the stored field names must
        // match the parsed ones in order.
        auto rows = db->openTable(parsed.table);
        QVERIFY(rows);
        QString read;
        for (const FieldInfo &field : rows->fields()) {
            switch (field.type) {
                case FieldType::Text:
                    read += QLatin1Char('T');
                    break;
                case FieldType::Date:
                    read += QLatin1Char('D');
                    break;
                case FieldType::YesNo:
                    read += QLatin1Char('Y');
                    break;
                case FieldType::Integer:
                    read += QLatin1Char('I');
                    break;
                case FieldType::Single:
                    read += QLatin1Char('S');
                    break;
                default:
                    read += QLatin1Char('?');
            }
        }
        QCOMPARE(read, types);
        QCOMPARE(rows->fieldNames(), [&] {
            QStringList names;
            for (const FieldInfo &field : parsed.fields)
                names << field.name;
            return names;
        }());
        // The second field is the DATE [年月日] in the task store, with size 0, and text(60) in the
        // ranking copy.
        QCOMPARE(rows->fields().at(1).size, statement.contains("[时序]") ? 0 : 60);
    }

    void valuesRoundTripByType_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("read");
        QTest::newRow("single keeps 32 bits") << "评审项目"
                                              << "初审分" << QVariant(0.1) << QVariant(0.1f);
        QTest::newRow("single negative") << "评审项目"
                                         << "初审分" << QVariant(-1.234f) << QVariant(-1.234f);
        QTest::newRow("single zero") << "评审项目"
                                     << "初审分" << QVariant(0.0f) << QVariant(0.0f);
        QTest::newRow("text apostrophe")
            << "评审项目"
            << "项目名称" << QVariant("O'Brien's \"歌\"") << QVariant("O'Brien's \"歌\"");
        QTest::newRow("text empty stays empty") << "评审项目"
                                                << "发布者" << QVariant("") << QVariant("");
        QTest::newRow("yesno true") << "定时任务"
                                    << "整点报时" << QVariant(true) << QVariant(true);
        QTest::newRow("yesno false") << "定时任务"
                                     << "整点报时" << QVariant(false) << QVariant(false);
        // -1, a common encoding of true for yes/no values, reads back as true.
        QTest::newRow("yesno from -1") << "定时任务"
                                       << "半点报时" << QVariant(-1) << QVariant(true);
        QTest::newRow("integer low") << "定时任务"
                                     << "日例外1" << QVariant(-32768) << QVariant(-32768);
        QTest::newRow("integer high") << "定时任务"
                                      << "日例外1" << QVariant(32767) << QVariant(32767);
        // 2.5 becomes 2, so halves round to the even neighbour rather than up.
        QTest::newRow("integer rounds half to even") << "定时任务"
                                                     << "日例外2" << QVariant(2.5) << QVariant(2);
        const QDateTime when(QDate(2026, 3, 9), QTime(18, 0, 5));
        QTest::newRow("date and time") << "定时任务"
                                       << "年月日" << QVariant(when) << QVariant(when);
        // A time alone comes back as a QDateTime on 1899-12-30 with the same time of day.
        QTest::newRow("time only") << "定时任务"
                                   << "时分秒" << QVariant(QTime(7, 30, 0))
                                   << QVariant(QDateTime(QDate(1899, 12, 30), QTime(7, 30, 0)));
    }
    void valuesRoundTripByType() {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QVariant, written);
        QFETCH(QVariant, read);
        TableRowSet &rows = table == "定时任务" ? *m_tasks : *m_items;
        QVERIFY2(rows.addRow({{field, written}}), qPrintable(rows.lastError().text));
        // Read through a fresh connection, so nothing comes from a cache.
        cleanup();
        m_db = TableDatabase::open(m_path, nullptr);
        auto fresh = m_db->openTable(table);
        QVERIFY(fresh->moveLast());
        const QVariant value = *fresh->value(field);
        // Comparing typeId first makes the test check the type read back, for example float rather
        // than double, not only the value.
        QCOMPARE(value.typeId(), read.typeId());
        QCOMPARE(value, read);
    }

    void singleIsStoredAsThe32BitValue() {
        QVERIFY(m_items->addRow({{"初审分", 0.1}}));
        cleanup();
        // The file is read with sqlite3 directly, read-only, after cleanup has closed the store,
        // to see the stored number itself.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READONLY,
                                 nullptr),
                 SQLITE_OK);
        sqlite3_stmt *statement = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "select 初审分 from 评审项目", -1, &statement, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
        const double stored = sqlite3_column_double(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(db);
        // The stored double equals 0.1f widened and differs from 0.1, so the narrowing happens
        // before the write, not only when the value is read.
        QCOMPARE(stored, double(0.1f));
        QVERIFY(stored != 0.1);
    }

    void neverWrittenFieldsReadNull() {
        QVERIFY(m_tasks->addRow({{"时序", "1"}}));
        // After addRow the new row is current, and values() returns every field of it in table
        // order.
        const QVector<QVariant> values = *m_tasks->values();
        QCOMPARE(values.at(0), QVariant("1"));
        for (int i = 1; i < values.size(); ++i)
            QVERIFY2(values.at(i).isNull(), qPrintable(m_tasks->fieldNames().at(i)));
        // An add with no values still makes a row, and every field in it reads null.
        QVERIFY(m_items->addRow({}));
        QVERIFY(m_items->value("项目ID")->isNull());
        QVERIFY(m_items->value("初审分")->isNull());
    }

    void outOfRangeAndWrongValuesAreRefused_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("kind");
        // 32768 and -32769 are one past each end of the Integer range that the round-trip rows
        // accept.
        QTest::newRow("integer above")
            << "定时任务"
            << "日例外1" << QVariant(32768) << int(DbErrorKind::OutOfRange);
        QTest::newRow("integer below")
            << "定时任务"
            << "日例外2" << QVariant(-32769) << int(DbErrorKind::OutOfRange);
        QTest::newRow("integer text")
            << "定时任务"
            << "日例外1" << QVariant("abc") << int(DbErrorKind::WrongType);
        // 1e39 is beyond the largest finite float, about 3.4e38, so it cannot be stored as a
        // single.
        QTest::newRow("single overflow")
            << "评审项目"
            << "初审分" << QVariant(1e39) << int(DbErrorKind::OutOfRange);
        QTest::newRow("single text") << "评审项目"
                                     << "初审分" << QVariant("八十") << int(DbErrorKind::WrongType);
        QTest::newRow("date text") << "定时任务"
                                   << "年月日" << QVariant("明天") << int(DbErrorKind::WrongType);
        // Eleven characters against TEXT(10).
        QTest::newRow("text 11 of 10")
            << "定时任务"
            << "时序" << QVariant("12345678901") << int(DbErrorKind::TextTooLong);
        QTest::newRow("no such field") << "评审项目"
                                       << "评委01" << QVariant(1) << int(DbErrorKind::FieldMissing);
    }
    void outOfRangeAndWrongValuesAreRefused() {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(int, kind);
        TableRowSet &rows = table == "定时任务" ? *m_tasks : *m_items;
        QVERIFY(!rows.addRow({{field, value}}));
        QCOMPARE(int(rows.lastError().kind), kind);
        // Every refusal names the field in its text, and rowCount staying 0 shows that no partial
        // row was left.
        QVERIFY2(rows.lastError().text.contains(field), qPrintable(rows.lastError().text));
        QCOMPARE(rows.rowCount(), 0);
    }

    void tableOrderAfterAppendsAndDeletes() {
        for (const char *name : {"a", "b", "c", "d", "e"})
            QVERIFY(m_items->addRow({{"项目名称", QString::fromLatin1(name)}}));
        // Positions count from 0, so the fifth appended row is at 4.
        QCOMPARE(m_items->position(), 4);  // the appended row is current
        QVERIFY(m_items->move(1));
        // Deleting a row makes the row after it current.
        QVERIFY(m_items->deleteCurrent());                               // b
        QCOMPARE(m_items->value("项目名称")->toString(), QString("c"));  // next row is current
        QVERIFY(m_items->moveLast());
        // Deleting the last row leaves the cursor at eof.
        QVERIFY(m_items->deleteCurrent());  // e, then a new row takes the last place
        QVERIFY(m_items->eof());
        QVERIFY(m_items->addRow({{"项目名称", "f"}}));
        QVERIFY(m_items->moveFirst());
        QVERIFY(m_items->deleteCurrent());  // a
        QVERIFY(m_items->addRow({{"项目名称", "g"}}));
        QStringList names;
        const auto rows = m_items->readRows({"项目名称"});
        QVERIFY(rows);
        for (const auto &row : *rows)
            names << row.at(0).toString();
        // The order traced: a b c d e, then b deleted gives a c d e, then e deleted gives a c d,
        // then f added gives a c d f, then a deleted gives c d f, then g added gives c d f g.
        // Appends always go to the end.
        QCOMPARE(names, QStringList({"c", "d", "f", "g"}));
        // Moving by position gives the same order, and another row set sees it too.
        auto other = m_db->openTable("评审项目");
        QCOMPARE(other->rowCount(), 4);
        // move takes a 0-based position. With 4 rows, position 4 fails with NoCurrentRow.
        QVERIFY(other->move(2));
        QCOMPARE(other->value("项目名称")->toString(), QString("f"));
        QVERIFY(!other->move(4));
        QCOMPARE(other->lastError().kind, DbErrorKind::NoCurrentRow);
    }

    void writesThroughAnotherOpenAreSeen() {
        for (const char *name : {"a", "b", "c"})
            QVERIFY(m_items->addRow({{"项目名称", QString::fromLatin1(name)}}));
        QVERIFY(m_items->move(2));
        auto other = TableDatabase::open(m_path, nullptr);
        QVERIFY(other);
        auto otherItems = other->openTable("评审项目");
        QVERIFY(otherItems->moveFirst());
        // The other connection deletes "a" and appends "d" while m_items sits on "c" at position
        // 2.
        QVERIFY(otherItems->deleteCurrent());
        QVERIFY(otherItems->addRow({{"项目名称", "d"}}));
        QCOMPARE(m_items->rowCount(), 3);
        // The cursor follows its row: "c" is now at position 1, and the count of 3 is b, c, d.
        QCOMPARE(m_items->position(), 1);  // still on "c", which moved up
        QCOMPARE(m_items->value("项目名称")->toString(), QString("c"));
        QVERIFY(m_items->moveLast());
        QCOMPARE(m_items->value("项目名称")->toString(), QString("d"));
    }

    void walkingWithMoveNextEndsAtEof() {
        // On an empty table moveFirst fails, and bof and eof are both true.
        QVERIFY(m_items->moveFirst() == false);  // empty table
        QVERIFY(m_items->bof() && m_items->eof());
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_items->addRow({{"项目ID", QString::number(i)}}));
        QVERIFY(m_items->moveFirst());
        QStringList seen;
        while (!m_items->eof()) {
            seen << m_items->value("项目ID")->toString();
            // moveNext from the last row still succeeds and lands on eof; only a move past eof
            // fails.
            QVERIFY(m_items->moveNext());
        }
        QCOMPARE(seen, QStringList({"0", "1", "2"}));
        QVERIFY(!m_items->moveNext());
        // With no current row, value yields nothing and lastError says NoCurrentRow.
        QVERIFY(!m_items->value("项目ID"));
        QCOMPARE(m_items->lastError().kind, DbErrorKind::NoCurrentRow);
    }

    void editChangesOnlyTheCurrentRowAndIsDurable() {
        QVERIFY(m_items->addRow({{"项目名称", "x"}, {"初审分", 1.5}}));
        QVERIFY(m_items->addRow({{"项目名称", "y"}}));
        QVERIFY(m_items->moveFirst());
        // An invalid QVariant writes null.
        QVERIFY(m_items->updateCurrent({{"初审分", QVariant()}, {"去高低", "去高低"}}));
        // A refused value leaves the row as it was.
        QVERIFY(!m_items->updateCurrent({{"项目名称", "changed"}, {"去高低", "1234567"}}));
        cleanup();
        m_db = TableDatabase::open(m_path, nullptr);
        auto rows = m_db->openTable("评审项目");
        const auto all = *rows->readRows({"项目名称", "初审分", "去高低"});
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).at(0).toString(), QString("x"));
        QVERIFY(all.at(0).at(1).isNull());
        QCOMPARE(all.at(0).at(2).toString(), QString("去高低"));
        QCOMPARE(all.at(1).at(0).toString(), QString("y"));
        // "y" never had [去高低] set, and the first row's edit did not reach it.
        QVERIFY(all.at(1).at(2).isNull());
    }

    void findFirstIsExactAndInTableOrder() {
        for (const char *id : {"1", "a", "A", "a", "1 "})
            QVERIFY(m_items->addRow({{"项目ID", QString::fromLatin1(id)}}));
        // findFirst matches exactly: case and a trailing space count. It returns the first
        // matching position in table order, or -1.
        QCOMPARE(*m_items->findFirst("项目ID", "a"), 1);
        QCOMPARE(*m_items->findFirst("项目ID", "A"), 2);
        QCOMPARE(*m_items->findFirst("项目ID", "1 "), 4);
        QCOMPARE(*m_items->findFirst("项目ID", "b"), -1);
        // 4 is both the last appended row and the last hit, and the miss leaves the cursor there.
        QCOMPARE(m_items->position(), 4);  // unchanged by a miss
        // readRows with a field and value returns only the matching rows, here both "a" rows.
        QCOMPARE(m_items->readRows({"项目ID"}, "项目ID", "a")->size(), 2);
    }

    void missingTableIsToldApart() {
        // A table that is not in the file is reported as TableMissing, naming the table, and no
        // row set is returned.
        QVERIFY(!m_db->openTable("评委姓名"));
        QCOMPARE(m_db->lastError().kind, DbErrorKind::TableMissing);
        QVERIFY(m_db->lastError().text.contains("评委姓名"));
    }

    void foreignFilesAreRefusedAndLeftUnchanged_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("errorKind");
        QTest::newRow("text renamed .mdb") << "text" << int(DbErrorKind::NotADatabase);
        QTest::newRow("empty file") << "empty" << int(DbErrorKind::NotADatabase);
        QTest::newRow("foreign sqlite") << "sqlite" << int(DbErrorKind::ForeignDatabase);
        QTest::newRow("missing file") << "missing" << int(DbErrorKind::FileMissing);
        QTest::newRow("read-only text") << "readonly-text" << int(DbErrorKind::NotADatabase);
        QTest::newRow("read-only foreign sqlite")
            << "readonly-sqlite" << int(DbErrorKind::ForeignDatabase);
    }
    void foreignFilesAreRefusedAndLeftUnchanged() {
        QFETCH(QString, kind);
        QFETCH(int, errorKind);
        const QString path = m_dir.filePath(kind + ".mdb");
        // endsWith and startsWith let each branch serve both the plain and the read-only kind.
        // "missing" makes no file at all.
        if (kind.endsWith("text")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("评审项目,发布者\n甲,乙\n");
        } else if (kind == "empty") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind.endsWith("sqlite")) {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            // A real SQLite file with a table of the same name is still not one this store made,
            // and is reported as ForeignDatabase rather than opened.
            QCOMPARE(sqlite3_exec(db, "create table 评审项目(a); insert into 评审项目 values(1)",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(db);
        }
        if (kind.startsWith("readonly"))
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        const QByteArray before = fileDigest(path);
        const QDateTime modified = QFileInfo(path).lastModified();
        DbError error;
        QVERIFY(!TableDatabase::open(path, &error));
        QCOMPARE(int(error.kind), errorKind);
        QVERIFY2(error.text.contains(QFileInfo(path).fileName()), qPrintable(error.text));
        // The digest, the modification time and the absence of a -journal file together show that
        // the refused open wrote nothing. A missing file skips only the time check.
        QCOMPARE(fileDigest(path), before);
        if (kind != "missing")
            QCOMPARE(QFileInfo(path).lastModified(), modified);
        QVERIFY(!QFileInfo::exists(path + "-journal"));
    }

    void openingLeavesTheFileUnchanged_data() {
        QTest::addColumn<QString>("journalMode");
        QTest::newRow("rollback journal") << "delete";
        QTest::newRow("write-ahead log") << "wal";
    }
    void openingLeavesTheFileUnchanged() {
        QFETCH(QString, journalMode);
        QVERIFY(m_items->addRow({{"项目名称", "甲"}}));
        cleanup();
        // A file another tool left in a different journal mode.
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &raw), SQLITE_OK);
        // Setting the journal mode from outside changes the file. The later open, read and close
        // must leave it exactly as this leaves it, whichever mode is set.
        const QByteArray pragma = "PRAGMA journal_mode=" + journalMode.toLatin1();
        QCOMPARE(sqlite3_exec(raw, pragma.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        const QByteArray before = fileDigest(m_path);

        DbError error;
        m_db = TableDatabase::open(m_path, &error);
        QVERIFY2(m_db, qPrintable(error.text));
        m_items = m_db->openTable(QStringLiteral("评审项目"));
        QVERIFY(m_items && m_items->moveFirst());
        QCOMPARE(m_items->value(QStringLiteral("项目名称"))->toString(), QStringLiteral("甲"));
        cleanup();
        QCOMPARE(fileDigest(m_path), before);
    }

    void rolledBackWritesAreGone() {
        QVERIFY(m_items->addRow({{"项目名称", "甲"}}));
        // One transaction covers both row sets of the database, so the rollback removes the rows
        // added to both tables.
        QVERIFY(m_db->beginTransaction());
        QVERIFY(m_items->addRow({{"项目名称", "乙"}}));
        QVERIFY(m_tasks->addRow({{"时序", "1"}}));
        // Inside the transaction, rowCount already counts the uncommitted row.
        QCOMPARE(m_items->rowCount(), 2);
        m_db->rollbackTransaction();
        QCOMPARE(m_items->rowCount(), 1);
        QCOMPARE(m_tasks->rowCount(), 0);
        QVERIFY(m_db->beginTransaction());
        QVERIFY(m_items->addRow({{"项目名称", "丙"}}));
        QVERIFY(m_db->commitTransaction());
        cleanup();
        DbError error;
        m_db = TableDatabase::open(m_path, &error);
        QVERIFY2(m_db, qPrintable(error.text));
        // Only "甲", written before any transaction, and "丙", committed, reach the file.
        QCOMPARE(*m_db->openTable(QStringLiteral("评审项目"))->readRows({"项目名称"}),
                 QVector<QVector<QVariant>>({{"甲"}, {"丙"}}));
    }

    void creationIsMarkedOnlyWhenCommitted() {
        const QString path = m_dir.filePath(QStringLiteral("building.mdb"));
        DbError error;
        // While a creation is in progress, open refuses the file. Only commitCreation makes it
        // openable, so a half-built file is never taken for a finished one.
        auto building = TableDatabase::beginCreation(path, &error);
        QVERIFY2(building, qPrintable(error.text));
        QVERIFY(building->execute(itemTable));
        QVERIFY(!TableDatabase::open(path, &error));
        QVERIFY(building->commitCreation());
        building.reset();
        auto done = TableDatabase::open(path, &error);
        QVERIFY2(done, qPrintable(error.text));
        QCOMPARE(*done->tableNames(), QStringList({"评审项目"}));
    }

    void deletedOrReplacedFileIsReported_data() {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("deleted") << false;
        QTest::newRow("replaced by another file") << true;
    }
    void deletedOrReplacedFileIsReported() {
        QFETCH(bool, replaced);
        QVERIFY(m_items->addRow({{"项目名称", "甲"}}));
        // The file is removed while the database and its row sets are still open.
        QVERIFY(QFile::remove(m_path));
        if (replaced) {
            // A new file with the same table now sits at the path. The old row sets must not write
            // into it or read from it.
            auto other = TableDatabase::create(m_path, nullptr);
            QVERIFY(other && other->execute(itemTable));
        }
        // Neither a write nor a read goes to the file that is gone.
        QVERIFY(!m_items->addRow({{"项目名称", "乙"}}));
        QCOMPARE(m_items->lastError().kind, DbErrorKind::FileMissing);
        QVERIFY2(m_items->lastError().text.contains(QFileInfo(m_path).fileName()),
                 qPrintable(m_items->lastError().text));
        // rowCount gives -1 on failure, unlike 0 for an empty table.
        QCOMPARE(m_items->rowCount(), -1);
        QVERIFY(!m_items->readRows({"项目名称"}));
        QVERIFY(!m_db->openTable("评审项目"));
        QCOMPARE(m_db->lastError().kind, DbErrorKind::FileMissing);
        if (replaced) {
            // The file now at the path is not touched.
            auto reopened = TableDatabase::open(m_path, nullptr);
            // The new file still has no rows, so the refused add did not reach it.
            QCOMPARE(reopened->openTable("评审项目")->rowCount(), 0);
        }
    }

    void fileLockedByAnotherProgramIsReported() {
        QVERIFY(m_items->addRow({{"项目名称", "甲"}}));
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &other), SQLITE_OK);
        // The exclusive transaction in the other connection holds the file, and the add fails with
        // Locked, naming the file.
        QCOMPARE(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(!m_items->addRow({{"项目名称", "乙"}}));
        QCOMPARE(m_items->lastError().kind, DbErrorKind::Locked);
        QVERIFY2(m_items->lastError().text.contains(QFileInfo(m_path).fileName()),
                 qPrintable(m_items->lastError().text));
        QCOMPARE(sqlite3_exec(other, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        // Once the other program lets go, work goes on.
        QVERIFY2(m_items->addRow({{"项目名称", "乙"}}), qPrintable(m_items->lastError().text));
        QCOMPARE(m_items->rowCount(), 2);
    }

    void creatingOverAnExistingFileIsRefused() {
        const QByteArray before = fileDigest(m_path);
        DbError error;
        // create refuses an existing path with AlreadyExists and leaves the file byte for byte the
        // same.
        QVERIFY(!TableDatabase::create(m_path, &error));
        QCOMPARE(error.kind, DbErrorKind::AlreadyExists);
        QCOMPARE(fileDigest(m_path), before);
    }

    void closedDatabaseReleasesFileAndRowSetsReportIt() {
        QVERIFY(m_items->addRow({{"项目名称", "x"}}));
        // After close, row sets opened from the database fail with Closed, naming the file, and
        // the file can be removed.
        m_db->close();
        QVERIFY(!m_items->moveFirst());
        QCOMPARE(m_items->lastError().kind, DbErrorKind::Closed);
        QVERIFY(m_items->lastError().text.contains(QFileInfo(m_path).fileName()));
        QVERIFY(QFile::remove(m_path));
    }
};

QTEST_GUILESS_MAIN(TestTableDatabase)
#include "tst_tabledatabase.moc"
