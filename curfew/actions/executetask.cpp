/*
 * Carries out one task row. 实时报时 only speaks the time. Every other action first gives the reminder
 * chosen by the mode and then makes its system request through SystemServices. Each refusal is
 * written into the row's status line through the host.
 */
#include "executetask.h"

#include "fileopener.h"
#include "networkcontrol.h"
#include "powersession.h"
#include "processcontrol.h"

namespace {

// Exact match on these two names only; on them, locking is not attempted.
bool isOldSystem(const QString &osName) {
    return osName == QLatin1String("Windows 95") || osName == QLatin1String("Windows 98");
}

// Only refusals reach the status line, as 未能执行“action”任务：reason。; success stays silent.
void report(TaskActionHost &host, const TaskActionRequest &request, const ActionOutcome &outcome) {
    if (!outcome.ok)
        host.showRowMessage(request.row, QStringLiteral("未能执行“") + request.action +
                                             QStringLiteral("”任务：") + outcome.reason +
                                             QStringLiteral("。"));
}

// StripPath reduces the path to the program name. An empty name is refused before any process is
// asked to end.
ActionOutcome closeProgram(ProcessControl &processes, const QString &path) {
    const QString name = StripPath(path);
    if (name.isEmpty())
        return ActionOutcome::refused(QStringLiteral("没有指定要关闭的程序"));
    int failed = 0;
    // failed receives how many matching processes could not be ended; any nonzero count refuses.
    RequestEndByName(processes, name, &failed);
    if (failed > 0)
        return ActionOutcome::refused(
            QStringLiteral("有 %1 个“%2”进程无法结束").arg(failed).arg(name));
    return ActionOutcome::done();
}

ActionOutcome disconnectNetwork(NetworkControl &network) {
    QString error;
    // The connection names are read only to learn whether an error comes; an error refuses before
    // networking is touched.
    network.activeConnectionNames(&error);
    if (!error.isEmpty())
        return ActionOutcome::refused(error);
    return network.setNetworkingEnabled(false);
}

}  // namespace

void ExecuteTask(const TaskActionRequest &request, TaskActionHost &host, SystemServices &services) {
    const QString &action = request.action;
    // Returns before the reminder, so the announcement comes without a blink or a clip.
    if (action == QStringLiteral("实时报时")) {
        host.speakTimeNow();
        return;
    }

    const QString already = request.appDir + QStringLiteral("already3.wav");
    switch (request.mode) {
        case ReminderMode::Voice:
            host.playWave(already);
            break;
        case ReminderMode::Blink:
            host.blinkWindow();
            break;
        // The order is: blink, then the row's own clip, then already3.wav.
        case ReminderMode::Both:
            host.blinkWindow();
            host.playWave(request.appDir + request.reminderClip);
            host.playWave(already);
            break;
    }

    if (action == QStringLiteral("关闭电脑")) {
        report(host, request, services.power.powerOff());
    } else if (action == QStringLiteral("重启电脑")) {
        report(host, request, services.power.reboot());
    } else if (action == QStringLiteral("锁定电脑")) {
        if (isOldSystem(request.osName))
            host.showRowMessage(request.row,
                                QStringLiteral("对于 ") + request.osName +
                                    QStringLiteral(" 系统，本软件暂不支持“锁定电脑”功能。"));
        else
            report(host, request, services.power.lock());
    } else if (action == QStringLiteral("切换用户")) {
        report(host, request, services.power.logOff());
    } else if (action == QStringLiteral("打开文件")) {
        // An empty path is refused without calling openFile.
        report(host, request,
               request.openFilePath.isEmpty()
                   ? ActionOutcome::refused(QStringLiteral("没有指定要打开的文件"))
                   : services.files.openFile(request.openFilePath));
    } else if (action == QStringLiteral("关闭程序")) {
        report(host, request, closeProgram(services.processes, request.closeProgramPath));
    } else if (action == QStringLiteral("断开网络")) {
        report(host, request, disconnectNetwork(services.network));
    }
    // "定时提醒": the reminder is all.
}
