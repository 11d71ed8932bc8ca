#include "traypresence.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaMethod>
#include <QWidget>

#include "holdgate.h"
#include "windowflash.h"

TrayPresence::TrayPresence(QWidget *window, const QIcon &icon, const QString &tip,
                           const QString &menuCaption, QObject *parent)
    : QObject(parent), m_window(window) {
    // The menu is a pop-up only; it never shows in the window's menu bar.
    m_menu = new QMenu(menuCaption, window);
    m_menu->setObjectName(QStringLiteral("Popup_right"));

    m_iconMenu = new QMenu(menuCaption, window);
    m_statusNotifier = statusNotifierWatcherPresent();
    m_menu->installEventFilter(this);

    m_icon = new QSystemTrayIcon(icon, this);
    m_icon->setToolTip(tip);
    // The icon shows its menu itself at the mouse position on the right button (XEmbed trays)
    // or hands it to the desktop's tray (StatusNotifierItem), whose choices and clicks arrive
    // over D-Bus at any time, also during a hold: they wait for its end.
    m_icon->setContextMenu(m_iconMenu);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                HoldGate::run([self = QPointer<TrayPresence>(this), reason] {
                    if (self)
                        self->handleActivation(reason);
                });
            });
    m_icon->show();

    if (m_window)
        m_window->installEventFilter(this);
}

TrayPresence::~TrayPresence() {
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_menu)
        m_menu->removeEventFilter(this);
    // Without a window the menus have no owner.
    if (m_menu && !m_menu->parent())
        delete m_menu;
    if (m_iconMenu && !m_iconMenu->parent())
        delete m_iconMenu;
}

QAction *TrayPresence::addItem(const QString &name, const QString &caption) {
    QAction *action = m_menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

QAction *TrayPresence::addExitItem(const QString &name, const QString &caption) {
    QAction *action = addItem(name, caption);
    connect(action, &QAction::triggered, this, &TrayPresence::requestExit);
    return action;
}

void TrayPresence::setTip(const QString &tip) {
    // Timing rewrites the tip every second; the desktop hears only of a changed text.
    if (m_icon->toolTip() != tip)
        m_icon->setToolTip(tip);
}

QString TrayPresence::tip() const {
    return m_icon->toolTip();
}

bool TrayPresence::trayAvailable() const {
    return m_trayCheck ? m_trayCheck() : systemTrayAvailable();
}

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// The cached answer of systemTrayAvailable() and what tells it that the answer may be stale.
struct TrayAnswer {
    bool available = false;
    bool stale = true;
    bool watcherPresent = false;
    bool watcherHeard = false;  // changes of the watcher's owner reach us
    bool xOwnerHeard = false;   // changes of the X tray's owner reach us
    QElapsedTimer asked;
    std::function<bool()> probe;
    bool armed = false;

    // Listens for the two changes, once there is an application to deliver them.
    void arm() {
        if (armed || !QCoreApplication::instance())
            return;
        armed = true;
        QObject *app = QCoreApplication::instance();
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            auto *watch = new QDBusServiceWatcher(kWatcherService, bus,
                                                  QDBusServiceWatcher::WatchForOwnerChange, app);
            QObject::connect(watch, &QDBusServiceWatcher::serviceOwnerChanged, app,
                             [this](const QString &, const QString &, const QString &owner) {
                                 watcherPresent = !owner.isEmpty();
                                 stale = true;
                             });
            watcherHeard = true;
            watcherPresent = TrayPresence::statusNotifierWatcherPresent();
        }
        // Emitted by the X11 platform when the tray's owner changes (not public API: where it
        // does not exist, the time limit applies to the X tray).
        if (auto *native =
                reinterpret_cast<QObject *>(QGuiApplication::platformNativeInterface())) {
            const int signal = native->metaObject()->indexOfSignal(
                QMetaObject::normalizedSignature("systemTrayWindowChanged(QScreen*)"));
            if (signal >= 0) {
                auto *relay = new TrayOwnerRelay(app, [this] { stale = true; });
                const int slot = relay->metaObject()->indexOfSlot("changed()");
                xOwnerHeard = QObject::connect(native, native->metaObject()->method(signal), relay,
                                               relay->metaObject()->method(slot));
            }
        }
    }

    bool ask() {
        arm();
        // Qt asks the StatusNotifierWatcher where one is registered, the X tray otherwise.
        const bool heard = watcherPresent ? watcherHeard : xOwnerHeard;
        if (stale || !asked.isValid() ||
            (!heard && asked.hasExpired(TrayPresence::kTrayRecheckMs))) {
            available = probe ? probe() : QSystemTrayIcon::isSystemTrayAvailable();
            stale = false;
            asked.start();
        }
        return available;
    }
};

