#pragma once

#include <QVector>
#include <QWidget>

#include "jury/audience/audienceview.h"

class QGridLayout;
class QLabel;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

// "现场大屏": the hall's view in large type, full screen on the monitor the operator picked. It has
// no controls and no pointer; Esc closes it. A ranking board longer than the screen turns its
// pages by itself.
class AudienceDisplay : public QWidget {
    Q_OBJECT
public:
    explicit AudienceDisplay(QWidget *parent = nullptr);

    void setView(const AudienceView &view);
    // Full screen on `screen` (the primary one when null).
    void showOn(QScreen *screen);

    // The ranking board's page on show (0-based) and how many it has.
    int rankingPage() const { return m_page; }
    int rankingPages() const;
    // Turns to the next page (the timer's step), back to the first after the last.
    void nextRankingPage();
    // Lines of the ranking board that fit one page at the present size.
    int rowsPerPage() const;

signals:
    // Esc was pressed or the window was closed.
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *makeLabel(QWidget *parent, const QString &accessibleName = QString());
    void applySizes();
    void showItem();
    void showRanking();
    void clearLayout(QGridLayout *layout);

    AudienceView m_view;
    int m_page = 0;
    bool m_building = false;
    QTimer *m_pageTimer = nullptr;

    QLabel *m_theme = nullptr;
    QStackedWidget *m_pages = nullptr;
    // The item on display.
    QWidget *m_itemPage = nullptr;
    QLabel *m_position = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_publisher = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_judgeArea = nullptr;
    QGridLayout *m_judgeGrid = nullptr;
    QWidget *m_results = nullptr;
    QLabel *m_average = nullptr;
    QLabel *m_prior = nullptr;
    QLabel *m_additional = nullptr;
    QLabel *m_finalCaption = nullptr;
    QLabel *m_final = nullptr;
    // The ranking board.
    QWidget *m_rankingPage = nullptr;
    QLabel *m_rankingTitle = nullptr;
    QGridLayout *m_rankingGrid = nullptr;
    QLabel *m_pageNumber = nullptr;
    // Nothing to show yet.
    QLabel *m_idle = nullptr;
};
