/*
 * Name-based helpers over a ProcessControl: ending one process by exact executable name, asking
 * all processes of one name to end, and cutting a path down to its file name.
 */
#include "processcontrol.h"

bool KillProcessByName(ProcessControl &control, QList<ProcessInfo> &processes,
                       const QString &name) {
    for (int i = 0; i < processes.size(); ++i) {
        if (processes[i].name != name)
            continue;
        const qint64 pid = processes[i].pid;
        // The match leaves the list before the kill, so even a failed kill is not tried again from
        // this list. An empty name here matches processes whose name is empty.
        processes.removeAt(i);
        return control.kill(pid);
    }
    return false;
}

bool KillProcessByName(ProcessControl &control, const QString &name) {
    if (name.isEmpty())
        return false;
    QList<ProcessInfo> processes = control.ownProcesses();
    return KillProcessByName(control, processes, name);
}

int RequestEndByName(ProcessControl &control, const QString &name, int *failed) {
    int asked = 0, refused = 0;
    // An empty name asks nothing and returns 0, yet *failed is still set to 0.
    if (!name.isEmpty()) {
        for (const ProcessInfo &p : control.ownProcesses()) {
            if (p.name != name)
                continue;
            ++asked;
            if (!control.requestEnd(p.pid))
                ++refused;
        }
    }
    if (failed)
        *failed = refused;
    return asked;
}

QString StripPath(const QString &path) {
    // With no separator cut is -1 and the whole path is kept; "C:\Games\qq.exe" gives "qq.exe".
    const int cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}
