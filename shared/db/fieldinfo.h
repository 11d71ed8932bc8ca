#pragma once

#include <QString>

// Field types of the Jet data definition language, with Jet's value ranges.
enum class FieldType {
    Text,     // TEXT(n): at most n characters (default 255)
    Memo,     // MEMO / LONGTEXT: unlimited text
    Single,   // SINGLE: 32-bit floating point
    Double,   // DOUBLE / FLOAT: 64-bit floating point
    Byte,     // BYTE: 0 … 255
    Integer,  // INTEGER / SHORT / SMALLINT: 16-bit signed
    Long,     // LONG / INT: 32-bit signed
    YesNo,    // YESNO / BIT: true or false
    Date,     // DATE / DATETIME / TIME: date and time to the second
};

struct FieldInfo {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;  // characters for Text, 0 otherwise
};

// Declared type written into the SQLite schema for a field; read back by fieldTypeFromDeclared.
QString declaredTypeOf(const FieldInfo &field);
// Field type (and width) from a declared type; false when the type is not one of the store's.
bool fieldTypeFromDeclared(const QString &declared, FieldInfo *field);
// Length of a text as a TEXT(n) field counts it: in characters, so that a character outside the
// Basic Multilingual Plane (rare name characters among them) counts once, not twice.
int fieldTextLength(const QString &text);
