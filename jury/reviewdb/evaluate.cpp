#include "evaluate.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include "jury/reviewdb/modjury.h"
#include "shared/desktop/appdir.h"

namespace {

const char *const ThemeHint =
    "评审主题用以说明评审的场合，例如“第五届学术年会论文评审”；也可以不填。";

const QStringList ConversionLines = {
    QStringLiteral("　　用户可将已存在的Excel评审项目文件（.xls）,转换为评审项目数据"),
    QStringLiteral("库。在Excel源文件中，有多少列及列的顺序如何这些都不重要， 只要其"),
    QStringLiteral("中对应有表示评审项目的“项目名称”、“发布者”及“初审分”这三列"),
    QStringLiteral("（其中“初审分”一列也可有可无），而且这三列的列名称也不一定要完"),
    QStringLiteral("全符合要求，这些问题将在后续的“设置转换后的评审数据库文件”时，"),
    QStringLiteral("通过点击单选按钮及相应的列名称即可解决。"),
    QStringLiteral("　　建议Excel源文件不要有空行，若转换后发现有空行，则可选择此空行"),
    QStringLiteral("后，再点击“删除项目”键删除之。　　"),
};

}  // namespace

Evaluate::Evaluate(ReviewSession &session, const QString &dataFolder, MessageBoxes &boxes,
                   FolderPicker &picker, std::function<void()> conversionHandOver, QWidget *parent)
    : QDialog(parent),
      m_session(session),
      m_dataFolder(dataFolder),
      m_boxes(boxes),
      m_picker(picker),
      m_conversionHandOver(std::move(conversionHandOver)),
      m_today([] { return QDate::currentDate(); }) {
    setObjectName(QStringLiteral("Evaluate"));
    setWindowTitle(QStringLiteral("系统初始设置：输入评审主题并选择评审数据库"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    buildControls();
}

void Evaluate::buildControls() {
    m_label1 = new QLabel(QStringLiteral("评审主题"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_text1 = new QLineEdit(QStringLiteral("适用于项目评审、论文发布、歌手大赛、竞技娱乐等"), this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setAlignment(Qt::AlignCenter);
    m_text1->setMaxLength(25);
    m_text1->setToolTip(QString::fromUtf8(ThemeHint));
    m_label1->setBuddy(m_text1);

    m_option3 = new QRadioButton(
        QStringLiteral("打开Excel评审项目文件（*.xls），并转换为评审项目数据库（*.mdb）"), this);
    m_option3->setObjectName(QStringLiteral("Option3"));
    m_option1 = new QRadioButton(QStringLiteral("打开已存在的评审项目数据库（*.mdb）"), this);
    m_option1->setObjectName(QStringLiteral("Option1"));
    m_option2 = new QRadioButton(QStringLiteral("建立一个新的评审项目数据库（*.mdb）"), this);
    m_option2->setObjectName(QStringLiteral("Option2"));
    m_option2->setChecked(true);

    m_command1 = new QPushButton(QStringLiteral("确 定"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setDefault(true);
    m_command2 = new QPushButton(QStringLiteral("取 消"), this);
    m_command2->setObjectName(QStringLiteral("Command2"));

    // File choice: volume, folder, file type and file lists.
    m_frame2 = new QGroupBox(this);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    const FolderLists::Controls made =
        FolderLists::makeControls(m_frame2, QStringLiteral("Command4"), 8, this);
    m_drive1 = made.drive;
    m_command4 = made.pick;
    m_dir1 = made.folders;
    m_file1 = made.files;
    m_lists = made.lists;
    m_combo1 = new QComboBox(m_frame2);
    m_combo1->setObjectName(QStringLiteral("Combo1"));
    m_combo1->addItems({QStringLiteral("Access数据库(*.mdb)"), QStringLiteral("所有文件(*.*)")});
    m_combo1->setToolTip(QStringLiteral("文件类型"));
    m_combo1->setAccessibleName(QStringLiteral("文件类型"));
    m_text3 = new QLineEdit(QStringLiteral("选定的评审数据库文件名"), m_frame2);
    m_text3->setObjectName(QStringLiteral("Text3"));
    m_text3->setReadOnly(true);
    m_text3->setToolTip(QStringLiteral("选定的文件名"));
    m_text3->setAccessibleName(QStringLiteral("选定的文件名"));
    m_lists->setMarkedFile([this] { return m_text3->text(); });

    auto *driveRow = new QHBoxLayout;
    driveRow->addWidget(m_drive1, 1);
    driveRow->addWidget(m_command4);
    auto *folderSide = new QVBoxLayout;
    folderSide->addLayout(driveRow);
    folderSide->addWidget(m_dir1, 1);
    folderSide->addWidget(m_combo1);
    auto *lists = new QHBoxLayout;
    lists->addLayout(folderSide, 5);
    lists->addWidget(m_file1, 4);
    auto *fileChoice = new QVBoxLayout(m_frame2);
    fileChoice->addLayout(lists, 1);
    fileChoice->addWidget(m_text3);

    // New database: storage folder and file name.
    m_frame3 = new QGroupBox(QStringLiteral("新的评审项目数据库信息"), this);
    m_frame3->setObjectName(QStringLiteral("Frame3"));
    m_label15 = new QLabel(QStringLiteral("存储路径"), m_frame3);
    m_label15->setObjectName(QStringLiteral("Label15"));
    m_text4 = new QLineEdit(m_frame3);
    m_text4->setObjectName(QStringLiteral("Text4"));
    m_label15->setBuddy(m_text4);
    m_command3 = new QPushButton(QStringLiteral("浏览"), m_frame3);
    m_command3->setObjectName(QStringLiteral("Command3"));
    m_command3->setAutoDefault(false);
    m_label2 = new QLabel(QStringLiteral("文 件 名"), m_frame3);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_text2 = new QLineEdit(QStringLiteral("评审01"), m_frame3);
    m_text2->setObjectName(QStringLiteral("Text2"));
    m_text2->setToolTip(QStringLiteral("评审结果（即评审项目数据库）文件名输入框，空无效。"));
    m_label2->setBuddy(m_text2);
    m_command0 = new QPushButton(QStringLiteral("重置"), m_frame3);
    m_command0->setObjectName(QStringLiteral("Command0"));
    m_command0->setAutoDefault(false);

    auto *newDatabase = new QGridLayout(m_frame3);
    newDatabase->setVerticalSpacing(10);
    newDatabase->addWidget(m_label15, 0, 0);
    newDatabase->addWidget(m_text4, 0, 1);
    newDatabase->addWidget(m_command3, 0, 2);
    newDatabase->addWidget(m_label2, 1, 0);
    newDatabase->addWidget(m_text2, 1, 1);
    newDatabase->addWidget(m_command0, 1, 2);
    newDatabase->setColumnStretch(1, 1);

    // Explanation of the conversion.
    m_frame6 = new QGroupBox(this);
    m_frame6->setObjectName(QStringLiteral("Frame6"));
    m_frame6->setToolTip(QStringLiteral("指定Excel源文件及转换后的Access目的文件"));
    m_text5 = new QPlainTextEdit(m_frame6);
    m_text5->setObjectName(QStringLiteral("Text5"));
    m_text5->setReadOnly(true);
    // The explanation is laid out line by line; it is never wrapped anew.
    m_text5->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text5->setPlainText(ConversionLines.join(QLatin1Char('\n')));
    m_text5->setAccessibleName(QStringLiteral("指定Excel源文件及转换后的Access目的文件"));
    auto *explanation = new QVBoxLayout(m_frame6);
    explanation->addWidget(m_text5);

    // The three frames share one place; exactly one is visible. The file choice takes the whole
    // place; the new-database frame and the explanation keep the height of their contents, so no
    // empty box is drawn below them.
    auto *frames = new QGridLayout;
    frames->setContentsMargins(0, 0, 0, 0);
    frames->addWidget(m_frame2, 0, 0);
    frames->addWidget(m_frame3, 0, 0, Qt::AlignTop);
    frames->addWidget(m_frame6, 0, 0, Qt::AlignTop);

    auto *themeRow = new QHBoxLayout;
    themeRow->addWidget(m_label1);
    themeRow->addWidget(m_text1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_command1);
    buttons->addSpacing(24);
    buttons->addWidget(m_command2);
    buttons->addStretch(1);

    auto *main = new QVBoxLayout(this);
    main->addLayout(themeRow);
    main->addWidget(m_option3);
    main->addWidget(m_option1);
    main->addWidget(m_option2);
    main->addLayout(frames, 1);
    main->addLayout(buttons);

    connect(m_option1, &QRadioButton::toggled, this, [this] { chooseOption(); });
    connect(m_option2, &QRadioButton::toggled, this, [this] { chooseOption(); });
    connect(m_option3, &QRadioButton::toggled, this, [this] { chooseOption(); });
    connect(m_command1, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(m_command2, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_command4, &QPushButton::clicked, this, [this] { choosePathClicked(); });
    connect(m_combo1, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { fileTypeChanged(index); });
    connect(m_file1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { fileClicked(item); });
    connect(m_file1, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *item) { fileClicked(item); });
    connect(m_command3, &QPushButton::clicked, this, [this] { browseClicked(); });
    connect(m_command0, &QPushButton::clicked, this, [this] { resetClicked(); });

    // The lists take the room the dialog gives them, at least six entries high. The explanation
    // box is exactly as large as its eight lines. The three frames share one place, so the dialog
    // keeps one size whichever is shown.
    const int rowHeight = m_dir1->fontMetrics().height() + 2;
    for (QListWidget *list : {m_dir1, m_file1}) {
        list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        list->setMinimumHeight(6 * rowHeight + 2 * list->frameWidth() + 4);
    }
    // The size comes from the laid-out text: the Chinese glyphs may come from a fallback font
    // wider and taller than the widget's own.
    qreal linesWidth = 0;
    qreal linesHeight = 0;
    QTextDocument *document = m_text5->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        linesHeight += document->documentLayout()->blockBoundingRect(block).height();
        if (block.layout() && block.layout()->lineCount() > 0)
            linesWidth = qMax(linesWidth, block.layout()->lineAt(0).naturalTextWidth());
    }
    const int margin = 2 * (m_text5->frameWidth() + int(document->documentMargin()));
    m_text5->setMinimumWidth(qCeil(linesWidth) + margin + 4);
    m_text5->setFixedHeight(qCeil(linesHeight) + margin + 2);
    // Measured with all three frames in the layout, so the largest decides.
    setFixedSize(sizeHint().expandedTo(QSize(513, 344)));
    chooseOption();

    // Tab goes from the theme through the options and the visible frame to OK and Cancel.
    const QList<QWidget *> order = {m_text1,    m_option3,  m_option1, m_option2,  m_drive1,
                                    m_command4, m_dir1,     m_combo1,  m_file1,    m_text3,
                                    m_text4,    m_command3, m_text2,   m_command0, m_text5,
                                    m_command1, m_command2};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void Evaluate::run() {
    m_cancelled = false;
    m_openFailed = false;
    if (!m_shownBefore) {
        prepareFirstShowing();
        if (QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    } else {
        // Volumes come and go and files appear while the dialog is hidden: list them afresh,
        // keeping the folders and the choice as they were left.
        m_lists->refresh();
    }
    m_shownBefore = true;
    exec();
}

void Evaluate::prepareFirstShowing() {
    {
        const QSignalBlocker blocker(m_combo1);
        m_combo1->setCurrentIndex(0);
    }
    m_lists->setPatterns({QStringLiteral("*.mdb")});
    m_lists->start(QDir::cleanPath(QDir::currentPath()));
    m_text2->setText(ModJury::ProposeDatabaseName(m_dataFolder, m_today()));
    m_text3->clear();
    m_text4->setText(m_dataFolder);
    m_option2->setChecked(true);
    chooseOption();
}

void Evaluate::chooseOption() {
    m_frame6->setVisible(m_option3->isChecked());
    m_frame2->setVisible(m_option1->isChecked());
    m_frame3->setVisible(m_option2->isChecked());
}

QStringList Evaluate::volumeRoots() {
    return FolderLists::volumeRoots();
}

QString Evaluate::theme() const {
    return m_text1->text();
}

void Evaluate::fileTypeChanged(int index) {
    m_lists->setPatterns({index == 0 ? QStringLiteral("*.MDB") : QStringLiteral("*.*")});
}

void Evaluate::fileClicked(QListWidgetItem *item) {
    if (!item || item->text().trimmed().isEmpty())
        return;
    // The name is taken as listed: on this system a file name may begin or end with blanks.
    m_text3->setText(withTrailingSlash(m_lists->fileFolder()) + item->text());
}

void Evaluate::choosePathClicked() {
    const QString folder = m_picker.PickFolder(this, QStringLiteral("【请指定源文件路径……】"));
    if (folder.isEmpty())
        return;
    m_lists->showFolder(folder);
}

void Evaluate::browseClicked() {
    const QString folder = m_picker.PickFolder(this, QStringLiteral("请选择文件夹："));
    if (folder.isEmpty())
        return;
    m_text4->setText(withTrailingSlash(folder));
}

void Evaluate::resetClicked() {
    m_text2->setText(ModJury::ProposeDatabaseName(m_dataFolder, m_today()));
    m_text4->setText(m_dataFolder);
}

void Evaluate::okClicked() {
    m_openFailed = false;
    if (m_option1->isChecked()) {
        if (m_text3->text().trimmed().isEmpty()) {
            m_boxes.show(MessageBoxes::Icon::Exclamation, QStringLiteral("打开评审数据库"),
                         QStringLiteral("请指定评审数据库文件。"));
            return;
        }
        openExisting();
    } else if (m_option2->isChecked()) {
        if (!createNew())
            return;
    } else if (m_option3->isChecked()) {
        hide();
        if (m_conversionHandOver)
            m_conversionHandOver();
    }
    m_cancelled = false;
    done(QDialog::Accepted);
}

void Evaluate::openExisting() {
    const QString path = m_text3->text();
    std::unique_ptr<ReviewDatabase> database = ModJury::OpenReviewDatabase(path, m_boxes);
    if (!database) {
        // The database that was open stays in use; only the theme label is emptied.
        m_openFailed = true;
        m_session.themeLabelText.clear();
        return;
    }
    m_session.database = std::move(database);
    ++m_session.opened;
    m_session.databasePath = QFileInfo(path).absoluteFilePath();
    m_session.fileName = QFileInfo(path).fileName();
    m_session.themeLabelText = m_session.database->themeLabelText();
}

bool Evaluate::createNew() {
    QString name = m_text2->text().trimmed();
    // A blank name creates nothing; the dialog closes and the database in use stays.
    if (name.isEmpty())
        return true;
    // Complete the folder's '/' and the extension, so the new file is where the user looks for
    // it and shows in the file list.
    QString folder = m_text4->text().trimmed();
    if (!folder.isEmpty())
        folder = withTrailingSlash(folder);
    if (!name.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive))
        name += QLatin1String(".mdb");
    const QString path = folder + name;

    bool refused = false;
    std::unique_ptr<ReviewDatabase> database =
        ModJury::CreateReviewDatabase(path, m_text1->text(), m_boxes, &refused);
    // Declining to replace an existing file leaves the dialog open for another name.
    if (refused)
        return false;
    if (!database) {
        m_openFailed = true;
        return true;
    }
    m_session.database = std::move(database);
    ++m_session.opened;
    m_session.databasePath = QFileInfo(path).absoluteFilePath();
    m_session.fileName = name;
    m_session.themeLabelText = m_session.database->themeLabelText();
    return true;
}

void Evaluate::reject() {
    // Nothing of the session changes before OK, so there is nothing to restore.
    m_cancelled = true;
    QDialog::reject();
}
