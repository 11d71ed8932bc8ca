#pragma once

#include <QString>
#include <QVector>
#include <optional>

// A printout as drawing steps in the page's own units, before it meets a printer. Texts stand with
// their top-left corner at (x, y).
struct PrintStep {
    enum class Kind { Text, Line, Rectangle };
    Kind kind = Kind::Text;
    double x = 0, y = 0;    // text position, line start, rectangle corner
    double x2 = 0, y2 = 0;  // line end, opposite rectangle corner
    QString text;
    double pointSize = 0;  // font size of a text
};

struct PrintPage {
    QVector<PrintStep> steps;
};

struct PrintDocument {
    enum class Units {
        // A4 landscape; the page spans 150 units across and 300 down from its top-left corner.
        TablePage,
        // The printer's paper as it is set; 1/12 inch across, 1/6 inch down from the top-left
        // corner of the printable area.
        Characters,
    };
    Units units = Units::TablePage;
    QVector<PrintPage> pages;
};

// One row of a printed results table; an empty text is an empty value and prints nothing.
struct ResultRow {
    QString number;  // printed as given
    QString name;
    QString publisher;
    QString prior;       // 初审分
    QString additional;  // 附加分
    QString average;     // 平均分
    QString finalScore;  // 最终分
};

// The layout rules of the printed results.
namespace PrintLayout {

// A number as printed: the shortest decimal text, a blank in front of a non-negative value.
QString printedNumber(double value);
// A stored score as the results table prints it: rounded to three decimals, then printed as a
// number; an empty optional stays empty.
QString printedScore(const std::optional<float> &value);
// The same for the text of a grid cell, read by the number rules (an empty text reads as 0).
QString printedScoreOfText(const QString &text);

// The pages of a results table: header on every page, 20 rows a page, no empty last page; no
// pages for no rows. An empty or blank title prints as 评 审 结 果.
PrintDocument resultsTable(const QVector<ResultRow> &rows, const QString &title);

// The single-result page, in character units. The six texts are the boxes as shown; an empty box
// counts as "0". Fails (with the offending box's text in *error) when a box holds no number.
struct SingleResultInput {
    QString title;
    QString itemName;
    QString publisher;
    QString highest;
    QString lowest;
    QString average;
    QString prior;
    QString additional;
    QString finalScore;
};
std::optional<PrintDocument> singleResult(const SingleResultInput &input, QString *error);

}  // namespace PrintLayout
