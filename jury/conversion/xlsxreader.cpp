// .xlsx workbooks: the zip package's workbook, shared strings, styles and worksheets. The large
// parts (worksheets and shared strings) are read with PlainXmlScanner when they are plain XML, as
// they are when spreadsheet programs write them, and with QXmlStreamReader otherwise; the small
// ones always with QXmlStreamReader.

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <QXmlStreamReader>
#include <charconv>

#include "jury/conversion/plainxmlscanner.h"
#include "jury/conversion/workbookreaders.h"
#include "jury/conversion/zippackage.h"

namespace WorkbookReaders {

namespace {

// Returns the folder of a part path with its trailing slash, or an empty string for a part at the
// package root: "xl/workbook.xml" gives "xl/" and "workbook.xml" gives "". readXlsx uses it as the
// base for the workbook's relationship targets and to find the workbook's .rels part.
QString packageFolder(const QString &part) {
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target relative to the folder of the part that names it.
QString resolveTarget(const QString &baseFolder, const QString &target) {
    // A target starting with '/' is taken from the package root; any other target is joined to the
    // base folder. The pieces are then normalised, so base "xl/worksheets/" with target
    // "../sharedStrings.xml" gives "xl/sharedStrings.xml". A ".." with nothing left to remove is
    // dropped rather than climbing above the root, and empty and "." pieces vanish, so
    // "xl//./a.xml" becomes "xl/a.xml".
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : baseFolder + target;
    QStringList parts;
    for (const QString &piece : path.split(QLatin1Char('/'))) {
        if (piece == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (!piece.isEmpty() && piece != QLatin1String("."))
            parts.append(piece);
    }
    return parts.join(QLatin1Char('/'));
}

// One entry of a .rels part: the relationship type URI, which readXlsx matches by its ending, and
// the target already resolved to a full part path.
struct Relationship {
    QString type;
    QString target;
};

// Maps each relationship Id to its type and resolved target. External targets are left out, since
// they name no part in the package. A repeated Id keeps the later entry, because QHash::insert
// replaces. An XML error ends the loop quietly and returns what was read before it, so a damaged
// .rels part shows up later as missing parts rather than as an error here.
QHash<QString, Relationship> readRelationships(const QByteArray &xml, const QString &baseFolder) {
    QHash<QString, Relationship> relations;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("Relationship")) {
            const QXmlStreamAttributes a = reader.attributes();
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            relations.insert(
                a.value(QLatin1String("Id")).toString(),
                {a.value(QLatin1String("Type")).toString(),
                 resolveTarget(baseFolder, a.value(QLatin1String("Target")).toString())});
        }
    }
    return relations;
}

// Excel writes characters that XML cannot hold (and "_x" itself) as _xHHHH_.
QString decodeEscapes(QString text) {
    // Text without "_x" cannot hold an escape, so it is returned unchanged without building a
    // copy.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape needs seven characters: '_', 'x', four hex digits and '_'. So i + 6 must still
        // fall inside the text. "_x000D_" becomes the character U+000D, and i then skips the six
        // characters after the first; any '_' that does not start such an escape is copied as it
        // is.
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') &&
            text[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            // A candidate is decoded only when its four characters parse as hex and hold no '+' or
            // '-' sign. Otherwise its '_' is copied and scanning goes on. Example: "_x005F_x0041_"
            // gives "_x0041_", because the first escape yields '_' and the rest is copied
            // literally.
            const uint code = QStringView(text).sliced(i + 2, 4).toUInt(&ok, 16);
            if (ok && !QStringView(text).sliced(i + 2, 4).contains(QLatin1Char('+')) &&
                !QStringView(text).sliced(i + 2, 4).contains(QLatin1Char('-'))) {
                out.append(QChar(char16_t(code)));
                i += 6;
                continue;
            }
        }
        out.append(text[i]);
    }
    return out;
}

// Text of a string item (<si> or <is>): its <t> elements, phonetic runs left out.
QString readStringItem(QXmlStreamReader &reader) {
    // The item's own element name (si or is) ends the loop, so text from every <t> inside it,
    // including rich-text runs, is joined in document order. The phonetic counter rises at each
    // rPh start and falls at its end, so <t> elements inside a phonetic run add nothing at any
    // depth. readElementText consumes each <t> through its end tag, so the loop never sees a </t>.
    const QString end = reader.name().toString();
    QString text;
    int phonetic = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (reader.name() == QLatin1String("t") && phonetic == 0)
                text += reader.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (reader.isEndElement()) {
            if (reader.name() == QLatin1String("rPh"))
                --phonetic;
            else if (reader.name() == end)
                break;
        }
    }
    // Escapes are decoded once, over the joined text.
    return decodeEscapes(text);
}

