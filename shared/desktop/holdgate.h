#pragma once

#include <functional>

// While the program is held (a clip that is waited for, a delay, a flash), commands that reach it
// by other roads than its windows' input — a tray menu item or a tray activation arriving over
// D-Bus, a queued call — must not run inside the hold: no dialog may open under it and no engine
// may run in the middle of its own tick. They wait here and run in order from the event loop once
// the hold is over.
namespace HoldGate {

// Runs the command now, or queues it while the program is held.
void run(std::function<void()> command);
bool holding();
// Called by the hold itself; holds may nest. When the outermost ends, what waited is run from the
// event loop, after whatever called the hold has returned.
void begin();
void end();

}  // namespace HoldGate
