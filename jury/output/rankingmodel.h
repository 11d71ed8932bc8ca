#pragma once

#include <QAbstractTableModel>

#include "jury/output/rankinggrid.h"

// The ranking grid as a read-only table: row 0 of the grid is the heading, the others the rows.
class RankingModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RankingModel(RankingGrid &grid, QObject *parent = nullptr)
        : QAbstractTableModel(parent), m_grid(grid) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Changes of the grid go through here so that the views follow.
    template <typename Change>
    void change(Change change) {
        beginResetModel();
        change(m_grid);
        endResetModel();
    }

private:
    RankingGrid &m_grid;
};
