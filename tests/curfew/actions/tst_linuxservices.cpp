/*
 * Tests the Linux power, session, network and idle-time services against python-dbusmock processes
 * on a private bus, whose address serves as both system and session bus. Each test starts the
 * doubles it needs with start() and shapes them by running short Python snippets through python()
 * and addMethod(). It then calls the service under test and reads back what each double received
 * through calls(). cleanup() stops every double and waits until its name has left the bus, so each
 * test begins with no doubles registered.
 */
#include <QtTest>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "curfew/actions/linux/linuxidletimesource.h"
#include "curfew/actions/linux/linuxpowersession.h"
#include "curfew/actions/linux/linuxsystemservices.h"
#include "curfew/actions/linux/networkmanagercontrol.h"
#include "curfew/actions/realtimecontrol.h"
#include "mock/fakerealtimeswitches.h"
#include "mock/fakesystemservices.h"
#include "mock/fakewindowcloser.h"

// The Linux services against python-dbusmock doubles on a private bus (see private_bus.sh), each
// call checked in the double's call log.
namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kNm = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// One double: a template, or a bare object whose methods the test adds.
struct Double {
    // service is the bus name the double takes, path the object it serves, and interface the one
    // whose methods the test adds. arguments follow "python3 -m dbusmock --session".
    QString service, path, interface;
    QStringList arguments;
};

// logind and NetworkManager come from dbusmock templates, which already provide their manager
// objects and methods. The other doubles are bare objects, and their arguments give name, path and
// interface positionally.
const Double kLogindDouble{
    kLogind, kLogindPath, "org.freedesktop.login1.Manager", {"--template", "logind"}};
