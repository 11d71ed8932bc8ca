/*
 * Checks RealTimeControlTab's seven three-way switch groups from outside. groups_data lists, per
 * RealTimeGroup, the object-name stem of its radio buttons, the group box holding them, the
 * caption text, the three option texts and a tooltip shared by caption and buttons. groups() finds
 * those widgets by name and checks that they are the same objects optionButton() returns. The
 * other slots check the explanation label and both frames, that each new tab starts on option 0,
 * that option() reads each group on its own, and that a one-line Wayland notice exists only when
 * the constructor's flag is false.
 */
#include <QtTest>

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "curfew/actions/realtimecontroltab.h"

// The tab's switches: their texts and tooltips, the frames, option 0 at every start, and what the
// control tick reads from them.
class TestRealTimeControlTab : public QObject {
    Q_OBJECT

private slots:
    void groups_data();
    void groups();
    void explanationAndFrames();
    void everyStartKeepsTheSystemsDefault();
    void theTickReadsTheCheckedOption();
    void waylandIsToldInOneLine_data();
    void waylandIsToldInOneLine();
};

void TestRealTimeControlTab::groups_data() {
    QTest::addColumn<RealTimeGroup>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("tip");
    // Option 0 reads the same in every list. The Frame2 groups share allow, three Frame3 groups
    // share open, and NetLink has its own words for options 1 and 2.
    const QStringList allow{"保持系统默认状态", "启用", "禁用"};
    const QStringList open{"保持系统默认状态", "打开", "关闭"};
    // An empty QString() as tip means caption and buttons must carry no tooltip, since an unset
    // toolTip() compares equal to it.
    QTest::newRow("msconfig") << RealTimeGroup::MsConfig << "Opt_MsConfig"
                              << "Frame2"
                              << "系统配置实用程序（MsConfig）" << allow << QString();
    QTest::newRow("regedit") << RealTimeGroup::RegEdit << "Opt_RegEdit"
                             << "Frame2"
                             << "注册表编辑器（RegEdit）" << allow << QString();
    QTest::newRow("taskmgr") << RealTimeGroup::Taskmgr << "Opt_Taskmgr"
                             << "Frame2"
                             << "Windows任务管理器（Taskmgr）" << allow << QString();
    QTest::newRow("netlink") << RealTimeGroup::NetLink << "Opt_NetLink"
                             << "Frame3"
                             << "网络连接开关" << QStringList{"保持系统默认状态", "连通", "断开"}
                             << QString();
    QTest::newRow("web") << RealTimeGroup::Web << "Opt_Web"
                         << "Frame3"
                         << "网页浏览（IE、TT、360、傲游等）开关" << open
                         << "微软IE、腾讯TT、火狐Firefox、傲游Maxthon、网景navigator等主流浏览器";
    QTest::newRow("message")
        << RealTimeGroup::Message << "Opt_Message"
        << "Frame3"
        << "即实通讯软件（QQ、MSN等）开关" << open
        << "腾讯QQ、微软MSN、雅虎通、阿里旺旺、网易泡泡、新浪UC、Skype等主流IM";
    QTest::newRow("game") << RealTimeGroup::Game << "Opt_Game"
                          << "Frame3"
                          << "游戏软件（QQ游戏、联众等）开关" << open
                          << "腾讯QQ游戏、联众游戏、新浪游戏等主流游戏大厅";
}

void TestRealTimeControlTab::groups() {
    QFETCH(RealTimeGroup, group);
    QFETCH(QString, name);
    QFETCH(QString, frame);
    QFETCH(QString, label);
    QFETCH(QStringList, options);
    QFETCH(QString, tip);
    // With true the tab adds no Wayland notice label, as waylandIsToldInOneLine checks, so the
    // label search below sees only the frame's own labels.
    RealTimeControlTab tab(true);
    auto *box = tab.findChild<QGroupBox *>(frame);
    QVERIFY(box);
    QLabel *caption = nullptr;
    // The caption is matched by exact text, not object name, so any label in the frame with that
    // text passes; the last match is kept.
    for (QLabel *l : box->findChildren<QLabel *>())
        if (l->text() == label)
            caption = l;
    QVERIFY2(caption, qPrintable(label));
    QCOMPARE(caption->toolTip(), tip);
    for (int o = 0; o < 3; ++o) {
        // Buttons are named stem_index, e.g. Opt_Web_0 to Opt_Web_2, and each must be the very
        // pointer optionButton() gives for that group and index.
        auto *button = box->findChild<QRadioButton *>(name + QLatin1Char('_') + QString::number(o));
        QVERIFY(button);
        QCOMPARE(button, tab.optionButton(group, o));
        QCOMPARE(button->text(), options[o]);
        QCOMPARE(button->toolTip(), tip);
    }
    // The caption's buddy is option 0 of its own group, not the group box.
    QCOMPARE(caption->buddy(), tab.optionButton(group, 0));
}

