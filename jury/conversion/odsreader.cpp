// .ods spreadsheets: content.xml of the zip package, read with QXmlStreamReader.

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jury/conversion/plainxmlscanner.h"
#include "jury/conversion/workbookreaders.h"
#include "jury/conversion/zippackage.h"

namespace WorkbookReaders {

namespace {

// Largest content.xml read whole (with the plain scanner); larger ones are streamed.
constexpr qint64 PlainPartBytes = 48LL * 1024 * 1024;

qint64 repeatCount(const QXmlStreamAttributes &a, QLatin1String name) {
    bool ok = false;
    const qint64 n = a.value(name).toLongLong(&ok);
    // Far beyond any worksheet's size, so that sums of counts cannot overflow.
    return ok && n >= 1 ? std::min<qint64>(n, 4 * qint64(MaxRows)) : 1;
}

// Text of a paragraph with its spans, links, spaces, tabs and line breaks.
void appendParagraph(QXmlStreamReader &reader, QString *text) {
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        reader.readNext();
        if (reader.isCharacters()) {
            text->append(reader.text());
        } else if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == QLatin1String("s")) {
                const qint64 n = repeatCount(reader.attributes(), QLatin1String("text:c"));
                text->append(QString(int(std::min<qint64>(n, 1000)), QLatin1Char(' ')));
                reader.skipCurrentElement();
            } else if (name == QLatin1String("tab")) {
                text->append(QLatin1Char('\t'));
                reader.skipCurrentElement();
            } else if (name == QLatin1String("line-break")) {
                text->append(QLatin1Char('\n'));
                reader.skipCurrentElement();
            } else if (name == QLatin1String("annotation") || name == QLatin1String("note")) {
                reader.skipCurrentElement();
            } else {
                ++depth;
            }
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
}

QVariant durationTime(const QString &text) {
    static const QRegularExpression pattern(
        QStringLiteral("^-?P(?:(\\d+)D)?T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+)(?:[.,](\\d+))?S)?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return QVariant();
    const qint64 hours = m.captured(1).toLongLong() * 24 + m.captured(2).toLongLong();
    const qint64 minutes = m.captured(3).toLongLong();
    const qint64 seconds = m.captured(4).toLongLong();
    if (hours >= 24 * 3'000'000 || minutes >= 60 || seconds >= 60 || text.trimmed().startsWith('-'))
        return QVariant();
    if (hours >= 24) {
        // A duration of a day or more keeps its days, as a date-time serial does (12 days shown
        // as 00:00:00 is 1900-01-12, not midnight).
        return serialDate(double(hours * 3600 + minutes * 60 + seconds) / 86400, false);
    }
    return QTime(int(hours), int(minutes), int(seconds));
}

// The attributes of a table cell that decide its value.
// A cell's value type (office:value-type, or calcext:value-type without it).
enum class ValueType { Number, Date, Time, Boolean, String, Other };

ValueType valueType(std::string_view type) {
    if (type == "float" || type == "percentage" || type == "currency")
        return ValueType::Number;
    if (type == "string")
        return ValueType::String;
    if (type == "date")
        return ValueType::Date;
    if (type == "time")
        return ValueType::Time;
    if (type == "boolean")
        return ValueType::Boolean;
    return ValueType::Other;
}

// The attribute that holds a cell's value for its type; null when the type has none.
const char *valueAttribute(ValueType type) {
    switch (type) {
        case ValueType::Number:
            return "office:value";
        case ValueType::Date:
            return "office:date-value";
        case ValueType::Time:
            return "office:time-value";
        case ValueType::Boolean:
            return "office:boolean-value";
        case ValueType::String:
            return "office:string-value";
        case ValueType::Other:
            break;
    }
    return nullptr;
}

// The value attribute of the cell's type; the reader fills in only this one.
struct CellAttributes {
    ValueType type = ValueType::Other;
    bool error = false;  // calcext:value-type is "error"
    bool formula = false;
    QString value;
    std::optional<double> number;  // a plain decimal number already read from the value
};

// A number in the plain decimal form spreadsheet programs write (-12.5, 3E-05), read without
// making a QString; nullopt for any other form, which QString::toDouble() then reads. Both round
// correctly, so a number reads the same either way.
std::optional<double> plainNumber(QByteArrayView text) {
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    if (text.isEmpty() || text.size() > 40)
        return std::nullopt;
    const auto digits = [end](const char *p) {
        const char *start = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        return p == start ? nullptr : p;
    };
    const char *p = begin + (*begin == '-' ? 1 : 0);
    p = digits(p);
    if (p && p < end && *p == '.')
        p = digits(p + 1);
    if (p && p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        p = digits(p);
    }
    if (p != end)
        return std::nullopt;
    double number = 0;
    const std::from_chars_result result = std::from_chars(begin, end, number);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// The value of a table cell from its attributes and the text of its paragraphs, which textOf()
// gives as a QString (made only when the value needs it).
template <typename TextOf>
QVariant cellValue(const CellAttributes &a, const TextOf &textOf) {
    const auto textOrEmpty = [&] {
        const QString text = textOf();
        return text.isEmpty() ? QVariant() : QVariant(text);
    };
    // Error values (#DIV/0! and the like) read as empty cells: marked as errors, or formulas that
    // show an error (some programs store a placeholder 0 beside it).
    if (a.error || (a.formula && isErrorText(textOf())))
        return QVariant();
    switch (a.type) {
        case ValueType::Number: {
            if (a.number)
                return *a.number;
            bool ok = false;
            const double number = a.value.toDouble(&ok);
            return ok ? QVariant(number) : textOrEmpty();
        }
        case ValueType::Date: {
            const QDateTime stamp = QDateTime::fromString(a.value, Qt::ISODate);
            if (stamp.isValid())
                return stamp.time() == QTime(0, 0) ? QVariant(stamp.date()) : QVariant(stamp);
            const QDate date = QDate::fromString(a.value, Qt::ISODate);
            if (date.isValid())
                return date;
            return textOrEmpty();
        }
        case ValueType::Time: {
            const QVariant time = durationTime(a.value);
            return time.isNull() ? textOrEmpty() : time;
        }
        case ValueType::Boolean:
            return a.value == QLatin1String("true") || a.value == QLatin1String("1");
        case ValueType::String:
            if (!a.value.isEmpty())
                return a.value;
            break;
        case ValueType::Other:
            break;
    }
    return textOrEmpty();
}

// The value of a table cell; the reader stands on its start element and ends on its end.
QVariant readCell(QXmlStreamReader &reader) {
    const QXmlStreamAttributes x = reader.attributes();
    CellAttributes a;
    const QByteArray calcType = x.value(QLatin1String("calcext:value-type")).toUtf8();
    QByteArray type = x.value(QLatin1String("office:value-type")).toUtf8();
    if (type.isEmpty())
        type = calcType;
    a.type = valueType(std::string_view(type.constData(), size_t(type.size())));
    a.error = calcType == "error";
    if (const char *name = valueAttribute(a.type))
        a.value = x.value(QLatin1String(name)).toString();
    a.formula = x.hasAttribute(QLatin1String("table:formula"));
    QString text;
    bool firstParagraph = true;
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() == QLatin1String("p") || reader.name() == QLatin1String("h")) {
                if (!firstParagraph)
                    text.append(QLatin1Char('\n'));
                firstParagraph = false;
                appendParagraph(reader, &text);
            } else {
                // Notes, shapes and nested tables belong to no value.
                reader.skipCurrentElement();
            }
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    return cellValue(a, [&] { return text; });
}

// A row's filled cells (column, value), repeated rowRepeat times from row on.
using RowCells = std::vector<std::pair<qint64, QVariant>>;

bool storeRow(SheetBuilder &builder, qint64 row, qint64 rowRepeat, const RowCells &cells,
              QString *error) {
    if (cells.empty())
        return true;
    for (qint64 r = row; r < row + rowRepeat; ++r) {
        for (const auto &cell : cells) {
            if (!builder.set(r, cell.first, cell.second)) {
                *error = builder.error();
                return false;
            }
        }
    }
    return true;
}

// The same reading with PlainXmlScanner, for content.xml held in memory: NotPlain when the part
// holds anything the scanner does not take, and QXmlStreamReader reads it instead.
enum class Plain { Done, Failed, NotPlain };

qint64 plainRepeat(QByteArrayView value) {
    bool ok = false;
    const qint64 n = QByteArray(value.data(), value.size()).toLongLong(&ok);
    return ok && n >= 1 ? std::min<qint64>(n, 4 * qint64(MaxRows)) : 1;
}

QString plainAttribute(PlainXmlScanner &xml, const char *name) {
    const QByteArrayView value = xml.attribute(QLatin1StringView(name));
    return QString::fromUtf8(value.data(), value.size());
}

bool plainParagraph(PlainXmlScanner &xml, std::string *text) {
    int depth = 1;
    while (depth > 0) {
        switch (xml.next()) {
            case PlainXmlScanner::Text:
                text->append(xml.text());
                break;
            case PlainXmlScanner::StartElement: {
                const QLatin1StringView name = xml.name();
                if (name == QLatin1StringView("s")) {
                    const qint64 n = plainRepeat(xml.attribute(QLatin1StringView("text:c")));
                    text->append(size_t(std::min<qint64>(n, 1000)), ' ');
                } else if (name == QLatin1StringView("tab")) {
                    text->push_back('\t');
                } else if (name == QLatin1StringView("line-break")) {
                    text->push_back('\n');
                } else if (name != QLatin1StringView("annotation") &&
                           name != QLatin1StringView("note")) {
                    ++depth;
                    break;
                }
                if (!xml.skipCurrentElement())
                    return false;
                break;
            }
            case PlainXmlScanner::EndElement:
                --depth;
                break;
            default:
                return false;
        }
    }
    return true;
}

// The value of the cell whose start element the scanner stands on; false when not plain.
bool plainCell(PlainXmlScanner &xml, std::string *textBuffer, QVariant *value) {
    CellAttributes a;
    const auto view = [](QByteArrayView bytes) {
        return std::string_view(bytes.data(), size_t(bytes.size()));
    };
    // Decoded attribute values last only to the next attribute() call: each is used at once.
    const std::string_view calcType = view(xml.attribute(QLatin1StringView("calcext:value-type")));
    a.error = calcType == "error";
    const std::string_view type = view(xml.attribute(QLatin1StringView("office:value-type")));
    a.type = valueType(type.empty() ? view(xml.attribute(QLatin1StringView("calcext:value-type")))
                                    : type);
    // Only the value attribute of the cell's type is read (the others decide nothing).
    if (const char *name = valueAttribute(a.type)) {
        const QByteArrayView value = xml.attribute(QLatin1StringView(name));
        if (a.type == ValueType::Number)
            a.number = plainNumber(value);
        if (!a.number)
            a.value = QString::fromUtf8(value.data(), value.size());
    }
    a.formula = !xml.attribute(QLatin1StringView("table:formula")).isEmpty();
    std::string &text = *textBuffer;
    text.clear();
    bool firstParagraph = true;
    for (int depth = 1; depth > 0;) {
        switch (xml.next()) {
            case PlainXmlScanner::StartElement:
                if (xml.name() == QLatin1StringView("p") || xml.name() == QLatin1StringView("h")) {
                    if (!firstParagraph)
                        text.push_back('\n');
                    firstParagraph = false;
                    if (!plainParagraph(xml, &text))
                        return false;
                } else if (!xml.skipCurrentElement()) {
                    return false;
                }
                break;
            case PlainXmlScanner::EndElement:
                --depth;
                break;
            case PlainXmlScanner::Text:
                break;
            default:
                return false;
        }
    }
    *value = cellValue(a, [&] { return QString::fromUtf8(text.data(), qsizetype(text.size())); });
    return true;
}

Plain plainTable(PlainXmlScanner &xml, SheetBuilder &builder, QString *error) {
    qint64 row = 0;
    // Kept from row to row and cell to cell, so that their memory is reused.
    RowCells cells;
    std::string text;
    for (int depth = 1; depth > 0;) {
        const PlainXmlScanner::Token token = xml.next();
        if (token == PlainXmlScanner::EndElement) {
            --depth;
            continue;
        }
        if (token == PlainXmlScanner::Text)
            continue;
        if (token != PlainXmlScanner::StartElement)
            return Plain::NotPlain;
        const QLatin1StringView name = xml.name();
        if (name == QLatin1StringView("table-row")) {
            const qint64 rowRepeat =
                plainRepeat(xml.attribute(QLatin1StringView("table:number-rows-repeated")));
            cells.clear();
            qint64 column = 0;
            for (bool inRow = true; inRow;) {
                const PlainXmlScanner::Token t = xml.next();
                if (t == PlainXmlScanner::EndElement) {
                    inRow = false;
                    continue;
                }
                if (t == PlainXmlScanner::Text)
                    continue;
                if (t != PlainXmlScanner::StartElement)
                    return Plain::NotPlain;
                const bool covered = xml.name() == QLatin1StringView("covered-table-cell");
                if (xml.name() != QLatin1StringView("table-cell") && !covered) {
                    if (!xml.skipCurrentElement())
                        return Plain::NotPlain;
                    continue;
                }
                const qint64 columnRepeat =
                    plainRepeat(xml.attribute(QLatin1StringView("table:number-columns-repeated")));
                QVariant value;
                if (!plainCell(xml, &text, &value))
                    return Plain::NotPlain;
                // A cell hidden under a merged cell reads as empty, as in the worksheet's view.
                if (!covered && !value.isNull()) {
                    for (qint64 c = column; c < column + columnRepeat && c < MaxColumns; ++c)
                        cells.emplace_back(c, value);
                }
                column += columnRepeat;
            }
            if (!storeRow(builder, row, rowRepeat, cells, error))
                return Plain::Failed;
            row += rowRepeat;
        } else if (name == QLatin1StringView("table-header-rows") ||
                   name == QLatin1StringView("table-rows") ||
                   name == QLatin1StringView("table-row-group")) {
            ++depth;
        } else if (!xml.skipCurrentElement()) {
            return Plain::NotPlain;
        }
    }
    return Plain::Done;
}

Plain plainDocument(const QByteArray &part, Sheets *sheets, bool *inSpreadsheet, QString *error) {
    PlainXmlScanner xml(part);
    for (;;) {
        switch (xml.next()) {
            case PlainXmlScanner::EndDocument:
                return Plain::Done;
            case PlainXmlScanner::StartElement:
                if (xml.name() == QLatin1StringView("spreadsheet")) {
                    *inSpreadsheet = true;
                } else if (*inSpreadsheet && xml.name() == QLatin1StringView("table")) {
                    SheetBuilder builder(plainAttribute(xml, "table:name"));
                    const Plain table = plainTable(xml, builder, error);
                    if (table != Plain::Done)
                        return table;
                    sheets->append(builder.take());
                }
                break;
            case PlainXmlScanner::EndElement:
            case PlainXmlScanner::Text:
                break;
            default:
                return Plain::NotPlain;
        }
    }
}

// One table:table element into builder; the reader stands on its start element.
bool readTable(QXmlStreamReader &reader, SheetBuilder &builder, QString *error) {
    qint64 row = 0;
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement()) {
            --depth;
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const auto name = reader.name();
        if (name == QLatin1String("table-row")) {
            const qint64 rowRepeat =
                repeatCount(reader.attributes(), QLatin1String("table:number-rows-repeated"));
            RowCells cells;
            qint64 column = 0;
            while (!reader.atEnd()) {
                reader.readNext();
                if (reader.isEndElement())
                    break;
                if (!reader.isStartElement())
                    continue;
                const bool covered = reader.name() == QLatin1String("covered-table-cell");
                if (reader.name() != QLatin1String("table-cell") && !covered) {
                    reader.skipCurrentElement();
                    continue;
                }
                const qint64 columnRepeat = repeatCount(
                    reader.attributes(), QLatin1String("table:number-columns-repeated"));
                // A cell hidden under a merged cell reads as empty, as in the worksheet's view.
                QVariant value = readCell(reader);
                if (covered)
                    value = QVariant();
                if (!value.isNull()) {
                    for (qint64 c = column; c < column + columnRepeat && c < MaxColumns; ++c)
                        cells.emplace_back(c, value);
                }
                column += columnRepeat;
            }
            if (!storeRow(builder, row, rowRepeat, cells, error))
                return false;
            row += rowRepeat;
        } else if (name == QLatin1String("table-header-rows") ||
                   name == QLatin1String("table-rows") ||
                   name == QLatin1String("table-row-group")) {
            ++depth;
        } else {
            reader.skipCurrentElement();
        }
    }
    return true;
}

}  // namespace

std::optional<Sheets> readOds(const QByteArray &contents, QString *error) {
    ZipPackage package(contents);
    switch (package.openResult()) {
        case ZipPackage::OpenResult::NotZip:
            *error = QStringLiteral(
                "它不是OpenDocument电子表格（.ods），可能是其它类型的文件被改成了这个扩展名。");
            return std::nullopt;
        case ZipPackage::OpenResult::Encrypted:
            *error = QStringLiteral(
                "它不是OpenDocument电子表格（."
                "ods），可能是设有密码的Excel工作簿被改成了这个扩展名。");
            return std::nullopt;
        case ZipPackage::OpenResult::Damaged:
            *error = damagedText(QStringLiteral("压缩包不完整"));
            return std::nullopt;
        case ZipPackage::OpenResult::Ok:
            break;
    }
    if (!package.contains(QStringLiteral("content.xml"))) {
        *error = QStringLiteral(
            "它不是OpenDocument电子表格（.ods），可能是其它类型的文件被改成了这个扩展名。");
        return std::nullopt;
    }
    // A spreadsheet saved with a password keeps its parts encrypted, listed in the manifest.
    if (package.contains(QStringLiteral("META-INF/manifest.xml"))) {
        QString ignored;
        const auto manifest = package.read(QStringLiteral("META-INF/manifest.xml"), &ignored);
        if (manifest && manifest->contains("encryption-data")) {
            *error = QStringLiteral("文件设有打开密码（已加密）。请先取消密码并保存，再转换。");
            return std::nullopt;
        }
    }
    // content.xml up to PlainPartBytes is read whole with the fast plain scanner; a larger one
    // (or one the scanner does not take) as it is unpacked, so that only the cells are held.
    if (package.size(QStringLiteral("content.xml")) <= PlainPartBytes) {
        const auto xml = package.read(QStringLiteral("content.xml"), error);
        if (!xml)
            return std::nullopt;
        Sheets sheets;
        bool inSpreadsheet = false;
        switch (plainDocument(*xml, &sheets, &inSpreadsheet, error)) {
            case Plain::Failed:
                return std::nullopt;
            case Plain::Done:
                if (!inSpreadsheet) {
                    *error = QStringLiteral(
                        "它不是OpenDocument电子表格（."
                        "ods），可能是其它类型的文件被改成了这个扩展名。");
                    return std::nullopt;
                }
                return sheets;
            case Plain::NotPlain:
                break;
        }
    }
    const auto content = package.stream(QStringLiteral("content.xml"), error);
    if (!content)
        return std::nullopt;
    QXmlStreamReader reader(content.get());
    Sheets sheets;
    bool inSpreadsheet = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isDTD()) {
            *error = ZipPackage::documentTypeText();
            return std::nullopt;
        }
        if (reader.isStartElement()) {
            if (reader.name() == QLatin1String("spreadsheet")) {
                inSpreadsheet = true;
            } else if (inSpreadsheet && reader.name() == QLatin1String("table")) {
                SheetBuilder builder(
                    reader.attributes().value(QLatin1String("table:name")).toString());
                if (!readTable(reader, builder, error))
                    return std::nullopt;
                sheets.append(builder.take());
            }
        }
    }
    if (content->tooLarge()) {
        *error = tooLargeText();
        return std::nullopt;
    }
    if (reader.hasError() || content->failed()) {
        *error = damagedText(QStringLiteral("content.xml：") + reader.errorString());
        return std::nullopt;
    }
    if (!inSpreadsheet) {
        *error = QStringLiteral(
            "它不是OpenDocument电子表格（.ods），可能是其它类型的文件被改成了这个扩展名。");
        return std::nullopt;
    }
    return sheets;
}

}  // namespace WorkbookReaders
