#pragma once

#include <QString>

#include "tasksnapshot.h"

// The window that carries the live schedule. The schedule engine calls it in the order its work
// is done within one tick: status lines, the reminder caption, blinking, clips and the actions.
class ScheduleEngineHost {
public:
    virtual ~ScheduleEngineHost() = default;

    virtual TaskSnapshot readSnapshot() = 0;
    // The status line under a task row (0-5).
    virtual void setStatusLine(int row, const QString &text) = 0;
    // The reminder label shown while the window blinks.
    virtual void setReminderCaption(const QString &text) = 0;
    // The spoken task-number clip of the current reminder ("1.wav" … "6.wav").
    virtual void setReminderClip(const QString &fileName) = 0;
    // Replaces the reminder music path (when it does not name a wave file).
    virtual void setReminderClipPath(const QString &path) = 0;
    // Shows and hides the window four times, holding the program.
    virtual void blinkWindow() = 0;
    // Plays a clip to its end.
    virtual void playWave(const QString &path) = 0;
    // The reminder music: a short wait, then the clip named by the reminder music path.
    virtual void playReminderMusic() = 0;
    // Gives the task's reminder and carries out its action.
    virtual void executeTask(int row) = 0;
};