// For each cell style (xf index), whether it shows a date or time.
QVector<bool> readDateStyles(const QByteArray &xml) {
    // Custom number formats from numFmt map their id to a format code. Each xf inside cellXfs then
    // adds one flag, so a flag's index is the style index that cells give in their s attribute. A
    // custom code wins over the built-in format with the same id. xf elements outside cellXfs are
    // ignored, because inCellXfs is only true between the cellXfs tags.
    QHash<int, QString> customFormats;
    QVector<bool> dateStyles;
    QXmlStreamReader reader(xml);
    bool inCellXfs = false;
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            const QXmlStreamAttributes a = reader.attributes();
            if (name == QLatin1String("numFmt")) {
                customFormats.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                     a.value(QLatin1String("formatCode")).toString());
            } else if (name == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (name == QLatin1String("xf") && inCellXfs) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                dateStyles.append(customFormats.contains(id) ? isDateFormatCode(customFormats[id])
                                                             : isBuiltInDateFormat(id));
                // The list stops growing past one million styles, which bounds the memory a huge
                // styles part can take. Cells with a later style index fall outside the list and
                // read as plain numbers.
                if (dateStyles.size() > 1'000'000)
                    break;
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return dateStyles;
}

// "BC12" → column 54, row 11 (0-based); false when the text is not a cell reference.
bool parseReference(QStringView ref, qint64 *row, qint64 *column) {
    // Letters build the 1-based column in base 26: "BC" is 2 × 26 + 3 = 55, so column 54. The
    // value is checked against 16384 after every letter, which also keeps it from overflowing.
    // Only ASCII letters count, so a '$' or any other character ends the letters and then fails
    // the digit test.
    qint64 c = 0;
    int i = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (c > 16384)
            return false;
        ++i;
    }
    // A reference needs at least one letter and at least one character after the letters, so both
    // "12" and "BC" are refused.
    if (i == 0 || i == ref.size())
        return false;
    // Row digits must be ASCII and are checked against MaxRows after each digit, so long digit
    // runs cannot overflow. Row 0 is refused, and the outputs are written, 0-based, only when
    // every check passes.
    qint64 r = 0;
    for (; i < ref.size(); ++i) {
        if (!ref[i].isDigit() || ref[i].unicode() >= 128)
            return false;
        r = r * 10 + (ref[i].unicode() - '0');
        if (r > MaxRows)
            return false;
    }
    if (r == 0)
        return false;
    *row = r - 1;
    *column = c - 1;
    return true;
}

// parseReference on the UTF-8 bytes of a reference: the same result, as a reference holds only
// ASCII letters and digits.
bool parseReference(QByteArrayView ref, qint64 *row, qint64 *column) {
    // Lower-case letters count like upper-case ones, as toUpper makes them in the QString version.
    // Bytes of a non-ASCII character are neither letters nor digits, so they end the letters or
    // fail the digit test, matching the QString version's below-128 checks.
    qint64 c = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char letter = ref[i];
        if (letter >= 'a' && letter <= 'z')
            c = c * 26 + (letter - 'a' + 1);
        else if (letter >= 'A' && letter <= 'Z')
            c = c * 26 + (letter - 'A' + 1);
        else
            break;
        if (c > 16384)
            return false;
    }
    if (i == 0 || i == ref.size())
        return false;
    qint64 r = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9')
            return false;
        r = r * 10 + (ref[i] - '0');
        if (r > MaxRows)
            return false;
    }
    if (r == 0)
        return false;
    *row = r - 1;
    *column = c - 1;
    return true;
}

