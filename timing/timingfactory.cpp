/*
 * Builds the timing program's parts once, as members of Parts. Member order is construction order,
 * so each part gets references only to parts built before it, and they are destroyed in reverse.
 * TimingProgram owns Parts through a unique_ptr and hands out the window.
 */
#include "timingfactory.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include "frmtiming.h"
#include "shared/audio/clipplayer.h"
#include "shared/audio/eventholdwaiter.h"
#include "shared/audio/qtwaveplayer.h"
#include "shared/audio/steadyclock.h"
#include "shared/audio/wallclock.h"
#include "shared/desktop/appdir.h"
#include "shared/desktop/qtmessageboxes.h"

namespace {

QIcon programIcon(const QString &appDir) {
    QIcon icon(appDir + QStringLiteral("icons/timing.png"));
    // If the file is missing or unreadable, the icon is null and the style's standard computer
    // icon is used instead.
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    return icon;
}

}  // namespace

struct TimingProgram::Parts {
    QString appDir = AppDir();
    SteadyClock clock;
    SystemWallClock wallClock;
    QtWavePlayer wavePlayer;
    EventHoldWaiter waiter;
    QtMessageBoxes boxes{QStringLiteral("晷衡会议报时子系统")};
    ClipPlayer player{ClipPlayer::Variant::Timing, wavePlayer, clock, waiter, boxes};
    // Declared last, so it is built after every part it holds references to and destroyed first.
    FrmTiming window{player, boxes, clock, wallClock, appDir, programIcon(appDir)};
};

TimingProgram::TimingProgram() : m_parts(std::make_unique<Parts>()) {
    QApplication::setWindowIcon(m_parts->window.windowIcon());
    // The owner can only be set here, since the boxes are built before the window.
    m_parts->boxes.setOwner(&m_parts->window);
}

// Defined here, where Parts is complete, as std::unique_ptr needs for its deleter.
TimingProgram::~TimingProgram() = default;

FrmTiming &TimingProgram::window() {
    return m_parts->window;
}
