/*
 * A modal dialog that turns a spreadsheet into a review database. The user browses the folder and
 * file lists and clicks a file, which opens a SpreadsheetSource and its first sheet. The sheet's
 * columns are listed; choosing a radio button and then clicking a column assigns it to item name,
 * publisher or prior score. Confirm packs these choices into a ConversionChoice for
 * SpreadsheetConversion::ConvertSpreadsheet, with a delayed progress dialog. run() starts each
 * showing and saves the session's database path and file name, which cancel, Esc and the close box
 * put back.
 */
#include "xlstomdb.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "jury/reviewdb/evaluate.h"
#include "jury/reviewdb/folderlists.h"
#include "jury/reviewdb/plaintext.h"
#include "shared/desktop/appdir.h"
#include "shared/desktop/delayedprogress.h"
#include "shared/desktop/messageboxes.h"
#include "shared/desktop/programsetup.h"

namespace {

// Starting text of the target folder box. The constructor replaces it with the data folder right
// after buildControls.
const QString TargetFolderStart = QStringLiteral("请点击“指定路径”键，指定数据库存储位置。");

// Only the frame's caption is blue; the controls inside keep the usual text colour.
void makeBlueCaption(QGroupBox *frame) {
    // Children take the frame's palette, so the usual colour is read before the frame turns blue
    // and is then given back to each direct child.
    const QColor usual = frame->palette().color(QPalette::WindowText);
    QPalette blue = frame->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    frame->setPalette(blue);
    for (QWidget *child : frame->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        QPalette own = child->palette();
        own.setColor(QPalette::WindowText, usual);
        child->setPalette(own);
    }
}

}  // namespace

// The session, message boxes and picker are kept by reference. theme is called only when a
// conversion starts.
XlsToMdb::XlsToMdb(ReviewSession &session, const QString &dataFolder, MessageBoxes &boxes,
                   FolderPicker &picker, std::function<QString()> theme, QWidget *parent)
    : QDialog(parent),
      m_session(session),
      m_dataFolder(dataFolder),
      m_boxes(boxes),
      m_picker(picker),
      m_theme(std::move(theme)) {
    setObjectName(QStringLiteral("XlsToMdb"));
    setWindowTitle(QStringLiteral("将Excel评审项目文件（*.xls）转换为评审项目数据库（*.mdb）"));
    // No maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFont(suiteFont(QStringLiteral("宋体"), 10.5));
    buildControls();
    // Created: the target folder box shows the default folder of new databases.
    m_text1->setText(m_dataFolder);
}

XlsToMdb::~XlsToMdb() = default;