const Double kNmDouble{kNm, kNmPath, kNm, {"--template", "networkmanager"}};
const Double kSaverDouble{kSaver, kSaverPath, kSaver, {kSaver, kSaverPath, kSaver}};
// gnome-shell's own screen saver service.
const Double kGnomeSaverDouble{
    "org.gnome.ScreenSaver",
    "/org/gnome/ScreenSaver",
    "org.gnome.ScreenSaver",
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"}};
const Double kGnomeDouble{
    "org.gnome.SessionManager",
    "/org/gnome/SessionManager",
    "org.gnome.SessionManager",
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager"}};
const Double kKdeDouble{"org.kde.Shutdown",
                        "/Shutdown",
                        "org.kde.Shutdown",
                        {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown"}};
// Xfce's interface name ("Session.Manager") differs from its bus name, so addMethod must be given
// the interface field, not the service.
const Double kXfceDouble{
    "org.xfce.SessionManager",
    "/org/xfce/SessionManager",
    "org.xfce.Session.Manager",
    {"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager"}};
// The object path ends in "Core", unlike the other doubles, whose paths mirror their names.
const Double kMutterDouble{"org.gnome.Mutter.IdleMonitor",
                           "/org/gnome/Mutter/IdleMonitor/Core",
                           "org.gnome.Mutter.IdleMonitor",
                           {"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                            "org.gnome.Mutter.IdleMonitor"}};

}  // namespace

class TestLinuxServices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void powerOffAndReboot_data();
    void powerOffAndReboot();
    void refusalsAreReported_data();
    void refusalsAreReported();
    void lockTriesScreenSaverThenLogindThenCommand_data();
    void lockTriesScreenSaverThenLogindThenCommand();
    void logOffThroughTheDesktopsSessionManager_data();
    void logOffThroughTheDesktopsSessionManager();
    void networkOffAndActiveConnections();
    void networkManagerMissing();
    void realTimeNetworkSwitch();
    void idleTimeFromTheSessionBus_data();
    void idleTimeFromTheSessionBus();
    void lastInputHoldsWhileAnswersComeLate();

private:
    void start(const Double &d);
    // Runs a few lines of Python with `mock` bound to the double's mock interface; returns stdout.
    QString python(const Double &d, const QString &code);
    void addMethod(const Double &d, const QString &iface, const QString &name, const QString &in,
                   const QString &out, const QString &code);
    // The calls a double received, as "Name(arg, …)".
    QStringList calls(const Double &d);

    // Each process is kept with its bus name, so cleanup() can wait until that name is gone.
    QList<QPair<QProcess *, QString>> m_doubles;
    // Holds the lock script and its marker file. It lives as long as the test object, so the
    // marker from an earlier row is removed before each lock run.
    QTemporaryDir m_dir;
};

void TestLinuxServices::initTestCase() {
    // Never against the machine's own buses.
    QCOMPARE(qgetenv("GUIHENG_PRIVATE_BUS"), QByteArray("1"));
    QVERIFY(!qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty());
    QCOMPARE(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"), qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // The session id the services read. The expected logind calls name it as GetSession(c7),
    // LockSession(c7) and TerminateSession(c7).
    qputenv("XDG_SESSION_ID", "c7");
}

void TestLinuxServices::start(const Double &d) {
    auto *p = new QProcess(this);
    // dbusmock's stderr goes to the test output, so errors from the double are visible.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral("/usr/bin/python3"),
             QStringList{"-m", "dbusmock", "--session"} + d.arguments);
    m_doubles.append({p, d.service});
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // Waits up to 15 s for the double to own its name. Without this, the service under test could
    // find the service absent.
    QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(d.service).value(), 15000);
}

void TestLinuxServices::cleanup() {
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    for (auto &[process, service] : m_doubles) {
        process->terminate();
        process->waitForFinished(5000);
        // The next test's start() checks the same names. If the old owner were still listed, that
        // check could pass before the new double is up.
        QTRY_VERIFY_WITH_TIMEOUT(!bus->isServiceRegistered(service).value(), 5000);
        delete process;
    }
    m_doubles.clear();
}

QString TestLinuxServices::python(const Double &d, const QString &code) {
    // %1 and %2 are the double's service and path. The caller's code is appended raw, so it must
    // be whole Python lines.
    const QString script = QStringLiteral(
                               "import dbus, dbus.exceptions\n"
                               "bus = dbus.SessionBus()\n"
                               "obj = bus.get_object('%1', '%2')\n"
                               "mock = dbus.Interface(obj, 'org.freedesktop.DBus.Mock')\n")
                               .arg(d.service, d.path) +
                           code;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    // Blocks up to 20 s. Anything on stderr, such as a Python traceback, is only warned about; a
    // broken snippet shows up through the test's later comparisons.
    p.waitForFinished(20000);
    const QByteArray err = p.readAllStandardError();
    if (!err.isEmpty())
        qWarning("%s", err.constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void TestLinuxServices::addMethod(const Double &d, const QString &iface, const QString &name,
                                  const QString &in, const QString &out, const QString &code) {
    // code is inserted unquoted as the method body, so callers pass a Python string literal: "''"
    // for an empty body, or a quoted raise statement. in and out are D-Bus signatures.
    python(d, QStringLiteral("mock.AddMethod('%1', '%2', '%3', '%4', %5)\n")
                  .arg(iface, name, in, out, code));
}

QStringList TestLinuxServices::calls(const Double &d) {
    // dbusmock's GetCalls gives the method name at index 1 and the arguments at index 2. A
    // dbus.Boolean would otherwise print as 1 or 0, so show() writes true or false, giving entries
    // like "PowerOff(false)".
    const QString out = python(
        d, QStringLiteral("def show(a):\n"
                          "    if isinstance(a, dbus.Boolean): return 'true' if a else 'false'\n"
                          "    return str(a)\n"
                          "for c in mock.GetCalls():\n"
                          "    print(c[1] + '(' + ', '.join(show(a) for a in c[2]) + ')')\n"));
    // The log accumulates from the moment the double starts. Later reads therefore repeat earlier
    // calls unless the test clears the log.
    QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Property reads are the services looking, not acting.
    lines.removeIf([](const QString &l) { return l.startsWith(QLatin1String("Get(")); });
    return lines;
}

void TestLinuxServices::powerOffAndReboot_data() {
    QTest::addColumn<bool>("reboot");
    QTest::addColumn<QString>("call");
    // The argument is logind's interactive flag, which is sent as false.
    QTest::newRow("shut down") << false << "PowerOff(false)";
    QTest::newRow("restart") << true << "Reboot(false)";
}

void TestLinuxServices::powerOffAndReboot() {
    QFETCH(bool, reboot);
    QFETCH(QString, call);
    start(kLogindDouble);
    LinuxPowerSession power;
    const ActionOutcome outcome = reboot ? power.reboot() : power.powerOff();
    QVERIFY2(outcome.ok, qPrintable(outcome.reason));
    QCOMPARE(calls(kLogindDouble), QStringList{call});
}

void TestLinuxServices::refusalsAreReported_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");
    // The double raises a D-Bus error with this name and message. The expected reason chooses a
    // wording by error name and appends the message in full-width parentheses.
    QTest::newRow("polkit") << "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"
                            << "Interactive authentication required."
                            << "系统不允许本用户执行此操作（Interactive authentication required.）";
    QTest::newRow("inhibitor")
        << "org.freedesktop.login1.OperationInhibited"
        << "Operation inhibited by \\\"gdm\\\""
        << "系统的电源与会话服务（systemd-logind）拒绝了请求（Operation inhibited by \"gdm\"）";
    // An empty error starts no double, so logind is absent and the fixed "not available" reason is
    // expected.
    QTest::newRow("no logind") << ""
                               << ""
                               << "系统的电源与会话服务（systemd-logind）不可用";
}

void TestLinuxServices::refusalsAreReported() {
    QFETCH(QString, error);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    if (!error.isEmpty()) {
        start(kLogindDouble);
        // Replaces the template's PowerOff with one that raises. Signature "b" matches the flag it
        // is called with.
        addMethod(kLogindDouble, kLogindDouble.interface, "PowerOff", "b", "",
                  QStringLiteral("\"raise dbus.exceptions.DBusException('%1', name='%2')\"")
                      .arg(message, error));
    }
    LinuxPowerSession power;
    const ActionOutcome outcome = power.powerOff();
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.reason, reason);
}

void TestLinuxServices::lockTriesScreenSaverThenLogindThenCommand_data() {
    // How each road answers: "" absent, "ok" takes the lock, "refuses" answers with an error;
    // for logind "locker" (a locker marks the session locked) or "no locker" (nobody listens).
    QTest::addColumn<QString>("freedesktop");
    QTest::addColumn<QString>("gnome");
    QTest::addColumn<QString>("logind");
    QTest::addColumn<bool>("commandWorks");
    QTest::addColumn<QStringList>("freedesktopCalls");
    QTest::addColumn<QStringList>("gnomeCalls");
    QTest::addColumn<QStringList>("logindCalls");
    QTest::addColumn<bool>("commandRun");
    QTest::addColumn<bool>("locked");
    const QStringList lock{"Lock()"};
    const QStringList none;
    // When logind is reached, the session is looked up and then locked, both under c7.
    const QStringList logind{"GetSession(c7)", "LockSession(c7)"};
    QTest::newRow("freedesktop screen saver")
        << "ok"
        << "ok"
        << "locker" << true << lock << none << none << false << true;
    QTest::newRow("gnome-shell") << ""
                                 << "ok"
                                 << "locker" << true << none << lock << none << false << true;
    // A refusal from one screen saver does not end the attempt: gnome-shell is asked next, and
    // both doubles record Lock().
    QTest::newRow("freedesktop refuses, gnome-shell takes it")
        << "refuses"
        << "ok"
        << "locker" << true << lock << lock << none << false << true;
    QTest::newRow("both refuse, logind's locker takes it")
        << "refuses"
        << "refuses"
        << "locker" << true << lock << lock << logind << false << true;
    QTest::newRow("logind") << ""
                            << ""
                            << "locker" << true << none << none << logind << false << true;
    // LockSession is answered but LockedHint stays unset, so the command runs too. The outcome is
    // locked because the command exits 0.
    QTest::newRow("logind without a locker")
        << ""
        << ""
        << "no locker" << true << none << none << logind << true << true;
    QTest::newRow("command") << ""
                             << ""
                             << "" << true << none << none << none << true << true;
    // Every way is tried: gnome-shell refuses, logind has no locker and the command exits 3. The
    // result is a refusal with the fixed reason.
    QTest::newRow("nothing takes it")
        << ""
        << "refuses"
        << "no locker" << false << none << lock << logind << true << false;
}

void TestLinuxServices::lockTriesScreenSaverThenLogindThenCommand() {
    QFETCH(QString, freedesktop);
    QFETCH(QString, gnome);
    QFETCH(QString, logind);
    QFETCH(bool, commandWorks);
    QFETCH(QStringList, freedesktopCalls);
    QFETCH(QStringList, gnomeCalls);
    QFETCH(QStringList, logindCalls);
    QFETCH(bool, commandRun);
    QFETCH(bool, locked);
    const QString refuse = QStringLiteral(
        "\"raise dbus.exceptions.DBusException('no locker', "
        "name='org.freedesktop.DBus.Error.NotSupported')\"");
    // An empty answer leaves that screen saver off the bus altogether.
    for (auto [answer, d] : {std::pair{freedesktop, &kSaverDouble}, {gnome, &kGnomeSaverDouble}}) {
        if (answer.isEmpty())
            continue;
        start(*d);
        // "''" gives an empty body that succeeds; refuse raises NotSupported.
        addMethod(*d, d->interface, "Lock", "", "", answer == "ok" ? "''" : refuse);
    }
    if (!logind.isEmpty()) {
        start(kLogindDouble);
        // Adds session c7, so GetSession(c7) finds an object to lock.
        python(kLogindDouble, "mock.AddSession('c7', 'seat0', dbus.UInt32(1000), 'u', True)\n");
        if (logind == "locker")
            addMethod(kLogindDouble, kLogindDouble.interface, "LockSession", "s", "",
                      "\"objects['/org/freedesktop/login1/session/' + args[0]].UpdateProperties("
                      "'org.freedesktop.login1.Session', {'LockedHint': dbus.Boolean(True)})\"");
        // Clears the calls made during setup, so the log holds only what lock() sends.
        python(kLogindDouble, "mock.ClearCalls()\n");
    }
    // A stand-in for xdg-screensaver that writes down how it was called.
    const QString marker = m_dir.filePath(QStringLiteral("locked"));
    const QString script = m_dir.filePath(QStringLiteral("locker.sh"));
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The script writes its arguments to the marker and exits 0 or 3. The marker's existence shows
    // it ran, and its content shows the arguments it got.
    f.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\nexit %2\n")
                .arg(marker)
                .arg(commandWorks ? 0 : 3)
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::remove(marker);

    // The private bus serves as both the system and the session bus here.
    LinuxPowerSession power(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(),
                            {script, "lock"});
    const ActionOutcome outcome = power.lock();
    QCOMPARE(outcome.ok, locked);
    if (!locked)
        QCOMPARE(outcome.reason, QStringLiteral("没有找到可以锁定屏幕的桌面服务"));
    if (!freedesktop.isEmpty())
        QCOMPARE(calls(kSaverDouble), freedesktopCalls);
    if (!gnome.isEmpty())
        QCOMPARE(calls(kGnomeSaverDouble), gnomeCalls);
    if (!logind.isEmpty())
        QCOMPARE(calls(kLogindDouble), logindCalls);
    QCOMPARE(QFile::exists(marker), commandRun);
    if (commandRun) {
        QFile written(marker);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("lock\n"));
    }
}

void TestLinuxServices::logOffThroughTheDesktopsSessionManager_data() {
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("refuses");
    QTest::addColumn<QStringList>("desktopCalls");
    QTest::addColumn<QStringList>("logindCalls");
    // Each desktop is expected to receive its own call: GNOME Logout(1), KDE logout(), Xfce
    // Logout(false, true).
    QTest::newRow("GNOME") << "gnome" << false << QStringList{"Logout(1)"} << QStringList();
    QTest::newRow("KDE") << "kde" << false << QStringList{"logout()"} << QStringList();
    QTest::newRow("Xfce") << "xfce" << false << QStringList{"Logout(false, true)"} << QStringList();
    // When GNOME refuses, logind's TerminateSession(c7) follows. logOff() is expected to succeed
    // in every row.
    QTest::newRow("GNOME refuses")
        << "gnome" << true << QStringList{"Logout(1)"} << QStringList{"TerminateSession(c7)"};
    QTest::newRow("no desktop") << "" << false << QStringList()
                                << QStringList{"TerminateSession(c7)"};
}

void TestLinuxServices::logOffThroughTheDesktopsSessionManager() {
    QFETCH(QString, desktop);
    QFETCH(bool, refuses);
    QFETCH(QStringList, desktopCalls);
    QFETCH(QStringList, logindCalls);
    start(kLogindDouble);
    const Double *d = desktop == "gnome"  ? &kGnomeDouble
                      : desktop == "kde"  ? &kKdeDouble
                      : desktop == "xfce" ? &kXfceDouble
                                          : nullptr;
    if (d) {
        start(*d);
        const QString method = desktop == "kde" ? "logout" : "Logout";
        // The signatures match the recorded arguments: one unsigned int for GNOME, two booleans
        // for Xfce, none for KDE.
        const QString in = desktop == "gnome" ? "u" : desktop == "xfce" ? "bb" : "";
        addMethod(*d, d->interface, method, in, "",
                  refuses ? "\"raise dbus.exceptions.DBusException('busy', "
                            "name='org.gnome.SessionManager.NotInRunning')\""
                          : "''");
    }
    LinuxPowerSession power;
    QVERIFY(power.logOff().ok);
    if (d)
        QCOMPARE(calls(*d), desktopCalls);
    QCOMPARE(calls(kLogindDouble), logindCalls);
}

void TestLinuxServices::networkOffAndActiveConnections() {
    start(kNmDouble);
    // Adds two active connection objects and lists their paths in ActiveConnections. The non-ASCII
    // names check that they come back unchanged.
    python(
        kNmDouble,
        QStringLiteral("paths = []\n"
                       "for i, name in enumerate(['有线连接 1', 'Wi-Fi 家']):\n"
                       "    p = '/org/freedesktop/NetworkManager/ActiveConnection/%d' % i\n"
                       "    mock.AddObject(p, 'org.freedesktop.NetworkManager.Connection.Active', "
                       "{'Id': name}, [])\n"
                       "    paths.append(dbus.ObjectPath(p))\n"
                       "mock.SetProperty('/org/freedesktop/NetworkManager', "
                       "'org.freedesktop.NetworkManager', 'ActiveConnections', "
                       "dbus.Array(paths, signature='o'))\n"));
    NetworkManagerControl network;
    // Preset so the check below proves that a successful call clears the error.
    QString error = QStringLiteral("unset");
    QCOMPARE(network.activeConnectionNames(&error), (QStringList{"有线连接 1", "Wi-Fi 家"}));
    QVERIFY(error.isEmpty());
    QVERIFY(network.setNetworkingEnabled(false).ok);
    QCOMPARE(calls(kNmDouble), QStringList{"Enable(false)"});
    // Reads the property straight from the double. It prints "0" because a dbus.Boolean prints as
    // an integer.
    QCOMPARE(python(kNmDouble,
                    "print(obj.Get('org.freedesktop.NetworkManager', 'NetworkingEnabled', "
                    "dbus_interface='org.freedesktop.DBus.Properties'))"),
             QStringLiteral("0"));
    QVERIFY(network.setNetworkingEnabled(true).ok);
    // calls() returns the whole log, so the second read still lists the first Enable.
    QCOMPARE(calls(kNmDouble), (QStringList{"Enable(false)", "Enable(true)"}));
}

// The real-time control's network switch: set when it differs, left alone when it already holds.
void TestLinuxServices::realTimeNetworkSwitch() {
    start(kNmDouble);
    NetworkManagerControl network;
    QCOMPARE(network.networkingEnabled(), std::optional<bool>(true));
    QStringList closed;
    FakeWindowCloser windows(closed);
    ActionJournal journal;
    FakeProcessControl processes(journal);
    FakeRealTimeSwitches switches;
    RealTimeControl control(switches, windows, processes, network, {});
    // Each tick is followed by a read of the accumulated log, so an unchanged list means the tick
    // sent nothing.
    const auto tickAndCalls = [&] {
        control.tick();
        return calls(kNmDouble);
    };
    QCOMPARE(tickAndCalls(), QStringList());
    // NetLink 2 turns networking off. The next tick finds it already off and adds no call.
    switches.set(RealTimeGroup::NetLink, 2);
    QCOMPARE(tickAndCalls(), QStringList{"Enable(false)"});
    QCOMPARE(network.networkingEnabled(), std::optional<bool>(false));
    QCOMPARE(tickAndCalls(), QStringList{"Enable(false)"});
    switches.set(RealTimeGroup::NetLink, 1);
    QCOMPARE(tickAndCalls(), (QStringList{"Enable(false)", "Enable(true)"}));
    QCOMPARE(network.networkingEnabled(), std::optional<bool>(true));
    // Back at the default nothing is restored or switched.
    switches.set(RealTimeGroup::NetLink, 0);
    QCOMPARE(tickAndCalls(), (QStringList{"Enable(false)", "Enable(true)"}));
    // The network switch alone touches neither processes nor windows.
    QVERIFY(journal.calls.isEmpty() && closed.isEmpty());
}

void TestLinuxServices::networkManagerMissing() {
    // No NetworkManager double runs here; cleanup() removed any from earlier tests.
    LinuxSystemServices system;
    QString error;
    QVERIFY(system.network.activeConnectionNames(&error).isEmpty());
    QCOMPARE(error, QStringLiteral("网络管理服务（NetworkManager）不可用"));
    QVERIFY(!system.network.networkingEnabled().has_value());
    const ActionOutcome outcome = system.network.setNetworkingEnabled(false);
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.reason, QStringLiteral("网络管理服务（NetworkManager）不可用"));

    // The task's status line says so.
    ActionJournal journal;
    RecordingTaskActionHost host(journal);
    // With the real services, the NetworkManager reason reaches the task's status line on line0
    // with a full stop added.
    ExecuteTask({0,
                 QStringLiteral("断开网络"),
                 ReminderMode::Blink,
                 QStringLiteral("1.wav"),
                 {},
                 {},
                 {},
                 QStringLiteral("/opt/")},
                host, system.services);
    QCOMPARE(journal.calls,
             (QStringList{"blink",
                          "line0:未能执行“断开网络”任务：网络管理服务（NetworkManager）不可用。"}));
}

void TestLinuxServices::idleTimeFromTheSessionBus_data() {
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<int>("kind");
    // The kind is chosen by which service answers on the session bus.
    QTest::newRow("GNOME on Wayland") << "gnome" << int(LinuxIdleTimeSource::Kind::Mutter);
    QTest::newRow("KDE on Wayland") << "kde" << int(LinuxIdleTimeSource::Kind::ScreenSaver);
    QTest::newRow("neither") << "" << int(LinuxIdleTimeSource::Kind::Unavailable);
}

void TestLinuxServices::idleTimeFromTheSessionBus() {
    QFETCH(QString, desktop);
    QFETCH(int, kind);
    if (desktop == "gnome") {
        start(kMutterDouble);
        // The body returns a fixed idle time, and "t" makes it an unsigned 64-bit reply that is
        // expected back unchanged in ms.
        addMethod(kMutterDouble, kMutterDouble.interface, "GetIdletime", "", "t", "'ret = 4321'");
    } else if (desktop == "kde") {
        start(kSaverDouble);
        // The freedesktop screen saver's idle time is 32-bit ("u").
        addMethod(kSaverDouble, kSaver, "GetSessionIdleTime", "", "u", "'ret = 1234'");
    }
    LinuxIdleTimeSource idle;
    // Preset to -1 so the comparisons below prove that idleMs wrote the value.
    qint64 ms = -1;
    QCOMPARE(idle.idleMs(&ms), kind != int(LinuxIdleTimeSource::Kind::Unavailable));
    QCOMPARE(int(idle.kind()), kind);
    if (desktop == "gnome")
        QCOMPARE(ms, qint64(4321));
    if (desktop == "kde")
        QCOMPARE(ms, qint64(1234));
}

// A compositor on a busy machine answers late, by a different amount each time. The moment of the
// last input that the idle time gives (clock at the question minus idle time) must not move with
// the lateness, or an idle minute never completes; real input must still be seen.
void TestLinuxServices::lastInputHoldsWhileAnswersComeLate() {
    start(kMutterDouble);
    // Every other answer is 400 ms late; the idle time is counted when the answer is given.
    addMethod(kMutterDouble, kMutterDouble.interface, "GetIdletime", "", "t",
              "'import time\\n"
              "self.last = getattr(self, \"last\", time.monotonic() * 1000 - 5000)\\n"
              "self.asked = getattr(self, \"asked\", 0) + 1\\n"
              "time.sleep(0.4 if self.asked % 2 == 0 else 0)\\n"
              "ret = int(time.monotonic() * 1000 - self.last)'");
    addMethod(kMutterDouble, kMutterDouble.interface, "Touch", "", "",
              "'import time\\nself.last = time.monotonic() * 1000'");
    LinuxIdleTimeSource idle;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> moments;
    for (int i = 0; i < 6; ++i) {
        // now is taken before asking. If the source makes up for lateness, now − ms names the same
        // moment on every reading.
        const qint64 now = clock.elapsed();
        qint64 ms = -1;
        QVERIFY(idle.idleMs(&ms));
        moments.append(now - ms);
    }
    QCOMPARE(int(idle.kind()), int(LinuxIdleTimeSource::Kind::Mutter));
    const auto [low, high] = std::minmax_element(moments.cbegin(), moments.cend());
    QString seen;
    for (qint64 m : moments)
        seen += QString::number(m - moments.first()) + QLatin1Char(' ');
    // Allows 20 ms of spread. seen lists each moment relative to the first, for the failure
    // message.
    QVERIFY2(*high - *low <= 20,
             qPrintable(QStringLiteral("last input moved between readings (ms): ") + seen));

    // Input: the idle time starts again from nothing.
    const QDBusMessage touched = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(kMutterDouble.service, kMutterDouble.path,
                                       kMutterDouble.interface, QStringLiteral("Touch")));
    QCOMPARE(touched.type(), QDBusMessage::ReplyMessage);
    const qint64 now = clock.elapsed();
    qint64 ms = -1;
    QVERIFY(idle.idleMs(&ms));
    // Touch resets the last input, so the idle time is under 1 s. Example: earlier moments lie
    // near −5000 ms, Touch comes about 1200 ms in, and now − ms ≈ 1200 ms, well over −5000 + 1000.
    QVERIFY2(ms < 1000 && now - ms > *high + 1000,
             qPrintable(QStringLiteral("idle %1 ms after input").arg(ms)));
}

QTEST_GUILESS_MAIN(TestLinuxServices)
#include "tst_linuxservices.moc"
