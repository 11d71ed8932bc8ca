/*
 * Drives the Excel-to-review-database dialog through its widgets, using fake message boxes and a
 * fake folder picker. Each test builds a Fixture, which copies the committed source files into a
 * temporary lists folder and creates the dialog with a temporary Data/ folder as its default
 * target. showAnd then shows the dialog and performs clicks and key presses from a zero-delay
 * timer while it is up. Results are read from the widgets, from the fakes' records of boxes and
 * picker requests, and from the ReviewSession that receives the new database and paths.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <memory>

#include "jury/conversion/xlstomdb.h"
#include "jury/reviewdb/evaluate.h"
#include "jury/reviewdb/folderlists.h"
#include "jury/reviewdb/modjury.h"
#include "mock/fakefolderpicker.h"
#include "mock/fakemessageboxes.h"
#include "mock/testsupport.h"

namespace {

// Relative to the test data folder; everything in it is copied into each Fixture's lists folder.
const QString SourceFolder = QStringLiteral("conversion/");
// Title of the box that reports a source file that failed to open.
const QString FileChoiceTitle = QStringLiteral("文件选择");
// Returned by the theme callback the dialog is given; the session label shows it inside 【】.
const QString Theme = QStringLiteral("第五届学术年会论文评审");

// What one data row of the 30-row list should become: its name, publisher and prior-score text
// as the CSV source holds them.
struct SourceRow {
    QString name;
    QString publisher;
    QString prior;
};

// The rows of the committed CSV source (plain quoted fields without commas or quotes inside).
QVector<SourceRow> sourceRows() {
    // Read as UTF-8 and split on CR LF, so the file must use those line ends; an unreadable file
    // gives no rows.
    QFile file(testDataDir() + SourceFolder + QStringLiteral("sources/评审项目.csv"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    QVector<SourceRow> rows;
    // Starts at 1 to skip the heading; empty lines, such as the one after the last CR LF, are
    // skipped.
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        QStringList fields = lines[i].split(QLatin1Char(','));
        for (QString &field : fields)
            field.remove(QLatin1Char('"'));
        // Field 0 is the serial column; name, publisher and prior text follow it.
        rows.append({fields[1], fields[2], fields[3]});
    }
    return rows;
}

// The prior score a text gives by the number rules (the examples of the rules); -1 for empty.
double expectedPrior(const QString &text) {
    // Empty text means the item gets no prior score.
    if (text.isEmpty())
        return -1;
    // Each prior text the source holds, with its number: a trailing 分 is dropped, and text without
    // a number gives 0.
    static const QHash<QString, double> values = {
        {QStringLiteral("85"), 85}, {QStringLiteral("88.5分"), 88.5}, {QStringLiteral("abc"), 0},
        {QStringLiteral("90"), 90}, {QStringLiteral("76.5"), 76.5},   {QStringLiteral("92分"), 92},
        {QStringLiteral("81"), 81}};
    // -2 marks a text this table does not know, which convertsEachFormat rejects.
    return values.value(text, -2);
}

// Each test's own temporary folders, session and fakes. dialog is declared last, so it is
// destroyed first, before the session and fakes it was built with.
struct Fixture {
    QTemporaryDir dir;
    QString dataFolder;
    QString sourceFolder;
    ReviewSession session;
    FakeMessageBoxes boxes;
    FakeFolderPicker picker;
    std::unique_ptr<XlsToMdb> dialog;

    Fixture() {
        // Ends in a slash; Text1 and the default target names are compared against this string as
        // is.
        dataFolder = dir.path() + QStringLiteral("/Data/");
        sourceFolder = dir.path() + QStringLiteral("/lists");
        QDir().mkpath(dataFolder);
        QDir().mkpath(sourceFolder);
        // Copies every fixture file, so every format and the wrongly typed file are in the lists
        // folder.
        const QDir fixtures(testDataDir() + SourceFolder);
        for (const QString &name : fixtures.entryList(QDir::Files))
            QFile::copy(fixtures.filePath(name), sourceFolder + QLatin1Char('/') + name);
        // The callback supplies the theme that ends up in the session's label after a conversion.
        dialog =
            std::make_unique<XlsToMdb>(session, dataFolder, boxes, picker, [] { return Theme; });
    }
    template <typename T>
    T *control(const char *name) {
        // Finds a widget by object name, giving null when none matches.
        return dialog->findChild<T *>(QLatin1String(name));
    }
    // Shows the dialog, runs `inside` while it is up, then leaves it open for the caller's checks
    // only through what `inside` does.
    void showAnd(const std::function<void()> &inside) {
        // The callback is tied to dialog and runs from the event loop while the dialog is shown.
        // Cancelling afterwards lets run() return whenever inside left the dialog open.
        QTimer::singleShot(0, dialog.get(), [this, inside] {
            inside();
            if (dialog->isVisible())
                dialog->cancel();
        });
        dialog->run();
    }
    // The source folder shown in the lists, as "选择路径" does.
    void openSourceFolder() {
        // The fake picker answers its next request with the queued folder.
        picker.answers.append(sourceFolder);
        dialog->pickSourceFolder();
    }
    void clickFile(const QString &name) {
        // Fails the test when the name is not listed exactly once.
        QListWidget *files = control<QListWidget>("File1");
        const QList<QListWidgetItem *> found = files->findItems(name, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(name));
        // A real mouse click on the item's centre, so the dialog handles it as a user's click.
        QTest::mouseClick(files->viewport(), Qt::LeftButton, {},
                          files->visualItemRect(found.first()).center());
    }
    void clickColumn(const QString &option, const QString &column) {
        // The role is checked first; the column click then assigns to the checked option.
        control<QRadioButton>(option.toLatin1().constData())->setChecked(true);
        QListWidget *list = control<QListWidget>("List1");
        for (int i = 0; i < list->count(); ++i) {
            // Entries read "name 【type：length】", so the trailing " 【" keeps a name from matching a
            // longer column that starts with it.
            if (list->item(i)->text().startsWith(column + QStringLiteral(" 【"))) {
                // The item must lie inside the viewport for a click on its rectangle to reach it.
                list->scrollToItem(list->item(i));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->item(i)).center());
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no column ") + column));
    }
    // Text of the line edit with the given object name.
    QString text(const char *name) { return control<QLineEdit>(name)->text(); }
};

}  // namespace

class TstXlsToMdb : public QObject {
    Q_OBJECT
private slots:
    void controlsAsBuilt_data();
    void controlsAsBuilt();
    void fileListShowsSpreadsheets();
    void openingFileListsSheetsAndColumns_data();
    void openingFileListsSheetsAndColumns();
    void assignColumn_data();
    void assignColumn();
    void keyboardOpensFileAndAssignsColumn();
    void convertsEachFormat_data();
    void convertsEachFormat();
    void missingRolesAndFailedSourceWarn_data();
    void missingRolesAndFailedSourceWarn();
    void sheetWithoutChosenColumnsGivesEmptyDatabase();
    void failingTargetWritesNoRow();
    void existingTargetIsKeptWithoutYes();
    void targetPathButtons();
    void cancelAndCloseBoxRestorePath();
};

// Each row: object name, the text or title shown, and the tooltip; an empty string expects none.
void TstXlsToMdb::controlsAsBuilt_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    auto row = [](const char *name, const QString &text, const QString &tip) {
        QTest::newRow(name) << QString::fromLatin1(name) << text << tip;
    };
    row("Frame2", QStringLiteral("选择Excel源文件"), QString());
    row("Command0", QStringLiteral("选择路径"),
        QStringLiteral("选择桌面、我的文档、网上邻居等特殊路径"));
    row("Frame1", QStringLiteral("选择Excel工作表"), QString());
    row("Combo2", QString(), QStringLiteral("数据库表"));
    row("List1", QString(), QStringLiteral("字段信息（名称、类型、长度）"));
    row("Label3_1", QStringLiteral("表中记录数"), QString());
    row("Text0", QString(), QStringLiteral("记录数"));
    row("Frame3", QStringLiteral("设置转换后的评审数据库文件"), QString());
    row("Label1", QStringLiteral("存贮路径"), QString());
    row("Command3", QStringLiteral("指定路径"), QStringLiteral("选择存贮路径"));
    row("Text2", QString(), QStringLiteral("目的文件名"));
    row("Label2", QStringLiteral("存储文件"), QString());
    row("Command4", QStringLiteral("恢复默认"),
        QStringLiteral("系统默认用源表名作为文件名及新表名"));
    row("Option0", QStringLiteral("评审项目"), QString());
    // Text3 to Text5 start with guidance text, which a column assignment replaces.
    row("Text3",
        QStringLiteral("点击左边按钮后，再点击右上角工作表中的某字段名称作为评审项目名称。"),
        QStringLiteral("点击左边按钮后，再点击右上角Excel工作表中的评审项目列名称作为评审项目名称。"
                       "这是必选动作。"));
    row("Option1", QStringLiteral("发 布 者"), QString());
    row("Text4", QStringLiteral("点击左边按钮后，再点击右上角Excel工作表中的发布者列名称。"),
        QStringLiteral("点击左边按钮后，再点击右上角Excel工作表中的发布者列名称作为发布者名称。这是"
                       "必选动作。"));
    row("Option2", QStringLiteral("初 审 分"), QString());
    row("Text5", QStringLiteral("点击左边按钮后，再点击右上角Excel工作表中的初审分列名称。"),
        QStringLiteral("点击左边按钮后，再点击右上角Excel工作表中的初审分列名称作为初审分名称。如果"
                       "没有初审分，可忽略不做。"));
    row("Command1", QStringLiteral("确　定"), QString());
    row("Command2", QStringLiteral("取  消"), QString());
}

void TstXlsToMdb::controlsAsBuilt() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    Fixture f;
    QWidget *widget = f.dialog->findChild<QWidget *>(name);
    QVERIFY(widget);
    QString shown;
    // Line edits first, then buttons (radio and push), labels and group boxes by their title; any
    // other widget type leaves shown empty.
    if (auto *box = qobject_cast<QLineEdit *>(widget))
        shown = box->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        shown = button->text();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        shown = label->text();
    else if (auto *frame = qobject_cast<QGroupBox *>(widget))
        shown = frame->title();
    QCOMPARE(shown, text);
    QCOMPARE(widget->toolTip(), toolTip);
    QCOMPARE(f.dialog->windowTitle(),
             QStringLiteral("将Excel评审项目文件（*.xls）转换为评审项目数据库（*.mdb）"));
    // The dialog must offer no maximise button.
    QVERIFY(!(f.dialog->windowFlags() & Qt::WindowMaximizeButtonHint));
    // Created: the target folder box shows the default folder; the first option is selected.
    QCOMPARE(f.text("Text1"), f.dataFolder);
    QVERIFY(f.control<QRadioButton>("Option0")->isChecked());
    QVERIFY(f.control<QLineEdit>("Text0")->isReadOnly());
    QVERIFY(f.control<QLineEdit>("Text3")->isReadOnly());
    QVERIFY(!f.control<QComboBox>("Combo2")->isEditable());
}

void TstXlsToMdb::fileListShowsSpreadsheets() {
    Fixture f;
    // A CSV copied under a .txt name shows that the list filters by extension, not by contents.
    QFile::copy(testDataDir() + SourceFolder + QStringLiteral("sources/评审项目.csv"),
                f.sourceFolder + QStringLiteral("/其它.txt"));
    QStringList listed;
    f.showAnd([&] {
        f.openSourceFolder();
        QListWidget *files = f.control<QListWidget>("File1");
        for (int i = 0; i < files->count(); ++i)
            listed.append(files->item(i)->text());
    });
    QVERIFY(listed.contains(QStringLiteral("评审项目.xls")));
    QVERIFY(listed.contains(QStringLiteral("评审项目.xlsx")));
    QVERIFY(listed.contains(QStringLiteral("评审项目.ods")));
    QVERIFY(listed.contains(QStringLiteral("评审项目.csv")));
    QVERIFY(!listed.contains(QStringLiteral("其它.txt")));
    // Opening the folder asks the picker exactly once, with this prompt.
    QCOMPARE(f.picker.requests.size(), 1);
    QCOMPARE(f.picker.requests[0].prompt, QStringLiteral("【请指定源文件路径……】"));
}

void TstXlsToMdb::openingFileListsSheetsAndColumns_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("sheets");
    // The count as Text0 shows it, so it is a string.
    QTest::addColumn<QString>("rowCount");
    QTest::addColumn<QStringList>("entries");
    // Each entry names a column, then its type and length inside 【】.
    const QStringList itemEntries = {
        QStringLiteral("序号 【双精度型：8】"),   QStringLiteral("项目名称 【字符型：255】"),
        QStringLiteral("发布者 【字符型：255】"), QStringLiteral("初审分 【字符型：255】"),
        QStringLiteral("复审分 【双精度型：8】"), QStringLiteral("提交日期 【日期型：8】")};
    // The same sheet in four formats must give the same sheet name, 30 data rows and the same
    // column types.
    for (const char *ext : {"xls", "xlsx", "ods", "csv"}) {
        QTest::newRow(ext) << QStringLiteral("评审项目.") + QLatin1String(ext)
                           << QStringList{QStringLiteral("评审项目")} << QStringLiteral("30")
                           << itemEntries;
    }
    // Three sheets listed in book order; the first holds three data rows and three text columns.
    QTest::newRow("three sheets") << QStringLiteral("多表.xls")
                                  << QStringList{QStringLiteral("项目"), QStringLiteral("其他"),
                                                 QStringLiteral("仅标题")}
                                  << QStringLiteral("3")
                                  << QStringList{QStringLiteral("项目名称 【字符型：255】"),
                                                 QStringLiteral("发布者 【字符型：255】"),
                                                 QStringLiteral("初审分 【字符型：255】")};
}

void TstXlsToMdb::openingFileListsSheetsAndColumns() {
    QFETCH(QString, file);
    QFETCH(QStringList, sheets);
    QFETCH(QString, rowCount);
    QFETCH(QStringList, entries);
    Fixture f;
    QStringList listedSheets;
    QStringList listedEntries;
    QString count;
    f.showAnd([&] {
        f.openSourceFolder();
        f.clickFile(file);
        QComboBox *combo = f.control<QComboBox>("Combo2");
        for (int i = 0; i < combo->count(); ++i)
            listedSheets.append(combo->itemText(i));
        QListWidget *list = f.control<QListWidget>("List1");
        for (int i = 0; i < list->count(); ++i)
            listedEntries.append(list->item(i)->text());
        count = f.text("Text0");
    });
    // Opening a readable file shows no box.
    QVERIFY(f.boxes.shown.isEmpty());
    QCOMPARE(f.dialog->sourcePath(), f.sourceFolder + QLatin1Char('/') + file);
    // Opening a file sets the target to the default folder plus the source's base name and .mdb.
    QCOMPARE(f.text("Text2"),
             f.dataFolder + QFileInfo(file).completeBaseName() + QStringLiteral(".mdb"));
    QCOMPARE(listedSheets, sheets);
    QCOMPARE(count, rowCount);
    QCOMPARE(listedEntries, entries);
}

// A name or publisher must be a text column, and a prior score may be a text or number column. Any
// other choice is refused with a critical box whose title names the role.
void TstXlsToMdb::assignColumn_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("refusalTitle");
    const QString itemTitle = QStringLiteral("评审项目名称选择错误！");
    const QString publisherTitle = QStringLiteral("发布者选择错误！");
    const QString priorTitle = QStringLiteral("初审分选择错误！");
    QTest::newRow("name: text") << "Option0" << QStringLiteral("项目名称") << "Text3" << QString();
    QTest::newRow("name: number") << "Option0" << QStringLiteral("序号") << "Text3" << itemTitle;
    QTest::newRow("name: date") << "Option0" << QStringLiteral("提交日期") << "Text3" << itemTitle;
    QTest::newRow("publisher: text")
        << "Option1" << QStringLiteral("发布者") << "Text4" << QString();
    QTest::newRow("publisher: number")
        << "Option1" << QStringLiteral("复审分") << "Text4" << publisherTitle;
    QTest::newRow("prior: text") << "Option2" << QStringLiteral("初审分") << "Text5" << QString();
    QTest::newRow("prior: number") << "Option2" << QStringLiteral("复审分") << "Text5" << QString();
    QTest::newRow("prior: date") << "Option2" << QStringLiteral("提交日期") << "Text5"
                                 << priorTitle;
}

void TstXlsToMdb::assignColumn() {
    QFETCH(QString, option);
    QFETCH(QString, column);
    QFETCH(QString, box);
    QFETCH(QString, refusalTitle);
    Fixture f;
    const QByteArray boxName = box.toLatin1();
    QString before;
    QString after;
    f.showAnd([&] {
        f.openSourceFolder();
        f.clickFile(QStringLiteral("评审项目.xls"));
        before = f.text(boxName.constData());
        f.clickColumn(option, column);
        after = f.text(boxName.constData());
    });
    if (refusalTitle.isEmpty()) {
        QVERIFY(f.boxes.shown.isEmpty());
        QCOMPARE(after, column);
        return;
    }
    // A refused column leaves the role's box as it was.
    QCOMPARE(after, before);
    QCOMPARE(f.boxes.shown.size(), 1);
    const FakeMessageBoxes::Shown &shown = f.boxes.shown.first();
    QCOMPARE(shown.icon, MessageBoxes::Icon::Critical);
    QCOMPARE(shown.title, refusalTitle);
    // Two ideographic spaces lead, one ends the first paragraph, CR LF twice follow it.
    QVERIFY(shown.text.startsWith(QStringLiteral("　　")));
    QVERIFY(shown.text.contains(QStringLiteral("　\r\n\r\n请另选其它字段")));
}

// Return on the current file opens it like a click. Space on column row 1, 项目名称, assigns it to
// Option0, which is checked from the start.
void TstXlsToMdb::keyboardOpensFileAndAssignsColumn() {
    Fixture f;
    QString count;
    QString name;
    f.showAnd([&] {
        f.openSourceFolder();
        QListWidget *files = f.control<QListWidget>("File1");
        files->setCurrentItem(
            files->findItems(QStringLiteral("评审项目.ods"), Qt::MatchExactly)[0]);
        QTest::keyClick(files, Qt::Key_Return);
        count = f.text("Text0");
        QListWidget *columns = f.control<QListWidget>("List1");
        columns->setCurrentRow(1);
        QTest::keyClick(columns, Qt::Key_Space);
        name = f.text("Text3");
    });
    QCOMPARE(count, QStringLiteral("30"));
    QCOMPARE(name, QStringLiteral("项目名称"));
}

void TstXlsToMdb::convertsEachFormat_data() {
    QTest::addColumn<QString>("file");
    // Two CSV encodings, UTF-8 and GB18030, must give the same database as the other formats.
    for (const char *name :
         {"评审项目.xls", "评审项目.xlsx", "评审项目.ods", "评审项目.csv", "评审项目-gb18030.csv"})
        QTest::newRow(name) << QString::fromUtf8(name);
}

// Assigns all three roles, converts, then checks the session and each stored row against the CSV
// source.
void TstXlsToMdb::convertsEachFormat() {
    QFETCH(QString, file);
    Fixture f;
    f.showAnd([&] {
        f.openSourceFolder();
        f.clickFile(file);
        f.clickColumn(QStringLiteral("Option0"), QStringLiteral("项目名称"));
        f.clickColumn(QStringLiteral("Option1"), QStringLiteral("发布者"));
        f.clickColumn(QStringLiteral("Option2"), QStringLiteral("初审分"));
        f.dialog->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    });
    QVERIFY(f.dialog->converted());
    QVERIFY(f.boxes.shown.isEmpty());
    // A successful conversion fills the session's database, path, file name and theme label.
    QVERIFY(f.session.database);
    const QString target =
        f.dataFolder + QFileInfo(file).completeBaseName() + QStringLiteral(".mdb");
    QCOMPARE(f.session.databasePath, target);
    QCOMPARE(f.session.fileName, QFileInfo(target).fileName());
    QCOMPARE(f.session.themeLabelText, QStringLiteral("【") + Theme + QStringLiteral("】"));

    // Every row whose name and publisher are filled, in sheet order.
    QVector<SourceRow> expected;
    // Rows with a blank name or publisher are left out, so the source's 30 rows give 27.
    for (const SourceRow &row : sourceRows()) {
        if (!row.name.trimmed().isEmpty() && !row.publisher.trimmed().isEmpty())
            expected.append(row);
    }
    QCOMPARE(expected.size(), 27);
    const auto items = f.session.database->allItems();
    QVERIFY(items);
    QCOMPARE(items->size(), expected.size());
    for (int i = 0; i < items->size(); ++i) {
        const ReviewItem &item = items->at(i);
        QCOMPARE(item.name.value_or(QString()), expected[i].name);
        QCOMPARE(item.publisher.value_or(QString()), expected[i].publisher);
        // An empty prior text gives no score; any other text gives the number expectedPrior holds,
        // stored as a float.
        const double prior = expectedPrior(expected[i].prior);
        QVERIFY(prior != -2);
        if (prior < 0) {
            QVERIFY(!item.priorScore.has_value());
        } else {
            QVERIFY(item.priorScore.has_value());
            QCOMPARE(*item.priorScore, float(prior));
        }
        // The conversion leaves the item id unset.
        QVERIFY(!item.itemId.has_value());
    }
    // The database can be opened again as any review database.
    QString error;
    QVERIFY2(ReviewDatabase::open(target, &error), qPrintable(error));
}

void TstXlsToMdb::missingRolesAndFailedSourceWarn_data() {
    QTest::addColumn<QString>("file");
    // Pairs of option name and column; an empty list assigns nothing.
    QTest::addColumn<QStringList>("assign");  // option, column pairs
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("no name") << QStringLiteral("评审项目.xls")
                             << QStringList{QStringLiteral("Option2"), QStringLiteral("初审分")}
                             << QStringLiteral("未指定项目名称")
                             << QStringLiteral("未指定“项目名称”。");
    QTest::newRow("no publisher") << QStringLiteral("评审项目.xls")
                                  << QStringList{QStringLiteral("Option0"),
                                                 QStringLiteral("项目名称")}
                                  << QStringLiteral("未指定发布者")
                                  << QStringLiteral("未指定“发布者”。");
    // A file that fails to open still leaves the dialog up, with a warning when confirming.
    QTest::newRow("wrong kind of file")
        << QStringLiteral("错误类型.xls") << QStringList{} << QStringLiteral("打开文件")
        << QStringLiteral("文件打开错误。");
}

void TstXlsToMdb::missingRolesAndFailedSourceWarn() {
    QFETCH(QString, file);
    QFETCH(QStringList, assign);
    QFETCH(QString, title);
    QFETCH(QString, text);
    Fixture f;
    bool stillShown = false;
    f.showAnd([&] {
        f.openSourceFolder();
        f.clickFile(file);
        // Steps two at a time through the pairs.
        for (int i = 0; i + 1 < assign.size(); i += 2)
            f.clickColumn(assign[i], assign[i + 1]);
        f.dialog->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        stillShown = f.dialog->isVisible();
    });
    // A warning keeps the dialog open; nothing is converted, and nothing is written to the data
    // folder.
    QVERIFY(stillShown);
    QVERIFY(!f.dialog->converted());
    QVERIFY(!f.boxes.shown.isEmpty());
    const FakeMessageBoxes::Shown &last = f.boxes.shown.last();
    QCOMPARE(last.icon, MessageBoxes::Icon::Exclamation);
    QCOMPARE(last.title, title);
    QCOMPARE(last.text, text);
    QVERIFY(!f.session.database);
    QVERIFY(QDir(f.dataFolder).entryList(QDir::Files).isEmpty());
    if (f.dialog->sourceOpenFailed()) {
        // The failed file was reported in the file choice box first.
        QCOMPARE(f.boxes.shown.first().title, FileChoiceTitle);
        QCOMPARE(f.boxes.shown.first().icon, MessageBoxes::Icon::Critical);
    }
}

// The roles are assigned on the first sheet of 多表.xlsx, then the second sheet is opened. It lacks
// those columns, and the conversion still succeeds with an empty database.
void TstXlsToMdb::sheetWithoutChosenColumnsGivesEmptyDatabase() {
    Fixture f;
    f.showAnd([&] {
        f.openSourceFolder();
        f.clickFile(QStringLiteral("多表.xlsx"));
        f.clickColumn(QStringLiteral("Option0"), QStringLiteral("项目名称"));
        f.clickColumn(QStringLiteral("Option1"), QStringLiteral("发布者"));
        QComboBox *combo = f.control<QComboBox>("Combo2");
        combo->setCurrentIndex(1);
        // OpenSheet is called directly with the combo's current text.
        f.dialog->OpenSheet(combo->currentText());
        f.dialog->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    });
    QVERIFY(f.dialog->converted());
    QVERIFY(f.session.database);
    QCOMPARE(f.session.database->itemCount(), std::optional<int>(0));
}

// A target in a folder that does not exist fails to open. The session's earlier database, its path
// and its one item must survive, and the folder must not be created.
void TstXlsToMdb::failingTargetWritesNoRow() {
    Fixture f;
    // The scoring window works on a database with one item.
    const QString previous = f.dir.path() + QStringLiteral("/前一个.mdb");
    f.session.database = ModJury::CreateReviewDatabase(previous, QStringLiteral("旧"), f.boxes);
    QVERIFY(f.session.database);
    QVERIFY(f.session.database->insertItem(QStringLiteral("旧项目"), QStringLiteral("旧发布者")));
    f.session.databasePath = previous;
    f.session.fileName = QStringLiteral("前一个.mdb");
    ReviewDatabase *before = f.session.database.get();
    bool stillShown = false;
    f.showAnd([&] {
        f.openSourceFolder();
        f.clickFile(QStringLiteral("评审项目.xls"));
        f.clickColumn(QStringLiteral("Option0"), QStringLiteral("项目名称"));
        f.clickColumn(QStringLiteral("Option1"), QStringLiteral("发布者"));
        // The parent folder does not exist, so the database cannot be created there.
        f.control<QLineEdit>("Text2")->setText(f.dir.path() +
                                               QStringLiteral("/没有的文件夹/新.mdb"));
        f.dialog->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        stillShown = f.dialog->isVisible();
    });
    QVERIFY(stillShown);
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown[0].title, QStringLiteral("数据库打开错误！"));
    QCOMPARE(f.boxes.shown[0].icon, MessageBoxes::Icon::Critical);
    QCOMPARE(f.session.database.get(), before);
    QCOMPARE(f.session.databasePath, previous);
    QCOMPARE(f.session.database->itemCount(), std::optional<int>(1));
    QVERIFY(!QFileInfo::exists(f.dir.path() + QStringLiteral("/没有的文件夹")));
}

// A No answer to the overwrite question keeps the existing file's bytes and opens no database.
void TstXlsToMdb::existingTargetIsKeptWithoutYes() {
    Fixture f;
    const QString target = f.dataFolder + QStringLiteral("评审项目.mdb");
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    // Answers the single question with No.
    f.boxes.answers = {false};
    bool stillShown = false;
    f.showAnd([&] {
        f.openSourceFolder();
        f.clickFile(QStringLiteral("评审项目.ods"));
        f.clickColumn(QStringLiteral("Option0"), QStringLiteral("项目名称"));
        f.clickColumn(QStringLiteral("Option1"), QStringLiteral("发布者"));
        f.dialog->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        stillShown = f.dialog->isVisible();
    });
    QVERIFY(stillShown);
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY(f.boxes.shown[0].question);
    // The question's default button must be No.
    QVERIFY(!f.boxes.shown[0].defaultYes);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("kept"));
    QVERIFY(!f.session.database);
}

// Command3 picks the target folder and shows it in Text1 and in its tooltip; an empty, cancelled
// answer keeps it. Once a source is open, Command4 puts the target file beside the source and sets
// Text1 back to the data folder.
void TstXlsToMdb::targetPathButtons() {
    Fixture f;
    const QString picked = f.dir.path() + QStringLiteral("/目标");
    f.picker.answers = {picked};
    QString folderAfterPick;
    QString fileAfterPick;
    QString fileAfterDefaults;
    QString folderAfterDefaults;
    f.showAnd([&] {
        // 恢复默认 before any source file changes only the folder box.
        f.dialog->restoreDefaults();
        QVERIFY(f.text("Text2").isEmpty());
        f.dialog->findChild<QPushButton *>(QStringLiteral("Command3"))->click();
        folderAfterPick = f.text("Text1");
        fileAfterPick = f.text("Text2");
        // An empty answer stands for a cancelled pick.
        f.picker.answers.append(QString());  // cancelled
        f.dialog->pickTargetFolder();
        QCOMPARE(f.text("Text1"), picked);
        f.openSourceFolder();
        f.clickFile(QStringLiteral("评审项目.xlsx"));
        f.dialog->findChild<QPushButton *>(QStringLiteral("Command4"))->click();
        fileAfterDefaults = f.text("Text2");
        folderAfterDefaults = f.text("Text1");
    });
    QCOMPARE(f.picker.requests[0].prompt,
             QStringLiteral("【请指定转换为评审数据库的文件存储目录……】"));
    QCOMPARE(folderAfterPick, picked);
    QCOMPARE(f.control<QLineEdit>("Text1")->toolTip(), picked);
    QVERIFY(fileAfterPick.isEmpty());
    // Beside the source workbook.
    QCOMPARE(fileAfterDefaults, f.sourceFolder + QStringLiteral("/评审项目.mdb"));
    QCOMPARE(folderAfterDefaults, f.dataFolder);
}

// Cancel and the window's close box both restore the session path and file name held when the
// dialog was shown; only the close box marks the dialog discarded.
void TstXlsToMdb::cancelAndCloseBoxRestorePath() {
    Fixture f;
    f.session.databasePath = QStringLiteral("/路径/原来.mdb");
    f.session.fileName = QStringLiteral("原来.mdb");
    f.showAnd([&] {
        // Changed while the dialog is up, so the restored value must come from before run().
        f.session.databasePath = QStringLiteral("/别的.mdb");
        f.dialog->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
    });
    QCOMPARE(f.session.databasePath, QStringLiteral("/路径/原来.mdb"));
    QVERIFY(!f.dialog->discarded());
    f.showAnd([&] {
        f.session.databasePath = QStringLiteral("/别的.mdb");
        f.dialog->close();
    });
    QCOMPARE(f.session.databasePath, QStringLiteral("/路径/原来.mdb"));
    QCOMPARE(f.session.fileName, QStringLiteral("原来.mdb"));
    QVERIFY(f.dialog->discarded());
}

// A full application object, since the dialog needs widgets.
QTEST_MAIN(TstXlsToMdb)
#include "tst_xlstomdb.moc"
