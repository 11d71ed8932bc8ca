/*
 * Turns results into PrintDocument pages of drawing steps without touching a printer. A PageWriter
 * wraps one page and keeps a current position that each text, line and rectangle moves, so texts
 * placed with textLine stack downward from whatever was drawn last. resultsTable repeats the ruled
 * header on a new page every 20 rows and places each row's values in the header's columns.
 * singleResult first checks every box as a number, then lays out one framed page in character
 * units. Numbers pass through printedNumber, so a non-negative value carries a leading blank.
 */
#include "printdocument.h"

#include "jury/scoring/numberrules.h"
#include "rankinggrid.h"

namespace {

// Used whenever a title is empty or blank, on both the results table and the single-result page.
const QString kDefaultTitle = QStringLiteral("评 审 结 果");

// Where the text of the page stands and where the last output ended, in the page's units. Every
// text takes one unit of height, so a following line starts one unit below its end.
class PageWriter {
public:
    // Keeps a reference to the page, so the page must outlive the writer. Several writers may
    // append to the same page in turn, and each one starts at position (0, 0) with font size 0.
    explicit PageWriter(PrintPage &page) : m_page(page) {}

    void setFontSize(double points) { m_pointSize = points; }
    void setPosition(double x, double y) {
        m_x = x;
        m_y = y;
    }
    void text(const QString &text) {
        PrintStep step;
        step.kind = PrintStep::Kind::Text;
        step.x = m_x;
        step.y = m_y;
        step.text = text;
        step.pointSize = m_pointSize;
        m_page.steps.append(step);
        // Moves down by the text's one unit of height. textLine adds one more unit, so consecutive
        // text lines stand two units apart, e.g. at y 17, 19, 21.
        m_y += 1;
    }
    void line(double x1, double y1, double x2, double y2) {
        m_page.steps.append({PrintStep::Kind::Line, x1, y1, x2, y2, QString(), 0});
        // The position moves to the end point, so a following textLine starts one unit below a
        // horizontal line: after the line at y 10, the next text stands at 11.
        setPosition(x2, y2);
    }
    void rectangle(double x1, double y1, double x2, double y2) {
        m_page.steps.append({PrintStep::Kind::Rectangle, x1, y1, x2, y2, QString(), 0});
        setPosition(x2, y2);
    }

    // A line of text one unit below the end of the previous output; x = 0 centres a text of up to
    // 20 characters in the width and puts a longer one at 6.
    void textLine(const QString &text, double x, double width) {
        const int length = int(text.size());
        // Example: width 60 and a 10-character text give x = (60 - 10) / 2 - 1 = 24. Since 0
        // selects this centring, a caller cannot place a text at x 0.
        if (x == 0)
            x = length > 20 ? 6 : (width - length) / 2.0 - 1;
        setPosition(x, m_y + 1);
        this->text(text);
    }

    // A value at (x, y); nothing for an empty value. A non-zero alignment width centres the value
    // in it, the sign blank of a number not counted.
    void cell(double x, double y, const QString &value, double alignment) {
        setPosition(x, y);
        if (value.isEmpty())
            return;
        // Example: x 86, alignment 8 and the value " 85.5" count 4 characters, which gives 85 + (8
        // - 4) / 2 = 87.
        if (alignment != 0) {
            const QString counted = value.startsWith(QLatin1Char(' ')) ? value.mid(1) : value;
            setPosition((x - 1) + (alignment - double(counted.size())) / 2.0, y);
        }
        text(value);
    }

private:
    PrintPage &m_page;
    double m_x = 0, m_y = 0;
    double m_pointSize = 0;
};

QString titleOrDefault(const QString &title) {
    return NumberRules::isBlank(title) ? kDefaultTitle : title;
}

void tableHeader(PageWriter &page, const QString &title) {
    page.setFontSize(16);
    const QString shown = titleOrDefault(title);
    // With textLine's extra unit, the title stands at y 51. The x passed in is used as given, so
    // the width of 150 has no effect unless that x works out to 0.
    page.setPosition(0, 50);
    page.textLine(shown, (120 - double(shown.size())) / 2.0, 150);
    page.rectangle(5, 60, 125, 270);
    // These x values match the heading positions below and the cell positions in resultsTable, so
    // moving a column means changing all three places.
    for (double x : {11, 61, 85, 95, 105, 115})
        page.line(x, 60, x, 270);
    // Twenty rules at y 70 to 260 cut the box from 60 to 270 into a heading band and 20 row bands
    // of 10 units each.
    for (int i = 1; i <= 20; ++i)
        page.line(5, 60 + 10 * i, 125, 60 + 10 * i);
    page.setFontSize(11);
    const struct {
        double x;
        QString text;
    } headings[] = {
        {6, QStringLiteral("序号")},           {16, QStringLiteral("           项   目   名   称")},
        {66, QStringLiteral("   发  布  者")}, {87, QStringLiteral("初审分")},
        {97, QStringLiteral("附加分")},        {107, QStringLiteral("评审分")},
        {117, QStringLiteral("总评分")},
    };
    for (const auto &heading : headings) {
        page.setPosition(heading.x, 62);
        page.text(heading.text);
    }
}

}  // namespace

