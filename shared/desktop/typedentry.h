#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLineEdit;

// What a box takes from the user, however the text arrives: typed keys, an input method's
// commit, a paste (keys, context menu, middle button), a drop, or an assistive technology that
// sets or edits the text through the accessibility interface. Only what the program itself puts
// there through load() is taken as it stands.
//  - A length limit for what the user adds. Unlike QLineEdit::setMaxLength it never cuts a
//    value the program itself loads into the box.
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

    // A value the program itself puts into box (from storage, a phone, a saved state): shown in
    // full, past the length limit and the digit rule. A box without a TypedEntry just takes it.
    static void load(QLineEdit *box, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textChanged(const QString &text);
    void textEdited(const QString &text);
    // Holds the change from before to text to the rules; typed tells a key the box's key filter
    // has seen. Puts the text that is kept into the box and tells a refusal.
    void applyRules(const QString &before, const QString &text, bool typed);
    void setOwnText(const QString &text, int cursor);

    QLineEdit *m_box;
    int m_maxTyped;
    bool m_digitsOnly = false;
    QString m_alsoAllowed;
    std::function<bool()> m_active;
    std::function<void()> m_refuse;
    QString m_last;                // the text as it stood before the edit being handled
    QString m_typedKey;            // the text of the key press being handled
    bool m_loading = false;        // the program is putting a value into the box
    bool m_editAnnounced = false;  // the box announced the change as the user's edit
};
