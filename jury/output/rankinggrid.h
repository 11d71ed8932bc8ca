#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

#include "jury/reviewdb/reviewdatabase.h"

// The sort order shared by every column of the ranking grid.
enum class SortDirection { Ascending, Descending };

// The texts of the ranking grid: row 0 holds the headings, column 0 the row numbers under the
// heading 序号, every other cell a field of an item as text. Sorting and column moves work on the
// texts alone, as the window shows them.
//
// The grid keeps the items themselves and makes a cell's text when it is asked for: a window
// shows a few hundred of some hundred thousand cells, so texts are neither made nor freed for the
// rest. Sorting and moving columns reorder indexes, not texts.
class RankingGrid {
public:
    // Fields of table 评审项目 in table order, as the grid's headings of columns 1 to 12.
    static QStringList fieldHeadings();
    // The text a cell shows for each field of the item, in the order of fieldHeadings().
    static QStringList itemTexts(const ReviewItem &item);

    // Headings and one row per item in table order; the numbers come with renumber().
    void fill(QVector<ReviewItem> items);
    // Texts as given: rows[0] the headings (column 0 included), whose count is the grid's
    // columns.
    void setCells(QVector<QStringList> rows);

    int rowCount() const { return m_columns.isEmpty() ? 0 : int(m_rows.size()) + 1; }
    int columnCount() const { return int(m_columns.size()); }
    QString text(int row, int column) const;
    // Every text of one row, column 0 first.
    QStringList rowTexts(int row) const;

    // 序号 in the corner and " 1", " 2", … down column 0 for itemCount rows; the grid gets
    // itemCount + 1 rows (rows beyond the items are dropped, missing ones added empty).
    void renumber(int itemCount);

    // Sorts rows 1 … n by column key, then key + 1, … to the last column, all in one direction.
    // Two cells compare as numbers when both read as numbers, otherwise as texts. Rows that are
    // equal on every key keep their order.
    void sort(int key, SortDirection direction);

    // Moves column from to the position of column to; the columns in between shift by one.
    // Column 0, the row numbers, neither moves nor takes a moved column.
    void moveColumn(int from, int to);

    // The last column whose heading is exactly heading; 0 when there is none.
    int columnOf(const QString &heading) const;

    // Whether a cell's text reads as a number, and its value when it does.
    static bool readsAsNumber(const QString &text, double *value);

private:
    // A row of the grid: an item, a row of texts given to setCells(), or an empty row added by
    // renumber(); and its number in column 0 (0: none written yet).
    struct Row {
        int source = -1;  // < items: that item; then the rows of texts; -1 an empty row
        int number = 0;
    };
    // The text of field slot of the row (slot 0 the number column, slots 1 … 12 the fields of an
    // item in the order of fieldHeadings()).
    QString slotText(const Row &row, int slot) const;

    QVector<ReviewItem> m_items;
    QVector<QStringList> m_texts;
    std::vector<Row> m_rows;
    QVector<int> m_columns;  // the slot shown in each column, in column order
    QStringList m_headings;  // per slot
};
