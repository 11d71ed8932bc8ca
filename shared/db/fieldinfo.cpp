/*
 * Converts between field types and the declared-type text kept in the SQLite schema.
 * declaredTypeOf writes one name per type, and fieldTypeFromDeclared parses a name with an
 * optional width against a table of synonyms. fieldTextLength counts text as TEXT(n) limits count
 * it.
 */
#include "shared/db/fieldinfo.h"

#include <QRegularExpression>

namespace {

// One accepted spelling and the field type it stands for.
struct TypeName {
    const char *name;
    FieldType type;
};

// Jet's type names and their synonyms; the first of each type is the one written to the schema
// (chosen so that SQLite's type affinity never turns a text into a number).
const TypeName typeNames[] = {
    {"TEXT", FieldType::Text},         {"CHAR", FieldType::Text},
    {"VARCHAR", FieldType::Text},      {"CHARACTER", FieldType::Text},
    {"STRING", FieldType::Text},       {"ALPHANUMERIC", FieldType::Text},
    {"NCHAR", FieldType::Text},        {"NVARCHAR", FieldType::Text},
    {"LONGTEXT", FieldType::Memo},     {"MEMO", FieldType::Memo},
    {"LONGCHAR", FieldType::Memo},     {"NOTE", FieldType::Memo},
    {"NTEXT", FieldType::Memo},        {"SINGLE", FieldType::Single},
    {"REAL", FieldType::Single},       {"FLOAT4", FieldType::Single},
    {"IEEESINGLE", FieldType::Single}, {"DOUBLE", FieldType::Double},
    {"FLOAT", FieldType::Double},      {"FLOAT8", FieldType::Double},
    {"IEEEDOUBLE", FieldType::Double}, {"NUMBER", FieldType::Double},
    {"BYTE", FieldType::Byte},         {"TINYINT", FieldType::Byte},
    {"INTEGER1", FieldType::Byte},     {"SMALLINT", FieldType::Integer},
    {"INTEGER", FieldType::Integer},   {"SHORT", FieldType::Integer},
    {"INTEGER2", FieldType::Integer},  {"LONG", FieldType::Long},
    {"INT", FieldType::Long},          {"INTEGER4", FieldType::Long},
    {"YESNO", FieldType::YesNo},       {"BIT", FieldType::YesNo},
    {"LOGICAL", FieldType::YesNo},     {"LOGICAL1", FieldType::YesNo},
    {"BOOLEAN", FieldType::YesNo},     {"DATETIME", FieldType::Date},
    {"DATE", FieldType::Date},         {"TIME", FieldType::Date},
    {"TIMESTAMP", FieldType::Date},
};

}  // namespace

// Each name written here is the first table entry of its type, so fieldTypeFromDeclared reads it
// back as the same type. Only Text carries a width: size 50 gives TEXT(50), which reads back only
// while the size stays within 1 to 255.
QString declaredTypeOf(const FieldInfo &field) {
    switch (field.type) {
        case FieldType::Text:
            return QStringLiteral("TEXT(%1)").arg(field.size);
        case FieldType::Memo:
            return QStringLiteral("LONGTEXT");
        case FieldType::Single:
            return QStringLiteral("SINGLE");
        case FieldType::Double:
            return QStringLiteral("DOUBLE");
        case FieldType::Byte:
            return QStringLiteral("BYTE");
        case FieldType::Integer:
            return QStringLiteral("SMALLINT");
        case FieldType::Long:
            return QStringLiteral("LONG");
        case FieldType::YesNo:
            return QStringLiteral("YESNO");
        case FieldType::Date:
            return QStringLiteral("DATETIME");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

bool fieldTypeFromDeclared(const QString &declared, FieldInfo *field) {
    // One word with an optional parenthesized digit run, spaces allowed around each part: "
    // varchar ( 40 ) " gives VARCHAR and 40.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([A-Za-z0-9_]+)\\s*(?:\\(\\s*(\\d+)\\s*\\))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(declared);
    if (!match.hasMatch())
        return false;
    // Uppercasing makes the lookup case-insensitive, since the table holds uppercase names.
    const QString name = match.captured(1).toUpper();
    for (const TypeName &candidate : typeNames) {
        if (name == QLatin1String(candidate.name)) {
            field->type = candidate.type;
            field->size = 0;
            if (candidate.type == FieldType::Text) {
                const QString size = match.captured(2);
                // A missing width means 255. TEXT(0) and TEXT(300) are rejected, as is a digit run
                // too long for toInt, which yields 0.
                field->size = size.isEmpty() ? 255 : size.toInt();
                if (field->size < 1 || field->size > 255)
                    return false;
            } else if (!match.captured(2).isEmpty()) {
                return false;
            }
            return true;
        }
    }
    // A name missing from the table, such as BLOB, is not a store type.
    return false;
}

int fieldTextLength(const QString &text) {
    int length = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair counts once, so "a" followed by an emoji (QString size 3) has length 2;
        // an unpaired surrogate counts as one.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++length;
    }
    return length;
}