TrayAnswer &trayAnswer() {
    static TrayAnswer answer;
    return answer;
}

}  // namespace

TrayOwnerRelay::TrayOwnerRelay(QObject *parent, std::function<void()> onChange)
    : QObject(parent), m_onChange(std::move(onChange)) {}

void TrayOwnerRelay::changed() {
    m_onChange();
}

bool TrayPresence::systemTrayAvailable() {
    return trayAnswer().ask();
}

void TrayPresence::setTrayProbe(std::function<bool()> probe) {
    trayAnswer().probe = std::move(probe);
    trayAnswer().stale = true;
}

void TrayPresence::setTrayCheck(std::function<bool()> check) {
    m_trayCheck = std::move(check);
}

void TrayPresence::RestoreWindow() {
    if (!m_window)
        return;
    m_window->setWindowState(m_window->windowState() &
                             ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    // On Wayland a minimised window cannot be brought back as it is, only mapped afresh.
    WindowFlash::showRestored(m_window);
    m_window->raise();
    m_window->activateWindow();
}

void TrayPresence::setHideOnClose(bool on) {
    m_hideOnClose = on;
    if (on)
        QApplication::setQuitOnLastWindowClosed(false);
}

void TrayPresence::followWindowState() {
    if (!m_window)
        return;
    if (m_window->isMinimized()) {
        // Off the task bar only while the icon can bring it back: should the notification area
        // go away, a hidden window returns to the task bar, still minimised.
        const bool tray = trayAvailable();
        if (m_window->isVisible() && tray)
            m_window->hide();
        else if (!m_window->isVisible() && !tray)
            m_window->showMinimized();
    } else if (!m_window->isVisible()) {
        m_window->show();
    }
}

bool TrayPresence::statusNotifierWatcherPresent() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

void TrayPresence::handleActivation(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick ||
        (reason == QSystemTrayIcon::Trigger && m_statusNotifier)) {
        RestoreWindow();
        emit doubleClicked();
    }
}

namespace {

void copyItem(const QAction *from, QAction *to) {
    to->setText(from->text());
    to->setIcon(from->icon());
    to->setSeparator(from->isSeparator());
    to->setCheckable(from->isCheckable());
    to->setChecked(from->isChecked());
    to->setEnabled(from->isEnabled());
    to->setVisible(from->isVisible());
    to->setMenu(from->menu());
}

}  // namespace

void TrayPresence::mirrorAdded(QAction *item, QAction *before) {
    if (!m_iconMenu || m_mirrors.contains(item))
        return;
    auto *mirror = new QAction(m_iconMenu);
    copyItem(item, mirror);
    connect(mirror, &QAction::triggered, this, [target = QPointer<QAction>(item)] {
        HoldGate::run([target] {
            if (target)
                target->trigger();
        });
    });
    m_iconMenu->insertAction(m_mirrors.value(before, nullptr), mirror);
    m_mirrors.insert(item, mirror);
}

void TrayPresence::mirrorRemoved(QAction *item) {
    delete m_mirrors.take(item);
}

bool TrayPresence::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_menu) {
        // Only the three action events are QActionEvents; the menu gets many other kinds.
        switch (event->type()) {
            case QEvent::ActionAdded: {
                const auto *change = static_cast<QActionEvent *>(event);
                mirrorAdded(change->action(), change->before());
                break;
            }
            case QEvent::ActionRemoved:
                mirrorRemoved(static_cast<QActionEvent *>(event)->action());
                break;
            case QEvent::ActionChanged: {
                QAction *item = static_cast<QActionEvent *>(event)->action();
                if (QAction *mirror = m_mirrors.value(item))
                    copyItem(item, mirror);
                break;
            }
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }
    if (m_hideOnClose && watched == m_window && event->type() == QEvent::Close) {
        // The window is minimised instead and the program stays. Without a notification area
        // the icon's menu would be out of reach for good (and with it the only way to end the
        // program), so the close box also offers that menu where the pointer is.
        event->ignore();
        m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
        if (!trayAvailable() && m_menu)
            m_menu->popup(QCursor::pos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}
