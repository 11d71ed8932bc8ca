#pragma once

#include <QWidget>

#include "realtimecontrol.h"

class QButtonGroup;
class QGridLayout;
class QLabel;
class QRadioButton;

// The contents of the tab " 实时控制": the seven switches of the real-time control in their two
// frames. The switches live only here: every start begins on option 0 and nothing is stored.
class RealTimeControlTab : public QWidget, public RealTimeSwitches {
    Q_OBJECT
public:
    // Without `windowsVisible` (a Wayland desktop) one line says that programs are ended by name.
    explicit RealTimeControlTab(bool windowsVisible, QWidget *parent = nullptr);

    int option(RealTimeGroup group) const override;
    QRadioButton *optionButton(RealTimeGroup group, int option) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void alignColumns();

    QButtonGroup *m_groups[7] = {};
    QGridLayout *m_grids[2] = {};
};
