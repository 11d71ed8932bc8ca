/*
 * Shows a RankingGrid to Qt views as a flat, read-only table whose heading row is grid row 0, so
 * model row r reads grid row r + 1. Views learn of grid edits only through the reset that change()
 * wraps around each one.
 */
#include "rankingmodel.h"

#include <QColor>

int RankingModel::rowCount(const QModelIndex &parent) const {
    // The heading row is subtracted, and qMax keeps an empty grid at 0 rows instead of -1.
    return parent.isValid() ? 0 : qMax(0, m_grid.rowCount() - 1);
}

int RankingModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_grid.columnCount();
}

QVariant RankingModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_grid.text(index.row() + 1, index.column());
    // The number column is fixed like the heading row and looks like it.
    if (role == Qt::BackgroundRole && index.column() == 0)
        return QColor(224, 224, 224);
    return QVariant();
}

QVariant RankingModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return m_grid.text(0, section);
    return m_grid.text(section + 1, 0);
}

Qt::ItemFlags RankingModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
