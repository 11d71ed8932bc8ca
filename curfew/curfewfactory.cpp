/*
 * Assembles the running program from its parts and wires them together. Parts holds every service
 * as a member, built from top to bottom, so each member can take references to the ones above it.
 * The constructor gives the message boxes their owner and hands the engine to the schedule host.
 * It then hooks the engine and the real-time control into the window's timers and puts the
 * switches tab on the window's real-time page.
 */
#include "curfewfactory.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QVBoxLayout>

#include "curfew/actions/linux/linuxsystemservices.h"
#include "curfew/actions/osname.h"
#include "curfew/actions/realtimecontrol.h"
#include "curfew/actions/realtimecontroltab.h"
#include "curfew/scheduler/frmcurfew.h"
#include "curfew/scheduler/nonblockingmessageboxes.h"
#include "curfew/scheduler/scheduleengine.h"
#include "curfew/scheduler/windowschedulehost.h"
#include "shared/audio/clipplayer.h"
#include "shared/audio/eventholdwaiter.h"
#include "shared/audio/qtwaveplayer.h"
#include "shared/audio/steadyclock.h"
#include "shared/audio/wallclock.h"
#include "shared/desktop/appdir.h"
#include "shared/desktop/filepicker.h"
#include "shared/desktop/qtmessageboxes.h"

namespace {

QIcon programIcon(const QString &appDir) {
    QIcon icon(appDir + QStringLiteral("icons/curfew.png"));
    // A missing or unreadable icon file falls back to the style's computer icon.
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    return icon;
}

}  // namespace

QString CurfewProgram::storePathFor(const QString &appDir) {
    return WritableFolderFor(appDir) + QStringLiteral("Curfew.mdb");
}

// Member order matters: clipBoxes, player, window, scheduleHost and engine each use members
// declared above them, and moving one of them up would hand over a reference to an object not yet
// built.
struct CurfewProgram::Parts {
    QString appDir = AppDir();
    SteadyClock clock;
    SystemWallClock wallClock;
    QtWavePlayer wavePlayer;
    EventHoldWaiter waiter;
    QtMessageBoxes boxes{QStringLiteral("晷衡定时任务子系统")};
    QtFilePicker files;
    // A clip that cannot play is reported in a box that does not hold the program: the schedule
    // and the action of a task never wait behind it.
    NonBlockingMessageBoxes clipBoxes{QStringLiteral("晷衡定时任务子系统"), boxes};
    ClipPlayer player{ClipPlayer::Variant::JuryCurfew, wavePlayer, clock, waiter, clipBoxes};
    FrmCurfew window{player,
                     boxes,
                     files,
                     wallClock,
                     appDir,
                     CurfewProgram::storePathFor(appDir),
                     programIcon(appDir)};
    LinuxSystemServices system;
    WindowScheduleHost scheduleHost{window, system.services};
    ScheduleEngine engine{scheduleHost, wallClock, clock, system.idle, appDir};
    // Not owned here: adding the tab to the page's layout makes the real-time page its parent.
    RealTimeControlTab *switches = nullptr;
    std::unique_ptr<RealTimeControl> realTimeControl;
};

CurfewProgram::CurfewProgram() : m_parts(std::make_unique<Parts>()) {
    QApplication::setWindowIcon(m_parts->window.windowIcon());
    m_parts->boxes.setOwner(&m_parts->window);
    m_parts->clipBoxes.setOwner(&m_parts->window);
    // The lambdas below capture p by reference; they are stored in the window, which is itself a
    // member of p, so they never outlive it.
    Parts &p = *m_parts;
    p.scheduleHost.setEngine(&p.engine);
    p.window.setOsNameSource([] { return DetectOsName(); });
    // Timer2: the schedule engine, from the end of start-up on.
    p.window.setEngineTick([&p] { p.engine.tick(); });
    // Timer3: the real-time control, its switches on their tab.
    auto *page = new QVBoxLayout(p.window.realTimePage());
    page->setContentsMargins(0, 0, 0, 0);
    // Whether other programs' windows can be seen decides whether the tab shows its notice.
    p.switches = new RealTimeControlTab(p.system.windows.canSeeOtherWindows());
    page->addWidget(p.switches);
    // Built after the tab because it keeps a reference to the tab as its switches; the OS name
    // comes from the window's copy, which startUp reads.
    p.realTimeControl =
        std::make_unique<RealTimeControl>(*p.switches, p.system.windows, p.system.processes,
                                          p.system.network, [&p] { return p.window.OsName(); });
    p.window.setRealTimeTick([&p] { p.realTimeControl->tick(); });
}

CurfewProgram::~CurfewProgram() = default;

FrmCurfew &CurfewProgram::window() {
    return m_parts->window;
}