void TestRealTimeControlTab::explanationAndFrames() {
    RealTimeControlTab tab(true);
    auto *label = tab.findChild<QLabel *>(QStringLiteral("SysyControl"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("实时控制的主要目的是：控制未成年儿童的上网行为。"));
    QCOMPARE(label->toolTip(), QStringLiteral("输入０，表示不设置例外。"));
    QCOMPARE(tab.findChild<QGroupBox *>(QStringLiteral("Frame2"))->title(),
             QStringLiteral("系统程序"));
    QCOMPARE(tab.findChild<QGroupBox *>(QStringLiteral("Frame3"))->title(),
             QStringLiteral("网络应用"));
    // 9 is three groups of three in Frame2 and 12 is four groups in Frame3, so no extra radio
    // button may sit in either frame.
    QCOMPARE(
        tab.findChild<QGroupBox *>(QStringLiteral("Frame2"))->findChildren<QRadioButton *>().size(),
        9);
    QCOMPARE(
        tab.findChild<QGroupBox *>(QStringLiteral("Frame3"))->findChildren<QRadioButton *>().size(),
        12);
}

// Nothing is stored: a tab made after another was switched starts on option 0 again.
void TestRealTimeControlTab::everyStartKeepsTheSystemsDefault() {
    {
        // The inner scope destroys this tab before the second is built, so the second can only see
        // what outlives the widget.
        RealTimeControlTab before(true);
        // RealTimeGroup(g) for g from 0 to 6 relies on the seven enum values being 0 to 6.
        for (int g = 0; g < 7; ++g)
            before.optionButton(RealTimeGroup(g), 2)->click();
        QCOMPARE(before.option(RealTimeGroup::Game), 2);
    }
    RealTimeControlTab after(true);
    for (int g = 0; g < 7; ++g) {
        QVERIFY(after.optionButton(RealTimeGroup(g), 0)->isChecked());
        QCOMPARE(after.optionButton(RealTimeGroup(g), 0)->text(),
                 QStringLiteral("保持系统默认状态"));
        QCOMPARE(after.option(RealTimeGroup(g)), 0);
    }
}

void TestRealTimeControlTab::theTickReadsTheCheckedOption() {
    RealTimeControlTab tab(true);
    // click() acts like the user, so each group's exclusivity unchecks the option that was checked
    // before.
    tab.optionButton(RealTimeGroup::NetLink, 1)->click();
    tab.optionButton(RealTimeGroup::Message, 2)->click();
    QCOMPARE(tab.option(RealTimeGroup::NetLink), 1);
    QCOMPARE(tab.option(RealTimeGroup::Message), 2);
    QCOMPARE(tab.option(RealTimeGroup::Web), 0);
    // The groups are exclusive each on its own.
    tab.optionButton(RealTimeGroup::Message, 0)->click();
    QCOMPARE(tab.option(RealTimeGroup::Message), 0);
    QCOMPARE(tab.option(RealTimeGroup::NetLink), 1);
}

void TestRealTimeControlTab::waylandIsToldInOneLine_data() {
    QTest::addColumn<bool>("windowsVisible");
    QTest::newRow("X11") << true;
    QTest::newRow("Wayland") << false;
}

void TestRealTimeControlTab::waylandIsToldInOneLine() {
    QFETCH(bool, windowsVisible);
    RealTimeControlTab tab(windowsVisible);
    auto *notice = tab.findChild<QLabel *>(QStringLiteral("WaylandNotice"));
    // With windowsVisible false the notice must exist, and with true it must be absent.
    QCOMPARE(notice != nullptr, !windowsVisible);
    if (notice) {
        QVERIFY(notice->text().contains(QStringLiteral("Wayland")));
        // With word wrap off, the notice stays on one line.
        QVERIFY(!notice->wordWrap());
    }
}

QTEST_MAIN(TestRealTimeControlTab)
#include "tst_realtimecontroltab.moc"
