/*
 * Builds the tab that holds the seven real-time switches and tells the control tick which option
 * each one has. The first three groups go into the frame "系统程序" and the other four into "网络应用".
 * Each group is a row with a label and three radio buttons in one QButtonGroup, and the button ids
 * are the option values. Both grids share column minimum widths measured from the texts, and these
 * are measured again whenever the font changes. Nothing is loaded or saved: option() just reads
 * the checked button.
 */
#include "realtimecontroltab.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Texts of one group: name becomes the button group's object name and the root of the label and
// button names, options are the captions of ids 0, 1 and 2, and tip goes on the label and on every
// button (it is empty for the first four groups).
struct GroupText {
    QString name;
    QString label;
    QString options[3];
    QString tip;
};

// The seven groups in the order of RealTimeGroup.
const GroupText kGroups[7] = {
    {QStringLiteral("Opt_MsConfig"),
     QStringLiteral("系统配置实用程序（MsConfig）"),
     {QStringLiteral("保持系统默认状态"), QStringLiteral("启用"), QStringLiteral("禁用")},
     QString()},
    {QStringLiteral("Opt_RegEdit"),
     QStringLiteral("注册表编辑器（RegEdit）"),
     {QStringLiteral("保持系统默认状态"), QStringLiteral("启用"), QStringLiteral("禁用")},
     QString()},
    {QStringLiteral("Opt_Taskmgr"),
     QStringLiteral("Windows任务管理器（Taskmgr）"),
     {QStringLiteral("保持系统默认状态"), QStringLiteral("启用"), QStringLiteral("禁用")},
     QString()},
    {QStringLiteral("Opt_NetLink"),
     QStringLiteral("网络连接开关"),
     {QStringLiteral("保持系统默认状态"), QStringLiteral("连通"), QStringLiteral("断开")},
     QString()},
    {QStringLiteral("Opt_Web"),
     QStringLiteral("网页浏览（IE、TT、360、傲游等）开关"),
     {QStringLiteral("保持系统默认状态"), QStringLiteral("打开"), QStringLiteral("关闭")},
     QStringLiteral("微软IE、腾讯TT、火狐Firefox、傲游Maxthon、网景navigator等主流浏览器")},
    {QStringLiteral("Opt_Message"),
     QStringLiteral("即实通讯软件（QQ、MSN等）开关"),
     {QStringLiteral("保持系统默认状态"), QStringLiteral("打开"), QStringLiteral("关闭")},
     QStringLiteral("腾讯QQ、微软MSN、雅虎通、阿里旺旺、网易泡泡、新浪UC、Skype等主流IM")},
    {QStringLiteral("Opt_Game"),
     QStringLiteral("游戏软件（QQ游戏、联众等）开关"),
     {QStringLiteral("保持系统默认状态"), QStringLiteral("打开"), QStringLiteral("关闭")},
     QStringLiteral("腾讯QQ游戏、联众游戏、新浪游戏等主流游戏大厅")},
};

}  // namespace

