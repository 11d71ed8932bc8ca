#include "rankinggrid.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "jury/reviewdb/reviewdatabase.h"
#include "jury/scoring/numberrules.h"

namespace {

// The texts of the result numbers of one fill. Many items share their values (the weights, the
// additional score, the initial score), and a text made once is shared by every cell that shows
// it instead of being formatted and stored again: a small table keyed by the value's bits.
class NumberTexts {
public:
    QString text(const std::optional<float> &value) {
        if (!value)
            return QString();
        quint32 bits;
        std::memcpy(&bits, &*value, sizeof bits);
        Slot &slot = m_slots[(bits * 2654435761u) >> (32 - SlotBits)];
        if (!slot.used || slot.bits != bits) {
            slot.used = true;
            slot.bits = bits;
            slot.text = NumberRules::resultText(*value);
        }
        return slot.text;
    }

private:
    static constexpr int SlotBits = 6;
    struct Slot {
        bool used = false;
        quint32 bits = 0;
        QString text;
    };
    std::array<Slot, 1 << SlotBits> m_slots;
};

// The item's cells in the order of fieldHeadings(), appended to row.
void appendItemTexts(QStringList &row, const ReviewItem &item, NumberTexts &numbers) {
    row << item.itemId.value_or(QString()) << item.name.value_or(QString())
        << item.publisher.value_or(QString()) << numbers.text(item.priorScore)
        << numbers.text(item.priorWeight) << numbers.text(item.finalWeight)
        << numbers.text(item.additionalScore) << numbers.text(item.highestScore)
        << numbers.text(item.lowestScore) << item.modeMarker.value_or(QString())
        << numbers.text(item.averageScore) << numbers.text(item.finalScore);
}

// One key cell, read once before sorting so that the comparisons do not parse texts again.
struct Key {
    QString text;
    double value = 0.0;
    bool number = false;
};

int compareKeys(const Key &a, const Key &b) {
    if (a.number && b.number)
        return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
    return a.text.compare(b.text);
}

}  // namespace

QStringList RankingGrid::fieldHeadings() {
    return {QStringLiteral("项目ID"), QStringLiteral("项目名称"),   QStringLiteral("发布者"),
            QStringLiteral("初审分"), QStringLiteral("初审分权值"), QStringLiteral("终审分权值"),
            QStringLiteral("附加分"), QStringLiteral("最高分"),     QStringLiteral("最低分"),
            QStringLiteral("去高低"), QStringLiteral("平均分"),     QStringLiteral("最终分")};
}

QStringList RankingGrid::itemTexts(const ReviewItem &item) {
    QStringList texts;
    texts.reserve(12);
    NumberTexts numbers;
    appendItemTexts(texts, item, numbers);
    return texts;
}

void RankingGrid::fill(const QVector<ReviewItem> &items) {
    m_cells.clear();
    m_cells.reserve(items.size() + 1);
    m_cells.append(QStringList{QString()} + fieldHeadings());
    NumberTexts numbers;
    for (const ReviewItem &item : items) {
        QStringList &row = m_cells.emplace_back();
        row.reserve(13);
        row << QString();
        appendItemTexts(row, item, numbers);
    }
}

void RankingGrid::setCells(QVector<QStringList> rows) {
    m_cells = std::move(rows);
}

QString RankingGrid::text(int row, int column) const {
    if (row < 0 || row >= m_cells.size() || column < 0 || column >= m_cells[row].size())
        return QString();
    return m_cells[row][column];
}

void RankingGrid::renumber(int itemCount) {
    const int columns = qMax(columnCount(), 1);
    if (m_cells.isEmpty())
        m_cells.append(QStringList());
    while (m_cells.size() > itemCount + 1)
        m_cells.removeLast();
    while (m_cells.size() < itemCount + 1) {
        QStringList empty;
        for (int c = 0; c < columns; ++c)
            empty.append(QString());
        m_cells.append(empty);
    }
    for (QStringList &row : m_cells) {
        while (row.size() < columns)
            row.append(QString());
    }
    m_cells[0][0] = QStringLiteral("序号");
    // The number texts are made once and shared by every renumbering (each sort, each time the
    // window comes forward).
    m_numberTexts.reserve(itemCount);
    for (int r = int(m_numberTexts.size()) + 1; r <= itemCount; ++r)
        m_numberTexts.append(QLatin1Char(' ') + QString::number(r));
    for (int r = 1; r <= itemCount; ++r)
        m_cells[r][0] = m_numberTexts[r - 1];
}

bool RankingGrid::readsAsNumber(const QString &text, double *value) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    const double v = trimmed.toDouble(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

void RankingGrid::sort(int key, SortDirection direction) {
    const int rows = m_cells.size() - 1;
    const int columns = columnCount();
    if (rows < 2 || key < 0 || key >= columns)
        return;
    const int keyCount = columns - key;
    std::vector<Key> keys(size_t(rows) * size_t(keyCount));
    for (int r = 0; r < rows; ++r) {
        const QStringList &row = m_cells[r + 1];
        for (int k = 0; k < keyCount; ++k) {
            Key &cell = keys[size_t(r) * keyCount + k];
            cell.text = key + k < row.size() ? row[key + k] : QString();
            cell.number = readsAsNumber(cell.text, &cell.value);
        }
    }
    const int sign = direction == SortDirection::Ascending ? 1 : -1;
    // < 0 when row a goes before row b.
    auto compareRows = [&](int a, int b) {
        for (int k = 0; k < keyCount; ++k) {
            const int c =
                compareKeys(keys[size_t(a) * keyCount + k], keys[size_t(b) * keyCount + k]);
            if (c != 0)
                return sign * c;
        }
        return 0;
    };
    // A plain merge sort: cells that mix numbers and texts need not order consistently, and the
    // merge stays within its ranges whatever the comparisons say.
    std::vector<int> order(static_cast<size_t>(rows));
    std::vector<int> scratch(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        order[size_t(i)] = i;
    for (int width = 1; width < rows; width *= 2) {
        for (int left = 0; left < rows; left += 2 * width) {
            const int mid = qMin(left + width, rows);
            const int right = qMin(left + 2 * width, rows);
            int i = left, j = mid, out = left;
            while (i < mid && j < right)
                scratch[size_t(out++)] = compareRows(order[size_t(j)], order[size_t(i)]) < 0
                                             ? order[size_t(j++)]
                                             : order[size_t(i++)];
            while (i < mid)
                scratch[size_t(out++)] = order[size_t(i++)];
            while (j < right)
                scratch[size_t(out++)] = order[size_t(j++)];
        }
        order.swap(scratch);
    }
    QVector<QStringList> sorted;
    sorted.reserve(m_cells.size());
    sorted.append(m_cells[0]);
    for (int index : order)
        sorted.append(std::move(m_cells[index + 1]));
    m_cells = std::move(sorted);
}

void RankingGrid::moveColumn(int from, int to) {
    const int columns = columnCount();
    if (from == to || from < 0 || to < 0 || from >= columns || to >= columns)
        return;
    for (QStringList &row : m_cells) {
        if (from < row.size() && to < row.size())
            row.move(from, to);
    }
}

int RankingGrid::columnOf(const QString &heading) const {
    int found = 0;
    if (m_cells.isEmpty())
        return found;
    const QStringList &headings = m_cells.first();
    for (int c = 0; c < headings.size(); ++c) {
        if (headings[c] == heading)
            found = c;
    }
    return found;
}
