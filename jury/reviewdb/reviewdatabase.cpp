/*
 * Maps a review file's four tables (projects, judges' scores, judge names and the theme) onto
 * typed records, through TableDatabase and one TableRowSet per table. open returns a
 * ReviewDatabase only after all four row sets are open and the theme label has been read. create
 * builds the tables and the theme row in one creation transaction and then goes through open.
 * Reads turn null columns into empty optionals and writes turn empty optionals back into nulls, in
 * the column order of itemFields and scoreFields. Failing calls return false or nullopt and leave
 * their text for lastError.
 */
#include "jury/reviewdb/reviewdatabase.h"

#include "shared/db/tabledatabase.h"
#include "shared/db/tablerowset.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

// Table names as they appear in the file. openTables looks each one up and treats a missing one as
// a structure mismatch.
const QString ReviewDatabase::ItemTable = QStringLiteral("评审项目");
const QString ReviewDatabase::ScoreTable = QStringLiteral("评委评分");
const QString ReviewDatabase::JudgeNameTable = QStringLiteral("评委姓名");
const QString ReviewDatabase::ThemeTable = QStringLiteral("评审形式");

namespace {

// Column names shared by the readers and writers below. They must match the names spelt out in
// createTableStatements.
const QString fItemId = QStringLiteral("项目ID");
const QString fName = QStringLiteral("项目名称");
const QString fPublisher = QStringLiteral("发布者");
const QString fPrior = QStringLiteral("初审分");
const QString fPriorWeight = QStringLiteral("初审分权值");
const QString fFinalWeight = QStringLiteral("终审分权值");
const QString fAdditional = QStringLiteral("附加分");
const QString fHighest = QStringLiteral("最高分");
const QString fLowest = QStringLiteral("最低分");
const QString fMode = QStringLiteral("去高低");
const QString fAverage = QStringLiteral("平均分");
const QString fFinal = QStringLiteral("最终分");
const QString fTheme = QStringLiteral("评审名称");

// The order is fixed for itemFromValues and allItems, which address these fields by index 0 to 11.
const QStringList itemFields = {fItemId,      fName,        fPublisher,  fPrior,
                                fPriorWeight, fFinalWeight, fAdditional, fHighest,
                                fLowest,      fMode,        fAverage,    fFinal};

// 项目ID, 项目名称 and 发布者 first, then one score column per judge; scoreFromValues reads judge j at
// index 3 + j.
QStringList scoreFields() {
    QStringList fields = {fItemId, fName, fPublisher};
    for (int judge = 0; judge < JudgeCount; ++judge)
        fields << ReviewDatabase::judgeColumn(judge);
    return fields;
}

QStringList judgeNameFields() {
    QStringList fields;
    for (int judge = 0; judge < JudgeCount; ++judge)
        fields << ReviewDatabase::judgeColumn(judge);
    return fields;
}

// A null column becomes an empty optional, so an unset value stays distinct from an empty string
// or from zero.
std::optional<QString> textOf(const QVariant &value) {
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

std::optional<float> singleOf(const QVariant &value) {
    if (value.isNull())
        return std::nullopt;
    return value.toFloat();
}

// The reverse mapping: an empty optional writes a null QVariant, and a set one writes its value.
QVariant variantOf(const std::optional<QString> &text) {
    return text ? QVariant(*text) : QVariant();
}

QVariant variantOf(const std::optional<float> &number) {
    return number ? QVariant(*number) : QVariant();
}

// Values in the order of itemFields.
ReviewItem itemFromValues(const QVector<QVariant> &v) {
    ReviewItem item;
    item.itemId = textOf(v.at(0));
    item.name = textOf(v.at(1));
    item.publisher = textOf(v.at(2));
    item.priorScore = singleOf(v.at(3));
    item.priorWeight = singleOf(v.at(4));
    item.finalWeight = singleOf(v.at(5));
    item.additionalScore = singleOf(v.at(6));
    item.highestScore = singleOf(v.at(7));
    item.lowestScore = singleOf(v.at(8));
    item.modeMarker = textOf(v.at(9));
    item.averageScore = singleOf(v.at(10));
    item.finalScore = singleOf(v.at(11));
    return item;
}

TableRowSet::FieldValues itemValues(const ReviewItem &item) {
    // Gives every field, null where the item has no value, so updateItem overwrites all twelve
    // columns of the current row.
    return {{fItemId, variantOf(item.itemId)},
            {fName, variantOf(item.name)},
            {fPublisher, variantOf(item.publisher)},
            {fPrior, variantOf(item.priorScore)},
            {fPriorWeight, variantOf(item.priorWeight)},
            {fFinalWeight, variantOf(item.finalWeight)},
            {fAdditional, variantOf(item.additionalScore)},
            {fHighest, variantOf(item.highestScore)},
            {fLowest, variantOf(item.lowestScore)},
            {fMode, variantOf(item.modeMarker)},
            {fAverage, variantOf(item.averageScore)},
            {fFinal, variantOf(item.finalScore)}};
}

// The fields of itemValues that have a value, for a new row, into given.
void setGivenItemValues(const ReviewItem &item, TableRowSet::FieldValues &given) {
    // Cleared first so that one vector can be refilled for each row, as appendItems does. Absent
    // values are left out of the new row rather than written as nulls.
    given.clear();
    auto text = [&](const QString &field, const std::optional<QString> &value) {
        if (value)
            given.emplace_back(field, QVariant(*value));
    };
    auto number = [&](const QString &field, const std::optional<float> &value) {
        if (value)
            given.emplace_back(field, QVariant(*value));
    };
    text(fItemId, item.itemId);
    text(fName, item.name);
    text(fPublisher, item.publisher);
    number(fPrior, item.priorScore);
    number(fPriorWeight, item.priorWeight);
    number(fFinalWeight, item.finalWeight);
    number(fAdditional, item.additionalScore);
    number(fHighest, item.highestScore);
    number(fLowest, item.lowestScore);
    text(fMode, item.modeMarker);
    number(fAverage, item.averageScore);
    number(fFinal, item.finalScore);
}

TableRowSet::FieldValues givenItemValues(const ReviewItem &item) {
    TableRowSet::FieldValues given;
    setGivenItemValues(item, given);
    return given;
}

// Values in the order of scoreFields().
ScoreRow scoreFromValues(const QVector<QVariant> &v) {
    ScoreRow row;
    row.itemId = textOf(v.at(0));
    row.name = textOf(v.at(1));
    row.publisher = textOf(v.at(2));
    // Judge j's score comes from column 3 + j, after the three item columns.
    for (int judge = 0; judge < JudgeCount; ++judge)
        row.scores[size_t(judge)] = singleOf(v.at(3 + judge));
    return row;
}

TableRowSet::FieldValues scoreValues(const ScoreRow &row) {
    TableRowSet::FieldValues values = {{fItemId, variantOf(row.itemId)},
                                       {fName, variantOf(row.name)},
                                       {fPublisher, variantOf(row.publisher)}};
    for (int judge = 0; judge < JudgeCount; ++judge)
        values.emplace_back(ReviewDatabase::judgeColumn(judge),
                            variantOf(row.scores[size_t(judge)]));
    return values;
}

// Rows read by TableRowSet::readRows, each made into a record; empty when the read failed.
template <typename Record>
std::optional<QVector<Record>> convertRows(const std::optional<QVector<QVector<QVariant>>> &rows,
                                           Record (*convert)(const QVector<QVariant> &)) {
    // A failed read stays nullopt so that the caller can take the row set's error. An empty read
    // gives an empty vector.
    if (!rows)
        return std::nullopt;
    QVector<Record> records;
    records.reserve(rows->size());
    for (const QVector<QVariant> &row : *rows)
        records.append(convert(row));
    return records;
}

// Reads the named fields of the current row; a missing field fails with its error.
std::optional<QVector<QVariant>> currentValues(TableRowSet &rows, const QStringList &fields) {
    QVector<QVariant> values;
    values.reserve(fields.size());
    // Stops at the first field the row set cannot read, returning nullopt with the error left on
    // the row set.
    for (const QString &field : fields) {
        const std::optional<QVariant> value = rows.value(field);
        if (!value)
            return std::nullopt;
        values << *value;
    }
    return values;
}

// The blanks trimmed from a theme: spaces only, as typed in the setup dialog.
QString trimBlanks(const QString &text) {
    // Only U+0020 spaces are removed, so "  春季评审 " becomes "春季评审" while tabs and line breaks stay.
    int begin = 0;
    int end = int(text.size());
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

}  // namespace

QString ReviewDatabase::judgeColumn(int judge) {
    // Two-digit and one-based: judge 0 gives 评委01 and judge 9 gives 评委10.
    return QStringLiteral("评委%1").arg(judge + 1, 2, 10, QLatin1Char('0'));
}

QStringList ReviewDatabase::createTableStatements() {
    QString scores = QStringLiteral(
        "create table[评委评分]([项目ID]text(5),[项目名称]TEXT(50),"
        "[发布者]text(50),");
    QString names = QStringLiteral("create table[评委姓名](");
    // Builds the judge columns of the score table and the name table in one loop. The last judge
    // closes each statement with ')' instead of ','. The statements are returned in the order
    // items, scores, names, theme.
    for (int judge = 0; judge < JudgeCount; ++judge) {
        const bool last = judge == JudgeCount - 1;
        scores += QLatin1Char('[') + judgeColumn(judge) + QLatin1Char(']') +
                  (last ? QStringLiteral(" single)") : QStringLiteral(" single,"));
        names += QLatin1Char('[') + judgeColumn(judge) + QLatin1Char(']') +
                 (last ? QStringLiteral(" TEXT(8))") : QStringLiteral(" TEXT(8),"));
    }
    return {
        QStringLiteral("create table[评审项目]([项目ID]TEXT(5),[项目名称]text(50),[发布者]TEXT(50),"
                       "[初审分]single,[初审分权值]single,[终审分权值]single,[附加分]single,"
                       "[最高分]single,[最低分]single,[去高低]Text(6),[平均分]single,"
                       "[最终分]single)"),
        scores, names, QStringLiteral("create table[评审形式]([评审名称]TEXT(50))")};
}

ReviewDatabase::ReviewDatabase() = default;
// The row sets, opened from m_db, are released before m_db is closed.
ReviewDatabase::~ReviewDatabase() {
    m_items.reset();
    m_scores.reset();
    m_judges.reset();
    m_theme.reset();
    if (m_db)
        m_db->close();
}

bool ReviewDatabase::fail(const QString &text) {
    // Always returns false, so callers can write operation() || fail(...) in one expression.
    m_error = text;
    return false;
}

bool ReviewDatabase::failFrom(const TableRowSet &rowSet) {
    return fail(rowSet.lastError().text);
}

bool ReviewDatabase::beginAction() {
    // Without a database there is no engine text to report, so the error text is empty.
    if (!m_db)
        return fail(QString());
    return m_db->beginTransaction() || fail(m_db->lastError().text);
}

bool ReviewDatabase::commitAction() {
    if (!m_db)
        return fail(QString());
    return m_db->commitTransaction() || fail(m_db->lastError().text);
}

void ReviewDatabase::rollbackAction() {
    if (m_db)
        m_db->rollbackTransaction();
}

std::unique_ptr<ReviewDatabase> ReviewDatabase::open(const QString &path, QString *errorText,
                                                     OpenFailure *failure) {
    QString localText;
    OpenFailure localFailure;
    // text and kind point at the caller's outputs or at locals, so the code below can write them
    // unconditionally. Both start out saying there is no error.
    QString &text = errorText ? *errorText : localText;
    OpenFailure &kind = failure ? *failure : localFailure;
    text.clear();
    kind = OpenFailure::None;
    DbError error;
    std::unique_ptr<TableDatabase> db = TableDatabase::open(path, &error);
    if (!db) {
        text = error.text;
        kind = OpenFailure::Engine;
        return nullptr;
    }
    // Scores are written as they are typed, so a file that cannot take them is refused at once
    // instead of failing at the first score.
    if (db->isReadOnly()) {
        text = QStringLiteral(
                   "数据库“%1”是只读的，无法写入评审数据。请另选其它文件或建立新的评审数据。")
                   .arg(QDir::toNativeSeparators(path));
        kind = OpenFailure::Engine;
        return nullptr;
    }
    std::unique_ptr<ReviewDatabase> review(new ReviewDatabase());
    review->m_db = std::move(db);
    // openTables writes its text and kind straight into the caller's outputs.
    if (!review->openTables(&text, &kind))
        return nullptr;
    return review;
}

bool ReviewDatabase::openTables(QString *errorText, OpenFailure *failure) {
    const struct {
        const QString &name;
        std::unique_ptr<TableRowSet> &rows;
    } tables[] = {{ItemTable, m_items},
                  {ScoreTable, m_scores},
                  {JudgeNameTable, m_judges},
                  {ThemeTable, m_theme}};
    // The tables are opened in this order and the first failure stops the loop. A missing table
    // becomes StructureMismatch, which OpenReviewDatabase shows with its own fixed text.
    for (const auto &table : tables) {
        table.rows = m_db->openTable(table.name);
        if (!table.rows) {
            *errorText = m_db->lastError().text;
            *failure = m_db->lastError().kind == DbErrorKind::TableMissing
                           ? OpenFailure::StructureMismatch
                           : OpenFailure::Engine;
            return false;
        }
    }
    // The theme comes from the first row; a file without one shows empty brackets.
    const std::optional<ThemeRow> theme = readTheme();
    if (!theme) {
        *errorText = m_error;
        *failure = OpenFailure::Engine;
        return false;
    }
    // Theme 春季评审 gives 【春季评审】. No theme row, or a null theme, gives 【】. A failed read reports
    // m_error, which readTheme has set.
    m_themeLabel = QStringLiteral("【") + theme->theme.value_or(QString()) + QStringLiteral("】");
    return true;
}

std::unique_ptr<ReviewDatabase> ReviewDatabase::create(const QString &path, const QString &theme,
                                                       QString *errorText) {
    QString localText;
    QString &text = errorText ? *errorText : localText;
    text.clear();
    // Trimmed once here; this is the value stored in the theme row.
    const QString trimmed = trimBlanks(theme);
    DbError error;
    {
        // The four tables and the theme row go in as one transaction that also marks the file:
        // a creation cut short leaves no file that passes for a review database.
        std::unique_ptr<TableDatabase> db = TableDatabase::beginCreation(path, &error);
        if (!db) {
            text = error.text;
            return nullptr;
        }
        // Closes the half-built file before removing it, then returns null with the engine's text.
        auto failed = [&](const DbError &dbError) {
            text = dbError.text;
            db.reset();
            QFile::remove(path);
            return nullptr;
        };
        for (const QString &statement : createTableStatements()) {
            if (!db->execute(statement))
                return failed(db->lastError());
        }
        // This literal equals ThemeTable.
        std::unique_ptr<TableRowSet> themeTable = db->openTable(QStringLiteral("评审形式"));
        if (!themeTable)
            return failed(db->lastError());
        if (!themeTable->addRow({{fTheme, trimmed}}))
            return failed(themeTable->lastError());
        themeTable.reset();
        if (!db->commitCreation())
            return failed(db->lastError());
    }
    // The inner scope has already closed the creation handle. open therefore reads the committed
    // file afresh and runs the same read-only and table checks as for any other file.
    std::unique_ptr<ReviewDatabase> review = open(path, &text);
    if (!review)
        return nullptr;
    return review;
}

bool ReviewDatabase::isOpen() const {
    return m_db && m_db->isOpen();
}

QString ReviewDatabase::fullPath() const {
    // Absolute even when the database was opened through a relative path.
    return m_db ? QFileInfo(m_db->path()).absoluteFilePath() : QString();
}

QString ReviewDatabase::fileName() const {
    return m_db ? QFileInfo(m_db->path()).fileName() : QString();
}

QString ReviewDatabase::themeLabelText() const {
    return m_themeLabel;
}

QString ReviewDatabase::lastError() const {
    return m_error;
}

TableDatabase *ReviewDatabase::database() const {
    return m_db.get();
}

// --- 评审项目 ---

std::optional<int> ReviewDatabase::itemCount() {
    const int count = m_items->rowCount();
    // A negative count means the row set failed, and its error text goes to lastError.
    if (count < 0) {
        failFrom(*m_items);
        return std::nullopt;
    }
    return count;
}

std::optional<QVector<ItemTitle>> ReviewDatabase::listItems() {
    QVector<ItemTitle> titles;
    const int count = m_items->rowCount();
    // Reserved only for a positive count, since a failed count is -1; forEachRow then reports that
    // failure.
    if (count > 0)
        titles.reserve(count);
    // Indices 0 and 1 refer to the field list passed in, 项目名称 and 发布者.
    const bool ok = m_items->forEachRow({fName, fPublisher}, [&](const RowReader &row) {
        titles.append({row.text(0), row.text(1)});
    });
    if (!ok) {
        failFrom(*m_items);
        return std::nullopt;
    }
    return titles;
}

std::optional<QVector<ReviewItem>> ReviewDatabase::allItems() {
    // Each row read straight into its item: no list of values per row in between.
    QVector<ReviewItem> items;
    const int count = m_items->rowCount();
    if (count > 0)
        items.reserve(count);
    // Nulls are checked before text is read, so a null name stays unset while an empty one stays
    // an empty string.
    const auto text = [](const RowReader &row, int column) -> std::optional<QString> {
        if (row.isNull(column))
            return std::nullopt;
        return row.text(column);
    };
    const auto single = [](const RowReader &row, int column) -> std::optional<float> {
        return singleOf(row.value(column));
    };
    const bool ok = m_items->forEachRow(itemFields, [&](const RowReader &row) {
        ReviewItem &item = items.emplace_back();
        item.itemId = text(row, 0);
        item.name = text(row, 1);
        item.publisher = text(row, 2);
        item.priorScore = single(row, 3);
        item.priorWeight = single(row, 4);
        item.finalWeight = single(row, 5);
        item.additionalScore = single(row, 6);
        item.highestScore = single(row, 7);
        item.lowestScore = single(row, 8);
        item.modeMarker = text(row, 9);
        item.averageScore = single(row, 10);
        item.finalScore = single(row, 11);
    });
    if (!ok) {
        failFrom(*m_items);
        return std::nullopt;
    }
    return items;
}

bool ReviewDatabase::goToItem(int position) {
    // position is passed to the row set unchanged; on failure its error is kept.
    return m_items->move(position) || failFrom(*m_items);
}

int ReviewDatabase::currentItemPosition() const {
    // Also -1 when no row set is open or when the cursor sits before the first or after the last
    // row.
    return m_items && !m_items->bof() && !m_items->eof() ? m_items->position() : -1;
}

std::optional<ReviewItem> ReviewDatabase::readItem() {
    const auto values = currentValues(*m_items, itemFields);
    if (!values) {
        failFrom(*m_items);
        return std::nullopt;
    }
    return itemFromValues(*values);
}

bool ReviewDatabase::updateItem(const ReviewItem &values) {
    return m_items->updateCurrent(itemValues(values)) || failFrom(*m_items);
}

bool ReviewDatabase::insertItem(const QString &name, const QString &publisher) {
    // Only name and publisher are given; the other columns get no value from this call.
    return m_items->addRow({{fName, name}, {fPublisher, publisher}}) || failFrom(*m_items);
}

bool ReviewDatabase::appendItem(const ReviewItem &values) {
    // Unlike updateItem, this leaves unset fields out of the new row.
    return m_items->addRow(givenItemValues(values)) || failFrom(*m_items);
}

bool ReviewDatabase::appendItems(const QVector<ReviewItem> &items,
                                 const std::function<void(int, const QString &)> &refused,
                                 const std::function<void(int, int)> &progress) {
    TableRowSet::FieldValues given;
    const int total = int(items.size());
    constexpr qsizetype ProgressStep = 512;
    // Adds all rows inside one transaction. A row the engine refuses is reported through refused,
    // with its index and the engine's text.
    const bool written = m_db->inTransaction([&] {
        return m_items->addRows(
            size_t(items.size()),
            [&](size_t index) -> const TableRowSet::FieldValues & {
                // Progress is reported before rows 0, 512, 1024 and so on, so 1300 items give
                // three calls: (0,1300), (512,1300) and (1024,1300).
                if (progress && index % ProgressStep == 0)
                    progress(int(index), total);
                // given is refilled in place for each row, and the reference returned stays valid
                // until the next row is asked for.
                setGivenItemValues(items[qsizetype(index)], given);
                return given;
            },
            [&](size_t index, const DbError &error) {
                if (refused)
                    refused(int(index), error.text);
            });
    });
    if (written)
        return true;
    // The row set's error is preferred. Without one, the failure came from the transaction itself,
    // such as the commit.
    return fail(m_items->lastError().isError() ? m_items->lastError().text
                                               : m_db->lastError().text);
}

bool ReviewDatabase::deleteItem() {
    return m_items->deleteCurrent() || failFrom(*m_items);
}

std::optional<QString> ReviewDatabase::freeItemId(int position) {
    // Every item's ID in row order, so entry i belongs to position i.
    const auto items = m_items->readRows({fItemId});
    if (!items) {
        failFrom(*m_items);
        return std::nullopt;
    }
    QSet<QString> taken;
    for (int i = 0; i < items->size(); ++i) {
        // The item's own row is skipped, so its present ID never blocks its preferred number.
        if (i != position && !items->at(i).at(0).isNull())
            taken.insert(items->at(i).at(0).toString());
    }
    // Example: position 2 prefers 3. If another item already has 3, the score-row IDs join the
    // taken set, and the lowest free number from 1 upward is used instead.
    const QString preferred = QString::number(position + 1);
    if (!taken.contains(preferred))
        return preferred;
    // Numbers left by deleted items may still name their score rows; avoid those too.
    const auto scores = m_scores->readRows({fItemId});
    if (!scores) {
        failFrom(*m_scores);
        return std::nullopt;
    }
    for (const QVector<QVariant> &row : *scores) {
        if (!row.at(0).isNull())
            taken.insert(row.at(0).toString());
    }
    // 99999 is the largest number that fits the five-character 项目ID column.
    for (int n = 1; n <= 99999; ++n) {
        const QString candidate = QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
    fail(QStringLiteral("已没有可用的项目编号。"));
    return std::nullopt;
}

// --- 评委评分 ---

bool ReviewDatabase::findScoreRow(const QString &itemId, std::optional<ScoreRow> *row) {
    row->reset();
    // An empty ID never matches: the result is no row and success.
    if (itemId.isEmpty())
        return true;
    const std::optional<int> found = m_scores->findFirst(fItemId, itemId);
    if (!found)
        return failFrom(*m_scores);
    // Not finding the ID is success with no row. A match is then read as the current row.
    if (*found < 0)
        return true;
    const auto values = currentValues(*m_scores, scoreFields());
    if (!values)
        return failFrom(*m_scores);
    *row = scoreFromValues(*values);
    return true;
}

std::optional<QVector<ScoreRow>> ReviewDatabase::scoreRowsOf(const QString &itemId) {
    if (itemId.isEmpty())
        return QVector<ScoreRow>();
    // Returns every score row with this ID, not only the first.
    auto rows = convertRows(m_scores->readRows(scoreFields(), fItemId, itemId), scoreFromValues);
    if (!rows)
        failFrom(*m_scores);
    return rows;
}

bool ReviewDatabase::appendScoreRow() {
    return m_scores->addRow({}) || failFrom(*m_scores);
}

bool ReviewDatabase::updateScoreRow(const ScoreRow &values) {
    return m_scores->updateCurrent(scoreValues(values)) || failFrom(*m_scores);
}

bool ReviewDatabase::writeScoreRow(const ScoreRow &values) {
    const QString itemId = values.itemId.value_or(QString());
    // Starts at -1 so that an empty ID always adds a new row instead of searching.
    std::optional<int> found = -1;
    if (!itemId.isEmpty()) {
        found = m_scores->findFirst(fItemId, itemId);
        if (!found)
            return failFrom(*m_scores);
    }
    // Only the first row with this ID is updated, as the current row after findFirst.
    if (*found >= 0)
        return updateScoreRow(values);
    return m_scores->addRow(scoreValues(values)) || failFrom(*m_scores);
}

bool ReviewDatabase::deleteScoreRow(const QString &itemId) {
    if (itemId.isEmpty())
        return true;
    const std::optional<int> found = m_scores->findFirst(fItemId, itemId);
    if (!found)
        return failFrom(*m_scores);
    // Finding nothing to delete is not an error. Only the first matching row is deleted.
    if (*found < 0)
        return true;
    return m_scores->deleteCurrent() || failFrom(*m_scores);
}

// --- 评委姓名 ---

bool ReviewDatabase::readJudgeNames(std::optional<JudgeNameRow> *row) {
    row->reset();
    const int count = m_judges->rowCount();
    if (count < 0)
        return failFrom(*m_judges);
    // An empty table leaves *row unset and succeeds. Only the first row is ever read.
    if (count == 0)
        return true;
    if (!m_judges->moveFirst())
        return failFrom(*m_judges);
    const auto values = currentValues(*m_judges, judgeNameFields());
    if (!values)
        return failFrom(*m_judges);
    JudgeNameRow names;
    for (int judge = 0; judge < JudgeCount; ++judge)
        names.names[size_t(judge)] = textOf(values->at(judge));
    *row = names;
    return true;
}

bool ReviewDatabase::writeJudgeNames(const std::array<QString, JudgeCount> &names) {
    const int count = m_judges->rowCount();
    if (count < 0)
        return failFrom(*m_judges);
    // The first write creates the only row, and every later write edits it in place.
    if (count == 0 && !m_judges->addRow({}))
        return failFrom(*m_judges);
    if (!m_judges->moveFirst() || !m_judges->edit())
        return failFrom(*m_judges);
    for (int judge = 0; judge < JudgeCount; ++judge) {
        const QString &name = names[size_t(judge)];
        // A null QString writes a null column, while an empty but non-null one writes an empty
        // string.
        if (!m_judges->setValue(judgeColumn(judge), name.isNull() ? QVariant() : QVariant(name))) {
            // The names before the refused one are written, as when writing them one by one.
            const QString refused = m_judges->lastError().text;
            if (!m_judges->update())
                return failFrom(*m_judges);
            return fail(refused);
        }
    }
    return m_judges->update() || failFrom(*m_judges);
}

// --- 评审形式 ---

std::optional<ThemeRow> ReviewDatabase::readTheme() {
    const int count = m_theme->rowCount();
    if (count < 0) {
        failFrom(*m_theme);
        return std::nullopt;
    }
    ThemeRow row;
    // An empty table is not an error: the default ThemeRow is returned.
    if (count == 0)
        return row;
    if (!m_theme->moveFirst()) {
        failFrom(*m_theme);
        return std::nullopt;
    }
    const std::optional<QVariant> theme = m_theme->value(fTheme);
    if (!theme) {
        failFrom(*m_theme);
        return std::nullopt;
    }
    row.theme = textOf(*theme);
    return row;
}
