#pragma once

#include <QDialog>
#include <QPointer>

#include "jury/audience/audiencedisplay.h"
#include "jury/audience/audienceview.h"

class AudienceFeed;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScreen;

// The operator's controls of the hall's display: which monitor, what it shows, and the switch
// that opens and closes it. It stays open beside the scoring window; nothing is remembered
// between runs.
class AudienceBoard : public QDialog {
    Q_OBJECT
public:
    AudienceBoard(AudienceFeed &feed, QWidget *parent = nullptr);
    ~AudienceBoard() override;

    // The display window while it is open, else null.
    AudienceDisplay *display() const { return m_display; }
    void switchDisplay();  // 打开大屏 / 关闭大屏
    // Screens offered, the first one not holding the operator's window first.
    static QList<QScreen *> offeredScreens(const QWidget *operatorWindow);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Beside the scoring window rather than over it: the operator keeps both in view.
    void placeBesideOwner();
    void fillScreens();
    void optionsChanged();
    void refresh();

    AudienceFeed &m_feed;
    QPointer<AudienceDisplay> m_display;
    QComboBox *m_screens = nullptr;
    QCheckBox *m_countOnly = nullptr;
    QCheckBox *m_names = nullptr;
    QCheckBox *m_ranking = nullptr;
    QPushButton *m_switch = nullptr;
    QLabel *m_state = nullptr;
    bool m_placed = false;
};
