#pragma once

#include <QObject>
#include <array>

#include "jury/audience/audienceview.h"

class Counting;

// Follows the scoring window and turns what it shows into the hall's view. It reads the window
// through its own seams only (the boxes' sheet, the item shown, the stored names and items) and
// computes nothing of its own. Changes that arrive together become one new view.
class AudienceFeed : public QObject {
    Q_OBJECT
public:
    explicit AudienceFeed(Counting &window, QObject *parent = nullptr);

    const AudienceView &view() const { return m_view; }
    const AudienceOptions &options() const { return m_options; }
    void setOptions(const AudienceOptions &options);
    // Builds the view now instead of at the next turn of the event loop.
    void refresh();

signals:
    void viewChanged(const AudienceView &view);

private:
    void displayed();
    void schedule();
    void readNames();

    Counting &m_window;
    AudienceOptions m_options;
    AudienceView m_view;
    bool m_pending = false;
    // The item as the window last showed it: the lists' texts may be typed over afterwards (for
    // an insertion) without the hall seeing it.
    bool m_shown = false;
    QString m_itemName;
    QString m_publisher;
    std::array<QString, JudgeCount> m_shownScores;
    std::array<QString, JudgeCount> m_names;
    quint64 m_opened = 0;
    bool m_itemsStale = true;
    QVector<ReviewItem> m_items;
};
