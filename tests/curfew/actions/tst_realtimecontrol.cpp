/*
 * Builds a RealTimeControl over fake switches, window closer, process list and network, with the
 * OS name given by a lambda, and compares the journal of calls the fakes write after each tick.
 * The switch array holds one value per group, indexed in the order a tick runs them: MsConfig,
 * RegEdit, Taskmgr, the network, Web, Message and Game. The rows show that one tick closes at most
 * one window per title and ends at most one process per name, and that the window and process
 * lists are each read at most once per tick.
 */
#include <QtTest>

#include "curfew/actions/realtimecontrol.h"
#include "mock/fakerealtimeswitches.h"
#include "mock/fakesystemservices.h"
#include "mock/fakewindowcloser.h"

// The control tick over doubles: what it closes, ends and switches, in which order, and how much
// of it one tick does.
namespace {

using Options = std::array<int, 7>;

// A desktop given as "title|class" for windows and plain names for processes.
struct Desktop {
    QStringList windows;
    QStringList processes;
};

}  // namespace

Q_DECLARE_METATYPE(Options)
Q_DECLARE_METATYPE(Desktop)

class TestRealTimeControl : public QObject {
    Q_OBJECT

private slots:
    void ticks_data();
    void ticks();
    void eachStepReadsItsSwitchWhenItRuns();
    void oneLookAtProcessesAndWindowsPerTick();
    void processesThatCannotBeEndedArePassedOver();
    void linuxDesktopToolsWithoutVisibleWindowsAreEnded();
    void everyKindHasItsWindowsAndLinuxPrograms_data();
    void everyKindHasItsWindowsAndLinuxPrograms();
};

void TestRealTimeControl::ticks_data() {
    // Each entry of options is one group's switch in tick order; 0 enforces nothing and 2
    // enforces.
    QTest::addColumn<Options>("options");
    QTest::addColumn<QString>("osName");
    QTest::addColumn<Desktop>("desktop");
    QTest::addColumn<int>("networking");  // 1 on, 0 off, -1 cannot be read
    QTest::addColumn<QStringList>("firstTick");
    QTest::addColumn<QStringList>("secondTick");

    // Two exact registry-editor titles and a third with a trailing blank, two Internet Explorer
    // windows, and QQ.exe twice beside qq.exe, so some targets are left over for the second tick.
    const Desktop busy{
        {"Windows 任务管理器|", "注册表编辑器|", "注册表编辑器|", "注册表编辑器 |",
         "系统配置实用程序|", "Internet Explorer|IEFrame", "Internet Explorer|IEFrame"},
        {"QQ.exe", "qq.exe", "QQ.exe", "firefox.exe", "QQGame.exe", "Game.exe", "telegram-desktop",
         "firefox", "steam"}};
    // Process ids follow the list above from 1.
    QTest::newRow("nothing enforced")
        << Options{} << QString() << busy << 1 << QStringList() << QStringList();
    // Value 1 in the closing groups enforces nothing; the network switch is 0 here, so networking
    // is not touched either.
    QTest::newRow("option 1 of the closing groups acts as option 0")
        << Options{1, 1, 1, 0, 1, 1, 1} << QString() << busy << 1 << QStringList() << QStringList();
    // First tick: one window per title, then networking off, then browsers (4, 8), messengers (1,
    // 7) and games (5, 6, 9); the second tick takes the second registry editor, the second
    // Internet Explorer window and the second QQ.exe, id 3, while qq.exe, id 2, never matches.
    QTest::newRow("everything enforced, in the tick's order")
        << Options{2, 2, 2, 2, 2, 2, 2} << QString() << busy << 1
        << QStringList{"close:系统配置实用程序",
                       "close:注册表编辑器",
                       "close:Windows 任务管理器",
                       "networking:off",
                       "close:Internet Explorer",
                       "kill:4",
                       "kill:8",
                       "kill:1",
                       "kill:7",
                       "kill:5",
                       "kill:6",
                       "kill:9"}
        << QStringList{"close:注册表编辑器", "close:Internet Explorer", "kill:3"};
    // The title with a trailing blank is never closed, since titles must match exactly.
    QTest::newRow("registry editor: one window per tick, the blank title stays")
        << Options{0, 2, 0, 0, 0, 0, 0} << QString() << busy << 1
        << QStringList{"close:注册表编辑器"} << QStringList{"close:注册表编辑器"};
    QTest::newRow("messengers: one QQ.exe per tick, qq.exe stays")
        << Options{0, 0, 0, 0, 0, 2, 0} << QString() << busy << 1 << QStringList{"kill:1", "kill:7"}
        << QStringList{"kill:3"};
    // Switch value 1 turns networking on when it is off; by the second tick it is on, so nothing
    // is switched.
    QTest::newRow("network on") << Options{0, 0, 0, 1, 0, 0, 0} << QString() << Desktop{} << 0
                                << QStringList{"networking:on"} << QStringList();
    QTest::newRow("network already off: nothing to switch")
        << Options{0, 0, 0, 2, 0, 0, 0} << QString() << Desktop{} << 0 << QStringList()
        << QStringList();
    // Without a readable state the control cannot tell networking is already off, so it switches
    // it off again at each tick.
    QTest::newRow("network state unknown: switched at every tick")
        << Options{0, 0, 0, 2, 0, 0, 0} << QString() << Desktop{} << -1
        << QStringList{"networking:off"} << QStringList{"networking:off"};
    // On Windows 98 the task manager is closed, but the network step, with nothing to switch, ends
    // the tick, so browsers, messengers and games are not handled in either tick.
    QTest::newRow("network off on an old system ends the tick before the browsers")
        << Options{0, 0, 2, 2, 2, 2, 2} << QStringLiteral("Windows 98") << busy << 0
        << QStringList{"close:Windows 任务管理器"} << QStringList();
    // On Windows 95, switch value 1 neither turns networking on nor lets the browser step run.
    QTest::newRow("network on on Windows 95 as well")
        << Options{0, 0, 0, 1, 2, 0, 0} << QStringLiteral("Windows 95") << busy << 0
        << QStringList() << QStringList();
    // With the network switch at 0, the old system runs the later steps, and the games are ended.
    QTest::newRow("old system with the network switch at its default")
        << Options{0, 0, 0, 0, 0, 0, 2} << QStringLiteral("Windows 98") << busy << 0
        << QStringList{"kill:5", "kill:6", "kill:9"} << QStringList();
}

