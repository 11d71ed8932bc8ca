#pragma once

#include <QStringList>

#include "curfew/actions/executetask.h"
#include "curfew/actions/fileopener.h"
#include "curfew/actions/networkcontrol.h"
#include "curfew/actions/powersession.h"
#include "curfew/actions/processcontrol.h"

// Doubles of the system services. All of them write what was asked, in order, into one shared
// journal, so a test sees reminders and actions in the order they happened.
struct ActionJournal {
    QStringList calls;
};

class FakePowerSession : public PowerSession {
public:
    explicit FakePowerSession(ActionJournal &journal) : m_journal(journal) {}
    // Returned as is by all four calls; it stays default-constructed until a test assigns it.
    ActionOutcome outcome;
    ActionOutcome powerOff() override { return record(QStringLiteral("powerOff")); }
    ActionOutcome reboot() override { return record(QStringLiteral("reboot")); }
    ActionOutcome lock() override { return record(QStringLiteral("lock")); }
    ActionOutcome logOff() override { return record(QStringLiteral("logOff")); }

private:
    ActionOutcome record(const QString &call) {
        m_journal.calls << call;
        return outcome;
    }
    // Held by reference, so the journal must outlive the double.
    ActionJournal &m_journal;
};

class FakeNetworkControl : public NetworkControl {
public:
    explicit FakeNetworkControl(ActionJournal &journal) : m_journal(journal) {}
    QStringList names;
    QString listError;
    ActionOutcome outcome;
    // Journals the call even when it fails. A non-empty listError is copied into *error (when
    // given) and yields an empty list; otherwise *error is cleared and `names` is returned.
    QStringList activeConnectionNames(QString *error) override {
        m_journal.calls << QStringLiteral("listConnections");
        if (error)
            *error = listError;
        return listError.isEmpty() ? names : QStringList();
    }
    ActionOutcome setNetworkingEnabled(bool enabled) override {
        m_journal.calls << QStringLiteral("networking:") +
                               (enabled ? QStringLiteral("on") : QStringLiteral("off"));
        return outcome;
    }

private:
    ActionJournal &m_journal;
};

class FakeFileOpener : public FileOpener {
public:
    explicit FakeFileOpener(ActionJournal &journal) : m_journal(journal) {}
    ActionOutcome outcome;
    ActionOutcome openFile(const QString &path) override {
        m_journal.calls << QStringLiteral("open:") + path;
        return outcome;
    }

private:
    ActionJournal &m_journal;
};

// A process list that a test sets; ended processes leave it.
class FakeProcessControl : public ProcessControl {
public:
    explicit FakeProcessControl(ActionJournal &journal) : m_journal(journal) {}
    QList<ProcessInfo> processes;
    QList<qint64> unkillable;
    int looks = 0;
    QList<ProcessInfo> ownProcesses() override {
        ++looks;
        return processes;
    }
    // requestEnd and kill end a process the same way; only the journal entry tells which one was
    // asked.
    bool requestEnd(qint64 pid) override {
        m_journal.calls << QStringLiteral("term:") + QString::number(pid);
        return end(pid);
    }
    bool kill(qint64 pid) override {
        m_journal.calls << QStringLiteral("kill:") + QString::number(pid);
        return end(pid);
    }

private:
    // A pid in `unkillable` fails even when it is listed. Otherwise the first entry with that pid
    // is removed and true is returned, and an unknown pid gives false.
    bool end(qint64 pid) {
        if (unkillable.contains(pid))
            return false;
        for (int i = 0; i < processes.size(); ++i) {
            if (processes[i].pid == pid) {
                processes.removeAt(i);
                return true;
            }
        }
        return false;
    }
    ActionJournal &m_journal;
};

// The window's side of an action, written into the same journal.
class RecordingTaskActionHost : public TaskActionHost {
public:
    explicit RecordingTaskActionHost(ActionJournal &journal) : m_journal(journal) {}
    void playWave(const QString &path) override {
        m_journal.calls << QStringLiteral("play:") + path;
    }
    void blinkWindow() override { m_journal.calls << QStringLiteral("blink"); }
    void speakTimeNow() override { m_journal.calls << QStringLiteral("speakTime"); }
    // The row goes into the prefix: row 3 with text "hi" gives "line3:hi".
    void showRowMessage(int row, const QString &text) override {
        m_journal.calls << QStringLiteral("line%1:").arg(row) + text;
    }

private:
    ActionJournal &m_journal;
};

// All the doubles together, ready for ExecuteTask.
struct FakeSystem {
    // Declared first because members are built in declaration order: the journal exists before any
    // double takes a reference to it, and `services` comes after the four doubles it is given.
    ActionJournal journal;
    FakePowerSession power{journal};
    FakeNetworkControl network{journal};
    FakeFileOpener files{journal};
    FakeProcessControl processes{journal};
    RecordingTaskActionHost host{journal};
    SystemServices services{power, network, files, processes};
};
