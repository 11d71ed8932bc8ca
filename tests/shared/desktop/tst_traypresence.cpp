/*
 * Drives TrayPresence against a plain QWidget to check its menus, close box, window-state
 * following and tray clicks, mostly without a real notification area. setTrayCheck and
 * setStatusNotifierTray replace the platform's answers, so each test decides whether a tray exists
 * and of which kind, while setTrayProbe swaps the static probe behind systemTrayAvailable. The two
 * bus tests run only on a private session bus and take the org.kde.StatusNotifierWatcher name
 * themselves. The Wayland test forces WindowFlash's unmap mode and clears it through a scope
 * guard, so the forced mode does not outlive that test.
 */
#include <QAction>
#include <QDBusConnection>
#include <QMenu>
#include <QWidget>
#include <QtTest>

#include "shared/desktop/traypresence.h"
#include "shared/desktop/windowflash.h"

// Each slot builds its own window and TrayPresence; the static tray probe is the one piece of
// shared state, and the probe test resets it before returning.
class TestTrayPresence : public QObject {
    Q_OBJECT
private slots:
    void menuItemsInOrder();
    void exitItemOnlySetsTheFlag();
    void closeBoxMinimisesAndKeepsTheProgram();
    void withoutTrayTheCloseBoxOffersTheMenu();
    void withoutTrayTheMinimisedWindowStaysReachable();
    void hiddenWindowReturnsWhenTheTrayGoesAway();
    void normalWindowIsMadeVisible();
    void doubleClickRestoresTheWindow();
    void restoreOnWaylandMapsTheMinimisedWindowAfresh();
    void otherClicksDoNothing();
    void statusNotifierHostIsRecognised();
    void trayIsAskedAgainOnlyWhenTheWatcherChanges();
    void singleActivationRestoresOnStatusNotifierTrays_data();
    void singleActivationRestoresOnStatusNotifierTrays();
    void tipText();
};

// Items added with addItem and addExitItem appear in popupRight in the order added, with their
// object names and captions; the menu is named Popup_right and titled with the fourth constructor
// argument.
void TestTrayPresence::menuItemsInOrder() {
    QWidget window;
    TrayPresence tray(&window, QIcon(), "晷衡定时任务系统", "定时关机子系统");
    tray.addItem("ShowFrom", "显示窗体");
    tray.addExitItem("ExitSys", "退出系统");
    QMenu *menu = tray.popupRight();
    QCOMPARE(menu->objectName(), QStringLiteral("Popup_right"));
    QCOMPARE(menu->title(), QStringLiteral("定时关机子系统"));
    QStringList names, captions, iconCaptions;
    for (QAction *a : menu->actions()) {
        names << a->objectName();
        captions << a->text();
    }
    QCOMPARE(names, (QStringList{"ShowFrom", "ExitSys"}));
    QCOMPARE(captions, (QStringList{"显示窗体", "退出系统"}));
    // The icon's menu shows the same items, and follows their changes.
    QCOMPARE(tray.trayIcon()->contextMenu(), tray.iconMenu());
    // The test expects a change made through popupRight's action to show in iconMenu as well, so
    // the two menus must stay in step.
    menu->actions().at(0)->setEnabled(false);
    for (QAction *a : tray.iconMenu()->actions())
        iconCaptions << a->text();
    QCOMPARE(iconCaptions, captions);
    QVERIFY(!tray.iconMenu()->actions().at(0)->isEnabled());
    QVERIFY(tray.iconMenu()->actions().at(1)->isEnabled());
    // Triggering the exit item from the icon's menu sets the same flag as triggering it from
    // popupRight.
    tray.iconMenu()->actions().at(1)->trigger();
    QVERIFY(tray.ExitRequested());
    // The popup menu is a child of the window and can be found by its object name.
    QCOMPARE(window.findChild<QMenu *>("Popup_right"), menu);
}

// The exit item only records the request: the window stays shown, and a second trigger leaves the
// flag set rather than toggling it.
void TestTrayPresence::exitItemOnlySetsTheFlag() {
    QWidget window;
    window.show();
    TrayPresence tray(&window, QIcon(), "tip", "定时报时子系统");
    QAction *exit = tray.addExitItem("ExitKey", "退出系统");
    QVERIFY(!tray.ExitRequested());
    exit->trigger();
    QVERIFY(tray.ExitRequested());
    QVERIFY(window.isVisible());
    exit->trigger();
    QVERIFY(tray.ExitRequested());
}

