#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

struct ReviewItem;

// The sort order shared by every column of the ranking grid.
enum class SortDirection { Ascending, Descending };

// The texts of the ranking grid: row 0 holds the headings, column 0 the row numbers under the
// heading 序号, every other cell a field of an item as text. Sorting and column moves work on the
// texts alone, as the window shows them.
class RankingGrid {
public:
    // Fields of table 评审项目 in table order, as the grid's headings of columns 1 to 12.
    static QStringList fieldHeadings();
    // The text a cell shows for each field of the item, in the order of fieldHeadings().
    static QStringList itemTexts(const ReviewItem &item);

    // Headings and one row per item in table order; the numbers come with renumber().
    void fill(const QVector<ReviewItem> &items);
    // Texts as given: rows[0] the headings (column 0 included).
    void setCells(QVector<QStringList> rows);

    int rowCount() const { return m_cells.size(); }
    int columnCount() const { return m_cells.isEmpty() ? 0 : m_cells.first().size(); }
    QString text(int row, int column) const;
    const QVector<QStringList> &cells() const { return m_cells; }

    // 序号 in the corner and " 1", " 2", … down column 0 for itemCount rows; the grid gets
    // itemCount + 1 rows (rows beyond the items are dropped, missing ones added empty).
    void renumber(int itemCount);

    // Sorts rows 1 … n by column key, then key + 1, … to the last column, all in one direction.
    // Two cells compare as numbers when both read as numbers, otherwise as texts. Rows that are
    // equal on every key keep their order.
    void sort(int key, SortDirection direction);

    // Moves column from to the position of column to; the columns in between shift by one.
    void moveColumn(int from, int to);

    // The last column whose heading is exactly heading; 0 when there is none.
    int columnOf(const QString &heading) const;

    // Whether a cell's text reads as a number, and its value when it does.
    static bool readsAsNumber(const QString &text, double *value);

private:
    QVector<QStringList> m_cells;
    QStringList m_numberTexts;  // " 1", " 2", … as renumber() writes them
};
