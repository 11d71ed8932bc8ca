#pragma once

#include <functional>

#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

class QAction;
class QWidget;

// Hands a signal without public declaration (the X tray's change of owner) to a function.
class TrayOwnerRelay : public QObject {
    Q_OBJECT
public:
    TrayOwnerRelay(QObject *parent, std::function<void()> onChange);
public slots:
    void changed();

private:
    std::function<void()> m_onChange;
};

// The notification-area icon of a resident program with its pop-up menu `Popup_right`.
// Right button: the menu at the mouse position; double click: RestoreWindow. Where the desktop
// has no notification area the window is never hidden, so it stays reachable from the task bar.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    TrayPresence(QWidget *window, const QIcon &icon, const QString &tip, const QString &menuCaption,
                 QObject *parent = nullptr);
    ~TrayPresence() override;

    // Appends a menu item; its objectName is `name`.
    QAction *addItem(const QString &name, const QString &caption);
    // Appends the item that ends the program: it only sets ExitRequested (the program's clock
    // tick ends the program when it finds the flag set).
    QAction *addExitItem(const QString &name, const QString &caption);
    // False at start; never goes back to false.
    bool ExitRequested() const { return m_exitRequested; }
    void requestExit() { m_exitRequested = true; }
    QMenu *popupRight() const { return m_menu; }
    void setTip(const QString &tip);
    QString tip() const;
    // True when a notification area exists, so hiding the window keeps it reachable.
    bool trayAvailable() const;
    // QSystemTrayIcon::isSystemTrayAvailable() asks the X server, or opens a fresh session-bus
    // connection and reads the StatusNotifierWatcher, every time; a resident program asks every
    // second. This answer is asked afresh only when the desktop says it may have changed: the
    // StatusNotifierWatcher's owner on the session bus changes, or the X tray's owner changes.
    // Only where neither change can be heard is it asked again after a few seconds.
    static bool systemTrayAvailable();
    static constexpr int kTrayRecheckMs = 5000;
    // What systemTrayAvailable() asks when its answer may have changed; by default Qt's
    // QSystemTrayIcon::isSystemTrayAvailable(). An empty function restores the default.
    static void setTrayProbe(std::function<bool()> probe);
    // What trayAvailable() asks; by default whether the desktop has a notification area.
    void setTrayCheck(std::function<bool()> check);

    // Window state normal and visible.
    void RestoreWindow();
    // The close box minimises instead; a minimised window may then be hidden. Turning it on also
    // keeps the program running when its last window is closed or hidden. Where there is no
    // notification area, the close box also brings up Popup_right at the mouse position, so that
    // its items (among them "退出系统") stay within reach.
    void setHideOnClose(bool on);
    // A minimised window is made invisible (off the task bar), a window in normal state visible.
    // Where there is no notification area the window is never hidden, and one hidden before the
    // area went away comes back to the task bar minimised. Curfew calls this from its resize
    // handler, Timing from its clock tick.
    void followWindowState();

    // What the icon does on a click: double click restores the window; the right button's menu is
    // shown by the icon itself at the mouse position; other buttons do nothing. A
    // StatusNotifierItem host reports every click as one activation (Trigger): there that
    // activation restores the window.
    void handleActivation(QSystemTrayIcon::ActivationReason reason);
    // Whether the icon lives in a StatusNotifierItem host rather than an XEmbed tray: Qt chooses
    // the former when the session bus has a StatusNotifierWatcher as the icon is made.
    bool statusNotifierTray() const { return m_statusNotifier; }
    void setStatusNotifierTray(bool on) { m_statusNotifier = on; }
    static bool statusNotifierWatcherPresent();
    QSystemTrayIcon *trayIcon() const { return m_icon; }
    // The menu the icon hands to the notification area: it mirrors Popup_right item by item, and
    // its items run Popup_right's through HoldGate, so that a choice reaching the program during
    // a hold (over D-Bus from a StatusNotifierItem host) waits until the hold is over.
    QMenu *iconMenu() const { return m_iconMenu; }

signals:
    void doubleClicked();

private:
    QPointer<QWidget> m_window;
    QSystemTrayIcon *m_icon = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<QMenu> m_iconMenu;
    QHash<QAction *, QAction *> m_mirrors;  // Popup_right's item → the icon menu's
    void mirrorAdded(QAction *item, QAction *before);
    void mirrorRemoved(QAction *item);
    bool m_hideOnClose = false;
    bool m_exitRequested = false;
    bool m_statusNotifier = false;
    std::function<bool()> m_trayCheck;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
