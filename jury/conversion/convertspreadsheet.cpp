/*
 * Turns the choices made in the conversion dialog into a new review database: the dialog helpers
 * list worksheet columns as bracketed entries, split those entries back into a name and a type
 * part, and decide whether a column may take a role. itemsOf reads one item per worksheet row
 * whose name and publisher are filled. It trims over-long texts and drops prior scores that cannot
 * be stored, and notes each case in the problem list. ConvertSpreadsheet checks the choice first
 * and collects the items before anything is created. It then has the database created and filled
 * in one pass, moves it into the session, and shows the collected problems in one message.
 */
#include "convertspreadsheet.h"

#include <QFileInfo>
#include <cfloat>
#include <cmath>
#include <utility>

#include "jury/reviewdb/evaluate.h"
#include "jury/reviewdb/modjury.h"
#include "jury/scoring/numberrules.h"
#include "shared/desktop/messageboxes.h"

namespace SpreadsheetConversion {

// Each role box shows its prompt until a column is chosen; all three prompts share their first
// seven characters, which is all isUnassigned compares.
const QString ItemNamePrompt =
    QStringLiteral("点击左边按钮后，再点击右上角工作表中的某字段名称作为评审项目名称。");
const QString PublisherPrompt =
    QStringLiteral("点击左边按钮后，再点击右上角Excel工作表中的发布者列名称。");
const QString PriorScorePrompt =
    QStringLiteral("点击左边按钮后，再点击右上角Excel工作表中的初审分列名称。");

bool isUnassigned(const QString &roleBoxText) {
    return roleBoxText.left(7) == QStringLiteral("点击左边按钮后");
}

QStringList fieldEntries(const QVector<SheetColumn> &columns) {
    QStringList entries;
    QString typeName;
    // The type name is declared outside the loop so that a column whose code has no name repeats
    // the previous column's type name; if the first column has none, its entry shows an empty
    // type.
    for (const SheetColumn &column : columns) {
        const QString name = ColumnType::typeName(column.typeCode);
        if (!name.isEmpty())
            typeName = name;
        entries.append(column.name + QStringLiteral(" 【") + typeName + QStringLiteral("：") +
                       QString::number(column.definedSize) + QStringLiteral("】"));
    }
    return entries;
}

QString typePart(const QString &entry) {
    const int open = entry.indexOf(QStringLiteral("【"));
    // Exactly three characters follow the bracket, which covers the three-character type names
    // accepts compares, such as the string type or OLE; a shorter tail gives fewer characters.
    return open < 0 ? QString() : entry.mid(open + 1, 3);
}

QString columnName(const QString &entry) {
    const int open = entry.indexOf(QStringLiteral("【"));
    // An entry without the bracket is taken whole as the column name, so a bare name typed into a
    // role box still finds its column.
    return (open < 0 ? entry : entry.left(open)).trimmed();
}

bool accepts(Role role, const QString &type) {
    switch (role) {
        case Role::ItemName:
        case Role::Publisher:
            return type == QStringLiteral("字符型");
        case Role::PriorScore:
            // An empty type part, from an entry without a bracket, passes this test, so such a
            // column can take the prior-score role.
            return type != QStringLiteral("备注型") && type != QStringLiteral("日期型") &&
                   type != QLatin1String("OLE");
    }
    return false;
}

QString refusalTitle(Role role) {
    switch (role) {
        case Role::ItemName:
            return QStringLiteral("评审项目名称选择错误！");
        case Role::Publisher:
            return QStringLiteral("发布者选择错误！");
        case Role::PriorScore:
            return QStringLiteral("初审分选择错误！");
    }
    return QString();
}

QString refusalText(Role role) {
    const QString lineEnds = QStringLiteral("\r\n\r\n");
    switch (role) {
        case Role::ItemName:
            return QStringLiteral(
                       "　　评审项目名称必须是字符型，且含空白单元格的记录行将不被导入数据库。　") +
                   lineEnds +
                   QStringLiteral(
                       "请另选其它字段，或在Excel中，将此列对应的单元格格式改为文本型。");
        case Role::Publisher:
            return QStringLiteral(
                       "　　发布者必须是字符型，且含空白单元格的记录行将不被导入数据库。　") +
                   lineEnds +
                   QStringLiteral(
                       "请另选其它字段，或在Excel中，将此列对应的单元格格式改为文本型。");
        case Role::PriorScore:
            return QStringLiteral(
                       "　　初审分必须是数字型或字符型，且含空白单元格的记录行将当０处理。　") +
                   lineEnds +
                   QStringLiteral(
                       "请另选其它字段，或在Excel中，将此列对应的单元格格式改为数字型。");
    }
    return QString();
}

namespace {

// The column of that name; a name with blanks around it is found by its trimmed form, as the
// column list shows it trimmed.
int findColumn(const SheetTable &sheet, const QString &name) {
    // The exact name is tried first, so a column whose name differs from another only by
    // surrounding blanks is still told apart when given exactly.
    const int exact = sheet.columnIndex(name);
    if (exact >= 0)
        return exact;
    for (int i = 0; i < sheet.columns.size(); ++i) {
        if (sheet.columns[i].name.trimmed() == name.trimmed())
            return i;
    }
    return -1;
}

QString problemLine(int sheetRow, const QString &field, const QString &what) {
    return QStringLiteral("第%1行　%2：%3").arg(sheetRow).arg(field, what);
}

// A text for a name or publisher field, cut to the field's length with a note. The field counts
// characters, so a character beyond the basic plane (two UTF-16 units) counts once.
QString fittedText(const QString &text, int sheetRow, const QString &field, QStringList *problems) {
    // A text of at most TextFieldLength UTF-16 units can never exceed the field, so the slower
    // count by code points runs only for longer texts.
    if (text.size() <= TextFieldLength)
        return text;
    const QList<uint> characters = text.toUcs4();
    // For example, 40 characters outside the basic plane take 80 UTF-16 units but count as 40
    // here, and they are kept whole.
    if (characters.size() <= TextFieldLength)
        return text;
    problems->append(problemLine(
        sheetRow, field, QStringLiteral("超过%1个字符，只保留了前%1个字符").arg(TextFieldLength)));
    // The cut keeps the first TextFieldLength code points, so a surrogate pair is never split.
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()),
                             TextFieldLength);
}

}  // namespace

