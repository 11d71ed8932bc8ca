#pragma once

#include <QList>
#include <QString>

// One running process of the user: its id and the file name of its executable.
struct ProcessInfo {
    qint64 pid = 0;
    QString name;
};

// The user's own running processes, this program excepted.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // One look at the running processes, in the order of their ids.
    virtual QList<ProcessInfo> ownProcesses() = 0;
    // Asks a process to end (SIGTERM); false when it could not be signalled.
    virtual bool requestEnd(qint64 pid) = 0;
    // Ends a process at once (SIGKILL); true only when it has ended.
    virtual bool kill(qint64 pid) = 0;
};

// Ends the first of the user's processes whose executable file name equals name exactly (letter
// case counts); true only when one was ended. One call ends at most one process.
bool KillProcessByName(ProcessControl &control, const QString &name);
// The same against a list read once, for callers that look for many names in one go; a process
// ended here is taken out of the list.
bool KillProcessByName(ProcessControl &control, QList<ProcessInfo> &processes, const QString &name);
// Asks every one of the user's processes of that exact executable file name to end; returns how
// many were asked and counts in *failed those that could not be signalled.
int RequestEndByName(ProcessControl &control, const QString &name, int *failed = nullptr);
// The part of a path after its last separator ("/" or "\").
QString StripPath(const QString &path);
