#pragma once

#include <QWidget>

class QLabel;
class QScreen;
class StageModel;

// "演讲者大屏": the timing as the speaker sees it, full screen on a monitor of the operator's
// choice. The remaining time (or the overtime) fills the screen in the colour of the phase, the
// elapsed time and the phase in words stand smaller above and below, the operator's message at
// the foot. The window's flash is mirrored by lighting the whole screen in the phase's colour;
// the display never goes away for it. Esc closes it.
class StageDisplay : public QWidget {
    Q_OBJECT
public:
    explicit StageDisplay(const StageModel &model, QWidget *parent = nullptr);

    // Full screen on `screen`.
    void showOn(QScreen *screen);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void fitFigure();

    const StageModel &m_model;
    QLabel *m_phase = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_figure = nullptr;
    QLabel *m_elapsed = nullptr;
    QLabel *m_message = nullptr;
};
