#include <QDir>
#include <QFile>

#include <xlsxwriter.h>
#include <charconv>

#include "jury/output/documentexport.h"
#include "jury/output/rankinggrid.h"
#include "jury/reviewdb/finishedfile.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "shared/desktop/documentopener.h"

namespace {

const char *const kHeiti = "黑体";
constexpr uint8_t kGb2312Charset = 134;

QString workbookError(lxw_error code, const QString &path) {
    return QStringLiteral("无法写入 Excel 工作簿“%1”：%2")
        .arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(code)));
}

// A cell as the spreadsheet program would take the text typed into it: a number when it reads as
// one, otherwise the text. Tens of thousands of rows pass through here, so a number is recognised
// on its bytes without building any other string.
lxw_error writeCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const QString &text,
                    lxw_format *format) {
    if (text.isEmpty())
        return worksheet_write_blank(sheet, row, column, format);
    char digits[64];
    const qsizetype length = text.size();
    bool candidate = length < qsizetype(sizeof digits);
    for (qsizetype i = 0; candidate && i < length; ++i) {
        const char16_t c = text.at(i).unicode();
        candidate = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' ||
                    c == u'E';
        digits[i] = char(c);
    }
    if (candidate) {
        double value = 0;
        const auto read = std::from_chars(digits, digits + length, value);
        if (read.ec == std::errc() && read.ptr == digits + length)
            return worksheet_write_number(sheet, row, column, value, format);
    }
    return worksheet_write_string(sheet, row, column, text.toUtf8().constData(), format);
}

// A stored score as its cell in the ranking grid shows it (seven significant digits), as a number.
lxw_error writeScore(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column,
                     const std::optional<float> &score, lxw_format *format) {
    if (!score)
        return worksheet_write_blank(sheet, row, column, format);
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, double(*score),
                                       std::chars_format::general, 7);
    double value = 0;
    std::from_chars(digits, written.ptr, value);
    return worksheet_write_number(sheet, row, column, value == 0 ? 0.0 : value, format);
}

lxw_error writeText(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column,
                    const std::optional<QString> &text, lxw_format *format) {
    return writeCell(sheet, row, column, text.value_or(QString()), format);
}

}  // namespace

bool writeResultsWorkbook(const QString &path, const QVector<ReviewItem> &items,
                          const QString &themeLabel, QString *error,
                          const ExportProgress &progress) {
    // Built under a hidden name: the workbook's name appears only on a complete file.
    const QString building = FinishedFile::temporarySibling(path);
    const QByteArray fileName = QFile::encodeName(building);
    // Rows are written top to bottom, so each can go to the file as soon as it is complete.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(fileName.constData(), &options);
    if (!book) {
        *error = workbookError(LXW_ERROR_CREATING_XLSX_FILE, path);
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);

    lxw_format *title = workbook_add_format(book);
    format_set_font_name(title, kHeiti);
    format_set_font_charset(title, kGb2312Charset);
    format_set_font_size(title, 18);
    lxw_format *heading = workbook_add_format(book);
    format_set_font_name(heading, kHeiti);
    format_set_font_charset(heading, kGb2312Charset);
    format_set_border(heading, LXW_BORDER_THIN);
    lxw_format *headingOutside = workbook_add_format(book);
    format_set_font_name(headingOutside, kHeiti);
    format_set_font_charset(headingOutside, kGb2312Charset);
    lxw_format *cell = workbook_add_format(book);
    format_set_border(cell, LXW_BORDER_THIN);

    lxw_error status = LXW_NO_ERROR;
    auto keep = [&](lxw_error result) {
        if (status == LXW_NO_ERROR)
            status = result;
    };
    // Rows and columns count from 0 here: C2 is (1, 2).
    keep(worksheet_write_string(
        sheet, 1, 2, (themeLabel + QStringLiteral("评审结果")).toUtf8().constData(), title));
    // The heading row: 序号 and the field names after 项目ID, which is left out, so the fields
    // after it move one column to the left.
    const QStringList headings = RankingGrid::fieldHeadings();
    keep(worksheet_write_string(sheet, 3, 0, "序号", heading));
    for (int c = 1; c < headings.size(); ++c)
        keep(writeCell(sheet, 3, lxw_col_t(c), headings[c], heading));
    // The heading font reaches one column past the table.
    keep(worksheet_write_blank(sheet, 3, 12, headingOutside));
    // One row per item, each cell as the ranking grid shows it at opening.
    const int total = int(items.size());
    constexpr int ProgressStep = 512;
    for (int i = 0; i < items.size(); ++i) {
        if (progress && i % ProgressStep == 0)
            progress(i, total);
        const ReviewItem &item = items[i];
        const lxw_row_t row = lxw_row_t(4 + i);
        keep(worksheet_write_number(sheet, row, 0, i + 1, cell));
        keep(writeText(sheet, row, 1, item.name, cell));
        keep(writeText(sheet, row, 2, item.publisher, cell));
        keep(writeScore(sheet, row, 3, item.priorScore, cell));
        keep(writeScore(sheet, row, 4, item.priorWeight, cell));
        keep(writeScore(sheet, row, 5, item.finalWeight, cell));
        keep(writeScore(sheet, row, 6, item.additionalScore, cell));
        keep(writeScore(sheet, row, 7, item.highestScore, cell));
        keep(writeScore(sheet, row, 8, item.lowestScore, cell));
        keep(writeText(sheet, row, 9, item.modeMarker, cell));
        keep(writeScore(sheet, row, 10, item.averageScore, cell));
        keep(writeScore(sheet, row, 11, item.finalScore, cell));
    }

    if (progress)
        progress(total, total);
    const lxw_error closed = workbook_close(book);
    if (status == LXW_NO_ERROR)
        status = closed;
    if (status != LXW_NO_ERROR) {
        *error = workbookError(status, path);
        QFile::remove(building);
        return false;
    }
    return FinishedFile::moveIntoPlace(building, path, false, error);
}

bool ExcelExport(ReviewDatabase &db, const QString &themeLabel, const ExportPlace &place,
                 DocumentOpener &opener, QString *error, QString *written,
                 const ExportProgress &progress) {
    // The grid as the ranking window fills it at opening: stored order, whatever was sorted.
    const std::optional<QVector<ReviewItem>> items = db.allItems();
    if (!items) {
        *error = db.lastError();
        return false;
    }
    if (!QDir().mkpath(place.folder)) {
        *error = QStringLiteral("无法建立文件夹“%1”。").arg(QDir::toNativeSeparators(place.folder));
        return false;
    }
    const QString path = freshDocumentPath(place, QStringLiteral("xlsx"));
    if (!writeResultsWorkbook(path, *items, themeLabel, error, progress))
        return false;
    if (written)
        *written = path;
    if (!opener.openFile(path)) {
        *error = QStringLiteral(
                     "评审结果已保存为 Excel 工作簿“%1”，但本机没有可以打开它的电子表格程序。")
                     .arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}
