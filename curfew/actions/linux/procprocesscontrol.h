#pragma once

#include "curfew/actions/processcontrol.h"

// The user's processes as /proc shows them. A process's name is the file name of its executable
// (/proc/PID/exe), else of the first word of its command line. Other users' processes are passed
// over on their owner alone, before anything of theirs is read, so one look costs a directory
// walk and one link read per own process.
class ProcProcessControl : public ProcessControl {
public:
    ProcProcessControl();
    // Only processes whose executable lies in `folder` (tests use their own temporary folder).
    explicit ProcProcessControl(const QString &folder);

    QList<ProcessInfo> ownProcesses() override;
    bool requestEnd(qint64 pid) override;
    bool kill(qint64 pid) override;

private:
    // Whether the process is still ours and alive (not gone, not a zombie).
    bool isOwnAndAlive(qint64 pid) const;

    QByteArray m_folder;
};