// Workbook-wide data that every sheet's cells need: the shared string table indexed by an s cell's
// value, one date flag per cell style index, and whether serial numbers use the 1904 date system.
// readXlsx fills it before any worksheet is read.
struct WorkbookStyle {
    QStringList sharedStrings;
    QVector<bool> dateStyles;
    bool system1904 = false;
};

QVariant numberValue(double number, int style, const WorkbookStyle &book) {
    // A number becomes a date only when its style index lies inside the flag list and is flagged.
    // A negative or too large index, or a null serialDate result, leaves the plain number.
    if (style >= 0 && style < book.dateStyles.size() && book.dateStyles[style]) {
        const QVariant date = serialDate(number, book.system1904);
        if (!date.isNull())
            return date;
    }
    return number;
}

QVariant numberCell(const QString &text, int style, const WorkbookStyle &book) {
    bool ok = false;
    // Surrounding whitespace is trimmed before parsing. Text that is not a number stays as text,
    // and an empty value becomes an empty QVariant.
    const double number = text.trimmed().toDouble(&ok);
    if (!ok)
        return text.isEmpty() ? QVariant() : QVariant(text);
    return numberValue(number, style, book);
}

// The value of a cell from its type (the t attribute), style and contents. False with *error
// when a shared string index is not in the table.
bool cellValue(QStringView type, int style, const QString &valueText, bool hasValue,
               const QString &inlineText, bool hasInline, const WorkbookStyle &book, QVariant *cell,
               QString *error) {
    QVariant value;
    // For type s the value is an index into the shared strings. Empty or whitespace-only <v> means
    // no string. An index that is not a number or falls outside the table is an error: with three
    // shared strings, "3" fails and "2" gives the last one.
    if (type == QLatin1String("s")) {
        // <v/>: a cell that refers to no string is empty.
        hasValue = hasValue && !valueText.trimmed().isEmpty();
        bool ok = false;
        const int index = valueText.trimmed().toInt(&ok);
        if (hasValue && (!ok || index < 0 || index >= book.sharedStrings.size())) {
            *error = damagedText(QStringLiteral("共享字符串 %1").arg(valueText));
            return false;
        }
        if (hasValue)
            value = book.sharedStrings[index];
    } else if (type == QLatin1String("inlineStr")) {
        // For an inline string, the <is> element's text comes first and the <v> text is used only
        // without one; both have their escapes decoded.
        if (hasInline)
            value = decodeEscapes(inlineText);
        else if (hasValue)
            value = decodeEscapes(valueText);
    } else if (type == QLatin1String("str")) {
        if (hasValue)
            value = decodeEscapes(valueText);
    } else if (type == QLatin1String("b")) {
        // For type b, any trimmed value other than "0" reads as true, so "1" gives true and "0"
        // false.
        if (hasValue)
            value = valueText.trimmed() != QLatin1String("0");
    } else if (type == QLatin1String("e")) {
        // Error values (#DIV/0! and the like) read as empty cells.
    } else if (type == QLatin1String("d")) {
        // For type d, an ISO date-time at exactly midnight becomes a date alone and any other
        // becomes a date-time. A bare ISO time becomes a time of day, and text matching neither is
        // kept as text.
        QDateTime stamp = QDateTime::fromString(valueText.trimmed(), Qt::ISODate);
        const QTime time = QTime::fromString(valueText.trimmed(), Qt::ISODateWithMs);
        if (stamp.isValid())
            value = stamp.time() == QTime(0, 0) ? QVariant(stamp.date()) : QVariant(stamp);
        else if (time.isValid())
            value = time;  // a time of day alone
        else if (!valueText.isEmpty())
            value = valueText;
    } else if (hasValue) {
        // No type, "n" or any unrecognised type goes through numberCell, and only when the cell
        // had a <v>.
        value = numberCell(valueText, style, book);
    }
    // Any branch can yield empty text; it becomes an empty value, so such a cell counts as empty
    // whatever its type.
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        value = QVariant();
    *cell = value;
    return true;
}

