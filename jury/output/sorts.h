#pragma once

#include <QDialog>
#include <QVector>

#include "jury/output/rankinggrid.h"

class MessageBoxes;
class PrinterTarget;
class QPushButton;
class QTableView;
class RankingModel;
class ReviewDatabase;

// The ranking window: every item of the review database with its result fields in a grid that
// the user sorts by clicking a heading, rearranges by dragging headings and prints as a ranking.
// It never writes to the review database.
class Sorts : public QDialog {
    Q_OBJECT
public:
    Sorts(ReviewDatabase &db, QString title, PrinterTarget &printer, MessageBoxes &boxes,
          QWidget *parent = nullptr);
    ~Sorts() override;

    const RankingGrid &grid() const { return m_grid; }
    SortDirection sortDirection() const { return m_direction; }
    QTableView *view() const { return m_view; }

    // 序号 in the corner and the row numbers down column 0, for the database's item count.
    void Renumber();
    // What a mouse press and release on the grid do: pressedColumn is the heading pressed (-1 for
    // a press elsewhere), releaseColumn the column under the pointer at the release.
    void gridPressed(int pressedColumn);
    void gridReleased(int releaseColumn);
    // 打  印.
    void printRanking();
    // The ranking in a print preview.
    void previewRanking();

    // The grid's default column width in pixels, from which the column widths are set.
    static constexpr int DefaultColumnWidth = 96;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void fill();
    void applyWidths();
    void reportError(const QString &text);

    ReviewDatabase &m_db;
    QString m_title;
    PrinterTarget &m_printer;
    MessageBoxes &m_boxes;
    RankingGrid m_grid;
    RankingModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_preview = nullptr;
    SortDirection m_direction = SortDirection::Descending;
    int m_pressedColumn = -1;
    // A press that started on a heading border resizes the column; its release sorts nothing.
    bool m_resizing = false;
    bool m_applyingWidths = false;
    bool m_forwarding = false;
    QVector<int> m_widths;  // per grid column, moved with it
};
