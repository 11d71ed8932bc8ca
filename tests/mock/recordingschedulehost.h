#pragma once

#include <array>
#include <functional>

#include <QStringList>

#include "curfew/scheduler/scheduleenginehost.h"

// Keeps the status lines as the window would and records every other call in order:
// "caption:…", "clip:…", "clipPath:…", "blink", "play:…", "music", "execute:N".
class RecordingScheduleHost : public ScheduleEngineHost {
public:
    TaskSnapshot snapshot;
    std::array<QString, 6> lines;
    QString caption;
    QStringList calls;
    // What a blink or an action does besides being recorded (a test moves its clocks on here).
    std::function<void()> onBlink;
    std::function<void(int)> onExecute;

    TaskSnapshot readSnapshot() override { return snapshot; }
    void setStatusLine(int row, const QString &text) override { lines[row] = text; }
    void setReminderCaption(const QString &text) override {
        caption = text;
        calls << QStringLiteral("caption:") + text;
    }
    void setReminderClip(const QString &fileName) override {
        calls << QStringLiteral("clip:") + fileName;
    }
    void setReminderClipPath(const QString &path) override {
        snapshot.reminderClipPath = path;
        calls << QStringLiteral("clipPath:") + path;
    }
    void blinkWindow() override {
        calls << QStringLiteral("blink");
        if (onBlink)
            onBlink();
    }
    void playWave(const QString &path) override { calls << QStringLiteral("play:") + path; }
    void playReminderMusic() override { calls << QStringLiteral("music"); }
    void executeTask(int row) override {
        calls << QStringLiteral("execute:") + QString::number(row);
        if (onExecute)
            onExecute(row);
    }

    QStringList executed() const { return calls.filter(QStringLiteral("execute:")); }
};