namespace PrintLayout {

QString printedNumber(double value) {
    const QString text = NumberRules::resultText(float(value));
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char(' ') + text;
}

QString printedScore(const std::optional<float> &value) {
    if (!value)
        return QString();
    return printedNumber(NumberRules::roundThousandths(*value));
}

QString printedScoreOfText(const QString &text) {
    return printedScore(float(NumberRules::textValue(text)));
}

PrintDocument resultsTable(const QVector<ResultRow> &rows, const QString &title) {
    PrintDocument document;
    document.units = PrintDocument::Units::TablePage;
    // Must equal the 20 row bands ruled by tableHeader.
    constexpr int rowsPerPage = 20;
    for (int i = 0; i < rows.size(); ++i) {
        // A page and its header are made only when a row needs them, so no rows give no pages and
        // the last page is never empty.
        if (i % rowsPerPage == 0) {
            document.pages.append(PrintPage());
            PageWriter header(document.pages.last());
            tableHeader(header, title);
        }
        PageWriter page(document.pages.last());
        // Each new PageWriter starts at font size 0, so the size is set again for every row.
        page.setFontSize(11);
        const ResultRow &row = rows[i];
        // The first row of a page stands at 72, inside the band from 70 to 80, just as the
        // headings stand at 62 in the band from 60.
        const double y = 62 + 10 * (i % rowsPerPage + 1);
        page.cell(6, y, row.number, 0);
        page.cell(12, y, row.name, 0);
        page.cell(62, y, row.publisher, 0);
        // Scores are centred in 8 units of their 10-unit columns. Number, name and publisher stand
        // one unit right of their left rule.
        page.cell(86, y, row.prior, 8);
        page.cell(96, y, row.additional, 8);
        page.cell(106, y, row.average, 8);
        page.cell(116, y, row.finalScore, 8);
    }
    return document;
}

std::optional<PrintDocument> singleResult(const SingleResultInput &input, QString *error) {
    const QString no = QStringLiteral("否");
    // The number text of a box; an empty box counts as 0.
    auto numberOf = [&](const QString &box, const QString &caption, std::optional<QString> *out) {
        // Only the value read is replaced by "0"; an error message still quotes the box as the
        // user left it.
        const QString text = box.trimmed().isEmpty() ? QStringLiteral("0") : box;
        double value = 0;
        if (!RankingGrid::readsAsNumber(text, &value)) {
            // error may be null; the box still fails then, only without a message.
            if (error)
                *error = QStringLiteral("“%1”框中的“%2”不是数字，无法打印。").arg(caption, box);
            return false;
        }
        *out = printedNumber(value);
        return true;
    };
    const QString highestCaption = QStringLiteral("去掉一个最高分");
    const QString lowestCaption = QStringLiteral("去掉一个最低分");
    std::optional<QString> highest, lowest, average, prior, additional, finalScore;
    if (input.highest == no)
        highest = no;
    else if (!numberOf(input.highest, highestCaption, &highest))
        return std::nullopt;
    // 否 in the highest box stands for both removals: lowest then becomes 否 whatever its box holds,
    // and that box is not checked.
    if (input.lowest == no || input.highest == no)
        lowest = no;
    else if (!numberOf(input.lowest, lowestCaption, &lowest))
        return std::nullopt;
    // Checked in this order; the first box that fails names itself in *error, and no document is
    // made.
    if (!numberOf(input.average, QStringLiteral("本次计算平均分"), &average) ||
        !numberOf(input.prior, QStringLiteral("加上前次初审分"), &prior) ||
        !numberOf(input.additional, QStringLiteral("加上项目附加分"), &additional) ||
        !numberOf(input.finalScore, QStringLiteral("本项目最终得分"), &finalScore))
        return std::nullopt;

    PrintDocument document;
    document.units = PrintDocument::Units::Characters;
    document.pages.append(PrintPage());
    PageWriter page(document.pages.last());
    page.rectangle(5, 5, 60, 28);
    page.setFontSize(11);
    // With textLine's extra unit, this puts the title at y 7. The item name and publisher follow
    // at 11 and 13, below the rule at 10.
    page.setPosition(5, 6);
    page.textLine(titleOrDefault(input.title), 0, 60);
    page.line(5, 10, 60, 10);
    page.textLine(input.itemName, 0, 60);
    page.textLine(input.publisher, 0, 60);
    page.line(5, 15, 60, 15);
    const QString lines[] = {
        QStringLiteral("去掉一个最高分： ") + *highest,
        QStringLiteral("去掉一个最低分： ") + *lowest,
        QStringLiteral("本次计算平均分： ") + *average,
        QStringLiteral("加上前次初审分： ") + *prior,
        QStringLiteral("加上项目附加分： ") + *additional,
        QStringLiteral("本项目最终得分： ") + *finalScore,
    };
    // At the fixed x of 23, after the rule at 15, the six lines fall at y 17 to 27, inside the
    // frame that ends at 28.
    for (const QString &line : lines)
        page.textLine(line, 23, 60);
    return document;
}

}  // namespace PrintLayout
