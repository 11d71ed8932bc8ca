#include <QDir>
#include <QFile>

#include <xlsxwriter.h>

#include "jury/output/documentexport.h"
#include "jury/output/rankinggrid.h"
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
// one, otherwise the text.
lxw_error writeCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const QString &text,
                    lxw_format *format) {
    double value = 0;
    if (text.isEmpty())
        return worksheet_write_blank(sheet, row, column, format);
    if (RankingGrid::readsAsNumber(text, &value))
        return worksheet_write_number(sheet, row, column, value, format);
    return worksheet_write_string(sheet, row, column, text.toUtf8().constData(), format);
}

}  // namespace

bool writeResultsWorkbook(const QString &path, const RankingGrid &grid, const QString &themeLabel,
                          QString *error) {
    const QByteArray fileName = QFile::encodeName(path);
    lxw_workbook *book = workbook_new(fileName.constData());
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
    const int rows = grid.rowCount();
    for (int i = 0; i < rows; ++i) {
        const lxw_row_t row = lxw_row_t(3 + i);
        lxw_format *format = i == 0 ? heading : cell;
        if (i == 0)
            keep(worksheet_write_string(sheet, row, 0, "序号", heading));
        else
            keep(worksheet_write_number(sheet, row, 0, i, cell));
        // Grid columns 2 to 12 land in the columns of the same number: the number column and the
        // hidden 项目ID column are left out.
        for (int c = 2; c <= 12; ++c)
            keep(writeCell(sheet, row, lxw_col_t(c - 1), grid.text(i, c), format));
    }
    // The heading font reaches one column past the table.
    keep(worksheet_write_blank(sheet, 3, 12, headingOutside));
    if (rows == 0)
        keep(worksheet_write_string(sheet, 3, 0, "序号", heading));

    const lxw_error closed = workbook_close(book);
    if (status == LXW_NO_ERROR)
        status = closed;
    if (status != LXW_NO_ERROR) {
        *error = workbookError(status, path);
        QFile::remove(path);
        return false;
    }
    return true;
}

bool ExcelExport(ReviewDatabase &db, const QString &themeLabel, const ExportPlace &place,
                 DocumentOpener &opener, QString *error, QString *written) {
    // The grid as the ranking window fills it at opening: stored order, whatever was sorted.
    const std::optional<QVector<ReviewItem>> items = db.allItems();
    if (!items) {
        *error = db.lastError();
        return false;
    }
    RankingGrid grid;
    grid.fill(*items);
    if (!QDir().mkpath(place.folder)) {
        *error = QStringLiteral("无法建立文件夹“%1”。").arg(QDir::toNativeSeparators(place.folder));
        return false;
    }
    const QString path = freshDocumentPath(place, QStringLiteral("xlsx"));
    if (!writeResultsWorkbook(path, grid, themeLabel, error))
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
