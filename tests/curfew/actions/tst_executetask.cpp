/*
 * Runs ExecuteTask against a fake host and fake services that all append their calls, as strings,
 * to one journal, then compares that journal with an expected list. The reminder steps chosen by
 * the mode come first, followed by the action itself or a "lineN:" status message. The three
 * data-driven tests cover each action under the reminder modes, refusals passed up from the power,
 * network and file services, and closing programs by exact executable name among fake processes,
 * one of which cannot be ended.
 */
#include <QtTest>

#include "curfew/actions/executetask.h"
#include "mock/fakesystemservices.h"

namespace {
// Expected sound calls are built from this directory, as "play:" + kAppDir + file name.
const QString kAppDir = QStringLiteral("/opt/curfew/");
}

class TestExecuteTask : public QObject {
    Q_OBJECT

private slots:
    void reminderThenAction_data();
    void reminderThenAction();
    void refusalsGoToTheRowsStatusLine_data();
    void refusalsGoToTheRowsStatusLine();
    void closeProgramEndsEveryInstanceOfTheExactName_data();
    void closeProgramEndsEveryInstanceOfTheExactName();
};

void TestExecuteTask::reminderThenAction_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("os");
    QTest::addColumn<QStringList>("calls");
    // Voice mode gives only "already3.wav". Both mode first blinks and plays the request's own
    // sound ("3.wav"), then plays "already3.wav".
    const QString already = "play:" + kAppDir + "already3.wav";
    const QStringList both{"blink", "play:" + kAppDir + "3.wav", already};
    // Speaking the time gives only speakTime, with no blink or sound, even in Both mode.
    QTest::newRow("time speaks only")
        << "实时报时" << int(ReminderMode::Both) << "" << QStringList{"speakTime"};
    QTest::newRow("both, shut down")
        << "关闭电脑" << int(ReminderMode::Both) << "" << both + QStringList{"powerOff"};
    QTest::newRow("voice, restart")
        << "重启电脑" << int(ReminderMode::Voice) << "" << QStringList{already, "reboot"};
    QTest::newRow("blink, lock") << "锁定电脑" << int(ReminderMode::Blink) << ""
                                 << QStringList{"blink", "lock"};
    QTest::newRow("lock on Me") << "锁定电脑" << int(ReminderMode::Blink) << "Windows Me"
                                << QStringList{"blink", "lock"};
    // With the os string "Windows 98", lock is never called and the explanation goes to line2, the
    // status line of row 2, the request's first field. The "Windows Me" row still locks.
    QTest::newRow("lock on 98")
        << "锁定电脑" << int(ReminderMode::Voice) << "Windows 98"
        << QStringList{already, "line2:对于 Windows 98 系统，本软件暂不支持“锁定电脑”功能。"};
    QTest::newRow("log off") << "切换用户" << int(ReminderMode::Voice) << ""
                             << QStringList{already, "logOff"};
    QTest::newRow("remind only") << "定时提醒" << int(ReminderMode::Both) << "" << both;
    QTest::newRow("open file") << "打开文件" << int(ReminderMode::Blink) << ""
                               << QStringList{"blink", "open:/home/u/计划 表.odt"};
    // Only pids 30 and 41 carry exactly "QQ 2010.exe", the file part of the program path. Pid 35
    // differs only in case and is left running.
    QTest::newRow("close program") << "关闭程序" << int(ReminderMode::Blink) << ""
                                   << QStringList{"blink", "term:30", "term:41"};
    QTest::newRow("network off") << "断开网络" << int(ReminderMode::Voice) << ""
                                 << QStringList{already, "listConnections", "networking:off"};
}

void TestExecuteTask::reminderThenAction() {
    QFETCH(QString, action);
    QFETCH(int, mode);
    QFETCH(QString, os);
    QFETCH(QStringList, calls);
    FakeSystem fake;
    fake.processes.processes = {
        {12, "bash"}, {30, "QQ 2010.exe"}, {35, "qq 2010.exe"}, {41, "QQ 2010.exe"}};
    // Fields as the expectations show them: row 2, action, mode, sound "3.wav", file to open,
    // program to close, os string, application directory.
    const TaskActionRequest request{
        2,  action, ReminderMode(mode), "3.wav", "/home/u/计划 表.odt", "/opt/腾讯/QQ 2010.exe",
        os, kAppDir};
    ExecuteTask(request, fake.host, fake.services);
    QCOMPARE(fake.journal.calls, calls);
}