QVector<ReviewItemValues> itemsOf(const SheetTable *sheet, const ConversionChoice &choice,
                                  QStringList *problems) {
    QVector<ReviewItemValues> items;
    // A null sheet, as after a conversion closed the workbook, gives no items and adds no
    // problems.
    if (!sheet)
        return items;
    const int nameColumn = findColumn(*sheet, choice.itemNameBox);
    const int publisherColumn = findColumn(*sheet, choice.publisherBox);
    // A worksheet without the chosen columns gives no item.
    if (nameColumn < 0 || publisherColumn < 0)
        return items;
    // With no prior-score column chosen, priorColumn stays -1 and every item keeps hasPriorScore
    // false.
    const bool priorAssigned = !isUnassigned(choice.priorScoreBox);
    const int priorColumn = priorAssigned ? findColumn(*sheet, choice.priorScoreBox) : -1;
    const QString nameField = QStringLiteral("项目名称");
    const QString publisherField = QStringLiteral("发布者");
    const QString priorField = QStringLiteral("初审分");

    items.reserve(sheet->rows.size());
    for (int r = 0; r < sheet->rows.size(); ++r) {
        const QVariant nameCell = sheet->value(r, nameColumn);
        const QVariant publisherCell = sheet->value(r, publisherColumn);
        const QString name = cellText(nameCell);
        const QString publisher = cellText(publisherCell);
        // Rows with a blank name or publisher are dropped silently; they do not appear in the
        // problem list.
        if (NumberRules::isBlank(name) || NumberRules::isBlank(publisher))
            continue;
        ReviewItemValues item;
        // Row index 0 is the first data row, which is worksheet row 2 because the heading occupies
        // row 1.
        item.sheetRow = r + 2;
        item.name = fittedText(name, item.sheetRow, nameField, problems);
        item.publisher = fittedText(publisher, item.sheetRow, publisherField, problems);
        if (priorColumn >= 0) {
            const QVariant cell = sheet->value(r, priorColumn);
            double value = 0;
            bool have = true;
            bool convertible = true;
            // An empty cell or an empty text leaves the score unset without any problem line,
            // while cells of any other value type are reported as not numeric.
            switch (cell.typeId()) {
                case QMetaType::UnknownType:
                    have = false;
                    break;
                case QMetaType::Double:
                    // A number cell in a text column is read by its text, which gives the same.
                    value = cell.toDouble();
                    break;
                case QMetaType::Bool:
                    // True reads as -1, as the database engine stores it.
                    value = cell.toBool() ? -1 : 0;
                    break;
                case QMetaType::QString:
                    // Text cells are read by the number rules of the score sheet, also in a
                    // column whose first rows are numbers.
                    if (cell.toString().isEmpty())
                        have = false;
                    else
                        value = NumberRules::textValue(cell.toString());
                    break;
                default:
                    convertible = false;
                    break;
            }
            if (!convertible) {
                problems->append(
                    problemLine(item.sheetRow, priorField,
                                QStringLiteral("“%1”不是数值，未导入").arg(cellText(cell))));
            } else if (have && (!std::isfinite(value) || std::fabs(value) > double(FLT_MAX))) {
                problems->append(problemLine(
                    item.sheetRow, priorField,
                    QStringLiteral("“%1”超出了初审分能够保存的范围，未导入").arg(cellText(cell))));
            } else if (have) {
                item.hasPriorScore = true;
                item.priorScore = float(value);
            }
        }
        items.append(std::move(item));
    }
    return items;
}

