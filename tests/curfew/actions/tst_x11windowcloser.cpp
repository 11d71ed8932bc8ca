/*
 * Checks, on a real X server, that a control tick closes windows of another program through the
 * X11 window closer. Each test starts the helper titledwindows with title and class pairs. The
 * helper prints "ready", and the test counts each later line of its output as one closed window,
 * named "closed <index>". A RealTimeControl is built over fake switches, a fake process control, a
 * fake network control and the shared closer. It is ticked, and the closed lines and the closer's
 * window list are compared with the expected counts. cleanup ends the helper after every test.
 */
#include <memory>

#include <QtTest>

#include <QWidget>

#include "curfew/actions/linux/x11windowcloser.h"
#include "curfew/actions/realtimecontrol.h"
#include "mock/fakerealtimeswitches.h"
#include "mock/fakesystemservices.h"

// Windows of another program on a real X server (see with_xvfb.sh, with or without a window
// manager), closed by the control tick through the X11 window closer.
class TestX11WindowCloser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void ticksCloseOneWindowPerTitleOrClass_data();
    void ticksCloseOneWindowPerTitleOrClass();
    void windowWithoutCloseRequestGoesThroughTheWindowManager();
    void ownWindowsAreNeverClosed();

private:
    // Starts the helper with its windows and waits until the closer sees them all.
    QProcess *openWindows(const QStringList &titleClassPairs);
    int visibleTitled(const QString &title);
    QStringList closedLines();

    // Created once in initTestCase and handed to every test's RealTimeControl.
    std::unique_ptr<X11WindowCloser> m_closer;
    // Helper of the current test, owned here; it is deleted in cleanup and null between tests.
    QProcess *m_helper = nullptr;
    // Accumulates the helper's standard output, because readAllStandardOutput drains what it
    // returns.
    QString m_helperOutput;
};

// Stops the whole run unless Qt uses xcb and the closer can list windows of other clients.
void TestX11WindowCloser::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_closer = std::make_unique<X11WindowCloser>();
    QVERIFY(m_closer->canSeeOtherWindows());
}

void TestX11WindowCloser::cleanup() {
    if (m_helper) {
        // Killing rather than terminating ends a helper even if it ignores close requests;
        // clearing the output keeps one test's closed lines out of the next.
        m_helper->kill();
        m_helper->waitForFinished(5000);
        delete m_helper;
        m_helper = nullptr;
    }
    m_helperOutput.clear();
}

QProcess *TestX11WindowCloser::openWindows(const QStringList &titleClassPairs) {
    // Returns null only if the helper does not start within 5 s. A helper that never prints
    // "ready", or whose windows never show, still comes back after the time limits, and the later
    // checks then fail.
    m_helper = new QProcess;
    m_helper->start(QCoreApplication::applicationDirPath() + QStringLiteral("/titledwindows"),
                    titleClassPairs);
    if (!m_helper->waitForStarted(5000))
        return nullptr;
    QElapsedTimer waited;
    waited.start();
    while (!m_helperOutput.contains(QStringLiteral("ready")) && waited.elapsed() < 5000) {
        m_helper->waitForReadyRead(100);
        m_helperOutput += QString::fromUtf8(m_helper->readAllStandardOutput());
    }
    // The window manager takes the windows into its list around the time they show; wait until
    // three looks in a row see them all.
    int steady = 0;
    // Both waits share one timer, so the whole wait ends at most 10 s after the start. For pairs
    // {"a","x","b","y"}, steady grows only while both "a" and "b" are found, and one miss resets
    // it to 0.
    while (steady < 3 && waited.elapsed() < 10000) {
        int seen = 0;
        for (int i = 0; i < titleClassPairs.size(); i += 2)
            seen += visibleTitled(titleClassPairs[i]) > 0 ? 1 : 0;
        steady = seen == titleClassPairs.size() / 2 ? steady + 1 : 0;
        QTest::qWait(50);
    }
    return m_helper;
}