// With a tray reported present and hide-on-close on, close is refused and the window minimised
// without popping the menu; quitOnLastWindowClosed is expected off so a hidden window does not end
// the program.
void TestTrayPresence::closeBoxMinimisesAndKeepsTheProgram() {
    QWidget window;
    TrayPresence tray(&window, QIcon(), "tip", "caption");
    tray.setTrayCheck([] { return true; });
    tray.setHideOnClose(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // close returns false when the close event was ignored.
    QVERIFY(!window.close());
    QVERIFY(window.isMinimized());
    QVERIFY(!tray.popupRight()->isVisible());
    QVERIFY(!QApplication::quitOnLastWindowClosed());
}

// No notification area: the close box shows the icon's menu, whose exit item ends the program.
void TestTrayPresence::withoutTrayTheCloseBoxOffersTheMenu() {
    QWidget window;
    TrayPresence tray(&window, QIcon(), "tip", "定时报时子系统");
    tray.setTrayCheck([] { return false; });
    QAction *exit = tray.addExitItem("ExitKey", "退出系统");
    tray.setHideOnClose(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.close());
    QVERIFY(window.isMinimized());
    QVERIFY(window.isVisible());
    // With no tray the menu is the only way left to exit, so it is expected to pop up at close
    // while the window stays minimised on the task bar.
    QVERIFY(tray.popupRight()->isVisible());
    exit->trigger();
    QVERIFY(tray.ExitRequested());
}

// Without a tray, followWindowState must not hide a minimised window, or nothing would be left to
// bring it back.
void TestTrayPresence::withoutTrayTheMinimisedWindowStaysReachable() {
    QWidget window;
    TrayPresence tray(&window, QIcon(), "tip", "caption");
    tray.setTrayCheck([] { return false; });
    window.showMinimized();
    tray.followWindowState();
    QVERIFY(window.isVisible());
    QVERIFY(window.isMinimized());
}

// Hidden in the notification area when that goes away: back on the task bar, still minimised.
void TestTrayPresence::hiddenWindowReturnsWhenTheTrayGoesAway() {
    QWidget window;
    TrayPresence tray(&window, QIcon(), "tip", "caption");
    bool present = true;
    tray.setTrayCheck([&] { return present; });
    window.showMinimized();
    // With a tray present, a minimised window is hidden; followWindowState is then run again once
    // the tray check turns false.
    tray.followWindowState();
    QVERIFY(window.isHidden());
    present = false;
    tray.followWindowState();
    QVERIFY(window.isVisible());
    QVERIFY(window.isMinimized());
}

// followWindowState also shows a window that was never shown and is not minimised.
void TestTrayPresence::normalWindowIsMadeVisible() {
    QWidget window;
    TrayPresence tray(&window, QIcon(), "tip", "caption");
    QVERIFY(!window.isVisible());
    tray.followWindowState();
    QVERIFY(window.isVisible());
}

// A double click restores a window that was minimised and then hidden, and emits doubleClicked
// exactly once.
void TestTrayPresence::doubleClickRestoresTheWindow() {
    QWidget window;
    TrayPresence tray(&window, QIcon(), "tip", "caption");
    window.showMinimized();
    window.hide();
    QSignalSpy spy(&tray, &TrayPresence::doubleClicked);
    tray.handleActivation(QSystemTrayIcon::DoubleClick);
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QCOMPARE(spy.size(), 1);
}

// Rows pair the tray kind with the activation reason: a StatusNotifier tray restores on Trigger or
// DoubleClick, an XEmbed tray only on DoubleClick, and MiddleClick does not restore.
void TestTrayPresence::singleActivationRestoresOnStatusNotifierTrays_data() {
    QTest::addColumn<bool>("statusNotifier");
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("restored");
    QTest::newRow("StatusNotifierItem, activation")
        << true << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("StatusNotifierItem, double click")
        << true << int(QSystemTrayIcon::DoubleClick) << true;
    QTest::newRow("StatusNotifierItem, middle")
        << true << int(QSystemTrayIcon::MiddleClick) << false;
    QTest::newRow("XEmbed, single click") << false << int(QSystemTrayIcon::Trigger) << false;
    QTest::newRow("XEmbed, double click") << false << int(QSystemTrayIcon::DoubleClick) << true;
}

void TestTrayPresence::singleActivationRestoresOnStatusNotifierTrays() {
    QFETCH(bool, statusNotifier);
    QFETCH(int, reason);
    QFETCH(bool, restored);
    QWidget window;
    TrayPresence tray(&window, QIcon(), "tip", "caption");
    tray.setStatusNotifierTray(statusNotifier);
    window.showMinimized();
    window.hide();
    // The reason is kept as an int in the data table and cast back here.
    tray.handleActivation(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(window.isVisible(), restored);
    // A window left alone stays minimised; a restored one is no longer minimised.
    QCOMPARE(window.isMinimized(), !restored);
}

// Run by CTest inside its own dbus-run-session: the test plays the desktop's watcher there.
void TestTrayPresence::statusNotifierHostIsRecognised() {
    // The test takes the watcher's name on the session bus, so it runs only where that bus belongs
    // to it alone.
    if (qgetenv("SUITE_PRIVATE_SESSION_BUS") != "1")
        QSKIP("needs the private session bus that CTest starts for it");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.isConnected());
    QWidget window;
    // Before registration no watcher is seen and a TrayPresence built then reports no
    // StatusNotifier tray; the test expects one built after registration to report it.
    QVERIFY(!TrayPresence::statusNotifierWatcherPresent());
    QVERIFY(!TrayPresence(&window, QIcon(), "tip", "caption").statusNotifierTray());
    QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    QVERIFY(TrayPresence::statusNotifierWatcherPresent());
    TrayPresence tray(&window, QIcon(), "tip", "caption");
    QVERIFY(tray.statusNotifierTray());
    window.showMinimized();
    window.hide();
    // On a StatusNotifier tray a single Trigger restores the hidden, minimised window.
    tray.handleActivation(QSystemTrayIcon::Trigger);
    QVERIFY(window.isVisible());
    QVERIFY(bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
}

// A resident program asks every second whether it may hide to the tray. Asking Qt opens a fresh
// bus connection each time; the answer is asked again only when the watcher comes or goes.
void TestTrayPresence::trayIsAskedAgainOnlyWhenTheWatcherChanges() {
    if (qgetenv("SUITE_PRIVATE_SESSION_BUS") != "1")
        QSKIP("needs the private session bus that CTest starts for it");
    QDBusConnection bus = QDBusConnection::sessionBus();
    int asked = 0;
    bool host = false;
    // The probe counts each real query; systemTrayAvailable is expected to keep its answer and
    // query again only after the watcher arrives or leaves.
    TrayPresence::setTrayProbe([&] {
        ++asked;
        return host;
    });
    QVERIFY(!TrayPresence::systemTrayAvailable());
    host = true;
    QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    // The watcher's arrival is heard asynchronously over the bus, hence polling for up to 30
    // seconds.
    QTRY_VERIFY2_WITH_TIMEOUT(TrayPresence::systemTrayAvailable(), "the watcher's arrival is heard",
                              30000);
    const int afterArrival = asked;
    // Longer than the time limit of a tray whose changes cannot be heard, asking as Timing does.
    QElapsedTimer span;
    span.start();
    // Polls every 250 ms for kTrayRecheckMs plus 1.5 seconds, so any timed recheck would have run
    // at least once and raised asked.
    while (!span.hasExpired(TrayPresence::kTrayRecheckMs + 1500)) {
        QVERIFY(TrayPresence::systemTrayAvailable());
        QTest::qWait(250);
    }
    QCOMPARE(asked, afterArrival);
    host = false;
    QVERIFY(bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    QTRY_VERIFY2_WITH_TIMEOUT(!TrayPresence::systemTrayAvailable(),
                              "the watcher's departure is heard", 30000);
    // Clears the static probe, whose lambda holds references to the locals asked and host that end
    // with this function.
    TrayPresence::setTrayProbe({});
}

// Wayland has no way to undo a minimise from the program: the tray's restore unmaps the
// minimised window and maps it again, so that it really comes back.
void TestTrayPresence::restoreOnWaylandMapsTheMinimisedWindowAfresh() {
    // Forces the unmap mode used on Wayland, whatever platform the test runs on.
    WindowFlash::setPlatformOffForTests(WindowFlash::Off::Unmap);
    auto restore = qScopeGuard([] { WindowFlash::clearPlatformOffForTests(); });
    QWidget window;
    TrayPresence tray(&window, QIcon(), "tip", "caption");
    tray.setTrayCheck([] { return false; });
    window.showMinimized();
    // visibleChanged firing twice, first with false, shows the window was unmapped and mapped
    // again rather than only un-minimised.
    QSignalSpy unmapped(window.windowHandle(), &QWindow::visibleChanged);
    tray.RestoreWindow();
    QCOMPARE(unmapped.count(), 2);
    QCOMPARE(unmapped.at(0).at(0).toBool(), false);
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
}

// On an XEmbed tray, single, middle and context clicks leave a minimised, hidden window as it is.
void TestTrayPresence::otherClicksDoNothing() {
    QWidget window;
    TrayPresence tray(&window, QIcon(), "tip", "caption");
    tray.setStatusNotifierTray(false);
    window.showMinimized();
    window.hide();
    for (auto reason :
         {QSystemTrayIcon::Trigger, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Context})
        tray.handleActivation(reason);
    QVERIFY(!window.isVisible());
    QVERIFY(window.isMinimized());
}

// tip returns the text given at construction; setTip is expected to reach the QSystemTrayIcon's
// tool tip.
void TestTrayPresence::tipText() {
    QWidget window;
    TrayPresence tray(&window, QIcon(), "晷衡会议报时系统 00:00:00", "定时报时子系统");
    QCOMPARE(tray.tip(), QStringLiteral("晷衡会议报时系统 00:00:00"));
    tray.setTip("晷衡会议报时系统 00:01:05");
    QCOMPARE(tray.trayIcon()->toolTip(), QStringLiteral("晷衡会议报时系统 00:01:05"));
}

QTEST_MAIN(TestTrayPresence)
#include "tst_traypresence.moc"