RealTimeControlTab::RealTimeControlTab(bool windowsVisible, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RealTimeControlTab"));
    auto *page = new QVBoxLayout(this);

    auto *explanation =
        new QLabel(QStringLiteral("实时控制的主要目的是：控制未成年儿童的上网行为。"), this);
    explanation->setObjectName(QStringLiteral("SysyControl"));
    explanation->setToolTip(QStringLiteral("输入０，表示不设置例外。"));
    explanation->setWordWrap(true);
    QFont larger = explanation->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.2);
    larger.setBold(true);
    explanation->setFont(larger);
    page->setSpacing(16);
    page->setContentsMargins(24, 20, 24, 20);
    page->addWidget(explanation);

    auto *frame2 = new QGroupBox(QStringLiteral("系统程序"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto *frame3 = new QGroupBox(QStringLiteral("网络应用"), this);
    frame3->setObjectName(QStringLiteral("Frame3"));
    auto *grid2 = new QGridLayout(frame2);
    auto *grid3 = new QGridLayout(frame3);
    for (int g = 0; g < 7; ++g) {
        const GroupText &text = kGroups[g];
        QGridLayout *grid = g < 3 ? grid2 : grid3;
        // Groups 0-2 take rows 0-2 of the first grid and groups 3-6 take rows 0-3 of the second;
        // for example group 5 (Message) lands in row 2 of "网络应用".
        const int row = g < 3 ? g : g - 3;
        auto *label = new QLabel(text.label, g < 3 ? frame2 : frame3);
        // mid(3) keeps the underscore: "Opt_RegEdit" gives the label name "Label_RegEdit".
        label->setObjectName(QStringLiteral("Label") + text.name.mid(3));
        label->setToolTip(text.tip);
        grid->addWidget(label, row, 0);
        m_groups[g] = new QButtonGroup(this);
        m_groups[g]->setObjectName(text.name);
        for (int o = 0; o < 3; ++o) {
            auto *button = new QRadioButton(text.options[o], label->parentWidget());
            // Button names join the group name and the id, such as "Opt_Web_2".
            button->setObjectName(text.name + QLatin1Char('_') + QString::number(o));
            button->setToolTip(text.tip);
            // The id is the value option() returns: 0 keeps the default, 1 and 2 are the group's
            // two settings, and 2 is the one RealTimeControl treats as enforcing.
            m_groups[g]->addButton(button, o);
            grid->addWidget(button, row, o + 1);
        }
        // Every start begins by keeping the system's default.
        m_groups[g]->button(0)->setChecked(true);
        if (QWidget *first = m_groups[g]->button(0))
            label->setBuddy(first);
    }
    m_grids[0] = grid2;
    m_grids[1] = grid3;
    for (QGridLayout *grid : m_grids) {
        // Column 4 holds nothing and takes all spare width, so the label and option columns keep
        // their minimum widths and stay side by side.
        grid->setColumnStretch(4, 1);
        grid->setHorizontalSpacing(24);
        grid->setVerticalSpacing(14);
        grid->setContentsMargins(16, 12, 16, 12);
    }
    // Runs only after m_grids is filled, since it sets widths on both grids.
    alignColumns();
    page->addWidget(frame2);
    page->addWidget(frame3);

    if (!windowsVisible) {
        auto *notice = new QLabel(
            QStringLiteral(
                "本桌面（Wayland）不让程序看到其他程序的窗口，各开关按程序名结束对应的程序。"),
            this);
        notice->setObjectName(QStringLiteral("WaylandNotice"));
        page->addWidget(notice);
    }
    page->addStretch(1);
}

// Labels in one column, the options close beside them, both frames aligned: the columns are as
// wide as their widest entry in the font the window gives.
void RealTimeControlTab::alignColumns() {
    // widths[0] is for the labels and widths[1..3] for the option columns; each option column gets
    // its widest caption plus 32 pixels, so a caption 90 pixels wide asks for 122.
    int widths[4] = {};
    for (const GroupText &text : kGroups) {
        widths[0] = qMax(widths[0], fontMetrics().horizontalAdvance(text.label));
        for (int o = 0; o < 3; ++o)
            widths[o + 1] =
                qMax(widths[o + 1], fontMetrics().horizontalAdvance(text.options[o]) + 32);
    }
    // The same minimums go to both grids, so their columns line up although the frames hold
    // different groups.
    for (QGridLayout *grid : m_grids) {
        for (int c = 0; c < 4; ++c)
            grid->setColumnMinimumWidth(c, widths[c]);
    }
}

void RealTimeControlTab::changeEvent(QEvent *event) {
    // A new font changes every text width, so the minimums are measured again before the base
    // class handles the event.
    if (event->type() == QEvent::FontChange)
        alignColumns();
    QWidget::changeEvent(event);
}

int RealTimeControlTab::option(RealTimeGroup group) const {
    const int id = m_groups[int(group)]->checkedId();
    // checkedId is -1 when no button is checked; that case reads as 0 and keeps the system's
    // default.
    return id < 0 ? 0 : id;
}

QRadioButton *RealTimeControlTab::optionButton(RealTimeGroup group, int option) const {
    // A group has only ids 0 to 2; any other option finds no button, and the cast then yields
    // null.
    return qobject_cast<QRadioButton *>(m_groups[int(group)]->button(option));
}
