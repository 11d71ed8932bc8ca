#pragma once

#include <QObject>
#include <QString>

#include "jury/phones/judgeservice.h"

class Counting;
class MonotonicClock;

// Joins the judges' phone service to the scoring window: the item the window shows goes to the
// phones, and a judge's score goes into that judge's box. The window stays in charge: a score
// becomes a result only through its statistics run.
class PhoneScoring : public QObject, public JudgeServiceHost {
    Q_OBJECT
public:
    PhoneScoring(Counting &window, const MonotonicClock &clock, QObject *parent = nullptr);
    ~PhoneScoring() override;

    JudgeService &service() { return m_service; }
    // Starts listening, on the port used before when it is still free, so phones that had the
    // page open find the service again.
    bool start();
    void stop();

    void submitScore(int judge, quint64 seq, const QString &value,
                     std::function<void(const SubmitOutcome &)> answer) override;

private:
    void displayed(bool afterStatistics);
    void refreshEvent();

    Counting &m_window;
    JudgeService m_service;
    quint64 m_seq = 0;
    quint64 m_opened = 0;
    quint16 m_lastPort = 0;
};
