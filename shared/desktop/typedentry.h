#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLineEdit;

// What a box takes from the user, however the text arrives: typed keys, an input method's
// commit, a paste (keys, context menu, middle button) or a drop.
//  - A length limit for what the user adds. Unlike QLineEdit::setMaxLength it never cuts a
//    value the program itself puts into the box.
//  - Optionally a digit rule: full-width digits and points become their ASCII forms, and text
//    that arrives by any road other than a typed key and holds anything else is refused (the
//    refusal is told to the caller) and not kept. Typed keys are left to the box's key filter.
class TypedEntry : public QObject {
public:
    // maxTyped: the longest text typing may produce; 0 for no limit.
    TypedEntry(QLineEdit *box, int maxTyped);

    // The digit rule: digits and the characters of `alsoAllowed`, in force while `active` says so
    // (always when empty).
    void setDigitsOnly(const QString &alsoAllowed, std::function<bool()> active,
                       std::function<void()> refuse);

    // Full-width digits and points (０–９, ．, 。) as ASCII; other characters are kept.
    static QString asciiDigits(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textChanged(const QString &text);
    void textEdited(const QString &text);

    QLineEdit *m_box;
    int m_maxTyped;
    bool m_digitsOnly = false;
    QString m_alsoAllowed;
    std::function<bool()> m_active;
    std::function<void()> m_refuse;
    QString m_last;      // the text as it stood before the edit being handled
    QString m_typedKey;  // the text of the key press being handled
};
