// .ods spreadsheets: content.xml of the zip package, read with QXmlStreamReader.

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <QXmlStreamReader>

#include "jury/conversion/workbookreaders.h"
#include "jury/conversion/zippackage.h"

namespace WorkbookReaders {

namespace {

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
    if (hours >= 24 || minutes >= 60 || seconds >= 60)
        return QVariant();
    return QTime(int(hours), int(minutes), int(seconds));
}

// The value of a table cell; the reader stands on its start element and ends on its end.
QVariant readCell(QXmlStreamReader &reader) {
    const QXmlStreamAttributes a = reader.attributes();
    QString type = a.value(QLatin1String("office:value-type")).toString();
    const auto calcType = a.value(QLatin1String("calcext:value-type"));
    if (type.isEmpty())
        type = calcType.toString();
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
    // Error values (#DIV/0! and the like) read as empty cells: marked as errors, or formulas that
    // show an error (some programs store a placeholder 0 beside it).
    if (calcType == QLatin1String("error") ||
        (a.hasAttribute(QLatin1String("table:formula")) && isErrorText(text)))
        return QVariant();
    if (type == QLatin1String("float") || type == QLatin1String("percentage") ||
        type == QLatin1String("currency")) {
        bool ok = false;
        const double number = a.value(QLatin1String("office:value")).toDouble(&ok);
        return ok ? QVariant(number) : (text.isEmpty() ? QVariant() : QVariant(text));
    }
    if (type == QLatin1String("date")) {
        const QString value = a.value(QLatin1String("office:date-value")).toString();
        const QDateTime stamp = QDateTime::fromString(value, Qt::ISODate);
        if (stamp.isValid())
            return stamp.time() == QTime(0, 0) ? QVariant(stamp.date()) : QVariant(stamp);
        const QDate date = QDate::fromString(value, Qt::ISODate);
        if (date.isValid())
            return date;
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    if (type == QLatin1String("time")) {
        const QVariant time = durationTime(a.value(QLatin1String("office:time-value")).toString());
        return time.isNull() && !text.isEmpty() ? QVariant(text) : time;
    }
    if (type == QLatin1String("boolean")) {
        const auto value = a.value(QLatin1String("office:boolean-value"));
        return value == QLatin1String("true") || value == QLatin1String("1");
    }
    if (type == QLatin1String("string")) {
        const QString value = a.value(QLatin1String("office:string-value")).toString();
        if (!value.isEmpty())
            return value;
    }
    return text.isEmpty() ? QVariant() : QVariant(text);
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
            QVector<QPair<qint64, QVariant>> cells;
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
                        cells.append({c, value});
                }
                column += columnRepeat;
            }
            if (!cells.isEmpty()) {
                for (qint64 r = row; r < row + rowRepeat; ++r) {
                    for (const auto &cell : cells) {
                        if (!builder.set(r, cell.first, cell.second)) {
                            *error = builder.error();
                            return false;
                        }
                    }
                }
            }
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
    // content.xml is read as it is unpacked: only the cells are held, never the whole part.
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
