#pragma once

#include "curfew/actions/executetask.h"
#include "scheduleenginehost.h"

class FrmCurfew;
class QLabel;
class QLineEdit;
class QPushButton;
class ScheduleEngine;

// The window as the schedule engine and the task actions see it: each tick takes the settings
// straight from the controls of FrmCurfew, and every line, caption, blink, clip and action goes
// back through the window.
class WindowScheduleHost : public ScheduleEngineHost, public TaskActionHost {
public:
    WindowScheduleHost(FrmCurfew &window, SystemServices &services);

    // The engine that shows a refused action in the row's status line.
    void setEngine(ScheduleEngine *engine) { m_engine = engine; }

    // ScheduleEngineHost
    TaskSnapshot readSnapshot() override;
    void setStatusLine(int row, const QString &text) override;
    void setReminderCaption(const QString &text) override;
    void setReminderClip(const QString &fileName) override;
    void setReminderClipPath(const QString &path) override;
    void blinkWindow() override;
    void playWave(const QString &path) override;
    void playReminderMusic() override;
    void executeTask(int row) override;

    // TaskActionHost
    void speakTimeNow() override;
    void showRowMessage(int row, const QString &text) override;

private:
    FrmCurfew &m_window;
    SystemServices &m_services;
    ScheduleEngine *m_engine = nullptr;
    QLabel *m_labDate0 = nullptr;
    QLabel *m_labDate2 = nullptr;
    QLineEdit *m_clipPath = nullptr;
    QPushButton *m_testMusic = nullptr;
};