bool readWorksheet(const QByteArray &xml, const WorkbookStyle &book, SheetBuilder &builder,
                   QString *error) {
    // Row and column start at -1. A row element sets the row from its 1-based r attribute, or
    // without a usable one to the previous row plus one, and resets the column. A cell without r
    // goes one column right of the previous cell: in <row r="5"><c r="C5"/><c/></row> the second
    // cell is row 4, column 3. Cells before any row element go to row 0.
    QXmlStreamReader reader(xml);
    qint64 row = -1;
    qint64 column = -1;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError())
            break;
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("row")) {
            bool ok = false;
            const qint64 r = reader.attributes().value(QLatin1String("r")).toLongLong(&ok);
            row = ok && r >= 1 ? r - 1 : row + 1;
            column = -1;
            continue;
        }
        if (reader.name() != QLatin1String("c"))
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        qint64 cellRow = row < 0 ? 0 : row;
        qint64 cellColumn = column + 1;
        const QStringView ref = a.value(QLatin1String("r"));
        if (!ref.isEmpty()) {
            qint64 r = 0;
            qint64 c = 0;
            if (!parseReference(ref, &r, &c)) {
                *error = damagedText(QStringLiteral("单元格 %1").arg(ref.toString()));
                return false;
            }
            cellRow = r;
            cellColumn = c;
        }
        row = cellRow;
        column = cellColumn;
        const QStringView type = a.value(QLatin1String("t"));
        bool styleOk = false;
        // A missing or unreadable s attribute means style 0.
        int style = a.value(QLatin1String("s")).toInt(&styleOk);
        if (!styleOk)
            style = 0;
        QString valueText;
        bool hasValue = false;
        QString inlineText;
        bool hasInline = false;
        // The cell's children are read up to </c>: <v> gives the value text and <is> an inline
        // string. Any other child, such as a formula, is skipped whole, so its contents cannot be
        // taken for the value.
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement()) {
                if (reader.name() == QLatin1String("v")) {
                    valueText = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                    hasValue = true;
                } else if (reader.name() == QLatin1String("is")) {
                    inlineText = readStringItem(reader);
                    hasInline = true;
                } else {
                    reader.skipCurrentElement();
                }
            } else if (reader.isEndElement() && reader.name() == QLatin1String("c")) {
                break;
            }
            if (reader.hasError())
                break;
        }
        QVariant value;
        // An unusable shared string index or a builder refusal ends the read with *error set; for
        // refusals the builder's own message is used.
        if (!cellValue(type, style, valueText, hasValue, inlineText, hasInline, book, &value,
                       error))
            return false;
        if (!builder.set(cellRow, cellColumn, value)) {
            *error = builder.error();
            return false;
        }
    }
    // A parse error ends the outer loop and is reported here as a damaged part. Cells set before
    // it stay in the builder, but readXlsx then returns no sheets.
    if (reader.hasError()) {
        *error = damagedText(reader.errorString());
        return false;
    }
    return true;
}

// What reading a part with PlainXmlScanner gave: its contents, a refusal with the error text
// set, or a part that is not plain XML and is read with QXmlStreamReader instead.
enum class PlainRead { Done, Failed, NotPlain };