void TestExecuteTask::refusalsGoToTheRowsStatusLine_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("line");
    QTest::newRow("shut down") << "关闭电脑"
                               << ""
                               << "line4:未能执行“关闭电脑”任务：系统不允许本用户执行此操作。";
    QTest::newRow("restart") << "重启电脑"
                             << ""
                             << "line4:未能执行“重启电脑”任务：系统不允许本用户执行此操作。";
    QTest::newRow("log off") << "切换用户"
                             << ""
                             << "line4:未能执行“切换用户”任务：系统不允许本用户执行此操作。";
    QTest::newRow("network") << "断开网络"
                             << ""
                             << "line4:未能执行“断开网络”任务：系统不允许本用户执行此操作。";
    QTest::newRow("open") << "打开文件"
                          << "/x"
                          << "line4:未能执行“打开文件”任务：系统不允许本用户执行此操作。";
    QTest::newRow("no file chosen") << "打开文件"
                                    << ""
                                    << "line4:未能执行“打开文件”任务：没有指定要打开的文件。";
}

void TestExecuteTask::refusalsGoToTheRowsStatusLine() {
    QFETCH(QString, action);
    QFETCH(QString, path);
    QFETCH(QString, line);
    FakeSystem fake;
    // One refusal is shared by the power, network and file services, so every row fails with the
    // same reason. The status line adds the full stop.
    const ActionOutcome no = ActionOutcome::refused(QStringLiteral("系统不允许本用户执行此操作"));
    fake.power.outcome = fake.network.outcome = fake.files.outcome = no;
    // Only the last journal entry is checked, after the blink. The "no file chosen" row gives its
    // own reason, because the path is empty.
    ExecuteTask({4, action, ReminderMode::Blink, "5.wav", path, "", "", kAppDir}, fake.host,
                fake.services);
    QCOMPARE(fake.journal.calls.last(), line);
}

void TestExecuteTask::closeProgramEndsEveryInstanceOfTheExactName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("exact case") << "/games/QQ.exe" << QStringList{"blink", "term:7", "term:9"};
    // The name is taken after the last backslash as well, which gives "qq.exe". Because matching
    // is case-sensitive, only pid 8 is ended.
    QTest::newRow("other case") << "C:\\Program Files\\qq.exe" << QStringList{"blink", "term:8"};
    // "QQGame.exe" matches nothing: only the blink is recorded, and no line.
    QTest::newRow("none running") << "/games/QQGame.exe" << QStringList{"blink"};
    // Pid 11 is unkillable. Its term call is still recorded, and the status line counts 1 process
    // of that name that could not be ended.
    QTest::newRow("one refuses")
        << "/games/Tim.exe"
        << QStringList{"blink", "term:11",
                       "line0:未能执行“关闭程序”任务：有 1 个“Tim.exe”进程无法结束。"};
    QTest::newRow("nothing chosen")
        << "" << QStringList{"blink", "line0:未能执行“关闭程序”任务：没有指定要关闭的程序。"};
}

void TestExecuteTask::closeProgramEndsEveryInstanceOfTheExactName() {
    QFETCH(QString, path);
    QFETCH(QStringList, calls);
    FakeSystem fake;
    fake.processes.processes = {
        {7, "QQ.exe"}, {8, "qq.exe"}, {9, "QQ.exe"}, {10, "QQ.exe.bak"}, {11, "Tim.exe"}};
    // The fake refuses to end pid 11. Pid 10, "QQ.exe.bak", shows that a longer name containing
    // the chosen one does not match.
    fake.processes.unkillable = {11};
    ExecuteTask({0, "关闭程序", ReminderMode::Blink, "1.wav", "", path, "", kAppDir}, fake.host,
                fake.services);
    QCOMPARE(fake.journal.calls, calls);
}

QTEST_GUILESS_MAIN(TestExecuteTask)
#include "tst_executetask.moc"
