// .xls workbooks (BIFF5 and BIFF8) through FreeXL.

#include <freexl.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

#include "jury/conversion/workbookreaders.h"

namespace WorkbookReaders {

namespace {

QString openFailureText(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return QStringLiteral("文件不存在，或没有读取它的权限。");
        case FREEXL_INSUFFICIENT_MEMORY:
            return QStringLiteral("内存不足，无法读取此文件。");
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            return QStringLiteral(
                "它不是Excel 97-2003工作簿（.xls），可能是其它类型的文件被改成了这个扩展名。");
        default:
            return damagedText(QStringLiteral("错误代码 %1").arg(code));
    }
}

QVariant cellValue(const FreeXL_CellValue &cell) {
    switch (cell.type) {
        case FREEXL_CELL_INT:
            return double(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return cell.value.double_value;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QVariant();
        case FREEXL_CELL_DATE: {
            const QDate date = QDate::fromString(QString::fromLatin1(cell.value.text_value),
                                                 QStringLiteral("yyyy-MM-dd"));
            return date.isValid() ? QVariant(date) : QVariant();
        }
        case FREEXL_CELL_DATETIME: {
            const QDateTime stamp = QDateTime::fromString(
                QString::fromLatin1(cell.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            return stamp.isValid() ? QVariant(stamp) : QVariant();
        }
        case FREEXL_CELL_TIME: {
            const QTime time = QTime::fromString(QString::fromLatin1(cell.value.text_value),
                                                 QStringLiteral("HH:mm:ss"));
            return time.isValid() ? QVariant(time) : QVariant();
        }
        default:
            return QVariant();
    }
}

// Closes the FreeXL handle on every way out.
struct Handle {
    const void *xls = nullptr;
    ~Handle() {
        if (xls)
            freexl_close(xls);
    }
};

}  // namespace

std::optional<Sheets> readXlsInProcess(const QString &path, QString *error) {
    // Workbooks of Excel 97-2003 (and 5.0/95) are compound files; anything else only carries
    // the name.
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = openFailureText(FREEXL_FILE_NOT_FOUND);
            return std::nullopt;
        }
        if (file.read(8) != QByteArray::fromHex("D0CF11E0A1B11AE1")) {
            *error = openFailureText(FREEXL_INVALID_CFBF_HEADER);
            return std::nullopt;
        }
    }
    Handle handle;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &handle.xls);
    if (opened != FREEXL_OK) {
        *error = openFailureText(opened);
        return std::nullopt;
    }
    unsigned int info = 0;
    if (freexl_get_info(handle.xls, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED) {
        *error =
            QStringLiteral("文件设有打开密码（已加密）。请先在Excel中取消密码并保存，再转换。");
        return std::nullopt;
    }
    unsigned int sheetCount = 0;
    if (freexl_get_info(handle.xls, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK) {
        *error = damagedText(QStringLiteral("工作表目录"));
        return std::nullopt;
    }
    Sheets sheets;
    for (unsigned int s = 0; s < sheetCount && s < 0xFFFF; ++s) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle.xls, (unsigned short)s, &name) != FREEXL_OK ||
            freexl_select_active_worksheet(handle.xls, (unsigned short)s) != FREEXL_OK) {
            *error = damagedText(QStringLiteral("工作表 %1").arg(s + 1));
            return std::nullopt;
        }
        SheetBuilder builder(name ? QString::fromUtf8(name) : QStringLiteral("Sheet%1").arg(s + 1));
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle.xls, &rows, &columns) != FREEXL_OK) {
            *error = damagedText(QStringLiteral("工作表 %1").arg(s + 1));
            return std::nullopt;
        }
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned int c = 0; c < columns && c < unsigned(MaxColumns); ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle.xls, r, (unsigned short)c, &cell) != FREEXL_OK)
                    continue;
                if (!builder.set(r, c, cellValue(cell))) {
                    *error = builder.error();
                    return std::nullopt;
                }
            }
        }
        sheets.append(builder.take());
    }
    return sheets;
}

}  // namespace WorkbookReaders