void TestRealTimeControl::ticks() {
    QFETCH(Options, options);
    QFETCH(QString, osName);
    QFETCH(Desktop, desktop);
    QFETCH(int, networking);
    QFETCH(QStringList, firstTick);
    QFETCH(QStringList, secondTick);

    FakeSystem system;
    FakeWindowCloser windows(system.journal.calls);
    for (const QString &w : desktop.windows)
        windows.open(w.section(QLatin1Char('|'), 0, 0), w.section(QLatin1Char('|'), 1));
    for (int i = 0; i < desktop.processes.size(); ++i)
        system.processes.processes.append({i + 1, desktop.processes[i]});
    // For -1 the fake's network state is left unset, the case the column calls unreadable.
    if (networking >= 0)
        system.network.state = networking == 1;
    FakeRealTimeSwitches switches;
    switches.options = options;
    RealTimeControl control(switches, windows, system.processes, system.network,
                            [osName] { return osName; });

    control.tick();
    QCOMPARE(system.journal.calls, firstTick);
    // Cleared so the second tick's calls are compared on their own.
    system.journal.calls.clear();
    control.tick();
    QCOMPARE(system.journal.calls, secondTick);
}

// A switch changed in the middle of a tick (here by the window closer) counts from the next step.
void TestRealTimeControl::eachStepReadsItsSwitchWhenItRuns() {
    class ChangingCloser : public FakeWindowCloser {
    public:
        ChangingCloser(QStringList &journal, FakeRealTimeSwitches &switches)
            : FakeWindowCloser(journal), m_switches(switches) {}
        bool requestClose(quint64 id) override {
            // The messenger switch is 0 when the tick starts and is raised during the MsConfig
            // step.
            m_switches.set(RealTimeGroup::Message, 2);
            return FakeWindowCloser::requestClose(id);
        }
        FakeRealTimeSwitches &m_switches;
    };
    FakeSystem system;
    FakeRealTimeSwitches switches;
    ChangingCloser windows(system.journal.calls, switches);
    windows.open(QStringLiteral("系统配置实用程序"));
    system.processes.processes = {{5, QStringLiteral("QQ.exe")}};
    switches.set(RealTimeGroup::MsConfig, 2);
    RealTimeControl control(switches, windows, system.processes, system.network, {});
    control.tick();
    // kill:5 shows the messenger step read the raised value within the same tick.
    QCOMPARE(system.journal.calls, (QStringList{"close:系统配置实用程序", "kill:5"}));
}

void TestRealTimeControl::oneLookAtProcessesAndWindowsPerTick() {
    FakeSystem system;
    FakeWindowCloser windows(system.journal.calls);
    FakeRealTimeSwitches switches;
    RealTimeControl control(switches, windows, system.processes, system.network, {});
    // Nothing enforced: nothing is looked at.
    control.tick();
    QCOMPARE(system.processes.looks, 0);
    QCOMPARE(windows.looks, 0);
    switches.options = {2, 2, 2, 0, 2, 2, 2};
    for (int i = 0; i < 3; ++i)
        system.processes.processes.append({i + 1, QStringLiteral("QQ.exe")});
    control.tick();
    control.tick();
    // Six groups are enforced, yet each tick reads the processes and the windows only once; each
    // tick also ends a single QQ.exe, so id 3 remains.
    QCOMPARE(system.processes.looks, 2);
    QCOMPARE(windows.looks, 2);
    QCOMPARE(system.journal.calls, (QStringList{"kill:1", "kill:2"}));
}

