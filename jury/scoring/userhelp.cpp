/*
 * Builds the modal operating-order dialog. showOperatingOrder writes the heading and the fixed
 * step lines into a read-only text box and centres the heading. The constructor then bolds that
 * heading through the returned cursor. Of the two buttons, one calls the help callback supplied by
 * the caller and the other accepts the dialog. The dialog has a fixed size and is centred on the
 * primary screen.
 */
#include "userhelp.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "shared/desktop/programsetup.h"

namespace {

const QString kHeading = QStringLiteral("现场评审子系统操作顺序");

}  // namespace

QTextCursor showOperatingOrder(QTextEdit *box, const QStringList &lines) {
    box->setAccessibleName(kHeading);
    box->setPlainText(kHeading + QStringLiteral("\n\n") + lines.join(QChar('\n')));
    // The text starts with the heading, so the first block is the heading; the two newlines after
    // it make the empty line.
    QTextCursor heading(box->document()->firstBlock());
    QTextBlockFormat centred = heading.blockFormat();
    centred.setAlignment(Qt::AlignHCenter);
    heading.setBlockFormat(centred);
    return heading;
}

QStringList UserHelp::operatingOrderLines() {
    return {
        QStringLiteral(
            "　　１、初始设置：在“初始设置”界面，设置评审主题，建立或打开一个已存在的评审数据库。"),
        QStringLiteral("也可将已存在的Excel文件转换成评审数据库。"),
        QStringLiteral(
            "　　２、插入项目：先在“评审项目”及“发布者”下拉列表中输入评审项目及发布者后，再点击"),
        QStringLiteral(
            "“插入项目”键增加一条记录。建议在评审会议前预先建立评审项目数据库，则正式评审时可跳过"),
        QStringLiteral("此步，而直接在下拉列表中，选择评审项目或发布者进行评审。预先建立数据库，可"
                       "避免正式评审"),
        QStringLiteral("时，因临时插入项目而跟不上评审进度。"),
        QStringLiteral("　　３、输入评分：在“评分情况”各输入框中，输入相应评委的评分。"),
        QStringLiteral(
            "　　４、数据统计：左击“数据统计”键，统计时将去掉最高分及最低分；右击“数据统计”键，"),
        QStringLiteral("统计时则不去最高分及最低分。"),
        QStringLiteral(
            "　　５、打印报分：左击“打印报分”键，将打印评审结果（可单项打印，亦可全部打印）；右击"),
        QStringLiteral("“打印报分”键，将语音报分（要求电脑有声卡、音箱等）。"),
        QStringLiteral("　　６、可根据需求选择某个项目后，再点击“删除项目”键，删除选择的项目。"),
        QStringLiteral(
            "　　７、可随时点击“结果排序”键，并在“结果排序”界面，点击表头上的字段名称，将对相应"),
        QStringLiteral("表头内容按升序排列，再次点击则降序排列，还可伸缩或拖放相应列到新的位置。"),
        QStringLiteral(
            "　　８、可根据需求点击“切换评委”键，切换评委编号与评委姓名。若此前没输入过评委姓名。"),
        QStringLiteral(
            "请右击此键，并在“评委评分”输入框中输入评委姓名后，再点击此键切换评委编号与评委姓名。"),
    };
}

UserHelp::UserHelp(std::function<void()> showHelp, QWidget *parent)
    : QDialog(parent), m_showHelp(std::move(showHelp)) {
    setObjectName(QStringLiteral("UserHelp"));
    setWindowTitle(QStringLiteral(" "));
    // A title bar without minimise, maximise or close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFont(suiteFont(QStringLiteral("宋体"), 10.5));

    auto *text = new QTextEdit(this);
    text->setObjectName(QStringLiteral("Text1"));
    text->setReadOnly(true);
    QTextCursor cursor = showOperatingOrder(text, operatingOrderLines());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // The cursor sits in the heading block, so this selection and the bold merge reach only the
    // heading.
    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.mergeCharFormat(bold);

    auto *helpButton = new QPushButton(QStringLiteral("详细使用说明"), this);
    helpButton->setObjectName(QStringLiteral("Command2"));
    helpButton->setAutoDefault(false);
    connect(helpButton, &QPushButton::clicked, this, [this] {
        // An empty callback is skipped, so the help button then does nothing.
        if (m_showHelp)
            m_showHelp();
    });
    auto *okButton = new QPushButton(QStringLiteral("确　　定"), this);
    okButton->setObjectName(QStringLiteral("Command1"));
    okButton->setDefault(true);
    // Esc rejects a QDialog, which hides it like 确　　定.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(helpButton);
    buttons->addSpacing(40);
    buttons->addWidget(okButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);

    // A fixed size leaves the window manager no reason to offer a maximise box.
    setFixedSize(700, 480);
    // This runs after setFixedSize so that rect() has the final size. Without a primary screen the
    // window system's placement is kept.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
