/*
 * Keeps the ranking grid's cells either as items, whose texts are made per field slot on demand,
 * or as plain text rows from setCells. m_columns maps each shown column to a slot, and m_rows maps
 * each shown row to a Row naming its source. text() is the one read path: row 0 gives the headings
 * by slot, and other rows go through slotText, which puts the row number in slot 0 once one is
 * set. sort() reads every key cell once into a flat vector, sharing number keys through
 * NumberKeys, then runs a stable bottom-up merge sort over row indexes. Only renumber writes 序号
 * and the numbers, so it follows fill or setCells.
 */
#include "rankinggrid.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "jury/reviewdb/reviewdatabase.h"
#include "jury/scoring/numberrules.h"

namespace {

// One key cell, read once before sorting so that the comparisons do not parse texts again.
struct Key {
    QString text;
    double value = 0.0;
    bool number = false;
};

// Example: "9" and "10" compare as numbers, so 9 comes first. "9" and "x" compare as texts, as do
// an empty cell and "9", where the empty text comes first.
int compareKeys(const Key &a, const Key &b) {
    if (a.number && b.number)
        return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
    return a.text.compare(b.text);
}

Key keyOf(QString text) {
    Key key;
    key.text = std::move(text);
    key.number = RankingGrid::readsAsNumber(key.text, &key.value);
    return key;
}

// The keys of the result numbers of one sort. Many items share their values (the weights, the
// additional score, the scores themselves within a contest), and a key made once is shared by
// every cell that shows it instead of being formatted and parsed again: a table keyed by the
// value's bits, with room for about twice as many values as there are rows.
class NumberKeys {
public:
    // m_bits starts at 6 and grows until the table holds at least twice the rows, up to 16. For
    // example, 100 rows give 8 bits (256 slots), 20 rows keep 64 slots, and 50000 rows stop at
    // 65536.
    explicit NumberKeys(int rows) {
        while (m_bits < 16 && (1 << m_bits) < 2 * rows)
            ++m_bits;
        m_slots.resize(size_t(1) << m_bits);
    }
    const Key &key(const std::optional<float> &value) {
        if (!value)
            return m_empty;
        quint32 bits;
        std::memcpy(&bits, &*value, sizeof bits);
        // A multiplicative hash: the top m_bits bits of the 32-bit product pick the slot.
        Slot &slot = m_slots[(bits * 2654435761u) >> (32 - m_bits)];
        // Each slot holds one value, and another value landing there replaces it. A collision
        // costs a new key, never a wrong one. The returned reference changes at the next call that
        // lands on the same slot, so sort copies it at once.
        if (!slot.used || slot.bits != bits) {
            slot.used = true;
            slot.bits = bits;
            slot.key = keyOf(NumberRules::resultText(*value));
        }
        return slot.key;
    }

private:
    struct Slot {
        bool used = false;
        quint32 bits = 0;
        Key key;
    };
    int m_bits = 6;
    std::vector<Slot> m_slots;
    Key m_empty;
};

constexpr int ItemSlots = 13;  // the number column and the twelve fields

// The number field of slot, or nullptr for the number column and the text fields.
const std::optional<float> *numberField(const ReviewItem &item, int slot) {
    switch (slot) {
        case 4:
            return &item.priorScore;
        case 5:
            return &item.priorWeight;
        case 6:
            return &item.finalWeight;
        case 7:
            return &item.additionalScore;
        case 8:
            return &item.highestScore;
        case 9:
            return &item.lowestScore;
        case 11:
            return &item.averageScore;
        case 12:
            return &item.finalScore;
        default:
            return nullptr;
    }
}

// The text of slot of the item, in the order of fieldHeadings() from slot 1.
QString fieldText(const ReviewItem &item, int slot) {
    // A number field that is absent shows an empty text rather than a formatted zero.
    if (const std::optional<float> *number = numberField(item, slot))
        return *number ? NumberRules::resultText(**number) : QString();
    switch (slot) {
        case 1:
            return item.itemId.value_or(QString());
        case 2:
            return item.name.value_or(QString());
        case 3:
            return item.publisher.value_or(QString());
        case 10:
            return item.modeMarker.value_or(QString());
        default:
            return QString();
    }
}

QString numberText(int number) {
    return QLatin1Char(' ') + QString::number(number);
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
    texts.reserve(ItemSlots - 1);
    for (int slot = 1; slot < ItemSlots; ++slot)
        texts.append(fieldText(item, slot));
    return texts;
}

void RankingGrid::fill(QVector<ReviewItem> items) {
    m_items = std::move(items);
    m_texts.clear();
    // Each row points at its item by index and has no number until renumber.
    m_rows.assign(size_t(m_items.size()), Row());
    for (int i = 0; i < m_items.size(); ++i)
        m_rows[size_t(i)].source = i;
    // Slot 0, the number column, has an empty heading until renumber writes 序号.
    m_headings = QStringList{QString()} + fieldHeadings();
    m_columns.resize(ItemSlots);
    for (int c = 0; c < ItemSlots; ++c)
        m_columns[c] = c;
}

void RankingGrid::setCells(QVector<QStringList> rows) {
    m_items.clear();
    m_rows.clear();
    // takeFirst removes the headings, so m_texts[i] is the grid's row i + 1. Its source is i,
    // since m_items is empty here.
    m_headings = rows.isEmpty() ? QStringList() : rows.takeFirst();
    m_texts = std::move(rows);
    m_columns.resize(m_headings.size());
    for (int c = 0; c < m_columns.size(); ++c)
        m_columns[c] = c;
    for (int i = 0; i < m_texts.size(); ++i)
        m_rows.push_back(Row{i + int(m_items.size()), 0});
}

QString RankingGrid::slotText(const Row &row, int slot) const {
    // A number of 0 means none has been written, so the row's own slot-0 text shows instead.
    if (slot == 0 && row.number > 0)
        return numberText(row.number);
    if (row.source < 0)
        return QString();
    if (row.source < m_items.size())
        return fieldText(m_items[row.source], slot);
    // A text row shorter than the headings gives empty texts for the missing slots, through
    // value().
    return m_texts[row.source - m_items.size()].value(slot);
}

QString RankingGrid::text(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return QString();
    const int slot = m_columns[column];
    if (row == 0)
        return m_headings.value(slot);
    return slotText(m_rows[size_t(row - 1)], slot);
}

QStringList RankingGrid::rowTexts(int row) const {
    QStringList texts;
    for (int c = 0; c < columnCount(); ++c)
        texts.append(text(row, c));
    return texts;
}

void RankingGrid::renumber(int itemCount) {
    // Without fill or setCells, the grid becomes a single number column.
    if (m_columns.isEmpty()) {
        m_columns = {0};
        m_headings = QStringList{QString()};
    }
    // Rows added here are empty (source -1). Rows beyond itemCount are dropped, along with their
    // place in the sort.
    m_rows.resize(size_t(qMax(itemCount, 0)));
    // Column 0 never moves, so after fill or setCells its slot is 0.
    m_headings[m_columns[0]] = QStringLiteral("序号");
    for (size_t r = 0; r < m_rows.size(); ++r)
        m_rows[r].number = int(r) + 1;
}

bool RankingGrid::readsAsNumber(const QString &text, double *value) {
    // Trimming lets the row numbers " 1" and " 10" read as 1 and 10, so column 0 sorts numerically
    // rather than as texts.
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
    const int rows = int(m_rows.size());
    const int columns = columnCount();
    if (rows < 2 || key < 0 || key >= columns)
        return;
    // For example, 13 columns sorted by key 4 give 9 keys per row, columns 4 to 12.
    const int keyCount = columns - key;
    std::vector<Key> keys(size_t(rows) * size_t(keyCount));
    NumberKeys numbers(rows);
    for (int r = 0; r < rows; ++r) {
        const Row &row = m_rows[size_t(r)];
        // Only item rows take the cached number keys. Text rows and empty rows parse their texts
        // through slotText.
        const ReviewItem *item =
            row.source >= 0 && row.source < m_items.size() ? &m_items[row.source] : nullptr;
        for (int k = 0; k < keyCount; ++k) {
            const int slot = m_columns[key + k];
            const std::optional<float> *number = item ? numberField(*item, slot) : nullptr;
            keys[size_t(r) * keyCount + k] =
                number ? numbers.key(*number) : keyOf(slotText(row, slot));
        }
    }
    // Descending flips every comparison. Rows that compare equal still keep their order, because
    // the merge takes the left run on a tie.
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
            // Taking from the right run only when it is strictly smaller keeps the sort stable.
            while (i < mid && j < right)
                scratch[size_t(out++)] = compareRows(order[size_t(j)], order[size_t(i)]) < 0
                                             ? order[size_t(j++)]
                                             : order[size_t(i++)];
            while (i < mid)
                scratch[size_t(out++)] = order[size_t(i++)];
            while (j < right)
                scratch[size_t(out++)] = order[size_t(j++)];
        }
        // After each pass, order holds runs of twice the width. For example, 5 rows take the
        // passes of width 1, 2 and 4.
        order.swap(scratch);
    }
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (int index : order)
        sorted.push_back(m_rows[size_t(index)]);
    m_rows = std::move(sorted);
}

void RankingGrid::moveColumn(int from, int to) {
    const int columns = columnCount();
    // Column 0 is refused as either end. QVector::move shifts the columns in between by one.
    if (from == to || from <= 0 || to <= 0 || from >= columns || to >= columns)
        return;
    m_columns.move(from, to);
}

int RankingGrid::columnOf(const QString &heading) const {
    // Later matches overwrite earlier ones, so the last match wins. No match gives 0, the same as
    // a match in column 0.
    int found = 0;
    for (int c = 0; c < columnCount(); ++c) {
        if (m_headings.value(m_columns[c]) == heading)
            found = c;
    }
    return found;
}