// Builds the source, worksheet and target frames and the two buttons, lays them out, fixes the
// dialog's size, then connects the handlers and sets the tab order. All widgets are owned through
// Qt parenting.
void XlsToMdb::buildControls() {
    // Source file: volume, folder and file lists.
    m_frame2 = new QGroupBox(QStringLiteral("选择Excel源文件"), this);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    // makeControls returns the drive list, pick button, folder list and file list, together with
    // the FolderLists object that keeps them in step.
    const FolderLists::Controls made =
        FolderLists::makeControls(m_frame2, QStringLiteral("Command0"), 6, this);
    m_drive1 = made.drive;
    m_command0 = made.pick;
    m_dir1 = made.folders;
    m_file1 = made.files;
    m_lists = made.lists;
    // Excel workbooks of both generations, OpenDocument spreadsheets and CSV lists.
    m_lists->setPatterns({QStringLiteral("*.xls"), QStringLiteral("*.xlsx"),
                          QStringLiteral("*.ods"), QStringLiteral("*.csv")});
    // The lambda reads m_sourcePath each time, so the lists mark whatever file is open at that
    // moment.
    m_lists->setMarkedFile([this] { return m_sourcePath; });

    auto *driveRow = new QHBoxLayout;
    driveRow->addWidget(m_drive1, 1);
    driveRow->addWidget(m_command0);
    auto *sourceLists = new QHBoxLayout;
    sourceLists->addWidget(m_dir1, 1);
    sourceLists->addWidget(m_file1, 1);
    auto *source = new QVBoxLayout(m_frame2);
    source->addLayout(driveRow);
    source->addLayout(sourceLists, 1);

    // Worksheet: choice, column list and row count.
    m_frame1 = new QGroupBox(QStringLiteral("选择Excel工作表"), this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_combo2 = new QComboBox(m_frame1);
    m_combo2->setObjectName(QStringLiteral("Combo2"));
    m_combo2->setEditable(false);
    m_combo2->setToolTip(QStringLiteral("数据库表"));
    m_combo2->setAccessibleName(QStringLiteral("数据库表"));
    m_list1 = new QListWidget(m_frame1);
    m_list1->setObjectName(QStringLiteral("List1"));
    m_list1->setToolTip(QStringLiteral("字段信息（名称、类型、长度）"));
    m_list1->setAccessibleName(QStringLiteral("字段信息（名称、类型、长度）"));
    m_label3 = new QLabel(QStringLiteral("表中记录数"), m_frame1);
    m_label3->setObjectName(QStringLiteral("Label3_1"));
    m_text0 = new QLineEdit(m_frame1);
    m_text0->setObjectName(QStringLiteral("Text0"));
    m_text0->setReadOnly(true);
    m_text0->setAlignment(Qt::AlignCenter);
    m_text0->setFont(suiteFont(QStringLiteral("宋体"), 12, true));
    m_text0->setToolTip(QStringLiteral("记录数"));
    m_label3->setBuddy(m_text0);

    auto *countRow = new QHBoxLayout;
    countRow->addWidget(m_label3);
    countRow->addWidget(m_text0, 1);
    auto *sheet = new QVBoxLayout(m_frame1);
    sheet->addWidget(m_combo2);
    sheet->addWidget(m_list1, 1);
    sheet->addLayout(countRow);

    // Target file and column roles.
    m_frame3 = new QGroupBox(QStringLiteral("设置转换后的评审数据库文件"), this);
    m_frame3->setObjectName(QStringLiteral("Frame3"));
    m_label1 = new QLabel(QStringLiteral("存贮路径"), m_frame3);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_text1 = new QLineEdit(TargetFolderStart, m_frame3);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setToolTip(QStringLiteral("目的文件路径"));
    m_label1->setBuddy(m_text1);
    m_command3 = new QPushButton(QStringLiteral("指定路径"), m_frame3);
    m_command3->setObjectName(QStringLiteral("Command3"));
    m_command3->setToolTip(QStringLiteral("选择存贮路径"));
    // With no button set to auto-default, Enter in a line edit does not press a button.
    m_command3->setAutoDefault(false);
    m_label2 = new QLabel(QStringLiteral("存储文件"), m_frame3);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_text2 = new QLineEdit(m_frame3);
    m_text2->setObjectName(QStringLiteral("Text2"));
    m_text2->setToolTip(QStringLiteral("目的文件名"));
    m_label2->setBuddy(m_text2);
    m_command4 = new QPushButton(QStringLiteral("恢复默认"), m_frame3);
    m_command4->setObjectName(QStringLiteral("Command4"));
    m_command4->setToolTip(QStringLiteral("系统默认用源表名作为文件名及新表名"));
    m_command4->setAutoDefault(false);

    m_option0 = new QRadioButton(QStringLiteral("评审项目"), m_frame3);
    m_option0->setObjectName(QStringLiteral("Option0"));
    m_option0->setChecked(true);
    m_text3 = new QLineEdit(SpreadsheetConversion::ItemNamePrompt, m_frame3);
    m_text3->setObjectName(QStringLiteral("Text3"));
    m_text3->setReadOnly(true);
    m_text3->setToolTip(
        QStringLiteral("点击左边按钮后，再点击右上角Excel工作表中的评审项目列名称作为评审项目名称。"
                       "这是必选动作。"));
    m_text3->setAccessibleName(QStringLiteral("评审项目"));
    m_option1 = new QRadioButton(QStringLiteral("发 布 者"), m_frame3);
    m_option1->setObjectName(QStringLiteral("Option1"));
    m_text4 = new QLineEdit(SpreadsheetConversion::PublisherPrompt, m_frame3);
    m_text4->setObjectName(QStringLiteral("Text4"));
    m_text4->setReadOnly(true);
    m_text4->setToolTip(QStringLiteral(
        "点击左边按钮后，再点击右上角Excel工作表中的发布者列名称作为发布者名称。这是必选动作。"));
    m_text4->setAccessibleName(QStringLiteral("发 布 者"));
    m_option2 = new QRadioButton(QStringLiteral("初 审 分"), m_frame3);
    m_option2->setObjectName(QStringLiteral("Option2"));
    m_text5 = new QLineEdit(SpreadsheetConversion::PriorScorePrompt, m_frame3);
    m_text5->setObjectName(QStringLiteral("Text5"));
    m_text5->setReadOnly(true);
    m_text5->setToolTip(
        QStringLiteral("点击左边按钮后，再点击右上角Excel工作表中的初审分列名称作为初审分名称。如果"
                       "没有初审分，可忽略不做。"));
    m_text5->setAccessibleName(QStringLiteral("初 审 分"));
    // The prompts are longer than the boxes: show their beginning.
    for (QLineEdit *box : {m_text1, m_text3, m_text4, m_text5})
        box->setCursorPosition(0);

    auto *target = new QGridLayout(m_frame3);
    target->setVerticalSpacing(4);
    target->addWidget(m_label1, 0, 0);
    target->addWidget(m_text1, 0, 1);
    target->addWidget(m_command3, 0, 2);
    target->addWidget(m_label2, 1, 0);
    target->addWidget(m_text2, 1, 1);
    target->addWidget(m_command4, 1, 2);
    target->addWidget(m_option0, 2, 0);
    target->addWidget(m_text3, 2, 1, 1, 2);
    target->addWidget(m_option1, 3, 0);
    target->addWidget(m_text4, 3, 1, 1, 2);
    target->addWidget(m_option2, 4, 0);
    target->addWidget(m_text5, 4, 1, 1, 2);
    target->setColumnStretch(1, 1);

    // The two buttons with pictures, lower right.
    m_command1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                                 QStringLiteral("确　定"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setAutoDefault(false);
    m_command2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                 QStringLiteral("取  消"), this);
    m_command2->setObjectName(QStringLiteral("Command2"));
    m_command2->setAutoDefault(false);
    for (QPushButton *button : {m_command1, m_command2}) {
        button->setIconSize(QSize(24, 24));
        button->setMinimumHeight(40);
    }
    auto *buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_command1);
    buttons->addSpacing(8);
    buttons->addWidget(m_command2);
    buttons->addStretch(1);

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_frame2, 0, 0);
    grid->addWidget(m_frame1, 0, 1, 1, 2);
    grid->addWidget(m_frame3, 1, 0, 1, 2);
    grid->addLayout(buttons, 1, 2);
    grid->setColumnStretch(0, 5);
    grid->setColumnStretch(1, 4);
    grid->setRowStretch(0, 1);

    // Ignored sizing stops long contents from widening the dialog. The minimum fits five rows:
    // with a 12-pixel font and a 1-pixel frame, 5 * 14 + 2 = 72.
    for (QListWidget *list : {m_dir1, m_file1, m_list1}) {
        list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        list->setMinimumHeight(5 * (list->fontMetrics().height() + 2) + 2 * list->frameWidth());
    }
    for (QGroupBox *frame : {m_frame2, m_frame1, m_frame3})
        makeBlueCaption(frame);
    // The dialog cannot be resized. It is at least 513 by 344, or larger if the layout needs more
    // room.
    setFixedSize(sizeHint().expandedTo(QSize(513, 344)));

    // Enter and Space on a file or a column entry act as a click, for keyboard users.
    m_file1->installEventFilter(this);
    m_list1->installEventFilter(this);
    connect(m_command0, &QPushButton::clicked, this, [this] { pickSourceFolder(); });
    connect(m_file1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { OpenSourceFile(item->text()); });
    connect(m_combo2, &QComboBox::textActivated, this,
            [this](const QString &name) { OpenSheet(name); });
    connect(m_list1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { AssignColumn(item->text()); });
    connect(m_command3, &QPushButton::clicked, this, [this] { pickTargetFolder(); });
    connect(m_command4, &QPushButton::clicked, this, [this] { restoreDefaults(); });
    connect(m_command1, &QPushButton::clicked, this, [this] { ConvertSpreadsheet(); });
    connect(m_command2, &QPushButton::clicked, this, [this] { cancel(); });

    // Tab moves through the controls in this list's order.
    const QList<QWidget *> order = {m_drive1,   m_command0, m_dir1,     m_file1,    m_combo2,
                                    m_list1,    m_text0,    m_text1,    m_command3, m_text2,
                                    m_command4, m_option0,  m_text3,    m_option1,  m_text4,
                                    m_option2,  m_text5,    m_command1, m_command2};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void XlsToMdb::run() {
    // Every opening remembers the scoring window's database, for 取  消 and the close box.
    m_savedDatabasePath = m_session.databasePath;
    m_savedFileName = m_session.fileName;
    m_converted = false;
    // The first showing starts the lists at the current folder and centres the dialog on its
    // screen. Later showings keep the position and only refresh the lists.
    if (!m_shownBefore) {
        m_lists->start(QDir::cleanPath(QDir::currentPath()));
        if (QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    } else {
        m_lists->refresh();
    }
    m_shownBefore = true;
    // Blocks until done() is called by a conversion, cancel, Esc or the close box.
    exec();
}

QString XlsToMdb::databaseNameFor(const QString &fileName) {
    // The extension goes, whatever its length: items.xlsx proposes items.mdb.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot > 0 ? fileName.left(dot) : fileName) + QStringLiteral(".mdb");
}

void XlsToMdb::closeSource() {
    // m_sheet came from m_source, so both are cleared together.
    m_sheet = nullptr;
    m_source.reset();
}

// Proposes a target name in the data folder, clears the sheet list, column list and count, then
// opens the file. If opening fails, the reason is shown and m_sourceOpenFailed is set.
void XlsToMdb::OpenSourceFile(const QString &listedName) {
    if (listedName.trimmed().isEmpty())
        return;
    // The name is taken as listed: on this system a file name may begin or end with blanks.
    m_sourcePath = withTrailingSlash(m_lists->fileFolder()) + listedName;
    // The proposal is built from m_dataFolder, not from the target folder box.
    m_text2->setText(m_dataFolder + databaseNameFor(listedName));
    closeSource();
    m_list1->clear();
    m_combo2->clear();
    m_text0->clear();
    // Passed to the conversion, which can then tell a failed open apart from no file chosen.
    m_sourceOpenFailed = false;

    QString error;
    m_source = SpreadsheetSource::open(m_sourcePath, &error);
    if (!m_source) {
        m_sourceOpenFailed = true;
        m_boxes.show(MessageBoxes::Icon::Critical, QStringLiteral("文件选择"), error);
        return;
    }
    const QStringList names = m_source->sheetNames();
    {
        // Signals stay blocked while the sheet names are added. The first sheet is then opened
        // directly below.
        const QSignalBlocker blocker(m_combo2);
        m_combo2->addItems(names);
        m_combo2->setCurrentIndex(names.isEmpty() ? -1 : 0);
    }
    if (!names.isEmpty())
        OpenSheet(names.first());
}

// Lists the columns and row count of the named sheet. With no open source, or a sheet the source
// cannot give, it shows a message instead.
void XlsToMdb::OpenSheet(const QString &sheetName) {
    if (sheetName.trimmed().isEmpty())
        return;
    m_list1->clear();
    m_sheet = m_source ? m_source->sheet(sheetName) : nullptr;
    if (!m_sheet) {
        m_boxes.show(
            MessageBoxes::Icon::Critical, QStringLiteral("数据表选择"),
            QStringLiteral("工作表“%1”无法读取：源文件已关闭，请重新点击源文件。").arg(sheetName));
        return;
    }
    m_text0->setText(QString::number(m_sheet->rows.size()));
    m_list1->addItems(SpreadsheetConversion::fieldEntries(m_sheet->columns));
}

// The role comes from the checked radio button. The column is checked against that role's accepted
// types before its name goes into the role's box.
void XlsToMdb::AssignColumn(const QString &entry) {
    using SpreadsheetConversion::Role;
    const QString type = SpreadsheetConversion::typePart(entry);
    const QString name = SpreadsheetConversion::columnName(entry);
    Role role = Role::ItemName;
    QLineEdit *box = m_text3;
    if (m_option1->isChecked()) {
        role = Role::Publisher;
        box = m_text4;
    } else if (m_option2->isChecked()) {
        role = Role::PriorScore;
        box = m_text5;
    } else if (!m_option0->isChecked()) {
        // No radio button checked: the click assigns nothing.
        return;
    }
    if (!SpreadsheetConversion::accepts(role, type)) {
        m_boxes.show(MessageBoxes::Icon::Critical, SpreadsheetConversion::refusalTitle(role),
                     SpreadsheetConversion::refusalText(role));
        return;
    }
    box->setText(name);
    box->setCursorPosition(0);
    if (role == Role::PriorScore)
        m_priorScoreType = type;
}

void XlsToMdb::pickTargetFolder() {
    const QString folder =
        m_picker.PickFolder(this, QStringLiteral("【请指定转换为评审数据库的文件存储目录……】"));
    if (folder.isEmpty())
        return;
    m_text1->setText(folder);
    // The tooltip shows the whole folder, which the box may be too short for.
    m_text1->setToolTip(PlainText::toolTip(folder));
}

// The folder box goes back to the data folder, but the proposed file goes next to the source:
// /a/b/items.xls gives /a/b/items.mdb.
void XlsToMdb::restoreDefaults() {
    m_text1->setText(m_dataFolder);
    if (!m_sourcePath.isEmpty()) {
        const QFileInfo source(m_sourcePath);
        m_text2->setText(withTrailingSlash(source.path()) + databaseNameFor(source.fileName()));
    }
}

void XlsToMdb::pickSourceFolder() {
    const QString folder = m_picker.PickFolder(this, QStringLiteral("【请指定源文件路径……】"));
    if (folder.isEmpty())
        return;
    m_lists->showFolder(folder);
}

// The target path comes from the file box alone; the folder box is not read here.
void XlsToMdb::ConvertSpreadsheet() {
    SpreadsheetConversion::ConversionChoice choice;
    choice.sourceOpenFailed = m_sourceOpenFailed;
    choice.sheet = m_sheet;
    choice.itemNameBox = m_text3->text();
    choice.publisherBox = m_text4->text();
    choice.priorScoreBox = m_text5->text();
    choice.priorScoreType = m_priorScoreType;
    choice.targetPath = m_text2->text().trimmed();
    choice.theme = m_theme ? m_theme() : QString();
    // A large worksheet takes a while to write: the progress shows once it takes over a second.
    const std::unique_ptr<QProgressDialog> progress =
        delayedProgress(this, QStringLiteral("正在转换为评审数据库……"));
    const SpreadsheetConversion::ConversionOutcome outcome =
        SpreadsheetConversion::ConvertSpreadsheet(choice, m_session, m_boxes,
                                                  [&progress = *progress](int done, int total) {
                                                      // The maximum is at least 1, so a total of 0 does
                                                      // not turn the bar into a busy indicator.
                                                      progress.setMaximum(qMax(total, 1));
                                                      progress.setValue(done);
                                                  });
    // Closed whatever the outcome, before the dialog decides whether to stay open.
    progress->close();
    // Refused, declined or failed: the dialog stays open for another choice.
    if (outcome.status != SpreadsheetConversion::ConversionOutcome::Status::Converted)
        return;
    // After a successful conversion the source is closed and m_converted is set before the dialog
    // ends with Accepted.
    closeSource();
    m_converted = true;
    hide();
    done(QDialog::Accepted);
}

// Puts back the database path and file name saved by run(), then ends the dialog with Rejected.
void XlsToMdb::cancel() {
    m_session.databasePath = m_savedDatabasePath;
    m_session.fileName = m_savedFileName;
    hide();
    done(QDialog::Rejected);
}

void XlsToMdb::reject() {
    // Esc acts as 取  消.
    cancel();
}

// Returns true for these keys even with no current item, so the list does not also act on them.
bool XlsToMdb::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && (watched == m_file1 || watched == m_list1)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            auto *list = static_cast<QListWidget *>(watched);
            if (QListWidgetItem *item = list->currentItem()) {
                if (list == m_file1)
                    OpenSourceFile(item->text());
                else
                    AssignColumn(item->text());
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void XlsToMdb::closeEvent(QCloseEvent *event) {
    // The close box restores the path as 取  消 does; the owner then discards the dialog.
    m_discarded = true;
    cancel();
    event->accept();
}