int TestX11WindowCloser::visibleTitled(const QString &title) {
    int n = 0;
    // Asks the closer anew on each call and matches titles exactly, so "注册表编辑器 " with its blank is
    // a different title from "注册表编辑器".
    for (const TopLevelWindow &w : m_closer->topLevelWindows())
        n += w.title == title ? 1 : 0;
    return n;
}

QStringList TestX11WindowCloser::closedLines() {
    // Output accumulates, so each call returns every closed line since the helper started, not
    // just new ones.
    m_helper->waitForReadyRead(20);
    m_helperOutput += QString::fromUtf8(m_helper->readAllStandardOutput());
    QStringList lines = m_helperOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeAll(QStringLiteral("ready"));
    return lines;
}

void TestX11WindowCloser::ticksCloseOneWindowPerTitleOrClass_data() {
    QTest::addColumn<RealTimeGroup>("group");
    QTest::addColumn<int>("option");
    QTest::addColumn<QStringList>("windows");  // title, class, title, class …
    // One entry per tick, giving how many more windows that tick closes; the list's length is the
    // number of ticks.
    QTest::addColumn<QList<int>>("closedPerTick");
    QTest::addColumn<QList<int>>("staying");  // indices of windows never closed

    // Three windows with one title closing one per tick (1, 1, 0); window 2, whose title ends in a
    // blank, is never closed.
    QTest::newRow("registry editor: one per tick, the title with a blank stays")
        << RealTimeGroup::RegEdit << 2
        << QStringList{"注册表编辑器", "regedit.exe",   "注册表编辑器",
                       "regedit.exe",  "注册表编辑器 ", "regedit.exe"}
        << QList<int>{1, 1, 0} << QList<int>{2};
    QTest::newRow("task manager with its blank; without it stays")
        << RealTimeGroup::Taskmgr << 2
        << QStringList{"Windows任务管理器", "taskmgr.exe", "Windows 任务管理器", "taskmgr.exe"}
        << QList<int>{1, 0} << QList<int>{0};
    QTest::newRow("system configuration")
        << RealTimeGroup::MsConfig << 2 << QStringList{"系统配置实用程序", "msconfig.exe"}
        << QList<int>{1} << QList<int>{};
    // With option 0 or 1 no tick closes anything, unlike the rows with option 2.
    QTest::newRow("task manager kept at the default")
        << RealTimeGroup::Taskmgr << 0 << QStringList{"Windows 任务管理器", "taskmgr.exe"}
        << QList<int>{0, 0} << QList<int>{0};
    QTest::newRow("task manager enabled")
        << RealTimeGroup::Taskmgr << 1 << QStringList{"Windows 任务管理器", "taskmgr.exe"}
        << QList<int>{0, 0} << QList<int>{0};
    QTest::newRow("two browser windows of the class IEFrame")
        << RealTimeGroup::Web << 2
        << QStringList{"Internet Explorer", "IEFrame", "百度一下", "IEFrame", "记事本", "Notepad"}
        << QList<int>{1, 1, 0} << QList<int>{2};
    // Both task manager classes close in the single tick, although neither title is matched by any
    // other row.
    QTest::newRow("a Linux task manager by its class")
        << RealTimeGroup::Taskmgr << 2
        << QStringList{"系统监视器", "gnome-system-monitor", "任务管理器", "xfce4-taskmanager"}
        << QList<int>{2} << QList<int>{};
}

