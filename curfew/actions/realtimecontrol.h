#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

#include "processcontrol.h"
#include "windowcloser.h"

class NetworkControl;

// The seven switches of the real-time control, in the order the control tick reads them.
enum class RealTimeGroup { MsConfig, RegEdit, Taskmgr, NetLink, Web, Message, Game };

// Where the control tick reads a switch: 0 keeps the system's default, 1 and 2 as the group says.
class RealTimeSwitches {
public:
    virtual ~RealTimeSwitches() = default;
    virtual int option(RealTimeGroup group) const = 0;
};

// What an enforcing switch closes. The Windows names and titles stay (they are what runs under
// Wine); the Linux programs of the same kind follow them.
struct RealTimeTargets {
    QStringList titles;     // top-level windows titled exactly so
    QStringList classes;    // top-level windows of this class
    QStringList processes;  // processes of this executable name (exact, letter case counts)
    // Linux programs of the kind, by executable name. Desktop tools are closed through their
    // window (its class) where windows can be seen, else ended; the others are ended.
    QStringList linuxPrograms;
    bool linuxThroughWindow = false;
};

// The targets of a closing switch (empty for the network switch).
const RealTimeTargets &realTimeTargets(RealTimeGroup group);

// One tick of the real-time control (every 1.5 s): closes at most one window of each title or
// class and ends at most one process of each name, switches networking as the network switch
// says. Every failure is passed over silently. The processes and windows are looked at once
// per tick, and only when a switch needs them.
class RealTimeControl {
public:
    RealTimeControl(const RealTimeSwitches &switches, WindowCloser &windows,
                    ProcessControl &processes, NetworkControl &network,
                    std::function<QString()> osName);

    void tick();

private:
    bool enforcing(RealTimeGroup group) const { return m_switches.option(group) == 2; }
    QList<TopLevelWindow> &windows();
    QList<ProcessInfo> &processes();
    void closeWindow(bool matches(const TopLevelWindow &, const QString &), const QString &key);
    void endProcess(const QString &name);
    void closeTargets(RealTimeGroup group);
    void switchNetworking(bool on);

    const RealTimeSwitches &m_switches;
    WindowCloser &m_windowCloser;
    ProcessControl &m_processControl;
    NetworkControl &m_network;
    std::function<QString()> m_osName;
    // The looks of the current tick.
    QList<TopLevelWindow> m_windows;
    QList<ProcessInfo> m_processes;
    bool m_windowsRead = false;
    bool m_processesRead = false;
};
