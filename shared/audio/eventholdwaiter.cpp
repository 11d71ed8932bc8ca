#include "eventholdwaiter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include "shared/desktop/holdgate.h"

namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}

// The program's ticks arrive at QTimer objects (and at the helper object of QTimer::singleShot).
// Timers that Qt's widgets keep for themselves (text cursor, delayed layout) are left running.
bool isProgramTimer(QObject *receiver) {
    return qobject_cast<QTimer *>(receiver) || receiver->inherits("QSingleShotTimer");
}

}  // namespace

EventHoldWaiter::EventHoldWaiter(QObject *parent) : QObject(parent) {}

EventHoldWaiter::~EventHoldWaiter() {
    if (m_depth > 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void EventHoldWaiter::holdFor(qint64 ms) {
    if (ms <= 0)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        QThread::msleep(ulong(ms));
        return;
    }
    if (m_depth++ == 0)
        app->installEventFilter(this);
    HoldGate::begin();
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    for (;;) {
        // Shows, hides, exposes and repaints go through; the filter drops the rest.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        QThread::msleep(ulong(qMin<qint64>(left, kStepMs)));
    }
    if (--m_depth == 0)
        app->removeEventFilter(this);
    HoldGate::end();
}

bool EventHoldWaiter::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (isUserInput(type))
        return true;
    if (type == QEvent::Timer && isProgramTimer(watched))
        return true;
    // A close request from the window system is dropped like a click; one from code goes through.
    if (type == QEvent::Close && event->spontaneous())
        return true;
    return QObject::eventFilter(watched, event);
}
