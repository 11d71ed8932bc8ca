/*
 * Enforces the real-time switches once per tick: it closes the system tools, sets networking on or
 * off, then closes browsers, messengers and games. Windows and processes are each read at most
 * once per tick and shared by every close in that tick. A window or process acted on is taken out
 * of the shared list, so no target is hit twice in one tick. Targets come from a fixed table keyed
 * by group, and each Linux program is closed either through its window or by ending its process.
 */
#include "realtimecontrol.h"

#include <QHash>

#include "networkcontrol.h"

namespace {

// What each closing switch closes. The first three lines of each kind are the Windows programs;
// the Linux programs are what a family's desktop carries of the same kind: add new ones here.
const QHash<RealTimeGroup, RealTimeTargets> &targetTable() {
    // Built once, on the first call. MsConfig, RegEdit and Taskmgr end with true, so their Linux
    // programs are closed by window class where windows can be seen. Web, Message and Game end
    // their processes.
    static const QHash<RealTimeGroup, RealTimeTargets> table{
        {RealTimeGroup::MsConfig,
         {{QStringLiteral("系统配置实用程序")},
          {},
          {},
          // The desktop's settings.
          {QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings"),
           QStringLiteral("systemsettings5"), QStringLiteral("xfce4-settings-manager"),
           QStringLiteral("mate-control-center"), QStringLiteral("cinnamon-settings"),
           QStringLiteral("lxqt-config")},
          true}},
        {RealTimeGroup::RegEdit,
         {{QStringLiteral("注册表编辑器")},
          {},
          {},
          // The settings database editors.
          {QStringLiteral("dconf-editor"), QStringLiteral("gconf-editor")},
          true}},
        {RealTimeGroup::Taskmgr,
         {{QStringLiteral("Windows 任务管理器")},
          {},
          {},
          // Task managers.
          {QStringLiteral("gnome-system-monitor"), QStringLiteral("plasma-systemmonitor"),
           QStringLiteral("ksysguard"), QStringLiteral("xfce4-taskmanager"),
           QStringLiteral("mate-system-monitor"), QStringLiteral("lxtask"), QStringLiteral("qps")},
          true}},
        {RealTimeGroup::Web,
         {{},
          {QStringLiteral("IEFrame")},
          {QStringLiteral("TTraveler.exe"), QStringLiteral("firefox.exe"),
           QStringLiteral("Maxthon.exe"), QStringLiteral("Navigator.exe"),
           QStringLiteral("360se.exe")},
          // Browsers, under the names of their executables where these differ from the command.
          {QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("firefox-bin"),
           QStringLiteral("chromium"), QStringLiteral("google-chrome"), QStringLiteral("chrome"),
           QStringLiteral("microsoft-edge"), QStringLiteral("msedge"), QStringLiteral("brave"),
           QStringLiteral("opera"), QStringLiteral("vivaldi"), QStringLiteral("vivaldi-bin"),
           QStringLiteral("epiphany"), QStringLiteral("epiphany-browser"), QStringLiteral("falkon"),
           QStringLiteral("konqueror")},
          false}},
        {RealTimeGroup::Message,
         {{},
          {},
          {QStringLiteral("QQ.exe"), QStringLiteral("Start.exe"), QStringLiteral("WangWang.exe"),
           QStringLiteral("YahooMessenger.exe"), QStringLiteral("Fetion.exe"),
           QStringLiteral("uc.exe"), QStringLiteral("Skype.exe"), QStringLiteral("msnmsgr.exe"),
           QStringLiteral("msmsgs.exe")},
          // Messengers.
          {QStringLiteral("qq"), QStringLiteral("wechat"), QStringLiteral("telegram-desktop"),
           QStringLiteral("Telegram"), QStringLiteral("discord"), QStringLiteral("Discord"),
           QStringLiteral("skypeforlinux"), QStringLiteral("dingtalk"), QStringLiteral("feishu"),
           QStringLiteral("bytedance-feishu"), QStringLiteral("element-desktop"),
           QStringLiteral("signal-desktop")},
          false}},
        {RealTimeGroup::Game,
         {{},
          {},
          {QStringLiteral("QQGame.exe"), QStringLiteral("glworld.exe"), QStringLiteral("iGame.exe"),
           QStringLiteral("Game.exe")},
          // Game launchers.
          {QStringLiteral("steam"), QStringLiteral("lutris"), QStringLiteral("heroic"),
           QStringLiteral("minecraft-launcher")},
          false}},
    };
    return table;
}

// Comparisons are exact and case-sensitive; a class key matches either the WM_CLASS class or its
// instance.
bool titled(const TopLevelWindow &w, const QString &title) {
    return w.title == title;
}

bool ofClass(const TopLevelWindow &w, const QString &name) {
    return w.className == name || w.instance == name;
}

}  // namespace

