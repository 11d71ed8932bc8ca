/*
 * Drives the dialog that takes a review theme and then creates a new review database, opens an
 * existing one, or hands conversion of a spreadsheet over to another step. A Fixture builds the
 * dialog over a temporary data folder, with fake message boxes, a fake folder picker and a fixed
 * date source. Its run() shows the dialog modally and performs the test's actions from a
 * zero-delay timer inside the dialog's own event loop. Results are read from the ReviewSession
 * (database, path, file name, theme label), from what the fakes recorded, and from the files on
 * disk. Several tests show one dialog more than once to check what a later showing keeps.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "jury/reviewdb/evaluate.h"
#include "jury/reviewdb/modjury.h"
#include "mock/fakefolderpicker.h"
#include "mock/fakemessageboxes.h"
#include "shared/db/tabledatabase.h"

namespace {

// The title of the critical box that every refused file produces, whether it is not a database or
// has the wrong structure.
const QString OpenErrorTitle = QStringLiteral("数据库打开错误！");

// Returns an empty array when the file cannot be opened, so comparing a file's bytes before and
// after an action also covers a file that was never there.
QByteArray bytesOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Replaces any earlier content. It is used for placeholder .mdb files that only need to appear in
// listings, not to open.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A review database made outside the dialog.
void makeDatabase(const QString &path, const QString &theme) {
    // Creates a real database with a stored theme; on failure the creation error text becomes the
    // test message.
    QString error;
    std::unique_ptr<ReviewDatabase> db = ReviewDatabase::create(path, theme, &error);
    QVERIFY2(db, qPrintable(error));
}

// The dialog with its fakes in a private data folder, dated 9 March 2016.
struct Fixture {
    // The temporary folder and everything under it are removed with the Fixture. dataFolder ends
    // in a slash and does not exist until the dialog proposes its first name.
    QTemporaryDir dir;
    QString dataFolder;
    ReviewSession session;
    FakeMessageBoxes boxes;
    FakeFolderPicker picker;
    // handOvers counts calls of the conversion hand-over callback, and visibleAtHandOver records
    // whether the dialog was still on screen when it was called.
    int handOvers = 0;
    bool visibleAtHandOver = true;
    std::unique_ptr<Evaluate> dialog;

    Fixture() {
        dataFolder = dir.path() + QStringLiteral("/Data/");
        // The callback reads dialog through this; that works because the callback runs only when
        // OK is clicked on the conversion option, after construction has finished.
        dialog = std::make_unique<Evaluate>(session, dataFolder, boxes, picker, [this] {
            ++handOvers;
            visibleAtHandOver = dialog->isVisible();
        });
        // A fixed day makes the proposed file name predictable, ending in -01.mdb.
        dialog->setDateSource([] { return QDate(2016, 3, 9); });
    }

    // Controls are found by object name; qFatal stops the whole run when a name is not found,
    // since no later step could mean anything.
    template <typename T>
    T *child(const char *name) {
        T *widget = dialog->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("control %s missing", name);
        return widget;
    }
    QLineEdit *edit(const char *name) { return child<QLineEdit>(name); }
    QListWidget *list(const char *name) { return child<QListWidget>(name); }
    // Going through QAbstractButton lets the same call press both radio buttons and push buttons.
    void click(const char *name) { child<QAbstractButton>(name)->click(); }

    // Shows the dialog modally and runs actions inside it. Returns whether the dialog was still
    // open afterwards (it is then closed with Cancel).
    bool run(const std::function<void()> &actions) {
        // The timer has the dialog as its context and fires only once run() has entered the modal
        // loop. Because run() returns only after the dialog closes, the references captured in the
        // lambda stay valid. A false result means the actions themselves closed the dialog, for
        // example by a successful OK or by Cancel.
        bool stillOpen = false;
        QTimer::singleShot(0, dialog.get(), [&] {
            actions();
            stillOpen = dialog->isVisible();
            if (stillOpen)
                dialog->reject();
        });
        dialog->run();
        return stillOpen;
    }

    // Compares trimmed texts and returns the first row that matches, or nullptr when none does.
    QListWidgetItem *entry(const char *listName, const QString &text) {
        QListWidget *view = list(listName);
        for (int row = 0; row < view->count(); ++row) {
            if (view->item(row)->text().trimmed() == text)
                return view->item(row);
        }
        return nullptr;
    }
    QStringList entries(const char *listName) {
        QStringList texts;
        QListWidget *view = list(listName);
        for (int row = 0; row < view->count(); ++row)
            texts.append(view->item(row)->text().trimmed());
        return texts;
    }
    // Clicks the centre of the item's rectangle in the viewport, as a user would, so the list's
    // own click handling runs rather than a plain setCurrentItem.
    void clickEntry(const char *listName, const QString &text) {
        QListWidgetItem *item = entry(listName, text);
        QVERIFY2(item, qPrintable(text));
        QListWidget *view = list(listName);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualItemRect(item).center());
    }
    // The file choice on folder, through 选择路径.
    void showFolder(const QString &folder) {
        click("Option1");
        picker.answers = {folder};
        click("Command4");
    }
};

}  // namespace

class TstEvaluate : public QObject {
    Q_OBJECT
private slots:
    void controlsAsBuilt_data();
    void controlsAsBuilt();
    void framesShareOnePlaceAndFitTheirContents();
    void firstShowingProposesNameInDataFolder();
    void proposalUsesTodaysDate();
    void optionsShowTheirFrame_data();
    void optionsShowTheirFrame();
    void createsDatabaseWithTheme_data();
    void createsDatabaseWithTheme();
    void resetProposesNextFreeNumber();
    void laterShowingKeepsControls();
    void storageFolderIsCompleted();
    void browseSetsStorageFolder();
    void existingFileIsKeptUnlessReplaceConfirmed();
    void blankNameCreatesNothing();
    void opensDatabaseChosenInFileList();
    void openWithoutFileWarns();
    void foreignFileIsRefused_data();
    void foreignFileIsRefused();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void conversionIsHandedOver();
    void fileTypeListsFiles();
    void folderListShowsPathAndSubfolders();
    void enterOnFolderOpensItOnly();
    void cancelledPickerChangesNothing();
    void hoverShowsEntryUnderPointer();
    void driveListOffersMountedVolumes();
};

// Each row gives a control's object name, a property and its expected value, and the row is named
// "control property".
void TstEvaluate::controlsAsBuilt_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
    auto row = [](const char *control, const char *property, const QVariant &expected) {
        QTest::addRow("%s %s", control, property) << control << property << expected;
    };
    row("Evaluate", "windowTitle", QStringLiteral("系统初始设置：输入评审主题并选择评审数据库"));
    row("Label1", "text", QStringLiteral("评审主题"));
    row("Text1", "text", QStringLiteral("适用于项目评审、论文发布、歌手大赛、竞技娱乐等"));
    row("Text1", "maxLength", 25);
    row("Text1", "alignment", int(Qt::AlignCenter));
    row("Option3", "text",
        QStringLiteral("打开Excel评审项目文件（*.xls），并转换为评审项目数据库（*.mdb）"));
    row("Option1", "text", QStringLiteral("打开已存在的评审项目数据库（*.mdb）"));
    row("Option2", "text", QStringLiteral("建立一个新的评审项目数据库（*.mdb）"));
    row("Option2", "checked", true);
    row("Command1", "text", QStringLiteral("确 定"));
    row("Command2", "text", QStringLiteral("取 消"));
    row("Command4", "text", QStringLiteral("选择路径"));
    row("Command4", "toolTip", QStringLiteral("选择桌面、我的文档、网上邻居等特殊路径"));
    row("Combo1", "toolTip", QStringLiteral("文件类型"));
    row("Text3", "text", QStringLiteral("选定的评审数据库文件名"));  // design text
    row("Text3", "toolTip", QStringLiteral("选定的文件名"));
    row("Text3", "readOnly", true);
    row("Frame3", "title", QStringLiteral("新的评审项目数据库信息"));
    row("Label15", "text", QStringLiteral("存储路径"));
    row("Command3", "text", QStringLiteral("浏览"));
    row("Label2", "text", QStringLiteral("文 件 名"));
    row("Text2", "text", QStringLiteral("评审01"));  // design text
    row("Text2", "toolTip", QStringLiteral("评审结果（即评审项目数据库）文件名输入框，空无效。"));
    row("Command0", "text", QStringLiteral("重置"));
    row("Frame6", "toolTip", QStringLiteral("指定Excel源文件及转换后的Access目的文件"));
    row("Text5", "plainText",
        QStringLiteral("　　用户可将已存在的Excel评审项目文件（.xls）,转换为评审项目数据\n"
                       "库。在Excel源文件中，有多少列及列的顺序如何这些都不重要， 只要其\n"
                       "中对应有表示评审项目的“项目名称”、“发布者”及“初审分”这三列\n"
                       "（其中“初审分”一列也可有可无），而且这三列的列名称也不一定要完\n"
                       "全符合要求，这些问题将在后续的“设置转换后的评审数据库文件”时，\n"
                       "通过点击单选按钮及相应的列名称即可解决。\n"
                       "　　建议Excel源文件不要有空行，若转换后发现有空行，则可选择此空行\n"
                       "后，再点击“删除项目”键删除之。　　"));
    row("Text5", "readOnly", true);
}

void TstEvaluate::controlsAsBuilt() {
    QFETCH(QString, control);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    Fixture f;
    // The name Evaluate stands for the dialog itself; every other name is looked up among its
    // children.
    QObject *object = control == QLatin1String("Evaluate") ? static_cast<QObject *>(f.dialog.get())
                                                           : f.child<QObject>(qPrintable(control));
    QVariant value = object->property(qPrintable(property));
    // Only the horizontal bits and AlignVCenter are kept, so AlignCenter (AlignHCenter plus
    // AlignVCenter) compares equal however other alignment bits are set.
    if (property == QLatin1String("alignment"))
        value = int(value.value<Qt::Alignment>() & (Qt::AlignHorizontal_Mask | Qt::AlignVCenter));
    QCOMPARE(value, expected);
    // The dialog-wide checks (no maximise button, modal, the two file-type entries, a tooltip on
    // Text1) run only on the Evaluate row.
    if (control == QLatin1String("Evaluate")) {
        QVERIFY(!(f.dialog->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(f.dialog->isModal());
        auto *combo = f.child<QComboBox>("Combo1");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QStringLiteral("Access数据库(*.mdb)"));
        QCOMPARE(combo->itemText(1), QStringLiteral("所有文件(*.*)"));
        QVERIFY(!f.edit("Text1")->toolTip().isEmpty());
    }
}

void TstEvaluate::framesShareOnePlaceAndFitTheirContents() {
    Fixture f;
    // Geometry is checked inside run() because the layout settles only once the dialog is shown.
    f.run([&] {
        // Centred on the screen.
        const QPoint centre = f.dialog->screen()->availableGeometry().center();
        // The dialog's centre may sit up to 6 pixels (Manhattan distance) away from the centre of
        // the screen's available area.
        QVERIFY((f.dialog->geometry().center() - centre).manhattanLength() <= 6);
        QWidget *frame2 = f.child<QWidget>("Frame2");
        QWidget *frame3 = f.child<QWidget>("Frame3");
        QWidget *frame6 = f.child<QWidget>("Frame6");
        const int okTop = f.child<QWidget>("Command1")->geometry().top();

        f.click("Option1");
        QCOMPARE(frame2->geometry().bottom() < okTop, true);
        // The lists do not run into the controls below them.
        const QRect dir1 = f.list("Dir1")->geometry();
        // The folder list must show at least six text lines and stay clear of the file-type combo
        // beneath it.
        QVERIFY(dir1.height() >= 6 * f.list("Dir1")->fontMetrics().height());
        QVERIFY(!dir1.intersects(f.child<QWidget>("Combo1")->geometry()));
        QVERIFY(!f.list("File1")->geometry().intersects(f.edit("Text3")->geometry()));

        f.click("Option2");
        // The three option frames are placed at the same spot; each option shows its own frame in
        // that place.
        QCOMPARE(frame3->pos(), frame2->pos());
        // The new-database frame holds its two rows and no empty space.
        QCOMPARE(frame3->height(), frame3->sizeHint().height());

        f.click("Option3");
        QCOMPARE(frame6->pos(), frame2->pos());
        QVERIFY(frame6->geometry().bottom() < okTop);
        // All eight lines are shown as they are, without scrolling.
        auto *text5 = f.child<QPlainTextEdit>("Text5");
        // QTRY because scroll bar visibility is updated after layout. Eight blocks that take eight
        // lines means no line is wrapped.
        QTRY_VERIFY(!text5->verticalScrollBar()->isVisible());
        QVERIFY(!text5->horizontalScrollBar()->isVisible());
        QCOMPARE(text5->verticalScrollBar()->maximum(), 0);
        QCOMPARE(text5->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(text5->document()->blockCount(), 8);
        QCOMPARE(text5->document()->lineCount(), 8);
    });
}

void TstEvaluate::firstShowingProposesNameInDataFolder() {
    Fixture f;
    QVERIFY(f.run([&] {
        // On the first showing, the create option is selected, the storage folder is the data
        // folder, the name is built from the date with number 01, and no file is chosen yet.
        QVERIFY(f.child<QRadioButton>("Option2")->isChecked());
        QVERIFY(f.child<QWidget>("Frame3")->isVisible());
        QVERIFY(!f.child<QWidget>("Frame2")->isVisible());
        QVERIFY(!f.child<QWidget>("Frame6")->isVisible());
        QCOMPARE(f.edit("Text4")->text(), f.dataFolder);
        QCOMPARE(f.edit("Text2")->text(), QStringLiteral("评审-20160309-01.mdb"));
        QCOMPARE(f.edit("Text3")->text(), QString());
        QCOMPARE(f.child<QComboBox>("Combo1")->currentText(),
                 QStringLiteral("Access数据库(*.mdb)"));
    }));
    // The proposal made the data folder.
    QVERIFY(QDir(f.dataFolder).exists());
}

// Without setDateSource the dialog uses the current date; the fourth argument (the hand-over) is
// left out here.
void TstEvaluate::proposalUsesTodaysDate() {
    QTemporaryDir dir;
    ReviewSession session;
    FakeMessageBoxes boxes;
    FakeFolderPicker picker;
    Evaluate dialog(session, dir.path() + QStringLiteral("/Data/"), boxes, picker);
    const QDate before = QDate::currentDate();
    QString proposal;
    QTimer::singleShot(0, &dialog, [&] {
        proposal = dialog.findChild<QLineEdit *>(QStringLiteral("Text2"))->text();
        dialog.reject();
    });
    dialog.run();
    auto nameFor = [](const QDate &date) {
        return QStringLiteral("评审-") + date.toString(QStringLiteral("yyyyMMdd")) +
               QStringLiteral("-01.mdb");
    };
    // Either side of midnight.
    QVERIFY2(proposal == nameFor(before) || proposal == nameFor(QDate::currentDate()),
             qPrintable(proposal));
}

void TstEvaluate::optionsShowTheirFrame_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("frame");
    QTest::newRow("convert") << "Option3"
                             << "Frame6";
    QTest::newRow("open") << "Option1"
                          << "Frame2";
    QTest::newRow("create") << "Option2"
                            << "Frame3";
}

void TstEvaluate::optionsShowTheirFrame() {
    QFETCH(QString, option);
    QFETCH(QString, frame);
    Fixture f;
    f.run([&] {
        // Start from another option so that every option really switches.
        f.click(option == QLatin1String("Option3") ? "Option1" : "Option3");
        f.click(qPrintable(option));
        for (const char *name : {"Frame2", "Frame3", "Frame6"})
            QCOMPARE(f.child<QWidget>(name)->isVisible(), frame == QLatin1String(name));
    });
}

void TstEvaluate::createsDatabaseWithTheme_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("label");
    // The theme is stored trimmed, and the label wraps the trimmed theme in brackets; an empty
    // theme still creates the database and gives empty brackets.
    QTest::newRow("theme") << "学术年会论文评审"
                           << "【学术年会论文评审】";
    QTest::newRow("blanks trimmed") << "  歌手大赛  "
                                    << "【歌手大赛】";
    QTest::newRow("empty") << ""
                           << "【】";
}

void TstEvaluate::createsDatabaseWithTheme() {
    QFETCH(QString, theme);
    QFETCH(QString, label);
    Fixture f;
    // A false result means OK created the database and closed the dialog.
    QVERIFY(!f.run([&] {
        f.edit("Text1")->setText(theme);
        f.click("Command1");
    }));
    const QString path = f.dataFolder + QStringLiteral("评审-20160309-01.mdb");
    QVERIFY(QFile::exists(path));
    QVERIFY(f.boxes.shown.isEmpty());
    QVERIFY(!f.dialog->cancelled());
    QVERIFY(!f.dialog->openFailed());
    QVERIFY(f.session.database && f.session.database->isOpen());
    QCOMPARE(f.session.databasePath, QFileInfo(path).absoluteFilePath());
    QCOMPARE(f.session.fileName, QStringLiteral("评审-20160309-01.mdb"));
    QCOMPARE(f.session.themeLabelText, label);
    // A new database holds no items; itemCount returns an optional, so 0 is compared as
    // optional<int>(0).
    QCOMPARE(f.session.database->itemCount(), std::optional<int>(0));
    const std::optional<ThemeRow> stored = f.session.database->readTheme();
    QVERIFY(stored && stored->theme);
    QCOMPARE(*stored->theme, theme.trimmed());
}

// The first run creates the 01 file. On the second showing, reset puts back the data folder and
// proposes 02, because 01 now exists.
void TstEvaluate::resetProposesNextFreeNumber() {
    Fixture f;
    f.run([&] { f.click("Command1"); });
    QVERIFY(QFile::exists(f.dataFolder + QStringLiteral("评审-20160309-01.mdb")));
    QVERIFY(f.run([&] {
        f.edit("Text4")->setText(QStringLiteral("/elsewhere/"));
        f.click("Command0");
        QCOMPARE(f.edit("Text2")->text(), QStringLiteral("评审-20160309-02.mdb"));
        QCOMPARE(f.edit("Text4")->text(), f.dataFolder);
    }));
}

void TstEvaluate::laterShowingKeepsControls() {
    Fixture f;
    f.run([&] {
        f.edit("Text1")->setText(QStringLiteral("年会"));
        f.click("Command1");
    });
    // A later showing keeps the earlier theme and file name instead of proposing a new name.
    QVERIFY(f.run([&] {
        // The proposal is not made again, though 01 now exists.
        QCOMPARE(f.edit("Text2")->text(), QStringLiteral("评审-20160309-01.mdb"));
        QCOMPARE(f.edit("Text1")->text(), QStringLiteral("年会"));
        f.click("Option1");
    }));
    // Cancel (run's reject) does not undo the earlier Option1 click, so the next showing opens on
    // the file-list frame.
    const QString folder = f.dir.path() + QStringLiteral("/选过");
    QVERIFY(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/甲.mdb"), "x");
    writeFile(folder + QStringLiteral("/乙.mdb"), "x");
    QVERIFY(f.run([&] {
        QVERIFY(f.child<QRadioButton>("Option1")->isChecked());
        QVERIFY(f.child<QWidget>("Frame2")->isVisible());
        f.showFolder(folder);
        f.clickEntry("File1", QStringLiteral("乙.mdb"));
    }));
    // The chosen file is still the marked one, in the folder it was chosen in.
    QVERIFY(f.run([&] {
        QCOMPARE(f.edit("Text3")->text(), folder + QStringLiteral("/乙.mdb"));
        QVERIFY(f.list("File1")->currentItem());
        QCOMPARE(f.list("File1")->currentItem()->text(), QStringLiteral("乙.mdb"));
        QCOMPARE(f.list("Dir1")->currentItem()->data(Qt::UserRole + 1).toString(), folder);
    }));
}

void TstEvaluate::storageFolderIsCompleted() {
    Fixture f;
    const QString folder = f.dir.path() + QStringLiteral("/其它");
    QVERIFY(QDir().mkpath(folder));
    f.run([&] {
        // Blanks around both the folder and the name are trimmed, and .mdb is appended to a name
        // given without it; the folder without a trailing slash still gets a separator before the
        // file name.
        f.edit("Text4")->setText(QStringLiteral(" ") + folder + QStringLiteral(" "));
        f.edit("Text2")->setText(QStringLiteral(" 名单 "));
        f.click("Command1");
    });
    QVERIFY(QFile::exists(folder + QStringLiteral("/名单.mdb")));
    QCOMPARE(f.session.fileName, QStringLiteral("名单.mdb"));
    QCOMPARE(f.session.databasePath, folder + QStringLiteral("/名单.mdb"));
}

void TstEvaluate::browseSetsStorageFolder() {
    Fixture f;
    const QString folder = f.dir.path() + QStringLiteral("/选定");
    QVERIFY(QDir().mkpath(folder));
    // The browse button (Command3) asks the picker once, with its own prompt and the dialog as
    // owner; the chosen folder is put into Text4 with a trailing '/'.
    f.picker.answers = {folder};
    f.run([&] {
        f.click("Command3");
        QCOMPARE(f.edit("Text4")->text(), folder + QLatin1Char('/'));
        f.click("Command1");
    });
    QCOMPARE(f.picker.requests.size(), 1);
    QCOMPARE(f.picker.requests[0].prompt, QStringLiteral("请选择文件夹："));
    QCOMPARE(f.picker.requests[0].owner, f.dialog.get());
    QVERIFY(QFile::exists(folder + QStringLiteral("/评审-20160309-01.mdb")));
}

void TstEvaluate::existingFileIsKeptUnlessReplaceConfirmed() {
    Fixture f;
    QVERIFY(QDir().mkpath(f.dataFolder));
    const QString path = f.dataFolder + QStringLiteral("旧评审.mdb");
    makeDatabase(path, QStringLiteral("旧主题"));
    const QByteArray before = bytesOf(path);

    // The first run answers No to the replace question: the file keeps its bytes, the session
    // stays empty and the dialog stays open.
    f.boxes.answers = {false};
    QVERIFY(f.run([&] {
        f.edit("Text1")->setText(QStringLiteral("新主题"));
        f.edit("Text2")->setText(QStringLiteral("旧评审.mdb"));
        f.click("Command1");
    }));
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY(f.boxes.shown[0].question);
    QCOMPARE(f.boxes.shown[0].icon, MessageBoxes::Icon::Question);
    QCOMPARE(bytesOf(path), before);
    QVERIFY(!f.session.database);
    QVERIFY(f.session.databasePath.isEmpty());

    // The second showing still holds the same theme and name, so a bare OK with a Yes answer
    // replaces the file and stores the new theme.
    f.boxes.answers = {true};
    QVERIFY(!f.run([&] { f.click("Command1"); }));
    QVERIFY(f.session.database);
    QCOMPARE(f.session.themeLabelText, QStringLiteral("【新主题】"));
    QCOMPARE(f.session.database->readTheme()->theme, std::optional<QString>("新主题"));
}

void TstEvaluate::blankNameCreatesNothing() {
    Fixture f;
    // A name made only of blanks closes the dialog without a message box, a file or a session, and
    // does not count as cancelled.
    QVERIFY(!f.run([&] {
        f.edit("Text2")->setText(QStringLiteral("   "));
        f.click("Command1");
    }));
    QVERIFY(f.boxes.shown.isEmpty());
    QVERIFY(QDir(f.dataFolder).entryList(QDir::Files).isEmpty());
    QVERIFY(!f.session.database);
    QVERIFY(f.session.databasePath.isEmpty());
    QVERIFY(!f.dialog->cancelled());
}

void TstEvaluate::opensDatabaseChosenInFileList() {
    Fixture f;
    const QString folder = f.dir.path() + QStringLiteral("/会议");
    QVERIFY(QDir().mkpath(folder));
    makeDatabase(folder + QStringLiteral("/论文.mdb"), QStringLiteral("论文发布"));
    // Opening reads the theme stored in the chosen file for the session's label.
    QVERIFY(!f.run([&] {
        f.showFolder(folder);
        f.clickEntry("File1", QStringLiteral("论文.mdb"));
        QCOMPARE(f.edit("Text3")->text(), folder + QStringLiteral("/论文.mdb"));
        f.click("Command1");
    }));
    QVERIFY(f.boxes.shown.isEmpty());
    QVERIFY(!f.dialog->openFailed());
    QVERIFY(f.session.database && f.session.database->isOpen());
    QCOMPARE(f.session.databasePath, folder + QStringLiteral("/论文.mdb"));
    QCOMPARE(f.session.fileName, QStringLiteral("论文.mdb"));
    QCOMPARE(f.session.themeLabelText, QStringLiteral("【论文发布】"));
}

void TstEvaluate::openWithoutFileWarns() {
    Fixture f;
    // The open option with no file chosen shows an exclamation box and leaves the dialog open.
    QVERIFY(f.run([&] {
        f.click("Option1");
        f.click("Command1");
    }));
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown[0].icon, MessageBoxes::Icon::Exclamation);
    QCOMPARE(f.boxes.shown[0].title, QStringLiteral("打开评审数据库"));
    QCOMPARE(f.boxes.shown[0].text, QStringLiteral("请指定评审数据库文件。"));
}

// "text" is a file that is not a database at all; "structure" is a database whose three tables
// exist but each hold only a single column.
void TstEvaluate::foreignFileIsRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a database") << "text";
    QTest::newRow("table missing") << "structure";
}

void TstEvaluate::foreignFileIsRefused() {
    QFETCH(QString, kind);
    Fixture f;
    // A database in use before, which stays in use.
    f.run([&] {
        f.edit("Text1")->setText(QStringLiteral("原主题"));
        f.click("Command1");
    });
    ReviewDatabase *before = f.session.database.get();
    QVERIFY(before);
    const QString pathBefore = f.session.databasePath;

    const QString folder = f.dir.path() + QStringLiteral("/外来");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/外来.mdb");
    if (kind == QLatin1String("text")) {
        writeFile(path, QByteArray("这不是数据库\n").repeated(100));
    } else {
        DbError error;
        std::unique_ptr<TableDatabase> db = TableDatabase::create(path, &error);
        QVERIFY(db);
        QVERIFY(db->execute(QStringLiteral("create table[评审项目]([项目ID]TEXT(5))")));
        QVERIFY(db->execute(QStringLiteral("create table[评委评分]([项目ID]text(5))")));
        QVERIFY(db->execute(QStringLiteral("create table[评审形式]([评审名称]TEXT(50))")));
    }
    const QByteArray bytes = bytesOf(path);

    // Clears anything recorded by the first run so that exactly one box is counted for the refused
    // file.
    f.boxes.shown.clear();
    QVERIFY(!f.run([&] {
        f.showFolder(folder);
        f.clickEntry("File1", QStringLiteral("外来.mdb"));
        f.click("Command1");
    }));
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown[0].title, OpenErrorTitle);
    QCOMPARE(f.boxes.shown[0].icon, MessageBoxes::Icon::Critical);
    if (kind == QLatin1String("structure")) {
        QCOMPARE(
            f.boxes.shown[0].text,
            QStringLiteral("打开的数据库结构不符合本系统要求，请另选其它文件或建立新的评审数据。"));
    } else {
        QVERIFY(!f.boxes.shown[0].text.isEmpty());
        // A file that is not a database must get a message other than the structure text.
        QVERIFY(f.boxes.shown[0].text != ModJury::StructureMismatchText);
    }
    // After a refusal, openFailed is set and the theme label is cleared while the session keeps
    // its database, and the refused file is not written to.
    QVERIFY(f.dialog->openFailed());
    QVERIFY(!f.dialog->cancelled());
    QCOMPARE(f.session.themeLabelText, QString());
    QCOMPARE(f.session.database.get(), before);
    QCOMPARE(f.session.databasePath, pathBefore);
    QCOMPARE(bytesOf(path), bytes);
}

void TstEvaluate::cancelChangesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("取 消") << "button";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("close box") << "close";
}

// Each of the three ways to cancel marks the dialog cancelled, shows no box, leaves the session as
// it was and creates no file from Text2.
void TstEvaluate::cancelChangesNothing() {
    QFETCH(QString, how);
    Fixture f;
    f.run([&] {
        f.edit("Text1")->setText(QStringLiteral("原主题"));
        f.click("Command1");
    });
    ReviewDatabase *before = f.session.database.get();
    const QString pathBefore = f.session.databasePath;
    const QString nameBefore = f.session.fileName;
    makeDatabase(f.dataFolder + QStringLiteral("另一个.mdb"), QStringLiteral("另一个"));

    QVERIFY(!f.run([&] {
        f.showFolder(f.dataFolder);
        f.clickEntry("File1", QStringLiteral("另一个.mdb"));
        f.edit("Text2")->setText(QStringLiteral("不应建立.mdb"));
        if (how == QLatin1String("button"))
            f.click("Command2");
        else if (how == QLatin1String("escape"))
            QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
        else
            f.dialog->close();
    }));
    QVERIFY(f.dialog->cancelled());
    QVERIFY(f.boxes.shown.isEmpty());
    QCOMPARE(f.session.database.get(), before);
    QCOMPARE(f.session.databasePath, pathBefore);
    QCOMPARE(f.session.fileName, nameBefore);
    QCOMPARE(f.session.themeLabelText, QStringLiteral("【原主题】"));
    QVERIFY(!QFile::exists(f.dataFolder + QStringLiteral("不应建立.mdb")));

    // A file chosen before Cancel is what a later OK opens, not the database in use.
    QVERIFY(!f.run([&] { f.click("Command1"); }));
    QCOMPARE(f.session.fileName, QStringLiteral("另一个.mdb"));
    QCOMPARE(f.session.themeLabelText, QStringLiteral("【另一个】"));
}

// OK on the conversion option hides the dialog and then calls the hand-over exactly once; nothing
// is created or opened.
void TstEvaluate::conversionIsHandedOver() {
    Fixture f;
    QVERIFY(!f.run([&] {
        f.click("Option3");
        f.click("Command1");
    }));
    QCOMPARE(f.handOvers, 1);
    QVERIFY(!f.visibleAtHandOver);
    QVERIFY(!f.dialog->cancelled());
    QVERIFY(!f.session.database);
    QVERIFY(f.session.databasePath.isEmpty());
    QVERIFY(QDir(f.dataFolder).entryList(QDir::Files).isEmpty());

    // Without a conversion to hand over to, OK only closes the dialog.
    ReviewSession session;
    FakeMessageBoxes boxes;
    FakeFolderPicker picker;
    // Built without a hand-over and shown directly rather than through Fixture::run, so nothing
    // but OK can close it; OK on conversion then only closes it.
    Evaluate plain(session, f.dataFolder, boxes, picker);
    QTimer::singleShot(0, &plain, [&] {
        plain.findChild<QRadioButton *>(QStringLiteral("Option3"))->click();
        plain.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    });
    plain.run();
    QVERIFY(!plain.isVisible());
    QVERIFY(!session.database);
    QVERIFY(boxes.shown.isEmpty());
}

void TstEvaluate::fileTypeListsFiles() {
    Fixture f;
    const QString folder = f.dir.path() + QStringLiteral("/类型");
    // A folder named like a database file checks that only files are listed.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/子文件夹.mdb")));
    for (const char *name : {"a.mdb", "B.MDB", "c.txt", "无扩展名"})
        writeFile(folder + QLatin1Char('/') + QString::fromUtf8(name), "x");
    f.run([&] {
        f.showFolder(folder);
        // The first file type matches .mdb in any letter case; the second lists every file;
        // switching back gives the first listing again.
        QCOMPARE(f.entries("File1"), QStringList({"a.mdb", "B.MDB"}));
        f.child<QComboBox>("Combo1")->setCurrentIndex(1);
        QCOMPARE(f.entries("File1"), QStringList({"a.mdb", "B.MDB", "c.txt", "无扩展名"}));
        f.child<QComboBox>("Combo1")->setCurrentIndex(0);
        QCOMPARE(f.entries("File1"), QStringList({"a.mdb", "B.MDB"}));
    });
}

void TstEvaluate::folderListShowsPathAndSubfolders() {
    Fixture f;
    const QString folder = f.dir.path() + QStringLiteral("/上层");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/下层")));
    writeFile(folder + QStringLiteral("/上.mdb"), "x");
    writeFile(folder + QStringLiteral("/下层/下.mdb"), "x");
    f.run([&] {
        f.showFolder(folder);
        const QStringList dirs = f.entries("Dir1");
        // Dir1 starts at the root, passes through the folders down to the chosen one, and ends
        // with its subfolders; File1 shows only the chosen folder's files.
        QCOMPARE(dirs.first(), QStringLiteral("/"));
        QVERIFY(dirs.contains(QStringLiteral("上层")));
        QCOMPARE(dirs.last(), QStringLiteral("下层"));
        QCOMPARE(f.entries("File1"), QStringList({"上.mdb"}));

        // A click on a subfolder lists its files; a file there is chosen with that folder.
        f.clickEntry("Dir1", QStringLiteral("下层"));
        QCOMPARE(f.entries("File1"), QStringList({"下.mdb"}));
        f.clickEntry("File1", QStringLiteral("下.mdb"));
        QCOMPARE(f.edit("Text3")->text(), folder + QStringLiteral("/下层/下.mdb"));

        // A double click opens it.
        QListWidget *dir1 = f.list("Dir1");
        QTest::mouseDClick(dir1->viewport(), Qt::LeftButton, {},
                           dir1->visualItemRect(f.entry("Dir1", QStringLiteral("下层"))).center());
        QTRY_COMPARE(f.entries("Dir1").last(), QStringLiteral("下层"));
        QTRY_VERIFY(f.entries("Dir1").contains(QStringLiteral("上层")));
        QCOMPARE(f.entries("Dir1").size(), f.entries("Dir1").indexOf(QStringLiteral("下层")) + 1);
        QCOMPARE(f.entries("File1"), QStringList({"下.mdb"}));
    });
}

// Return on a folder row enters that folder without accepting the dialog. The dialog is then
// closed by run's reject, so the file chosen earlier is never opened.
void TstEvaluate::enterOnFolderOpensItOnly() {
    Fixture f;
    const QString folder = f.dir.path() + QStringLiteral("/键盘");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/子")));
    writeFile(folder + QStringLiteral("/子/甲.mdb"), "x");
    makeDatabase(folder + QStringLiteral("/已选.mdb"), QStringLiteral("已选"));
    QVERIFY(f.run([&] {
        f.showFolder(folder);
        f.clickEntry("File1", QStringLiteral("已选.mdb"));
        // Enter on a folder opens that folder; it is not the dialog's OK.
        QListWidget *dir1 = f.list("Dir1");
        dir1->setFocus();
        dir1->setCurrentItem(f.entry("Dir1", QStringLiteral("子")));
        QTest::keyClick(dir1, Qt::Key_Return);
        QTRY_COMPARE(f.entries("Dir1").last(), QStringLiteral("子"));
        QCOMPARE(f.entries("File1"), QStringList({"甲.mdb"}));
        QVERIFY(f.dialog->isVisible());
    }));
    QVERIFY(!f.session.database);
    QVERIFY(f.boxes.shown.isEmpty());
}

void TstEvaluate::cancelledPickerChangesNothing() {
    Fixture f;
    // With no answers queued the picker behaves as cancelled, so both the source-folder and
    // storage-folder requests leave the lists and Text4 unchanged.
    f.run([&] {
        f.click("Option1");
        const QStringList dirs = f.entries("Dir1");
        const QString storage = f.edit("Text4")->text();
        f.click("Command4");
        f.click("Command3");
        QCOMPARE(f.entries("Dir1"), dirs);
        QCOMPARE(f.edit("Text4")->text(), storage);
    });
    QCOMPARE(f.picker.requests.size(), 2);
    QCOMPARE(f.picker.requests[0].prompt, QStringLiteral("【请指定源文件路径……】"));
    QCOMPARE(f.picker.requests[1].prompt, QStringLiteral("请选择文件夹："));
}

void TstEvaluate::hoverShowsEntryUnderPointer() {
    Fixture f;
    const QString folder = f.dir.path() + QStringLiteral("/悬停");
    QVERIFY(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/甲.mdb"), "x");
    f.run([&] {
        f.showFolder(folder);
        // Sends a synthetic MouseMove to the list's viewport and returns the tooltip the list then
        // carries.
        auto hover = [&](const char *listName, const QPoint &at) {
            QWidget *viewport = f.list(listName)->viewport();
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            return f.list(listName)->toolTip();
        };
        QListWidget *file1 = f.list("File1");
        QCOMPARE(hover("File1", file1->visualItemRect(file1->item(0)).center()),
                 QStringLiteral("甲.mdb"));
        // A point near the bottom of the viewport, below the only file, gives an empty tooltip.
        QCOMPARE(hover("File1", QPoint(5, file1->viewport()->height() - 3)), QString());
        QListWidget *dir1 = f.list("Dir1");
        const QRect last = dir1->visualItemRect(dir1->item(dir1->count() - 1));
        // The last Dir1 row is the chosen folder, and its tooltip is that folder's full path.
        QCOMPARE(hover("Dir1", last.center()), folder);
    });
}

void TstEvaluate::driveListOffersMountedVolumes() {
    // volumeRoots starts with the root and leaves out /proc and /sys; each root must be an
    // existing directory.
    const QStringList roots = Evaluate::volumeRoots();
    QCOMPARE(roots.first(), QStringLiteral("/"));
    for (const QString &root : roots) {
        QVERIFY2(
            !root.startsWith(QLatin1String("/proc")) && !root.startsWith(QLatin1String("/sys")),
            qPrintable(root));
        QVERIFY(QFileInfo(root).isDir());
    }
    // Choosing a folder shows its volume in the drive list.
    Fixture f;
    f.run([&] {
        f.showFolder(f.dir.path());
        const QString volume = f.child<QComboBox>("Drive1")->currentData().toString();
        QVERIFY(roots.contains(volume));
        // The '/' appended to the volume keeps a root such as /tmp from matching a folder that
        // only begins with the same letters.
        QVERIFY(volume == QLatin1String("/") || f.dir.path().startsWith(volume + '/'));
    });
}

QTEST_MAIN(TstEvaluate)
#include "tst_evaluate.moc"