ConversionOutcome ConvertSpreadsheet(const ConversionChoice &choice, ReviewSession &session,
                                     MessageBoxes &boxes, const RowProgress &progress) {
    ConversionOutcome outcome;
    using Icon = MessageBoxes::Icon;
    if (choice.sourceOpenFailed) {
        boxes.show(Icon::Exclamation, QStringLiteral("打开文件"), QStringLiteral("文件打开错误。"));
        return outcome;
    }
    if (isUnassigned(choice.itemNameBox)) {
        boxes.show(Icon::Exclamation, QStringLiteral("未指定项目名称"),
                   QStringLiteral("未指定“项目名称”。"));
        return outcome;
    }
    if (isUnassigned(choice.publisherBox)) {
        boxes.show(Icon::Exclamation, QStringLiteral("未指定发布者"),
                   QStringLiteral("未指定“发布者”。"));
        return outcome;
    }

    // The rows are read before anything is created, so a failure leaves no half-filled file.
    QStringList problems;
    // problems is filled here and again by the refusal callback below, so the message at the end
    // lists both reading and writing problems in that order.
    const QVector<ReviewItemValues> items = itemsOf(choice.sheet, choice, &problems);

    QVector<ReviewItem> rows;
    rows.reserve(items.size());
    // rows is built in the same order as items, so an index reported by appendItems also indexes
    // items and finds the worksheet row.
    for (const ReviewItemValues &item : items) {
        ReviewItem values;
        values.name = item.name;
        values.publisher = item.publisher;
        if (item.hasPriorScore)
            values.priorScore = item.priorScore;
        rows.append(std::move(values));
    }
    // All rows go in together while the new file still has its building name: much faster than
    // one write each, and the file takes the target's name only with every row committed.
    int refusedCount = 0;
    // The lambda captures refusedCount and problems by reference, so whatever it records while
    // CreateReviewDatabase runs it is visible after that call returns.
    const auto fill = [&](ReviewDatabase &db, QString *error) {
        const bool written = db.appendItems(
            rows,
            [&](int index, const QString &refusal) {
                ++refusedCount;
                problems.append(problemLine(items[index].sheetRow, QStringLiteral("整行"),
                                            QStringLiteral("未能写入数据库：") + refusal));
            },
            progress);
        if (!written)
            *error = QStringLiteral("评审项目未能写入数据库：") + db.lastError();
        return written;
    };
    bool declined = false;
    std::unique_ptr<ReviewDatabase> db =
        ModJury::CreateReviewDatabase(choice.targetPath, choice.theme, boxes, &declined, fill);
    if (!db) {
        // A null database means either the user kept the existing file or creation failed; in both
        // cases the session is left untouched.
        outcome.status = declined ? ConversionOutcome::Status::Declined
                                  : ConversionOutcome::Status::CreateFailed;
        return outcome;
    }
    // Rows refused one by one still count as written for the database as a whole, so they are
    // subtracted here: for example, 120 rows with 3 refused give 117.
    outcome.appended = rows.size() - refusedCount;

    const QFileInfo target(choice.targetPath);
    session.database = std::move(db);
    // The counter is raised only after the new database has been moved into the session.
    ++session.opened;
    session.databasePath = target.absoluteFilePath();
    session.fileName = target.fileName();
    session.themeLabelText = session.database->themeLabelText();

    outcome.status = ConversionOutcome::Status::Converted;
    outcome.problems = problems;
    if (!problems.isEmpty()) {
        // Only the first 20 problems go into the box; with 25 problems, 20 lines are shown plus a
        // line giving the total of 25, while outcome.problems keeps all of them.
        constexpr int Shown = 20;
        QStringList lines = problems.mid(0, Shown);
        if (problems.size() > Shown)
            lines.append(QStringLiteral("……（共%1处）").arg(problems.size()));
        boxes.show(Icon::Exclamation, QStringLiteral("转换结果"),
                   QStringLiteral("已转换%1个评审项目，但以下数据未能完整导入：\n\n")
                           .arg(outcome.appended) +
                       lines.join(QLatin1Char('\n')));
    }
    return outcome;
}

}  // namespace SpreadsheetConversion