void TestX11WindowCloser::ticksCloseOneWindowPerTitleOrClass() {
    QFETCH(RealTimeGroup, group);
    QFETCH(int, option);
    QFETCH(QStringList, windows);
    QFETCH(QList<int>, closedPerTick);
    QFETCH(QList<int>, staying);

    QVERIFY(openWindows(windows));
    const int count = int(windows.size() / 2);
    for (int i = 0; i < windows.size(); i += 2)
        QVERIFY2(visibleTitled(windows[i]) > 0, qPrintable(windows[i]));

    ActionJournal journal;
    FakeProcessControl processes(journal);
    FakeNetworkControl network(journal);
    FakeRealTimeSwitches switches;
    switches.set(group, option);
    RealTimeControl control(switches, *m_closer, processes, network, {});
    int closed = 0;
    // closed is the running total expected; after a closing tick the test waits up to 5 s for it,
    // then 300 ms more so an extra closing would show.
    for (int expected : closedPerTick) {
        control.tick();
        closed += expected;
        if (expected)
            QTRY_COMPARE_WITH_TIMEOUT(closedLines().size(), closed, 5000);
        QTest::qWait(300);
        QCOMPARE(closedLines().size(), closed);
        // The window list no longer holds the closed ones before the next tick (1.5 s later
        // in the program).
        int open = 0;
        QElapsedTimer waited;
        waited.start();
        // Waits up to 3 s until count - closed windows remain open. A window counts as open only
        // while its title is listed and no closed line names its index. The comma expression makes
        // each repeat wait 50 ms.
        do {
            open = 0;
            for (int i = 0; i < windows.size(); i += 2)
                open += visibleTitled(windows[i]) > 0 &&
                                !closedLines().contains(QStringLiteral("closed %1").arg(i / 2))
                            ? 1
                            : 0;
        } while (open != count - closed && waited.elapsed() < 3000 && (QTest::qWait(50), true));
    }
    for (int i : staying)
        QVERIFY(!closedLines().contains(QStringLiteral("closed %1").arg(i)));
    // The helper must still run exactly when some window stays, and must have ended once all were
    // closed.
    QCOMPARE(m_helper->state() == QProcess::Running, !staying.isEmpty());
    // Closing windows must not reach the process or network controls.
    QVERIFY(journal.calls.isEmpty());
}

// A window that takes no close request is handed to the window manager, which ends its client.
void TestX11WindowCloser::windowWithoutCloseRequestGoesThroughTheWindowManager() {
    // Runs only when XVFB_WINDOW_MANAGER is non-empty.
    if (qgetenv("XVFB_WINDOW_MANAGER").isEmpty())
        QSKIP("needs a window manager");
    QVERIFY(openWindows({"Windows 任务管理器", "taskmgr.exe!"}));
    QCOMPARE(visibleTitled(QStringLiteral("Windows 任务管理器")), 1);
    ActionJournal journal;
    FakeProcessControl processes(journal);
    FakeNetworkControl network(journal);
    FakeRealTimeSwitches switches;
    switches.set(RealTimeGroup::Taskmgr, 2);
    RealTimeControl control(switches, *m_closer, processes, network, {});
    control.tick();
    // After one tick the helper process itself must end within 5 s, and its window must then leave
    // the closer's list.
    QVERIFY(m_helper->waitForFinished(5000));
    QTRY_COMPARE_WITH_TIMEOUT(visibleTitled(QStringLiteral("Windows 任务管理器")), 0, 5000);
}

// This process's own widget carries the helper's title. While it stays visible, visibleTitled
// reaches 0 after the helper's window closes, so the closer's list leaves out this process's own
// windows.
void TestX11WindowCloser::ownWindowsAreNeverClosed() {
    QWidget own;
    own.setWindowTitle(QStringLiteral("注册表编辑器"));
    own.show();
    QVERIFY(QTest::qWaitForWindowExposed(&own));
    QVERIFY(openWindows({"注册表编辑器", "regedit.exe"}));
    ActionJournal journal;
    FakeProcessControl processes(journal);
    FakeNetworkControl network(journal);
    FakeRealTimeSwitches switches;
    switches.set(RealTimeGroup::RegEdit, 2);
    RealTimeControl control(switches, *m_closer, processes, network, {});
    control.tick();
    QTRY_COMPARE_WITH_TIMEOUT(closedLines(), QStringList{"closed 0"}, 5000);
    control.tick();
    QTest::qWait(300);
    QVERIFY(own.isVisible());
    QCOMPARE(visibleTitled(QStringLiteral("注册表编辑器")), 0);
}

QTEST_MAIN(TestX11WindowCloser)
#include "tst_x11windowcloser.moc"
