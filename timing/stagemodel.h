#pragma once

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include "meetingtimer.h"

// What the window knows of the timing at one moment, as the stage display needs it.
struct StageFacts {
    TimerState state = TimerState::Idle;
    int elapsedSeconds = 0;
    int totalSeconds = 0;
    int noticeSecond = 0;
    QString elapsedText = QStringLiteral("00:00:00");
    QString restText = QStringLiteral("00:00:00");
    QString pausedText = QStringLiteral("00:00:00");
    // The rest label: the remaining time or, past the limit, the overtime.
    bool overtime = false;
};

// Where the speaker stands: each phase has its colour and its words on the stage display.
enum class StagePhase { Idle, Running, HalfPassed, Advance, Overtime, Paused };

// The stage display's content: the large figure (remaining time, or overtime counting up), its
// caption, the elapsed time, the phase in words and colour, the operator's short message, and
// the window's flash mirrored (active for its 4.5 seconds, lit in its "on" halves).
struct StageView {
    StagePhase phase = StagePhase::Idle;
    QString bigText;
    QString bigCaption;
    QString elapsedText;
    QString pausedText;
    QString phaseText;
    QColor colour;
    QString message;
    bool flashing = false;
    bool flashLit = false;

    bool operator==(const StageView &other) const;
    bool operator!=(const StageView &other) const { return !(*this == other); }
    // The view as the lectern page reads it.
    QJsonObject toJson() const;
};

// The stage display's model: the window feeds it the facts of the timing from the calls the
// meeting timer makes to it, and the operator's message; it tells the display and the pages when
// what they show changes.
class StageModel : public QObject {
    Q_OBJECT
public:
    explicit StageModel(QObject *parent = nullptr);

    static StageView viewOf(const StageFacts &facts, const QString &message, bool flashing,
                            bool flashLit);
    static QColor colourOf(StagePhase phase);
    static QString phaseText(StagePhase phase);

    void follow(const StageFacts &facts);
    void setMessage(const QString &message);
    void setFlash(bool flashing, bool lit);

    const StageView &view() const { return m_view; }
    const StageFacts &facts() const { return m_facts; }
    QString message() const { return m_message; }

signals:
    void changed();

private:
    void update();

    StageFacts m_facts;
    QString m_message;
    bool m_flashing = false;
    bool m_flashLit = false;
    StageView m_view;
};
