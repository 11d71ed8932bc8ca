#include <QtTest>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "curfew/scheduler/taskstore.h"

// The real program on a private bus (see tests/curfew/actions/private_bus.sh) with logind and a
// screen saver played by python-dbusmock, and no sound server at all: a task that locks the
// computer gives its reminder, whose clips cannot play, and the lock still reaches the screen
// saver. The reminder's failure must not hold the action.
namespace {

const QString kSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

}  // namespace

class TestCurfewWithoutSound : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void lockComesWhenTheReminderCannotSound();

private:
    QProcess *startDouble(const QStringList &arguments, const QString &service);
    QString saverPython(const QString &code);

    QList<QProcess *> m_processes;
};

void TestCurfewWithoutSound::initTestCase() {
    // Never against the machine's own buses.
    QCOMPARE(qgetenv("GUIHENG_PRIVATE_BUS"), QByteArray("1"));
    QCOMPARE(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"), qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY2(QFile::exists(qEnvironmentVariable("CURFEW")), "CURFEW names the program to run");
}

void TestCurfewWithoutSound::cleanup() {
    // Only what this test started, by its own handle, last started first.
    while (!m_processes.isEmpty()) {
        QProcess *p = m_processes.takeLast();
        p->terminate();
        if (!p->waitForFinished(10000)) {
            p->kill();
            p->waitForFinished(5000);
        }
        delete p;
    }
}

QProcess *TestCurfewWithoutSound::startDouble(const QStringList &arguments,
                                              const QString &service) {
    auto *p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral("/usr/bin/python3"),
             QStringList{"-m", "dbusmock", "--session"} + arguments);
    m_processes.append(p);
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const bool up =
        QTest::qWaitFor([&] { return bus->isServiceRegistered(service).value(); }, 20000);
    return up ? p : nullptr;
}

QString TestCurfewWithoutSound::saverPython(const QString &code) {
    const QString script = QStringLiteral(
                               "import dbus\n"
                               "obj = dbus.SessionBus().get_object('%1', '%2')\n"
                               "mock = dbus.Interface(obj, 'org.freedesktop.DBus.Mock')\n")
                               .arg(kSaver, kSaverPath) +
                           code;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void TestCurfewWithoutSound::lockComesWhenTheReminderCannotSound() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A copy of the program with the clips of the reminder, in a folder of its own, so that its
    // task store is this test's.
    const QString program = qEnvironmentVariable("CURFEW");
    const QString appDir = dir.path() + QLatin1Char('/');
    QVERIFY(QFile::copy(program, appDir + QStringLiteral("Curfew")));
    QFile::setPermissions(appDir + QStringLiteral("Curfew"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString dataDir = QFileInfo(program).absolutePath() + QLatin1Char('/');
    for (const char *clip : {"5.wav", "already3.wav", "Advance3.wav"})
        QVERIFY(QFile::copy(dataDir + QLatin1String(clip), appDir + QLatin1String(clip)));

    // Task 5 locks every 10 seconds, reminded by blinking and both clips; nothing else is ticked.
    TaskFormState form;
    for (TaskRowState &r : form.rows) {
        r.action = QStringLiteral("定时提醒");
        r.hour = r.minute = r.second = QStringLiteral("0");
    }
    form.rows[4] = {true, QStringLiteral("锁定电脑"), "0", "0", "10", {}, {}, {}, {}};
    form.dateText = shortDateText(QDate::currentDate());
    form.advanceMinutes = QStringLiteral("3");
    form.advanceSecondsText = QStringLiteral("0");
    form.clipPath = appDir + QStringLiteral("Advance3.wav");
    form.reminderMode = 2;
    for (QString &day : form.dayExceptions)
        day = QStringLiteral("0");
    TaskStore store(appDir + QStringLiteral("Curfew.mdb"), appDir);
    QVERIFY(!store.SaveTaskStore(form, QDate::currentDate()).isError());

    QVERIFY(startDouble({"--template", "logind"}, QStringLiteral("org.freedesktop.login1")));
    QVERIFY(startDouble({kSaver, kSaverPath, kSaver}, kSaver));
    saverPython(QStringLiteral("mock.AddMethod('%1', 'Lock', '', '', '')\n").arg(kSaver));

    auto *curfew = new QProcess;
    m_processes.append(curfew);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No sound server: every clip fails to play.
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + appDir + "no-server");
    env.insert(QStringLiteral("HOME"), appDir);
    env.insert(QStringLiteral("XDG_DATA_HOME"), appDir + QStringLiteral("data"));
    env.insert(QStringLiteral("XDG_SESSION_ID"), QStringLiteral("c7"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    curfew->setProcessEnvironment(env);
    curfew->setProcessChannelMode(QProcess::ForwardedChannels);
    curfew->start(appDir + QStringLiteral("Curfew"), {});
    QVERIFY2(curfew->waitForStarted(20000), qPrintable(curfew->errorString()));

    // Ten ticks, a blink of six seconds, the action's own blink, two clips that fail: the lock
    // comes some 25 seconds after the start; allow for a loaded machine.
    auto locks = [&] {
        return saverPython(
                   QStringLiteral("print(sum(1 for c in mock.GetCalls() if c[1] == 'Lock'))"))
            .toInt();
    };
    QDeadlineTimer deadline(120000);
    while (locks() == 0 && !deadline.hasExpired() && curfew->state() == QProcess::Running)
        QTest::qWait(1000);
    QVERIFY2(curfew->state() == QProcess::Running, "Curfew ended before its task locked");
    QVERIFY2(locks() > 0, "the screen saver got no Lock within 120 s of Curfew's start");
}

QTEST_GUILESS_MAIN(TestCurfewWithoutSound)
#include "curfew_without_sound.moc"
