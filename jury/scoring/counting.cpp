#include "counting.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>

#include "jury/reviewdb/plaintext.h"
#include "jury/scoring/judgeroster.h"
#include "jury/scoring/numberrules.h"
#include "jury/scoring/spokennumber.h"
#include "jury/scoring/statisticsrun.h"
#include "jury/scoring/storeditem.h"
#include "jury/scoring/userhelp.h"
#include "shared/desktop/messageboxes.h"
#include "shared/desktop/programsetup.h"
#include "shared/desktop/typedentry.h"

namespace {

using Icon = MessageBoxes::Icon;

const QString kCaption = QStringLiteral("晷衡系统━━现场评审系统 5.1");
const QString kDesignTheme = QStringLiteral("【适用于项目评审、论文发布、歌手大赛、竞技娱乐等】");
const QString kRecordDesignText = QStringLiteral("数据库名/当前记录号/记录总数");
const QString kScoreTip = QStringLiteral("请输入评分数据，空白表示此评委弃权！");
const QString kNameTip = QStringLiteral("请输入或修改评委姓名！");
const QString kConfirmNames = QStringLiteral(
    "在评分框中输入或修改评委姓名后点击此键确认。此后可用“切换评委”键切换评委编号与姓名");

const QString kInsertTitle = QStringLiteral("插入项目错误");
const QString kInsertEmpty = QStringLiteral("　　“评审项目”及“发布者”均不允许为空。") +
                             QStringLiteral("\n\n") +
                             QStringLiteral("请输入评审项目及发布者后，再点击“插入项目”键。");
const QString kInsertDuplicate = QStringLiteral("　　已存在“评审项目”及“发布者”完全相同的项目。") +
                                 QStringLiteral("\n\n") +
                                 QStringLiteral("请修改评审项目及发布者后，再点击“插入项目”键。");
const QString kDeleteTitle = QStringLiteral("删除项目错误");
const QString kDeleteNothing = QStringLiteral("没有任何项目可被删除。");
const QString kDeleteAsk = QStringLiteral("确实要删除此项目吗？");
const QString kPrintTitle = QStringLiteral("打印报分错误");
const QString kExitAsk = QStringLiteral("确实要退出系统吗？");
const QString kDigitsOnly = QStringLiteral("请输入数字！");
const QString kDigitsTitle = QStringLiteral("错误！");

const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kMagenta(255, 0, 255);
const QColor kLightCyan(192, 255, 255);
const QColor kLightGreen(192, 255, 192);
const QColor kPink(255, 192, 255);
const QColor kGrey(224, 224, 224);
// A score that came from a judge's phone and has not been computed yet.
const QColor kPhoneBlue(176, 216, 255);
const QString kFromPhone = QStringLiteral("来自评委手机，尚未统计");

// The hint of a button: text, panel size and how far the panel's top lies above the button's.
struct Hint {
    QString text;
    int width;
    int height;
    int gap;
};

// Lines of a fixed height: the Noto faces standing in for 宋体 have far wider line spacing.
void setTightLines(QTextEdit *edit, int pixels) {
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        QTextCursor line(block);
        QTextBlockFormat format = line.blockFormat();
        format.setLineHeight(pixels, QTextBlockFormat::FixedHeight);
        line.setBlockFormat(format);
    }
}

void colourBox(QWidget *box, const QColor &base, const QColor &text) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    box->setPalette(p);
}

// Enter or Return, on the main keys or the keypad, without other modifiers.
bool pressesButton(const QKeyEvent *key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

QColor markColour(JudgeMark mark) {
    switch (mark) {
        case JudgeMark::Highest:
            return kRed;
        case JudgeMark::Lowest:
            return kYellow;
        case JudgeMark::None:
            break;
    }
    return kWhite;
}

}  // namespace

SetupOutcome runSetupDialog(Evaluate &dialog) {
    dialog.run();
    SetupOutcome outcome;
    outcome.cancelled = dialog.cancelled();
    outcome.openFailed = dialog.openFailed();
    return outcome;
}

Counting::Counting(CountingServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)) {
    setObjectName(QStringLiteral("Counting"));
    setWindowTitle(kCaption);
    setFont(suiteFont(QStringLiteral("宋体"), 9));
    setFixedSize(800, 560);
    setMouseTracking(true);
    buildControls();
    setTabOrder();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_userHelp = new UserHelp(m_services.showHelp, this);
}

Counting::~Counting() = default;

