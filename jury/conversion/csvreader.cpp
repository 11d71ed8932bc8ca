// .csv text files in UTF-8 (with or without a byte order mark) or GB18030: one worksheet.

#include <iconv.h>

#include <QDate>
#include <QRegularExpression>
#include <QStringDecoder>

#include "jury/conversion/workbookreaders.h"

namespace WorkbookReaders {

namespace {

// With the Stateless flag, an incomplete sequence at the end counts as an error, so any invalid
// UTF-8 makes readCsv try GB18030 instead.
std::optional<QString> decodeUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decodeGb18030(const QByteArray &bytes) {
    iconv_t cd = iconv_open("UTF-16LE", "GB18030");
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray out;
    // Each GB18030 byte yields at most two bytes of UTF-16LE (four bytes give one surrogate pair),
    // so the buffer cannot run out during a single iconv call.
    out.resize(bytes.size() * 4 + 4);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // A leftover inLeft means the text ended inside a multibyte sequence; such a file counts as
    // undecodable instead of being cut short.
    if (result == size_t(-1) || inLeft != 0)
        return std::nullopt;
    const qsizetype written = out.size() - qsizetype(outLeft);
    // The byte count is halved because each UTF-16 unit takes two bytes.
    return QString(reinterpret_cast<const QChar *>(out.constData()), written / 2);
}

// An unquoted field: a number, a date or a boolean (TRUE, FALSE in any letter case) when it reads
// fully as one, empty for an error value (#DIV/0! and the like, as a worksheet's error cells
// read), otherwise text.
QVariant fieldValue(const QString &field) {
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    static const QRegularExpression date(QStringLiteral("^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})$"));
    const QString trimmed = field.trimmed();
    if (trimmed.isEmpty())
        return field.isEmpty() ? QVariant() : QVariant(field);
    if (number.match(trimmed).hasMatch()) {
        bool ok = false;
        const double value = trimmed.toDouble(&ok);
        if (ok)
            return value;
    }
    const QRegularExpressionMatch m = date.match(trimmed);
    if (m.hasMatch()) {
        const QDate value(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // A date that matches the pattern but names a day its month lacks is not valid and is read
        // as text.
        if (value.isValid())
            return value;
    }
    if (trimmed.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return false;
    if (isErrorText(trimmed))
        return QVariant();
    // The untrimmed field is returned, so text keeps any surrounding blanks.
    return field;
}

// Columns whose type is text keep every field as written ("000123" stays 000123, not the number
// 123), and so do the column names in the first row.
void keepWrittenText(RawSheet &sheet, const QVector<QVector<QString>> &written) {
    int width = 0;
    for (const auto &row : sheet.cells)
        width = std::max(width, int(row.size()));
    for (int c = 0; c < width; ++c) {
        // The type is guessed from row 1 on, leaving out the header row; row 0 is always restored
        // so that the column names stay as written.
        const bool text = guessColumnType(sheet.cells, 1, c) == ColumnType::Text;
        for (qsizetype r = 0; r < sheet.cells.size() && (r == 0 || text); ++r) {
            // written holds only fields that were read as something other than text, so null
            // entries mean the cell already keeps its own text.
            if (r < written.size() && c < written[r].size() && !written[r][c].isNull() &&
                c < sheet.cells[r].size())
                sheet.cells[r][c] = written[r][c];
        }
    }
}

}  // namespace

std::optional<Sheets> readCsv(const QByteArray &contents, const QString &sheetName,
                              QString *error) {
    QByteArray bytes = contents;
    // The UTF-8 byte order mark is removed before decoding so that it does not become part of the
    // first column name.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // A NUL byte rules out text in either encoding, so such a file is refused before any decoding
    // is tried.
    if (bytes.contains('\0')) {
        *error = QStringLiteral("它不是CSV文本文件，可能是其它类型的文件被改成了这个扩展名。");
        return std::nullopt;
    }
    std::optional<QString> text = decodeUtf8(bytes);
    if (!text)
        text = decodeGb18030(bytes);
    if (!text) {
        *error =
            QStringLiteral("文件的文字编码无法识别：只能读取UTF-8或GB18030（GBK）编码的CSV文件。");
        return std::nullopt;
    }

    SheetBuilder builder(sheetName);
    QVector<QVector<QString>> written;  // unquoted fields read as another kind than text
    qint64 row = 0;
    qint64 column = 0;
    QString field;
    bool quoted = false;    // the current field began with a quote
    bool inQuotes = false;  // inside its quotes now
    bool fieldStarted = false;
    auto endField = [&]() -> bool {
        const QVariant value =
            quoted ? (field.isEmpty() ? QVariant() : QVariant(field)) : fieldValue(field);
        const bool ok = builder.set(row, column, value);
        // The written form is kept only for cells the builder accepted within MaxColumns, since
        // keepWrittenText may later put it back.
        if (ok && !value.isNull() && value.typeId() != QMetaType::QString && column < MaxColumns) {
            if (written.size() <= row)
                written.resize(row + 1);
            if (written[row].size() <= column)
                written[row].resize(column + 1);
            written[row][column] = field;
        }
        field.clear();
        quoted = false;
        fieldStarted = false;
        ++column;
        return ok;
    };
    const QString &s = *text;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = s[i];
        if (inQuotes) {
            if (ch == QLatin1Char('"')) {
                // A doubled quote inside quotes stands for one quote character, and the second
                // quote is skipped.
                if (i + 1 < n && s[i + 1] == QLatin1Char('"')) {
                    field.append(QLatin1Char('"'));
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field.append(ch);
            }
            continue;
        }
        if (ch == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            inQuotes = true;
            fieldStarted = true;
        } else if (ch == QLatin1Char(',')) {
            // A failed set ends the scan; the builder's error is then reported below.
            if (!endField())
                break;
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            // CRLF counts as one line end, so Windows files do not gain empty rows between
            // records.
            if (ch == QLatin1Char('\r') && i + 1 < n && s[i + 1] == QLatin1Char('\n'))
                ++i;
            if (!endField())
                break;
            ++row;
            column = 0;
        } else {
            // Text after a closing quote is kept, as spreadsheet programs do.
            field.append(ch);
            fieldStarted = true;
        }
    }
    // The last record is flushed when it has no line end; after a final line break, column is 0
    // and the field is empty, so no empty row is added.
    if (builder.error().isEmpty() && (fieldStarted || !field.isEmpty() || column > 0))
        endField();
    if (!builder.error().isEmpty()) {
        *error = builder.error();
        return std::nullopt;
    }
    keepWrittenText(builder.sheet(), written);
    Sheets sheets;
    sheets.append(builder.take());
    return sheets;
}

}  // namespace WorkbookReaders