// A group without an entry, such as NetLink, yields the empty set, so closeTargets does nothing
// for it.
const RealTimeTargets &realTimeTargets(RealTimeGroup group) {
    static const RealTimeTargets none;
    const auto &table = targetTable();
    const auto it = table.constFind(group);
    return it == table.constEnd() ? none : *it;
}

RealTimeControl::RealTimeControl(const RealTimeSwitches &switches, WindowCloser &windows,
                                 ProcessControl &processes, NetworkControl &network,
                                 std::function<QString()> osName)
    : m_switches(switches),
      m_windowCloser(windows),
      m_processControl(processes),
      m_network(network),
      m_osName(std::move(osName)) {}

// The first call in a tick reads the list. A closer that cannot see other windows gives an empty
// list, so nothing matches. The result is a reference so closeWindow can remove entries.
QList<TopLevelWindow> &RealTimeControl::windows() {
    if (!m_windowsRead) {
        m_windows = m_windowCloser.canSeeOtherWindows() ? m_windowCloser.topLevelWindows()
                                                        : QList<TopLevelWindow>();
        m_windowsRead = true;
    }
    return m_windows;
}

// Read once per tick and shared, so many names cost one process scan.
QList<ProcessInfo> &RealTimeControl::processes() {
    if (!m_processesRead) {
        m_processes = m_processControl.ownProcesses();
        m_processesRead = true;
    }
    return m_processes;
}

// Closes at most one window per call. The first match is asked to close and removed from the
// cached list, whatever requestClose returned.
void RealTimeControl::closeWindow(bool matches(const TopLevelWindow &, const QString &),
                                  const QString &key) {
    QList<TopLevelWindow> &list = windows();
    for (int i = 0; i < list.size(); ++i) {
        if (matches(list[i], key)) {
            m_windowCloser.requestClose(list[i].id);
            list.removeAt(i);
            return;
        }
    }
}

void RealTimeControl::endProcess(const QString &name) {
    KillProcessByName(m_processControl, processes(), name);
}

void RealTimeControl::closeTargets(RealTimeGroup group) {
    const RealTimeTargets &t = realTimeTargets(group);
    for (const QString &title : t.titles)
        closeWindow(titled, title);
    for (const QString &name : t.classes)
        closeWindow(ofClass, name);
    for (const QString &name : t.processes)
        endProcess(name);
    // Example: Taskmgr where the closer sees no windows (Wayland) ends gnome-system-monitor by
    // process instead of closing its window.
    const bool byWindow = t.linuxThroughWindow && m_windowCloser.canSeeOtherWindows();
    for (const QString &name : t.linuxPrograms) {
        if (byWindow)
            closeWindow(ofClass, name);
        else
            endProcess(name);
    }
}

void RealTimeControl::switchNetworking(bool on) {
    // The switch is set only when it differs, so an enforced state costs one question per tick.
    const std::optional<bool> now = m_network.networkingEnabled();
    // A networkingEnabled with no value counts as differing, so the state is set anyway.
    if (!now || *now != on)
        m_network.setNetworkingEnabled(on);
}

void RealTimeControl::tick() {
    // Clearing the flags makes the next windows() and processes() read afresh.
    m_windowsRead = m_processesRead = false;
    m_windows.clear();
    m_processes.clear();

    for (RealTimeGroup group :
         {RealTimeGroup::MsConfig, RealTimeGroup::RegEdit, RealTimeGroup::Taskmgr}) {
        if (enforcing(group))
            closeTargets(group);
    }
    // On the oldest systems an enforced network switch is all a tick does.
    const QString os = m_osName ? m_osName() : QString();
    // On Windows 95 or 98, an enforced NetLink switch ends the tick before networking is touched
    // and before the Web, Message and Game groups. With neither option 1 nor 2 set, those groups
    // still run.
    const bool oldSystem = os == QLatin1String("Windows 95") || os == QLatin1String("Windows 98");
    // Option 1 forces networking on and option 2 forces it off; other values leave it alone.
    if (m_switches.option(RealTimeGroup::NetLink) == 1) {
        if (oldSystem)
            return;
        switchNetworking(true);
    }
    if (m_switches.option(RealTimeGroup::NetLink) == 2) {
        if (oldSystem)
            return;
        switchNetworking(false);
    }
    // These groups run after networking, so a tick that returned early above closes none of them.
    for (RealTimeGroup group : {RealTimeGroup::Web, RealTimeGroup::Message, RealTimeGroup::Game}) {
        if (enforcing(group))
            closeTargets(group);
    }
}
