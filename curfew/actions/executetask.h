#pragma once

#include <QString>

#include "remindermode.h"

class FileOpener;
class NetworkControl;
class PowerSession;
class ProcessControl;

// What the action routine reads from the window for one task row.
struct TaskActionRequest {
    int row = 0;
    QString action;  // one of the nine action names
    ReminderMode mode = ReminderMode::Both;
    QString reminderClip;  // "1.wav" … "6.wav", set by the schedule before the call
    QString openFilePath;
    QString closeProgramPath;
    QString osName;
    QString appDir;
};

// The window's part in an action: clips, blinking, the spoken time and the row's status line.
class TaskActionHost {
public:
    virtual ~TaskActionHost() = default;
    // Plays a clip to its end.
    virtual void playWave(const QString &path) = 0;
    virtual void blinkWindow() = 0;
    // Announces the current time with hours, minutes and seconds.
    virtual void speakTimeNow() = 0;
    // Shows a message in the row's status line (a refused action, an unsupported one).
    virtual void showRowMessage(int row, const QString &text) = 0;
};

// The system services the actions go through.
struct SystemServices {
    PowerSession &power;
    NetworkControl &network;
    FileOpener &files;
    ProcessControl &processes;
};

// Gives the chosen reminder and carries out the row's action. A refusal by the system is written
// into the row's status line.
void ExecuteTask(const TaskActionRequest &request, TaskActionHost &host, SystemServices &services);