// True only for 1 to maxLength ASCII digits. The callers' limits keep digitsValue exact: 18 digits
// stay below 10^18, inside qint64, and 9 digits stay below 10^9, inside int.
bool isDigits(QByteArrayView bytes, qsizetype maxLength) {
    if (bytes.isEmpty() || bytes.size() > maxLength)
        return false;
    for (const char c : bytes) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

qint64 digitsValue(QByteArrayView digits) {
    qint64 value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// An attribute as QStringView::toLongLong and toInt read it; plain digits directly.
qint64 longLongOf(QByteArrayView bytes, bool *ok) {
    // Plain digits up to 18 long are converted directly. Anything else, such as a sign, whitespace
    // or more digits, goes through QString, so the value and the ok flag match the readWorksheet
    // path.
    if (isDigits(bytes, 18)) {
        *ok = true;
        return digitsValue(bytes);
    }
    return QString::fromUtf8(bytes).toLongLong(ok);
}

int intOf(QByteArrayView bytes, bool *ok) {
    // The same for an int, with nine digits as the limit for direct conversion.
    if (isDigits(bytes, 9)) {
        *ok = true;
        return int(digitsValue(bytes));
    }
    return QString::fromUtf8(bytes).toInt(ok);
}

// A number in the form spreadsheet programs write (-12.5, 3), read exactly as QString::toDouble
// reads it (both round correctly); false for any other form, which goes through QString.
bool plainNumber(const std::string &text, double *number) {
    // Accepts an optional '-', 1 to 15 whole digits and, after one '.', 1 to 15 fraction digits.
    // "-12.5" passes with two whole digits and one fraction digit. ".5", "5.", "1E-3", "+3", " 3"
    // and a second '.' are refused and left to cellValue.
    const char *p = text.data();
    const char *end = p + text.size();
    const char *digits = p + (p < end && *p == '-');
    qsizetype whole = 0;
    qsizetype fraction = -1;
    for (const char *q = digits; q < end; ++q) {
        if (*q == '.' && fraction < 0) {
            fraction = 0;
        } else if (*q >= '0' && *q <= '9') {
            fraction < 0 ? ++whole : ++fraction;
        } else {
            return false;
        }
    }
    if (whole == 0 || whole > 15 || fraction == 0 || fraction > 15)
        return false;
    // from_chars must consume the whole text. A result of zero is refused too, so "0" and "-0.0"
    // go through cellValue.
    const auto result = std::from_chars(p, end, *number);
    return result.ec == std::errc() && result.ptr == end && *number != 0;
}

// Text of a string item (<si> or <is>) as readStringItem gives it, in UTF-8.
bool readPlainStringItem(PlainXmlScanner &xml, std::string *text) {
    // Follows the same walk as readStringItem: the item's own end tag returns true, rPh depth is
    // counted, and only <t> text outside phonetic runs is read. Any token other than a start, end
    // or text token, including the end of the document or an unsupported construct, returns false,
    // and the caller then reads the part with QXmlStreamReader.
    const QLatin1StringView end = xml.name();
    text->clear();
    int phonetic = 0;
    for (;;) {
        switch (xml.next()) {
            case PlainXmlScanner::StartElement:
                if (xml.name() == QLatin1StringView("rPh"))
                    ++phonetic;
                else if (xml.name() == QLatin1StringView("t") && phonetic == 0 &&
                         !xml.readElementText(text))
                    return false;
                break;
            case PlainXmlScanner::EndElement:
                if (xml.name() == QLatin1StringView("rPh"))
                    --phonetic;
                else if (xml.name() == end)
                    return true;
                break;
            case PlainXmlScanner::Text:
                break;
            default:
                return false;
        }
    }
}

QString fromUtf8(const std::string &text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Appends each <si> item's text, escapes decoded, in order, so a string's list index is the index
// s cells give. Only Done or NotPlain is returned; after NotPlain the list holds a partial table,
// which readXlsx clears before reading the part again.
PlainRead readPlainSharedStrings(const QByteArray &part, QStringList *strings) {
    PlainXmlScanner xml(part);
    std::string text;
    for (;;) {
        switch (xml.next()) {
            case PlainXmlScanner::EndDocument:
                return PlainRead::Done;
            case PlainXmlScanner::Unsupported:
                return PlainRead::NotPlain;
            case PlainXmlScanner::StartElement:
                if (xml.name() == QLatin1StringView("si")) {
                    if (!readPlainStringItem(xml, &text))
                        return PlainRead::NotPlain;
                    strings->append(decodeEscapes(fromUtf8(text)));
                }
                break;
            default:
                break;
        }
    }
}

// The worksheet as readWorksheet reads it, cell by cell the same.
PlainRead readPlainWorksheet(const QByteArray &part, const WorkbookStyle &book,
                             SheetBuilder &builder, QString *error) {
    // Tracks row and column exactly as readWorksheet does, with longLongOf and intOf giving the
    // same numbers for the r and s attributes. Failed means a bad cell reference, shared string
    // index or builder refusal, with *error set. NotPlain can come after cells are already in the
    // builder, so readXlsx starts a fresh builder before rereading.
    PlainXmlScanner xml(part);
    qint64 row = -1;
    qint64 column = -1;
    std::string valueText;
    std::string inlineText;
    std::string type;
    for (;;) {
        const PlainXmlScanner::Token token = xml.next();
        if (token == PlainXmlScanner::EndDocument)
            return PlainRead::Done;
        if (token == PlainXmlScanner::Unsupported)
            return PlainRead::NotPlain;
        if (token != PlainXmlScanner::StartElement)
            continue;
        if (xml.name() == QLatin1StringView("row")) {
            bool ok = false;
            const qint64 r = longLongOf(xml.attribute(QLatin1StringView("r")), &ok);
            row = ok && r >= 1 ? r - 1 : row + 1;
            column = -1;
            continue;
        }
        if (xml.name() != QLatin1StringView("c"))
            continue;
        qint64 cellRow = row < 0 ? 0 : row;
        qint64 cellColumn = column + 1;
        const QByteArrayView ref = xml.attribute(QLatin1StringView("r"));
        if (!ref.isEmpty()) {
            qint64 r = 0;
            qint64 c = 0;
            if (!parseReference(ref, &r, &c)) {
                *error = damagedText(QStringLiteral("单元格 %1").arg(QString::fromUtf8(ref)));
                return PlainRead::Failed;
            }
            cellRow = r;
            cellColumn = c;
        }
        row = cellRow;
        column = cellColumn;
        const QByteArrayView typeView = xml.attribute(QLatin1StringView("t"));
        type.assign(typeView.data(), size_t(typeView.size()));
        bool styleOk = false;
        int style = intOf(xml.attribute(QLatin1StringView("s")), &styleOk);
        if (!styleOk)
            style = 0;
        valueText.clear();
        bool hasValue = false;
        inlineText.clear();
        bool hasInline = false;
        // Reads the children as readWorksheet does: <v> text, an <is> string item, and other
        // children skipped. Text tokens between them are ignored and the loop ends at </c>; any
        // other token makes the part not plain.
        for (bool inCell = true; inCell;) {
            switch (xml.next()) {
                case PlainXmlScanner::StartElement:
                    if (xml.name() == QLatin1StringView("v")) {
                        valueText.clear();
                        if (!xml.readElementText(&valueText))
                            return PlainRead::NotPlain;
                        hasValue = true;
                    } else if (xml.name() == QLatin1StringView("is")) {
                        if (!readPlainStringItem(xml, &inlineText))
                            return PlainRead::NotPlain;
                        hasInline = true;
                    } else if (!xml.skipCurrentElement()) {
                        return PlainRead::NotPlain;
                    }
                    break;
                case PlainXmlScanner::EndElement:
                    inCell = xml.name() != QLatin1StringView("c");
                    break;
                case PlainXmlScanner::Text:
                    break;
                default:
                    return PlainRead::NotPlain;
            }
        }
        QVariant value;
        double number = 0;
        // Fast path for an s cell whose value is one to nine digits and below the table size: the
        // string is taken directly. A number cell with no type or "n", whose text passes
        // plainNumber, goes straight to numberValue. Anything else, such as "<v/>", whitespace or
        // an index past the end, falls to cellValue, which gives the empty cell or the
        // damaged-file error.
        if (type == "s" && hasValue &&
            isDigits(QByteArrayView(valueText.data(), qsizetype(valueText.size())), 9) &&
            digitsValue(QByteArrayView(valueText.data(), qsizetype(valueText.size()))) <
                book.sharedStrings.size()) {
            // The usual shared string cell.
            value = book.sharedStrings[qsizetype(
                digitsValue(QByteArrayView(valueText.data(), qsizetype(valueText.size()))))];
            // Empty shared text becomes an empty value, as cellValue's last step does.
            if (value.toString().isEmpty())
                value = QVariant();
        } else if ((type.empty() || type == "n") && hasValue && plainNumber(valueText, &number)) {
            // The usual number cell.
            value = numberValue(number, style, book);
        } else if (!cellValue(QString::fromUtf8(type.data(), qsizetype(type.size())), style,
                              fromUtf8(valueText), hasValue, fromUtf8(inlineText), hasInline, book,
                              &value, error)) {
            // cellValue has already set *error, here for a shared string index it could not use.
            return PlainRead::Failed;
        }
        if (!builder.set(cellRow, cellColumn, value)) {
            *error = builder.error();
            return PlainRead::Failed;
        }
    }
}

// Prefixes the reader's message with the part name, so the error names the damaged part.
QString xmlDamaged(const QString &part, const QXmlStreamReader &reader) {
    return damagedText(part + QStringLiteral("：") + reader.errorString());
}

}  // namespace

// Each open failure gets its own message: a file that is not a zip, an encrypted file, or an
// incomplete package.
std::optional<Sheets> readXlsx(const QByteArray &contents, QString *error) {
    ZipPackage package(contents);
    switch (package.openResult()) {
        case ZipPackage::OpenResult::NotZip:
            *error = QStringLiteral(
                "它不是Excel工作簿（.xlsx），可能是其它类型的文件被改成了这个扩展名。");
            return std::nullopt;
        case ZipPackage::OpenResult::Encrypted:
            *error = QStringLiteral(
                "文件设有打开密码（已加密），或是旧版的Excel工作簿被改成了.xlsx扩展名。"
                "请先在Excel中取消密码并另存为.xlsx工作簿，再转换。");
            return std::nullopt;
        case ZipPackage::OpenResult::Damaged:
            *error = damagedText(QStringLiteral("压缩包不完整"));
            return std::nullopt;
        case ZipPackage::OpenResult::Ok:
            break;
    }

    // The workbook part named by the package relationships, usually xl/workbook.xml.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    // Without a root .rels part the default xl/workbook.xml is used; with one, a relation whose
    // type ends in officeDocument replaces it. A failed read leaves *error as the package set it.
    if (package.contains(QStringLiteral("_rels/.rels"))) {
        const auto rootRels = package.read(QStringLiteral("_rels/.rels"), error);
        if (!rootRels)
            return std::nullopt;
        for (const Relationship &rel : readRelationships(*rootRels, QString())) {
            if (rel.type.endsWith(QLatin1String("/officeDocument")))
                workbookPart = rel.target;
        }
    }
    // A package without the workbook part is some other zip file and gets the same message as a
    // file that is not a zip.
    if (!package.contains(workbookPart)) {
        *error =
            QStringLiteral("它不是Excel工作簿（.xlsx），可能是其它类型的文件被改成了这个扩展名。");
        return std::nullopt;
    }
    const QString workbookFolder = packageFolder(workbookPart);
    // The workbook's relationships live beside it in a _rels folder: "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels". Their targets resolve against the workbook's folder.
    const QString relsPart = workbookFolder + QStringLiteral("_rels/") +
                             workbookPart.mid(workbookFolder.size()) + QStringLiteral(".rels");
    QHash<QString, Relationship> relations;
    if (package.contains(relsPart)) {
        const auto rels = package.read(relsPart, error);
        if (!rels)
            return std::nullopt;
        relations = readRelationships(*rels, workbookFolder);
    }

    WorkbookStyle book;
    // Shared strings and styles are read before any worksheet, because cell values depend on both.
    // Other relation types and targets missing from the package are ignored. Without a styles part
    // no number reads as a date, and without shared strings every s cell with a value fails as
    // damaged.
    for (const Relationship &rel : relations) {
        if (rel.type.endsWith(QLatin1String("/sharedStrings")) && package.contains(rel.target)) {
            const auto xml = package.read(rel.target, error);
            if (!xml)
                return std::nullopt;
            if (readPlainSharedStrings(*xml, &book.sharedStrings) == PlainRead::Done)
                continue;
            // The plain pass may have appended part of the table before stopping, so the list is
            // emptied and the whole part is read again.
            book.sharedStrings.clear();
            QXmlStreamReader reader(*xml);
            while (!reader.atEnd()) {
                reader.readNext();
                if (reader.isStartElement() && reader.name() == QLatin1String("si"))
                    book.sharedStrings.append(readStringItem(reader));
            }
            if (reader.hasError()) {
                *error = xmlDamaged(rel.target, reader);
                return std::nullopt;
            }
        } else if (rel.type.endsWith(QLatin1String("/styles")) && package.contains(rel.target)) {
            const auto xml = package.read(rel.target, error);
            if (!xml)
                return std::nullopt;
            // readDateStyles reports no error; after a parse error it keeps the flags read before
            // it.
            book.dateStyles = readDateStyles(*xml);
        }
    }

    // The workbook part gives the date system and the sheet list, in workbook order.
    const auto workbookXml = package.read(workbookPart, error);
    if (!workbookXml)
        return std::nullopt;
    struct SheetEntry {
        QString name;
        QString part;
    };
    QVector<SheetEntry> entries;
    {
        QXmlStreamReader reader(*workbookXml);
        while (!reader.atEnd()) {
            reader.readNext();
            if (!reader.isStartElement())
                continue;
            const QXmlStreamAttributes a = reader.attributes();
            // Only the workbook's own properties: extensions (x15:workbookPr in extLst) carry
            // an element of the same name without the date system.
            if (reader.name() == QLatin1String("workbookPr") &&
                (reader.namespaceUri() ==
                     QLatin1String("http://schemas.openxmlformats.org/spreadsheetml/2006/main") ||
                 reader.namespaceUri() ==
                     QLatin1String("http://purl.oclc.org/ooxml/spreadsheetml/main"))) {
                // Only "1" and "true" set system1904; a missing attribute or any other value
                // leaves it false.
                const auto flag = a.value(QLatin1String("date1904"));
                book.system1904 = flag == QLatin1String("1") || flag == QLatin1String("true");
            } else if (reader.name() == QLatin1String("sheet")) {
                QString id;
                // The relationship id is matched by local name, so it is found whatever prefix the
                // relationships namespace has in this file.
                for (const QXmlStreamAttribute &attribute : a) {
                    if (attribute.name() == QLatin1String("id"))
                        id = attribute.value().toString();
                }
                // Chart sheets, dialog sheets and macro sheets hold no table.
                const auto relation = relations.constFind(id);
                // A sheet whose id names a relation of another type is left out. A sheet whose id
                // names no relation is still listed, with an empty part, and reads as an empty
                // sheet.
                if (relation != relations.cend() &&
                    !relation->type.endsWith(QLatin1String("/worksheet")))
                    continue;
                entries.append(
                    {a.value(QLatin1String("name")).toString(), relations.value(id).target});
            }
        }
        if (reader.hasError()) {
            *error = xmlDamaged(workbookPart, reader);
            return std::nullopt;
        }
    }

    Sheets sheets;
    // Each sheet is tried with PlainXmlScanner first. Failed ends the whole read with *error set.
    // NotPlain replaces the builder, so no cell from the abandoned pass remains, and the part is
    // read again with readWorksheet.
    for (const SheetEntry &entry : entries) {
        SheetBuilder builder(entry.name);
        // A sheet whose part is missing (a damaged package) reads as empty.
        if (!entry.part.isEmpty() && package.contains(entry.part)) {
            const auto xml = package.read(entry.part, error);
            if (!xml)
                return std::nullopt;
            const PlainRead plain = readPlainWorksheet(*xml, book, builder, error);
            if (plain == PlainRead::Failed)
                return std::nullopt;
            if (plain == PlainRead::NotPlain) {
                builder = SheetBuilder(entry.name);
                if (!readWorksheet(*xml, book, builder, error))
                    return std::nullopt;
            }
        }
        // Every listed sheet is appended, empty or not, so the result keeps the workbook's order
        // of worksheet entries.
        sheets.append(builder.take());
    }
    return sheets;
}

}  // namespace WorkbookReaders
