/*
 * Runs real processes from copies of the sleep program in a temporary folder and checks how
 * ProcProcessControl, bound to that folder, finds and ends them through KillProcessByName,
 * RequestEndByName and ExecuteTask. Names must match exactly, one instance ends per call, another
 * user's process and the test itself are left alone, and a program run under Wine's loader is
 * listed by the Windows file name in its first argument. Each test starts its processes through
 * start(), and cleanup() kills whatever is left after every test function.
 */
#include <QtTest>

#include <unistd.h>

#include "curfew/actions/executetask.h"
#include "curfew/actions/linux/procprocesscontrol.h"
#include "mock/fakesystemservices.h"

// Real processes: copies of a small program under the names a user's programs carry, started in
// the test's own folder. The process control looks only at that folder, so nothing else on the
// machine can be touched.
class TestProcProcessControl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void killEndsOneInstanceAtATime();
    void namesMatchExactlyWithBlanksAndCase_data();
    void namesMatchExactlyWithBlanksAndCase();
    void anotherUsersProcessSurvives();
    void closeProgramAsksEveryInstanceToEnd();
    void oneLookServesManyNames();
    void neverListsItself();
    void windowsProgramsUnderWineGoByTheirOwnName();

private:
    QProcess *start(const QString &name, const QStringList &wrapper = {});
    // Waits up to 50 ms, so a process that has just been signalled but not yet reaped counts as
    // stopped.
    bool running(QProcess *p) { return p->state() == QProcess::Running && !p->waitForFinished(50); }

    QTemporaryDir m_dir;
    QList<QProcess *> m_started;
};

void TestProcProcessControl::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Others may run the copies (the process of another user).
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                            QFile::ExeGroup);
    const QString sleeper = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleeper.isEmpty());
    // Every copy is the same sleep program; only the file name differs, and that name is what the
    // control matches.
    for (const QString name : {"QQ.exe", "qq.exe", "QQ 2010.exe", "QQGame.exe", "wine64-preloader"})
        QVERIFY(QFile::copy(sleeper, m_dir.filePath(name)));
}

QProcess *TestProcProcessControl::start(const QString &name, const QStringList &wrapper) {
    auto *p = new QProcess(this);
    const QString exe = m_dir.filePath(name);
    // With a wrapper, its first entry is the program run, and its other entries come before the
    // copy's path and the 60 second sleep.
    if (wrapper.isEmpty())
        p->start(exe, {QStringLiteral("60")});
    else
        p->start(wrapper.first(), wrapper.mid(1) + QStringList{exe, QStringLiteral("60")});
    p->waitForStarted(5000);
    m_started << p;
    QTest::qWait(100);  // exec done
    return p;
}

void TestProcProcessControl::cleanup() {
    for (QProcess *p : std::as_const(m_started)) {
        p->kill();
        p->waitForFinished(5000);
        // Deleted here rather than left to the parent, so the next test function starts with an
        // empty list.
        delete p;
    }
    m_started.clear();
}

void TestProcProcessControl::killEndsOneInstanceAtATime() {
    ProcProcessControl control(m_dir.path());
    QProcess *first = start("QQ.exe");
    QProcess *second = start("QQ.exe");
    QProcess *lower = start("qq.exe");
    QVERIFY(running(first) && running(second) && running(lower));

    // Two instances share the name, yet one call ends only one of them; the lower-case copy never
    // matches.
    QVERIFY(KillProcessByName(control, QStringLiteral("QQ.exe")));
    QTest::qWait(200);
    QCOMPARE(int(running(first)) + int(running(second)), 1);
    QVERIFY(KillProcessByName(control, QStringLiteral("QQ.exe")));
    QVERIFY(first->waitForFinished(2000) || first->state() == QProcess::NotRunning);
    QVERIFY(second->waitForFinished(2000) || second->state() == QProcess::NotRunning);
    // Ended by a signal, which QProcess reports as a crash exit.
    QCOMPARE(second->exitStatus(), QProcess::CrashExit);
    // With both gone, a third call finds nothing and returns false.
    QVERIFY(!KillProcessByName(control, QStringLiteral("QQ.exe")));
    QVERIFY(running(lower));
}

void TestProcProcessControl::namesMatchExactlyWithBlanksAndCase_data() {
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("ends");
    QTest::newRow("blank inside") << "QQ 2010.exe" << true;
    QTest::newRow("other case") << "qq 2010.exe" << false;
    QTest::newRow("first word only") << "QQ" << false;
    QTest::newRow("with path") << "/QQ 2010.exe" << false;
    QTest::newRow("empty") << "" << false;
}