void Counting::buildControls() {
    // Theme label over the item information.
    m_label1 = new QLabel(kDesignTheme, this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    // The theme comes from the review database: shown as it stands, never as markup.
    m_label1->setTextFormat(Qt::PlainText);
    m_label1->setToolTip(QStringLiteral("评审主题"));
    m_label1->setFont(suiteFont(QStringLiteral("楷体_GB2312"), 15.75, true));
    QPalette red = m_label1->palette();
    red.setColor(QPalette::WindowText, kRed);
    m_label1->setPalette(red);
    m_label1->move(8, 6);
    m_label1->adjustSize();

    // Item information.
    m_frame1 = new QGroupBox(QStringLiteral("项目信息"), this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setGeometry(8, 42, 400, 158);
    auto addCaption = [](QWidget *parent, const QString &text, int x, int y, QWidget *buddy) {
        auto *label = new QLabel(text, parent);
        label->move(x, y);
        label->adjustSize();
        label->setBuddy(buddy);
        return label;
    };
    QFont listFont = suiteFont(QStringLiteral("宋体"), 12);
    auto makeList = [&](const char *name, const QString &tip, int y) {
        auto *list = new QComboBox(m_frame1);
        list->setObjectName(QLatin1String(name));
        // The font first: the edit field made for an editable list lays out its text at once,
        // in the list's font.
        list->setFont(listFont);
        list->setEditable(true);
        // Typed texts are never added to the list by themselves, and nothing is completed for
        // the user: the list holds exactly the stored items.
        list->setInsertPolicy(QComboBox::NoInsert);
        list->setCompleter(nullptr);
        list->setToolTip(tip);
        list->setMaxVisibleItems(20);
        // A database may hold tens of thousands of items: one list of texts, not an item
        // object per entry.
        list->setModel(new QStringListModel(list));
        list->setGeometry(100, y, 286, 32);
        // Enter in the edit field must not pick the entry that happens to match the typed
        // text: an item is chosen only from the list itself.
        list->lineEdit()->installEventFilter(this);
        // Nor is an item chosen by a turn of the mouse wheel: that would replace scores not yet
        // computed with the stored ones. The wheel neither focuses the list nor moves it.
        list->setFocusPolicy(Qt::StrongFocus);
        list->installEventFilter(this);
        return list;
    };
    m_item = makeList("Item", QStringLiteral("评审项目选择或输入框"), 28);
    m_issue = makeList("Issue", QStringLiteral("发布者选择或输入框"), 70);
    m_text1 = new QLineEdit(kRecordDesignText, m_frame1);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setReadOnly(true);
    m_text1->setToolTip(kRecordDesignText);
    colourBox(m_text1, kGrey, Qt::black);
    m_text1->setGeometry(100, 112, 136, 30);
    // The judges' phone service, beside the record information it belongs to.
    m_phones = new QPushButton(QStringLiteral("评委手机打分…"), m_frame1);
    m_phones->setObjectName(QStringLiteral("CommandPhones"));
    m_phones->setToolTip(QStringLiteral("让评委用手机扫描二维码打分"));
    m_phones->setGeometry(240, 112, 92, 30);
    m_phones->setEnabled(false);
    m_phones->setAutoDefault(false);
    connect(m_phones, &QPushButton::clicked, this, [this] {
        if (m_services.judgePhones)
            m_services.judgePhones(*this);
    });
    // The hall's display, beside the phones: both follow the item on display.
    m_audience = new QPushButton(QStringLiteral("现场大屏"), m_frame1);
    m_audience->setObjectName(QStringLiteral("CommandAudience"));
    m_audience->setToolTip(QStringLiteral("在投影或第二台显示器上向观众显示评分"));
    m_audience->setGeometry(334, 112, 58, 30);
    m_audience->setEnabled(false);
    m_audience->setAutoDefault(false);
    connect(m_audience, &QPushButton::clicked, this, [this] {
        if (m_services.audienceDisplay)
            m_services.audienceDisplay(*this);
    });
    QLabel *itemCaption = addCaption(m_frame1, QStringLiteral("评审项目："), 14, 34, m_item);
    QLabel *issueCaption = addCaption(m_frame1, QStringLiteral("发 布 者："), 14, 76, m_issue);
    QLabel *recordCaption = addCaption(m_frame1, QStringLiteral("记录信息："), 14, 117, m_text1);
    for (QLabel *caption : {itemCaption, issueCaption, recordCaption}) {
        caption->setFont(suiteFont(QStringLiteral("宋体"), 10.5));
        caption->adjustSize();
    }

    // Results.
    auto *frame2 = new QGroupBox(QStringLiteral("评审结果"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    frame2->setGeometry(416, 42, 376, 158);
    QFont resultFont = suiteFont(QStringLiteral("宋体"), 10.5, false);
    auto makeResult = [&](const char *name, const QString &caption, int column, int row,
                          bool readOnly) {
        auto *box = new QLineEdit(frame2);
        box->setObjectName(QLatin1String(name));
        box->setReadOnly(readOnly);
        box->setFont(resultFont);
        colourBox(box, kLightCyan, kMagenta);
        const int x = 10 + column * 184;
        const int y = 26 + row * 32;
        QLabel *label = addCaption(frame2, caption, x, y + 5, box);
        box->setGeometry(x + label->width() + 4, y, 172 - label->width() - 4, 28);
        return box;
    };
    m_highest = makeResult("Text3", QStringLiteral("去掉一个最高分"), 0, 0, true);
    m_lowest = makeResult("Text4", QStringLiteral("去掉一个最低分"), 0, 1, true);
    m_average = makeResult("Text5", QStringLiteral("本次计算平均分"), 0, 2, true);
    m_priorWeight = makeResult("Text10", QStringLiteral("初审权值"), 0, 3, false);
    m_prior = makeResult("Text6", QStringLiteral("加上前次初审分"), 1, 0, false);
    m_additional = makeResult("Text7", QStringLiteral("加上项目附加分"), 1, 1, false);
    m_final = makeResult("Text8", QStringLiteral("本项目最终得分"), 1, 2, true);
    m_finalWeight = makeResult("Text11", QStringLiteral("终审权值"), 1, 3, false);
    // Six characters for typing; values read from storage are shown in full.
    new TypedEntry(m_prior, 6);
    new TypedEntry(m_additional, 6);
    m_priorWeight->setText(QStringLiteral("0.4"));
    m_finalWeight->setText(QStringLiteral("0.6"));
    for (QLineEdit *box : {m_highest, m_lowest, m_average, m_prior, m_additional, m_final,
                           m_priorWeight, m_finalWeight})
        connect(box, &QLineEdit::textChanged, this, &Counting::boxesChanged);
    QFont boldResult = resultFont;
    boldResult.setBold(true);
    m_final->setFont(boldResult);

    // Judges 1–10 above, 11–20 below.
    m_frame3 = new QGroupBox(QStringLiteral("评分情况"), this);
    m_frame3->setObjectName(QStringLiteral("Frame3"));
    m_frame3->setGeometry(8, 210, 784, 240);
    m_frame3->setMouseTracking(true);
    m_frame3->installEventFilter(this);
    QFont judgeFont = suiteFont(QStringLiteral("宋体"), 12, true);
    for (int i = 0; i < JudgeCount; ++i) {
        const int column = i % 10;
        const int row = i / 10;
        auto *box = new QLineEdit(m_frame3);
        box->setObjectName(QStringLiteral("Text9_%1").arg(i));
        // Scores that arrive through an input method, a paste or a drop are held to what the
        // key filter lets through, so that nothing the statistics run would read as 0 is kept.
        auto *entry = new TypedEntry(box, 6);
        entry->setDigitsOnly(
            QStringLiteral("."), [this] { return !m_editingNames; },
            [this] { m_services.boxes->show(Icon::Critical, kDigitsTitle, kDigitsOnly); });
        box->setFont(judgeFont);
        box->setAlignment(Qt::AlignCenter);
        box->setToolTip(kScoreTip);
        colourBox(box, kWhite, kBlue);
        box->setGeometry(11 + column * 77, 62 + row * 100, 70, 38);
        box->installEventFilter(this);
        // The operator's own edit makes the score the operator's.
        connect(box, &QLineEdit::textEdited, this, [this, i] { clearPhoneMark(i); });
        connect(box, &QLineEdit::textChanged, this, &Counting::boxesChanged);
        auto *label = new QLabel(QStringLiteral("%1号评委").arg(i + 1), m_frame3);
        label->setObjectName(QStringLiteral("Label15_%1").arg(i));
        // Judges' names come from the review database.
        label->setTextFormat(Qt::PlainText);
        label->move(13 + column * 77, 38 + row * 100);
        label->adjustSize();
        label->setBuddy(box);
        m_judgeBoxes[i] = box;
        m_judgeLabels[i] = label;
    }

    // The button row, left to right.
    struct ButtonRowEntry {
        QPushButton **target;
        const char *name;
        QString text;
        bool enabled;
    };
    const ButtonRowEntry buttons[] = {
        {&m_setup, "Command1", QStringLiteral("初始设置"), true},
        {&m_insert, "Command3", QStringLiteral("插入项目"), false},
        {&m_delete, "Command4", QStringLiteral("删除项目"), false},
        {&m_statistics, "Command5", QStringLiteral("数据统计"), false},
        {&m_print, "Command2", QStringLiteral("打印报分"), false},
        {&m_ranking, "Command6", QStringLiteral("结果排序"), false},
        {&m_roster, "Command8", QStringLiteral("切换评委"), false},
        {&m_exit, "Command7", QStringLiteral("退出系统"), true},
    };
    QFont buttonFont = suiteFont(QStringLiteral("宋体"), 10.5, true);
    int x = 8;
    for (const ButtonRowEntry &entry : buttons) {
        auto *button = new QPushButton(entry.text, this);
        button->setObjectName(QLatin1String(entry.name));
        button->setFont(buttonFont);
        button->setGeometry(x, 508, 92, 40);
        button->setEnabled(entry.enabled);
        button->setAutoDefault(false);
        button->setMouseTracking(true);
        button->installEventFilter(this);
        *entry.target = button;
        x += 99;
    }
    connect(m_setup, &QPushButton::clicked, this, &Counting::setupClicked);
    connect(m_insert, &QPushButton::clicked, this, &Counting::insertItem);
    connect(m_delete, &QPushButton::clicked, this, &Counting::deleteItem);
    connect(m_statistics, &QPushButton::clicked, this,
            [this] { runStatistics(StatisticsMode::DropExtremes); });
    connect(m_print, &QPushButton::clicked, this, &Counting::printClicked);
    connect(m_ranking, &QPushButton::clicked, this, [this] {
        if (m_services.ranking)
            m_services.ranking(*this);
    });
    connect(m_roster, &QPushButton::clicked, this, &Counting::switchJudgeLabels);
    connect(m_exit, &QPushButton::clicked, this, &Counting::exitClicked);

    for (QComboBox *list : {m_item, m_issue})
        connect(list, qOverload<int>(&QComboBox::activated), this, &Counting::chooseItem);

    // Confirmation of judge names, lying over the whole button row while names are edited.
    m_confirmNames = new QPushButton(kConfirmNames, this);
    m_confirmNames->setObjectName(QStringLiteral("Command9"));
    m_confirmNames->setFont(suiteFont(QStringLiteral("宋体"), 10.5, true));
    m_confirmNames->setGeometry(4, 502, 792, 52);
    m_confirmNames->setAutoFillBackground(true);
    m_confirmNames->setStyleSheet(
        QStringLiteral("QPushButton { background-color: rgb(255,192,255); color: black; "
                       "border: 2px outset rgb(200,140,200); }"));
    m_confirmNames->setMouseTracking(true);
    m_confirmNames->installEventFilter(this);
    m_confirmNames->hide();
    connect(m_confirmNames, &QPushButton::clicked, this, &Counting::confirmNames);

    // Hint panel: small, tight lines so that each hint fits its panel as it did in 宋体.
    m_moveInfo = new QTextEdit(this);
    m_moveInfo->setObjectName(QStringLiteral("MoveInfo"));
    m_moveInfo->setReadOnly(true);
    m_moveInfo->setFocusPolicy(Qt::NoFocus);
    m_moveInfo->setFont(suiteFont(QStringLiteral("宋体"), 9));
    m_moveInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_moveInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A plain one-pixel line: a sunken box takes two pixels a side, one too many for
    // 打印报分's hint to break into its two halves.
    m_moveInfo->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_moveInfo->setLineWidth(1);
    m_moveInfo->document()->setDocumentMargin(1);
    colourBox(m_moveInfo, kLightGreen, kMagenta);
    m_moveInfo->hide();

    // Start panel with the operating order, over every frame until the first click.
    m_startPanel = new QTextEdit(this);
    m_startPanel->setObjectName(QStringLiteral("Text2"));
    m_startPanel->setFont(suiteFont(QStringLiteral("宋体"), 14.25));
    colourBox(m_startPanel, kLightGreen, kMagenta);
    showOperatingOrder(m_startPanel, startPanelLines());
    // Tight lines, as the panel's face has in its own system, so the whole order fits.
    setTightLines(m_startPanel, 22);
    m_startPanel->setGeometry(4, 34, 792, 466);
    m_startPanel->raise();
}

void Counting::setTabOrder() {
    QList<QWidget *> order{m_item,       m_issue,  m_text1,      m_phones,      m_audience,
                           m_highest,    m_lowest, m_average,    m_priorWeight, m_prior,
                           m_additional, m_final,  m_finalWeight};
    for (QLineEdit *box : m_judgeBoxes)
        order.append(box);
    order << m_setup << m_insert << m_delete << m_statistics << m_print << m_ranking << m_roster
          << m_exit << m_confirmNames;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

QStringList Counting::startPanelLines() {
    return {
        QStringLiteral(
            "　　１、初始设置：在“初始设置”界面，设置评审主题，建立或打开一个已存在的评审"),
        QStringLiteral("数据库。也可将已存在的Excel文件转换成评审数据库。"),
        QStringLiteral(
            "　　２、插入项目：在“评审项目”及“发布者”下拉列表中输入评审项目及发布者后，"),
        QStringLiteral(
            "再点击“插入项目”键增加一条记录。建议在评审会议前预先建立评审项目数据库，则正"),
        QStringLiteral("式评审时可跳过此步，而直接在下拉列表中，选择评审项目或发布者进行评审。"),
        QStringLiteral("　　预先建立数据库，可避免正式评审时，因临时插入项目而跟不上评审进度。"),
        QStringLiteral("　　３、输入评分：在“评分情况”各输入框中，输入相应评委的评分。"),
        QStringLiteral(
            "　　４、数据统计：左击“数据统计”键，统计时将去掉最高分及最低分；右击“数据统"),
        QStringLiteral("计”键，统计时则不去最高分及最低分。"),
        QStringLiteral(
            "　　５、打印报分：左击“打印报分”键，将打印评审结果（可单项打印一个项目，亦可"),
        QStringLiteral(
            "全部打印所有）；右击“打印报分”键，将进行语音报分（要求电脑有声卡、音箱等）。"),
        QStringLiteral("　　６、可根据需求选择某个项目后，再点击“删除项目”键，删除选择的项目。"),
        QStringLiteral(
            "　　７、可随时点击“结果排序”键，并在“结果排序”界面，点击表头上某一列名称，将对相应列内"
            "容按升序排列，再次点击则降序排列，还可伸缩或拖放相应列到新的位置。"),
        QStringLiteral(
            "　　８、可根据需求点击“切换评委”键，切换评委编号与评委姓名。若此前没输入过评"),
        QStringLiteral(
            "委姓名。请右击此键，并在“评委评分”输入框中输入评委姓名后，再点击此键切换评委"),
        QStringLiteral("编号与评委姓名。"),
        QStringLiteral("　　在界面其它位置点击鼠标，可消隐此信息。点击鼠标右键获得详细帮助。"),
    };
}

// --- window state ---

QString Counting::themeLabel() const {
    return m_label1->text();
}

void Counting::setThemeLabel(const QString &text) {
    m_label1->setText(text);
    m_label1->adjustSize();
}

void Counting::centreThemeLabel() {
    m_label1->adjustSize();
    // A theme wider than the frame stays inside the window rather than being cut off.
    const int left = m_frame1->x() + m_frame1->width() / 2 - m_label1->width() / 2;
    m_label1->move(qBound(4, left, qMax(4, width() - m_label1->width() - 4)), m_label1->y());
}

void Counting::storageError() {
    ReviewDatabase *db = reviewDatabase();
    m_services.boxes->show(Icon::Critical, QString(), db ? db->lastError() : QString());
}

// --- lists and display ---

void Counting::Combo_init() {
    refillLists(0);
}

void Counting::refillLists(int position) {
    ReviewDatabase *db = reviewDatabase();
    if (!db || m_session.databasePath.isEmpty())
        return;
    m_item->clear();
    m_issue->clear();
    const std::optional<int> count = db->itemCount();
    if (!count) {
        storageError();
        return;
    }
    m_itemCount = *count;
    m_position = 0;
    updateRecordInformation();
    ScoreSheet empty = sheetFromBoxes();
    empty.clearScores();
    showSheet(empty);
    if (m_itemCount == 0) {
        emit itemDisplayed(m_showingStored);
        return;
    }
    const std::optional<QVector<ItemTitle>> titles = db->listItems();
    if (!titles) {
        storageError();
        return;
    }
    QStringList names;
    QStringList publishers;
    names.reserve(titles->size());
    publishers.reserve(titles->size());
    for (const ItemTitle &title : *titles) {
        names.append(title.name);
        publishers.append(title.publisher);
    }
    static_cast<QStringListModel *>(m_item->model())->setStringList(names);
    static_cast<QStringListModel *>(m_issue->model())->setStringList(publishers);
    if (position == LastItem)
        position = m_itemCount - 1;
    selectPosition(position >= 0 && position < m_itemCount ? position : 0);
}

void Counting::selectPosition(int position) {
    m_position = position;
    m_item->setCurrentIndex(position);
    m_issue->setCurrentIndex(position);
    ShowItem();
    scanScores();
}

void Counting::chooseItem(int index) {
    selectPosition(qMax(index, 0));
}

void Counting::updateRecordInformation() {
    const QString fileName = m_session.fileName;
    const QString fullPath = m_session.databasePath;
    const QString place = m_itemCount == 0
                              ? QStringLiteral("0/0")
                              : QStringLiteral("%1/%2").arg(m_position + 1).arg(m_itemCount);
    m_text1->setText(QStringLiteral("【") + fileName + QStringLiteral("】") + place);
    m_text1->setToolTip(
        PlainText::toolTip(QStringLiteral("【") + fullPath + QStringLiteral("】") + place));
    // The box beside the phone and display buttons is narrow: it shows the end, the place in
    // the list, rather than the start of the file name (the tooltip holds the whole).
    m_text1->setCursorPosition(m_text1->text().size());
}

void Counting::ShowItem() {
    ReviewDatabase *db = reviewDatabase();
    // Every change of the item table refills the lists, so the count read then still holds.
    if (!db || m_itemCount == 0)
        return;
    updateRecordInformation();
    // A failure while displaying is not reported; what could be loaded is shown.
    ScoreSheet sheet = sheetFromBoxes();
    LoadItemFromDatabase(sheet, m_position, *db);
    if (m_editingNames) {
        // The judge boxes hold names being edited: the item's scores wait in the saved texts
        // and come back when the names are confirmed, so no score is ever stored as a name.
        for (int i = 0; i < JudgeCount; ++i) {
            m_savedScores[i] = sheet.judges[i];
            sheet.judges[i] = m_judgeBoxes[i]->text();
            sheet.marks[i] = JudgeMark::None;
        }
    }
    showSheet(sheet);
    emit itemDisplayed(m_showingStored);
}

void Counting::scanScores() {
    if (m_editingNames)
        return;
    ScoreSheet sheet = sheetFromBoxes();
    ScanScores(sheet);
    showMarks(sheet);
}

ScoreSheet Counting::sheetFromBoxes() const {
    ScoreSheet sheet;
    for (int i = 0; i < JudgeCount; ++i)
        sheet.judges[i] = m_judgeBoxes[i]->text();
    for (int i = 0; i < JudgeCount; ++i) {
        const QColor base = m_judgeBoxes[i]->palette().color(QPalette::Base);
        sheet.marks[i] = base == kRed      ? JudgeMark::Highest
                         : base == kYellow ? JudgeMark::Lowest
                                           : JudgeMark::None;
    }
    sheet.prior = m_prior->text();
    sheet.additional = m_additional->text();
    sheet.priorWeight = m_priorWeight->text();
    sheet.finalWeight = m_finalWeight->text();
    sheet.highest = m_highest->text();
    sheet.lowest = m_lowest->text();
    sheet.average = m_average->text();
    sheet.finalScore = m_final->text();
    sheet.highestBold = m_highest->font().bold();
    sheet.lowestBold = m_lowest->font().bold();
    sheet.itemName = m_item->currentText();
    sheet.publisher = m_issue->currentText();
    return sheet;
}

void Counting::showSheet(const ScoreSheet &sheet) {
    // Values from storage are shown in full; the boxes' rules hold for what the user adds.
    for (int i = 0; i < JudgeCount; ++i)
        TypedEntry::load(m_judgeBoxes[i], sheet.judges[i]);
    TypedEntry::load(m_prior, sheet.prior);
    TypedEntry::load(m_additional, sheet.additional);
    m_priorWeight->setText(sheet.priorWeight);
    m_finalWeight->setText(sheet.finalWeight);
    m_highest->setText(sheet.highest);
    m_lowest->setText(sheet.lowest);
    m_average->setText(sheet.average);
    m_final->setText(sheet.finalScore);
    QFont font = m_highest->font();
    font.setBold(sheet.highestBold);
    m_highest->setFont(font);
    font = m_lowest->font();
    font.setBold(sheet.lowestBold);
    m_lowest->setFont(font);
    showMarks(sheet);
}

void Counting::showMarks(const ScoreSheet &sheet) {
    for (int i = 0; i < JudgeCount; ++i) {
        m_phoneMarked[i] = false;
        m_judgeBoxes[i]->setAccessibleDescription(QString());
        colourBox(m_judgeBoxes[i], markColour(sheet.marks[i]), kBlue);
    }
}

// --- scores from the judges' phones ---

bool Counting::putPhoneScore(int judge, const QString &value) {
    if (judge < 1 || judge > JudgeCount || m_editingNames || !reviewDatabase() || m_itemCount == 0)
        return false;
    const int i = judge - 1;
    if (!m_phoneMarked[i])
        m_colourBeforePhone[i] = m_judgeBoxes[i]->palette().color(QPalette::Base);
    TypedEntry::load(m_judgeBoxes[i], value);
    m_phoneMarked[i] = true;
    m_judgeBoxes[i]->setAccessibleDescription(kFromPhone);
    colourBox(m_judgeBoxes[i], kPhoneBlue, kBlue);
    return true;
}

bool Counting::phoneMarked(int judge) const {
    return judge >= 1 && judge <= JudgeCount && m_phoneMarked[judge - 1];
}

void Counting::clearPhoneMark(int index) {
    if (!m_phoneMarked[index])
        return;
    m_phoneMarked[index] = false;
    m_judgeBoxes[index]->setAccessibleDescription(QString());
    colourBox(m_judgeBoxes[index], m_colourBeforePhone[index], kBlue);
}

std::array<QString, JudgeCount> Counting::judgeDisplayNames() const {
    std::array<QString, JudgeCount> shown = JudgeRoster::numberLabels();
    ReviewDatabase *db = reviewDatabase();
    std::optional<JudgeNameRow> names;
    if (!db || !db->readJudgeNames(&names) || !names)
        return shown;
    for (int i = 0; i < JudgeCount; ++i) {
        if (names->names[i] && !NumberRules::isBlank(*names->names[i]))
            shown[i] = names->names[i]->trimmed();
    }
    return shown;
}

// --- buttons ---

void Counting::hideStartPanel() {
    m_startPanel->hide();
}

void Counting::setupClicked() {
    hideStartPanel();
    if (!m_services.setup)
        return;
    const SetupOutcome outcome = m_services.setup(*this);
    setThemeLabel(m_session.themeLabelText);
    if (m_session.databasePath.isEmpty() || !reviewDatabase() || outcome.cancelled ||
        outcome.openFailed)
        return;
    // The refill shows the first item and marks its scores.
    Combo_init();
    setJudgeLabels(JudgeRoster::numberLabels());
    m_namesShown = false;
    for (QPushButton *button : {m_print, m_insert, m_delete, m_statistics, m_ranking, m_roster})
        button->setEnabled(true);
    m_phones->setEnabled(static_cast<bool>(m_services.judgePhones));
    m_audience->setEnabled(static_cast<bool>(m_services.audienceDisplay));
    centreThemeLabel();
}

void Counting::setJudgeLabels(const std::array<QString, JudgeCount> &labels) {
    for (int i = 0; i < JudgeCount; ++i) {
        m_judgeLabels[i]->setText(labels[i]);
        m_judgeLabels[i]->adjustSize();
    }
}

void Counting::insertItem() {
    ReviewDatabase *db = reviewDatabase();
    if (!db)
        return;
    const QString name = m_item->currentText().trimmed();
    const QString publisher = m_issue->currentText().trimmed();
    if (name.isEmpty() || publisher.isEmpty()) {
        m_services.boxes->show(Icon::Exclamation, kInsertTitle, kInsertEmpty);
        return;
    }
    const std::optional<QVector<ItemTitle>> titles = db->listItems();
    if (!titles) {
        storageError();
        return;
    }
    for (const ItemTitle &title : *titles) {
        if (title.name == name && title.publisher == publisher) {
            m_services.boxes->show(Icon::Exclamation, kInsertTitle, kInsertDuplicate);
            return;
        }
    }
    if (!db->insertItem(name, publisher)) {
        storageError();
        return;
    }
    refillLists(LastItem);
    for (QLineEdit *box : m_judgeBoxes)
        box->clear();
}

void Counting::deleteItem() {
    ReviewDatabase *db = reviewDatabase();
    if (!db)
        return;
    const std::optional<int> count = db->itemCount();
    if (!count) {
        storageError();
        return;
    }
    if (*count == 0) {
        m_services.boxes->show(Icon::Exclamation, kDeleteTitle, kDeleteNothing);
        return;
    }
    if (m_item->count() == 0)
        return;
    if (!db->goToItem(m_position)) {
        storageError();
        return;
    }
    const std::optional<ReviewItem> item = db->readItem();
    if (!item) {
        storageError();
        return;
    }
    const QString itemId = item->itemId.value_or(QString());
    if (!m_services.boxes->ask(Icon::Question, QString(), kDeleteAsk, true))
        return;
    // The question may have let the current row drift: go to it again before deleting. The
    // item and its score row go in one transaction, or neither goes.
    if (!db->beginAction()) {
        storageError();
        return;
    }
    if (!db->goToItem(m_position) || !db->deleteItem() ||
        (!itemId.isEmpty() && !db->deleteScoreRow(itemId)) || !db->commitAction()) {
        db->rollbackAction();
        storageError();
        return;
    }
    Combo_init();
}

void Counting::runStatistics(StatisticsMode mode) {
    ReviewDatabase *db = reviewDatabase();
    if (!db || m_editingNames)
        return;
    ScoreSheet sheet = sheetFromBoxes();
    const StatisticsOutcome outcome =
        RunStatistics(sheet, mode, m_position, *db, *m_services.boxes);
    if (outcome.status == StatisticsOutcome::Status::Refused)
        return;
    showSheet(sheet);
    if (outcome.status != StatisticsOutcome::Status::Stored)
        return;
    // The item is shown again from storage, so the boxes show what was stored.
    m_showingStored = true;
    refillLists(outcome.position);
    m_showingStored = false;
}

void Counting::printClicked() {
    if (m_itemCount == 0) {
        // The same text as the spoken report's under its own title.
        m_services.boxes->show(Icon::Exclamation, kPrintTitle, SpokenReportTexts::emptyDatabase());
        return;
    }
    if (m_services.print)
        m_services.print(*this);
}

void Counting::spokenReport() {
    if (!m_services.player)
        return;
    AnnounceResult(sheetFromBoxes(), m_itemCount, m_services.appDir, *m_services.player,
                   *m_services.boxes);
}

void Counting::exitClicked() {
    if (!confirmExit())
        return;
    m_leaving = true;
    close();
    if (m_services.quit)
        m_services.quit();
}

bool Counting::confirmExit() {
    return m_services.boxes->ask(Icon::Question, QString(), kExitAsk, true);
}

void Counting::closeEvent(QCloseEvent *event) {
    if (m_leaving) {
        event->accept();
        return;
    }
    if (!confirmExit()) {
        event->ignore();
        return;
    }
    m_leaving = true;
    event->accept();
    if (m_services.quit)
        m_services.quit();
}

void Counting::showUserHelp() {
    hideStartPanel();
    m_userHelp->exec();
}

// --- judge roster ---

void Counting::startNameEditing() {
    ReviewDatabase *db = reviewDatabase();
    if (!db)
        return;
    m_editingNames = true;
    m_confirmNames->show();
    m_confirmNames->raise();
    setRowReachable(false);
    std::optional<JudgeNameRow> names;
    // A failure to read the names leaves the boxes empty for typing.
    db->readJudgeNames(&names);
    for (int i = 0; i < JudgeCount; ++i) {
        m_savedScores[i] = m_judgeBoxes[i]->text();
        m_judgeBoxes[i]->clear();
        m_judgeBoxes[i]->setToolTip(kNameTip);
        if (names && names->names[i] && !names->names[i]->isEmpty())
            TypedEntry::load(m_judgeBoxes[i], *names->names[i]);
    }
    m_judgeBoxes[0]->setFocus();
}

void Counting::confirmNames() {
    ReviewDatabase *db = reviewDatabase();
    if (!db)
        return;
    std::array<QString, JudgeCount> names;
    for (int i = 0; i < JudgeCount; ++i)
        names[i] = m_judgeBoxes[i]->text();
    if (!db->writeJudgeNames(names)) {
        storageError();
        return;
    }
    for (int i = 0; i < JudgeCount; ++i) {
        TypedEntry::load(m_judgeBoxes[i], m_savedScores[i]);
        m_judgeBoxes[i]->setToolTip(kScoreTip);
    }
    m_confirmNames->hide();
    m_editingNames = false;
    setRowReachable(true);
    emit judgeNamesChanged();
}

void Counting::setRowReachable(bool reachable) {
    // The confirmation button covers the row: its buttons are out of the mouse's reach and are
    // taken out of the keyboard's too.
    for (QPushButton *button :
         {m_setup, m_insert, m_delete, m_statistics, m_print, m_ranking, m_roster, m_exit})
        button->setFocusPolicy(reachable ? Qt::StrongFocus : Qt::NoFocus);
}

void Counting::switchJudgeLabels() {
    ReviewDatabase *db = reviewDatabase();
    if (!db)
        return;
    std::optional<JudgeNameRow> names;
    if (!db->readJudgeNames(&names)) {
        storageError();
        return;
    }
    if (!names) {
        m_services.boxes->show(Icon::Exclamation, JudgeRoster::switchErrorTitle(),
                               JudgeRoster::noNamesText());
        return;
    }
    setJudgeLabels(m_namesShown ? JudgeRoster::numberLabels() : JudgeRoster::nameLabels(*names));
    m_namesShown = !m_namesShown;
    ShowItem();
}

// --- mouse and keyboard ---

bool Counting::judgeKeyPress(QKeyEvent *event) {
    if (m_editingNames)
        return false;
    // A full-width digit from the keyboard is taken as the digit it stands for.
    const QString text = TypedEntry::asciiDigits(event->text());
    // Keys that type nothing (arrows, Delete, function keys) and control characters
    // (Backspace, Enter, Tab, Esc, Ctrl+letter) pass without a word.
    if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7f)
        return false;
    const QChar c = text.at(0);
    if (text.size() == 1 &&
        ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')))
        return false;
    m_services.boxes->show(Icon::Critical, kDigitsTitle, kDigitsOnly);
    // The key still takes effect.
    return false;
}

void Counting::showHint(QPushButton *button) {
    static const QHash<QString, Hint> hints{
        {QStringLiteral("Command1"),
         {QStringLiteral("　　设置评审主题，选择评审数据库等。点击鼠标右键获得帮助。"), 127, 41,
          43}},
        {QStringLiteral("Command3"),
         {QStringLiteral("点击此键后，请在“评审项目”及“发布者”下拉列表中输入评审项目及发布者。"),
          151, 41, 43}},
        {QStringLiteral("Command5"),
         {QStringLiteral(
              "点击左键统计时将去掉最高分及最低分；点击右键统计时则不去最高分及最低分。"),
          151, 41, 43}},
        {QStringLiteral("Command2"),
         {QStringLiteral("点击左键打印结果点击右键语音报分"), 101, 28, 30}},
        {QStringLiteral("Command6"),
         {QStringLiteral("在排序界面点击表头上的字段名，将对相应表头内容按升序或降序排列。"), 139,
          41, 43}},
        {QStringLiteral("Command8"),
         {QStringLiteral("　　点击左键切换评委姓名与编号；点击右键编辑评委姓名。"), 113, 41, 43}},
    };
    const auto hint = hints.constFind(button->objectName());
    if (hint == hints.constEnd())
        return;
    if (m_moveInfo->toPlainText() != hint->text) {
        m_moveInfo->setPlainText(hint->text);
        setTightLines(m_moveInfo, 13);
    }
    // The panel keeps its width and grows upwards until the whole hint shows: the faces
    // standing in for 宋体 are wider than the sizes were made for. Its bottom stays the same few
    // pixels above the button.
    const int frame = 2 * m_moveInfo->frameWidth();
    QTextDocument *document = m_moveInfo->document();
    document->setTextWidth(hint->width - frame);
    const int needed = qCeil(document->size().height()) + frame;
    const int height = qMax(hint->height, needed);
    const int bottom = button->y() - (hint->gap - hint->height);
    m_moveInfo->setGeometry(button->x(), bottom - height, hint->width, height);
    m_moveInfo->show();
    m_moveInfo->raise();
    // The start panel and the confirmation button stay on top.
    if (m_confirmNames->isVisible())
        m_confirmNames->raise();
    if (m_startPanel->isVisible())
        m_startPanel->raise();
}

void Counting::hideHint() {
    m_moveInfo->hide();
}

bool Counting::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_frame3 || watched == m_confirmNames) {
        // Entering counts too: the pointer may land on a judge box without crossing the frame.
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)
            hideHint();
        if (watched == m_confirmNames && event->type() == QEvent::KeyPress &&
            pressesButton(static_cast<QKeyEvent *>(event))) {
            m_confirmNames->click();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if ((watched == m_item || watched == m_issue) && event->type() == QEvent::Wheel)
        return true;
    if ((m_item && watched == m_item->lineEdit()) || (m_issue && watched == m_issue->lineEdit())) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    for (QLineEdit *box : m_judgeBoxes) {
        if (watched == box) {
            if (event->type() == QEvent::KeyPress)
                return judgeKeyPress(static_cast<QKeyEvent *>(event));
            return QWidget::eventFilter(watched, event);
        }
    }
    auto *button = qobject_cast<QPushButton *>(watched);
    if (!button)
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
            showHint(button);
            break;
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (button == m_setup)
                hideStartPanel();
            if (!button->isEnabled())
                break;
            if (mouse->button() == Qt::RightButton) {
                // The right button acts on its press.
                if (rightButtonAction(button))
                    return true;
            } else if (mouse->button() != Qt::LeftButton && button == m_statistics) {
                // Every button but the right one drops the extremes.
                runStatistics(StatisticsMode::DropExtremes);
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            // Shift+F10 asks for the context menu like the Menu key, which arrives below.
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier &&
                button->isEnabled()) {
                rightButtonAction(button);
                return true;
            }
            // Enter presses the button like Space does.
            if (pressesButton(key) && button->isEnabled()) {
                button->click();
                return true;
            }
            break;
        }
        case QEvent::ContextMenu: {
            auto *menu = static_cast<QContextMenuEvent *>(event);
            // The mouse's own context request follows the press already handled above; the
            // Menu key and Shift+F10 reach the right-button actions from the keyboard.
            if (menu->reason() != QContextMenuEvent::Mouse && button->isEnabled())
                rightButtonAction(button);
            return true;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

bool Counting::rightButtonAction(QPushButton *button) {
    if (button == m_setup)
        showUserHelp();
    else if (button == m_exit) {
        if (m_services.showHelp)
            m_services.showHelp();
    } else if (button == m_statistics)
        runStatistics(StatisticsMode::PlainAverage);
    else if (button == m_print)
        spokenReport();
    else if (button == m_roster)
        startNameEditing();
    else
        return false;
    return true;
}

void Counting::mousePressEvent(QMouseEvent *event) {
    // Only the bare window surface counts as the background.
    if (childAt(event->position().toPoint()) == nullptr) {
        hideStartPanel();
        if (event->button() == Qt::RightButton)
            showUserHelp();
    }
    QWidget::mousePressEvent(event);
}

void Counting::mouseMoveEvent(QMouseEvent *event) {
    if (childAt(event->position().toPoint()) == nullptr)
        hideHint();
    QWidget::mouseMoveEvent(event);
}
