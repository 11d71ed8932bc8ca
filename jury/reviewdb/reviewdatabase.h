#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class TableDatabase;
class TableRowSet;

// Number of judges in every table and every loop of the program.
constexpr int JudgeCount = 20;

// One row of table 评审项目. An empty optional is a field that was never written (null).
struct ReviewItem {
    std::optional<QString> itemId;         // 项目ID, text 5
    std::optional<QString> name;           // 项目名称, text 50
    std::optional<QString> publisher;      // 发布者, text 50
    std::optional<float> priorScore;       // 初审分
    std::optional<float> priorWeight;      // 初审分权值
    std::optional<float> finalWeight;      // 终审分权值
    std::optional<float> additionalScore;  // 附加分
    std::optional<float> highestScore;     // 最高分
    std::optional<float> lowestScore;      // 最低分
    std::optional<QString> modeMarker;     // 去高低, text 6: "去高低" or "平均值"
    std::optional<float> averageScore;     // 平均分
    std::optional<float> finalScore;       // 最终分
};

// One row of table 评委评分. scores[i] is 评委01 + i; a stored 0 means no score.
struct ScoreRow {
    std::optional<QString> itemId;     // 项目ID
    std::optional<QString> name;       // 项目名称
    std::optional<QString> publisher;  // 发布者
    std::array<std::optional<float>, JudgeCount> scores;
};

// The single row of table 评委姓名. names[i] is 评委01 + i (text 8).
struct JudgeNameRow {
    std::array<std::optional<QString>, JudgeCount> names;
};

// The single row of table 评审形式.
struct ThemeRow {
    std::optional<QString> theme;  // 评审名称, text 50
};

// Name and publisher of an item as listed; a null QString is a field never written.
struct ItemTitle {
    QString name;
    QString publisher;
};

// The one review database the scoring program works on: the four tables and their record
// operations. Every operation returns false (or an empty optional) on failure and leaves the
// engine's Chinese error text in lastError(); callers show it. Positions are 0-based and follow
// table order; they are not stable across deletions.
class ReviewDatabase {
public:
    ~ReviewDatabase();
    ReviewDatabase(const ReviewDatabase &) = delete;
    ReviewDatabase &operator=(const ReviewDatabase &) = delete;

    // Table names, in the order they are created and opened.
    static const QString ItemTable;       // 评审项目
    static const QString ScoreTable;      // 评委评分
    static const QString JudgeNameTable;  // 评委姓名
    static const QString ThemeTable;      // 评审形式
    // Column name of judge i (0-based): 评委01 … 评委20.
    static QString judgeColumn(int judge);
    // The four create table texts of a new review database, in the order they are executed.
    static QStringList createTableStatements();

    enum class OpenFailure { None, StructureMismatch, Engine };

    // Opens an existing file and its four tables; on failure returns null, sets *errorText to the
    // engine's text and *failure to StructureMismatch when one of the four tables is missing. A
    // file that can only be read is refused. Tables and fields beyond the four are left alone.
    static std::unique_ptr<ReviewDatabase> open(const QString &path, QString *errorText,
                                                OpenFailure *failure = nullptr);
    // Creates a new file at path (which must not exist), its four tables and the theme row
    // (theme trimmed), then opens it. On failure returns null with the engine's text.
    static std::unique_ptr<ReviewDatabase> create(const QString &path, const QString &theme,
                                                  QString *errorText);

    bool isOpen() const;
    QString fullPath() const;        // absolute path of the file
    QString fileName() const;        // file name without folder
    QString themeLabelText() const;  // "【" + theme + "】"
    QString lastError() const;

    // --- 评审项目 ---
    std::optional<int> itemCount();
    // (项目名称, 发布者) of every item in table order, in one pass.
    std::optional<QVector<ItemTitle>> listItems();
    // Every item with all fields, in table order (ranking, printing, export).
    std::optional<QVector<ReviewItem>> allItems();
    // The writes of one user action land together or not at all: begin, write, then commit, or
    // roll back on the first failure (the error text stays that of the failure).
    bool beginAction();
    bool commitAction();
    void rollbackAction();

    // Makes the item at position p (0-based, from the first row) the current item.
    bool goToItem(int position);
    int currentItemPosition() const;  // -1 when there is none
    std::optional<ReviewItem> readItem();
    // Writes every field of values into the current item (the statistics write: 项目ID,
    // 项目名称, 发布者, the seven scores, 去高低 and the two weights); an empty optional
    // writes null. Fails without writing anything when a text is longer than its field.
    bool updateItem(const ReviewItem &values);
    // Appends an item with only 项目名称 and 发布者 set.
    bool insertItem(const QString &name, const QString &publisher);
    // Appends an item with the given fields (the conversion sets 项目名称, 发布者 and 初审分).
    bool appendItem(const ReviewItem &values);
    // Appends many items in one transaction (the conversion of a worksheet). An item the table
    // refuses is passed to refused (its index and the engine's text) and left out; the others are
    // kept. False when the items could not be written at all: then none is kept.
    // progress, when given, hears (items handed over so far, all items) now and then.
    bool appendItems(const QVector<ReviewItem> &items,
                     const std::function<void(int, const QString &)> &refused,
                     const std::function<void(int, int)> &progress = {});
    // Removes the current item; the following items move up one position.
    bool deleteItem();
    // A 项目ID for the item at position (0-based) that no other item holds: the position text
    // (position + 1) when free, otherwise the smallest number held by no item and no score row.
    std::optional<QString> freeItemId(int position);

    // --- 评委评分 ---
    // Finds the first score row (table order) whose 项目ID equals itemId exactly and makes it the
    // current score row; *row is left empty when there is none. An empty itemId matches nothing.
    bool findScoreRow(const QString &itemId, std::optional<ScoreRow> *row);
    // Every score row with that 项目ID, in table order.
    std::optional<QVector<ScoreRow>> scoreRowsOf(const QString &itemId);
    // Appends an empty score row, which becomes the current score row.
    bool appendScoreRow();
    // Writes 项目ID, 项目名称, 发布者 and 评委01 … 评委20 into the current score row.
    bool updateScoreRow(const ScoreRow &values);
    // The statistics write in one call: find the score row of values.itemId, append one if there
    // is none, then update it.
    bool writeScoreRow(const ScoreRow &values);
    // Removes the first score row with that 项目ID; none found is not an error.
    bool deleteScoreRow(const QString &itemId);

    // --- 评委姓名 ---
    // *row is left empty when the table holds no row.
    bool readJudgeNames(std::optional<JudgeNameRow> *row);
    // Creates the row empty when missing, then writes the 20 names one by one (a null QString
    // writes null). Stops at the first refused name, earlier names stay written.
    bool writeJudgeNames(const std::array<QString, JudgeCount> &names);

    // --- 评审形式 ---
    // 评审名称 of the first row.
    std::optional<ThemeRow> readTheme();

    // The underlying store, for parts that need plain table access.
    TableDatabase *database() const;

private:
    ReviewDatabase();
    bool openTables(QString *errorText, OpenFailure *failure);
    bool fail(const QString &text);
    bool failFrom(const TableRowSet &rowSet);

    std::unique_ptr<TableDatabase> m_db;
    std::unique_ptr<TableRowSet> m_items;
    std::unique_ptr<TableRowSet> m_scores;
    std::unique_ptr<TableRowSet> m_judges;
    std::unique_ptr<TableRowSet> m_theme;
    QString m_themeLabel;
    QString m_error;
};