void TestRealTimeControl::processesThatCannotBeEndedArePassedOver() {
    FakeSystem system;
    FakeWindowCloser windows(system.journal.calls);
    FakeRealTimeSwitches switches;
    switches.set(RealTimeGroup::Message, 2);
    switches.set(RealTimeGroup::Game, 2);
    system.processes.processes = {{1, QStringLiteral("QQ.exe")},
                                  {2, QStringLiteral("QQ.exe")},
                                  {3, QStringLiteral("Game.exe")}};
    // The fake refuses to end pid 1, though the journal still records the attempt.
    system.processes.unkillable = {1};
    RealTimeControl control(switches, windows, system.processes, system.network, {});
    control.tick();
    // The refused QQ.exe uses up that name's turn, so pid 2 is not tried; the games step still
    // ends pid 3.
    QCOMPARE(system.journal.calls, (QStringList{"kill:1", "kill:3"}));
    system.journal.calls.clear();
    // The refusing one is tried again first at the next tick; it never stops the rest.
    control.tick();
    QCOMPARE(system.journal.calls, (QStringList{"kill:1"}));
}

// Where other programs' windows cannot be seen (Wayland), the desktop's own tools are ended by
// their process name instead.
void TestRealTimeControl::linuxDesktopToolsWithoutVisibleWindowsAreEnded() {
    FakeSystem system;
    FakeWindowCloser windows(system.journal.calls);
    windows.open(QStringLiteral("系统监视器"), QStringLiteral("gnome-system-monitor"));
    system.processes.processes = {{7, QStringLiteral("gnome-system-monitor")}};
    FakeRealTimeSwitches switches;
    switches.set(RealTimeGroup::Taskmgr, 2);
    RealTimeControl control(switches, windows, system.processes, system.network, {});
    control.tick();
    // While its window is visible, the tool is closed through the window and its process is left
    // alone.
    QCOMPARE(system.journal.calls, QStringList{"close:系统监视器"});
    system.journal.calls.clear();
    windows.visible = false;
    control.tick();
    QCOMPARE(system.journal.calls, QStringList{"kill:7"});
    // Only the first tick's window look is counted; with windows hidden, the second tick ends the
    // tool by its process id 7 without one.
    QCOMPARE(windows.looks, 1);
}

void TestRealTimeControl::everyKindHasItsWindowsAndLinuxPrograms_data() {
    QTest::addColumn<RealTimeGroup>("group");
    QTest::addColumn<QString>("windowsTarget");
    QTest::addColumn<QString>("linuxProgram");
    QTest::newRow("settings") << RealTimeGroup::MsConfig << QStringLiteral("系统配置实用程序")
                              << QStringLiteral("gnome-control-center");
    QTest::newRow("registry") << RealTimeGroup::RegEdit << QStringLiteral("注册表编辑器")
                              << QStringLiteral("dconf-editor");
    QTest::newRow("task manager") << RealTimeGroup::Taskmgr << QStringLiteral("Windows 任务管理器")
                                  << QStringLiteral("plasma-systemmonitor");
    QTest::newRow("browsers") << RealTimeGroup::Web << QStringLiteral("360se.exe")
                              << QStringLiteral("firefox-esr");
    QTest::newRow("messengers") << RealTimeGroup::Message << QStringLiteral("msmsgs.exe")
                                << QStringLiteral("telegram-desktop");
    QTest::newRow("games") << RealTimeGroup::Game << QStringLiteral("QQGame.exe")
                           << QStringLiteral("minecraft-launcher");
}

void TestRealTimeControl::everyKindHasItsWindowsAndLinuxPrograms() {
    QFETCH(RealTimeGroup, group);
    QFETCH(QString, windowsTarget);
    QFETCH(QString, linuxProgram);
    const RealTimeTargets &t = realTimeTargets(group);
    // A Windows target may be either a window title or a process name.
    QVERIFY(t.titles.contains(windowsTarget) || t.processes.contains(windowsTarget));
    QVERIFY(t.linuxPrograms.contains(linuxProgram));
    // Groups numbered below 3 go through their windows on Linux; the others do not.
    QCOMPARE(t.linuxThroughWindow, int(group) < 3);
    // The network group has no Linux programs, and this is checked again with every row.
    QVERIFY(realTimeTargets(RealTimeGroup::NetLink).linuxPrograms.isEmpty());
}

QTEST_GUILESS_MAIN(TestRealTimeControl)
#include "tst_realtimecontrol.moc"