void TestProcProcessControl::namesMatchExactlyWithBlanksAndCase() {
    QFETCH(QString, asked);
    QFETCH(bool, ends);
    ProcProcessControl control(m_dir.path());
    QProcess *p = start("QQ 2010.exe");
    QCOMPARE(KillProcessByName(control, asked), ends);
    // When nothing should end, the short 100 ms wait must time out and return false.
    QCOMPARE(p->waitForFinished(ends ? 2000 : 100), ends);
}

void TestProcProcessControl::anotherUsersProcessSurvives() {
    if (getuid() != 0)
        QSKIP("starting a process as another user needs root");
    ProcProcessControl control(m_dir.path());
    QProcess *theirs =
        start("QQ.exe", {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                         QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")});
    QVERIFY(running(theirs));
    QVERIFY(!KillProcessByName(control, QStringLiteral("QQ.exe")));
    int failed = -1;
    // The other user's process is not counted among those asked to end; failed is passed but its
    // value is not checked.
    QCOMPARE(RequestEndByName(control, QStringLiteral("QQ.exe"), &failed), 0);
    QVERIFY(running(theirs));
    QProcess *mine = start("QQ.exe");
    QVERIFY(KillProcessByName(control, QStringLiteral("QQ.exe")));
    QVERIFY(mine->waitForFinished(2000));
    QVERIFY(running(theirs));
}

void TestProcProcessControl::closeProgramAsksEveryInstanceToEnd() {
    ProcProcessControl control(m_dir.path());
    QList<QProcess *> qq{start("QQ 2010.exe"), start("QQ 2010.exe"), start("QQ 2010.exe")};
    QProcess *other = start("QQGame.exe");
    FakeSystem fake;
    SystemServices services{fake.power, fake.network, fake.files, control};
    ExecuteTask({3,
                 QStringLiteral("关闭程序"),
                 ReminderMode::Blink,
                 QStringLiteral("4.wav"),
                 {},
                 m_dir.filePath("QQ 2010.exe"),
                 {},
                 QStringLiteral("/opt/")},
                fake.host, services);
    QCOMPARE(fake.journal.calls, QStringList{"blink"});
    for (QProcess *p : qq) {
        QVERIFY(p->waitForFinished(2000));
        QCOMPARE(p->exitStatus(), QProcess::CrashExit);  // ended by SIGTERM
    }
    QVERIFY(running(other));
}

void TestProcProcessControl::oneLookServesManyNames() {
    ProcProcessControl control(m_dir.path());
    QProcess *a = start("QQ.exe");
    QProcess *b = start("QQGame.exe");
    // One snapshot of the folder's processes, holding just the two started here.
    QList<ProcessInfo> look = control.ownProcesses();
    QCOMPARE(look.size(), 2);
    for (const QString name : {"QQ.exe", "TM.exe", "QQGame.exe", "QQ.exe"})
        KillProcessByName(control, look, name);
    QVERIFY(look.isEmpty());
    QVERIFY(a->waitForFinished(2000));
    QVERIFY(b->waitForFinished(2000));
}

void TestProcProcessControl::neverListsItself() {
    // Built without a folder; the child is still found in its listing.
    ProcProcessControl everything;
    QProcess *child = start("QQ.exe");
    const QList<ProcessInfo> look = everything.ownProcesses();
    bool childSeen = false;
    for (const ProcessInfo &p : look) {
        QVERIFY(p.pid != QCoreApplication::applicationPid());
        if (p.pid == child->processId()) {
            childSeen = true;
            QCOMPARE(p.name, QStringLiteral("QQ.exe"));
        }
    }
    QVERIFY(childSeen);
    // Ending its own process is refused and reported as false.
    QVERIFY(!everything.kill(QCoreApplication::applicationPid()));
}

void TestProcProcessControl::windowsProgramsUnderWineGoByTheirOwnName() {
    ProcProcessControl control(m_dir.path());
    // Wine's loader, started with the Windows program's path as its first argument.
    auto *p = new QProcess(this);
    m_started << p;
    // bash execs the loader copy in its own place, so the listed process is the copy, not bash.
    p->start(QStringLiteral("bash"),
             {QStringLiteral("-c"),
              QStringLiteral("exec -a 'C:\\Program Files\\Tencent\\QQ 2010.exe' '%1' 60")
                  .arg(m_dir.filePath(QStringLiteral("wine64-preloader")))});
    QVERIFY(p->waitForStarted(5000));
    // Gives bash time to exec before the processes are looked at.
    QTest::qWait(200);
    const QList<ProcessInfo> look = control.ownProcesses();
    QCOMPARE(look.size(), 1);
    // The name is the part of the Windows path after its last backslash, not the loader's file
    // name.
    QCOMPARE(look.first().name, QStringLiteral("QQ 2010.exe"));
    QVERIFY(KillProcessByName(control, QStringLiteral("QQ 2010.exe")));
    QVERIFY(p->waitForFinished(2000));
}

QTEST_GUILESS_MAIN(TestProcProcessControl)
#include "tst_procprocesscontrol.moc"
