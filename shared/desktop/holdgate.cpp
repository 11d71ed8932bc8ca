/*
 * Defers commands while a nestable hold is active and keeps their order. run executes a command at
 * once only when nothing is held or queued; otherwise it queues the command. When the depth falls
 * to zero, one queued call drains the queue.
 */
#include "holdgate.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <deque>

namespace {

int g_depth = 0;
std::deque<std::function<void()>> g_waiting;
bool g_runPosted = false;

void runWaiting() {
    g_runPosted = false;
    // A command may hold the program again: the rest then wait for that hold to end.
    while (g_depth == 0 && !g_waiting.empty()) {
        std::function<void()> command = std::move(g_waiting.front());
        g_waiting.pop_front();
        command();
    }
}

void postRun() {
    QCoreApplication *app = QCoreApplication::instance();
    if (g_runPosted || !app)
        return;
    g_runPosted = true;
    QMetaObject::invokeMethod(app, runWaiting, Qt::QueuedConnection);
}

}  // namespace

namespace HoldGate {

void run(std::function<void()> command) {
    // A non-empty queue means earlier commands still wait, so running now would overtake them.
    if (g_depth == 0 && g_waiting.empty()) {
        command();
        return;
    }
    g_waiting.push_back(std::move(command));
    if (g_depth == 0)
        postRun();
}

bool holding() {
    return g_depth > 0;
}

void begin() {
    ++g_depth;
}

void end() {
    if (g_depth > 0 && --g_depth == 0 && !g_waiting.empty())
        postRun();
}

}  // namespace HoldGate
