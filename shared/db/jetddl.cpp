/*
 * Parses a Jet CREATE TABLE statement into a JetCreateTable. tokenize splits the text into words,
 * bracketed names, digit runs and four symbols, then appends an End token. Parser walks those
 * tokens by index with one-token lookahead, filling in the table name and field list. Each failure
 * writes a Syntax DbError with a Chinese message and returns false; character positions in
 * messages are 1-based. Field types are checked by fieldTypeFromDeclared, so only type names the
 * store can write back are accepted.
 */
#include "shared/db/jetddl.h"

namespace {

// offset is the 0-based index of the token's first character, used in error messages.
struct Token {
    enum Kind { Word, Name, Number, Symbol, End } kind;
    QString text;
    int offset;
};

bool isWordChar(QChar c) {
    // isLetterOrNumber accepts non-ASCII letters, so Chinese names need no brackets.
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool tokenize(const QString &s, QVector<Token> *tokens, DbError *error) {
    int i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            // The text between the brackets is taken as it stands, spaces included; there is no
            // escape, so a name cannot contain "]".
            const int close = s.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0) {
                *error = {DbErrorKind::Syntax,
                          QStringLiteral("建表语句第 %1 个字符处的“[”缺少对应的“]”。").arg(i + 1)};
                return false;
            }
            tokens->append({Token::Name, s.mid(i + 1, close - i - 1), i});
            i = close + 1;
        } else if (c.isDigit()) {
            int j = i;
            while (j < s.size() && s.at(j).isDigit())
                ++j;
            tokens->append({Token::Number, s.mid(i, j - i), i});
            i = j;
        } else if (isWordChar(c)) {
            int j = i;
            while (j < s.size() && isWordChar(s.at(j)))
                ++j;
            tokens->append({Token::Word, s.mid(i, j - i), i});
            i = j;
        } else if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',') ||
                   c == QLatin1Char(';')) {
            tokens->append({Token::Symbol, QString(c), i});
            ++i;
        } else {
            *error = {DbErrorKind::Syntax,
                      QStringLiteral("建表语句第 %1 个字符“%2”无法识别。").arg(i + 1).arg(c)};
            return false;
        }
    }
    // The End token, placed at the text's length, stops every lookahead; the parser only moves
    // past a token after matching a non-End kind, so m_i never runs past the vector.
    tokens->append({Token::End, QString(), int(s.size())});
    return true;
}

class Parser {
public:
    // Only a reference to the tokens is held, so the parser must not outlive them.
    Parser(const QVector<Token> &tokens, DbError *error) : m_t(tokens), m_error(error) {}

    // Accepts CREATE TABLE name ( field type [NOT NULL | NULL] , ... ) with an optional ";", and
    // requires at least one field.
    bool parse(JetCreateTable *out) {
        if (!keyword("CREATE") || !keyword("TABLE"))
            return false;
        if (!name(&out->table))
            return false;
        if (!symbol("("))
            return false;
        for (;;) {
            FieldInfo field;
            if (!name(&field.name))
                return false;
            for (const FieldInfo &other : std::as_const(out->fields)) {
                // Names clash regardless of case: "Age" and "AGE" are a duplicate.
                if (other.name.compare(field.name, Qt::CaseInsensitive) == 0)
                    return fail(QStringLiteral("字段“%1”重复定义。").arg(field.name));
            }
            if (!type(&field))
                return false;
            // NOT NULL and NULL are accepted and have no effect beyond Jet's own.
            if (peekWord("NOT")) {
                ++m_i;
                if (!keyword("NULL"))
                    return false;
            } else if (peekWord("NULL")) {
                ++m_i;
            }
            out->fields.append(field);
            if (peekSymbol(","))
                ++m_i;
            else
                break;
        }
        if (!symbol(")"))
            return false;
        if (peekSymbol(";"))
            ++m_i;
        // Anything after the closing parenthesis and optional ";" is rejected.
        if (m_t.at(m_i).kind != Token::End)
            return unexpected();
        return true;
    }

private:
    bool fail(const QString &text) {
        *m_error = {DbErrorKind::Syntax, QStringLiteral("建表语句有误：") + text};
        return false;
    }
    bool unexpected() {
        const Token &t = m_t.at(m_i);
        // At End the statement ran out early; otherwise the message shows the token's position and
        // text.
        if (t.kind == Token::End)
            return fail(QStringLiteral("语句不完整。"));
        return fail(QStringLiteral("第 %1 个字符处的“%2”不合要求。").arg(t.offset + 1).arg(t.text));
    }
    bool peekWord(const char *word) const {
        const Token &t = m_t.at(m_i);
        return t.kind == Token::Word &&
               t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool peekSymbol(const char *s) const {
        const Token &t = m_t.at(m_i);
        return t.kind == Token::Symbol && t.text == QLatin1String(s);
    }
    bool keyword(const char *word) {
        if (!peekWord(word))
            return unexpected();
        ++m_i;
        return true;
    }
    bool symbol(const char *s) {
        if (!peekSymbol(s))
            return unexpected();
        ++m_i;
        return true;
    }
    bool name(QString *out) {
        const Token &t = m_t.at(m_i);
        // A plain word is allowed as a name, keywords included. A bracketed name that is empty or
        // all spaces, as in "[ ]", is rejected.
        if ((t.kind != Token::Name && t.kind != Token::Word) || t.text.trimmed().isEmpty())
            return unexpected();
        for (QChar c : t.text) {
            // Dots, "!", backquotes, brackets and control characters are refused anywhere in a
            // name.
            if (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('`') ||
                c == QLatin1Char('[') || c == QLatin1Char(']') || c.unicode() < 0x20)
                return fail(QStringLiteral("名称“%1”含有不允许的字符。").arg(t.text));
        }
        *out = t.text;
        ++m_i;
        return true;
    }
    bool type(FieldInfo *field) {
        const Token &t = m_t.at(m_i);
        if (t.kind != Token::Word)
            return unexpected();
        QString declared = t.text;
        ++m_i;
        // An optional "(number)" is rebuilt without spaces, so "text ( 20 )" is checked as
        // "text(20)".
        if (peekSymbol("(")) {
            ++m_i;
            const Token &size = m_t.at(m_i);
            if (size.kind != Token::Number)
                return unexpected();
            declared += QLatin1Char('(') + size.text + QLatin1Char(')');
            ++m_i;
            if (!symbol(")"))
                return false;
        }
        // field->name was set before this call, so the message names the field.
        if (!fieldTypeFromDeclared(declared, field))
            return fail(QStringLiteral("字段“%1”的类型“%2”不受支持。").arg(field->name, declared));
        return true;
    }

    const QVector<Token> &m_t;
    DbError *m_error;
    int m_i = 0;
};

}  // namespace

bool parseJetCreateTable(const QString &statement, JetCreateTable *out, DbError *error) {
    QVector<Token> tokens;
    if (!tokenize(statement, &tokens, error))
        return false;
    *out = JetCreateTable();
    return Parser(tokens, error).parse(out);
}
