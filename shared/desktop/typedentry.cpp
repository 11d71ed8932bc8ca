#include "typedentry.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <utility>

TypedEntry::TypedEntry(QLineEdit *box, int maxTyped)
    : QObject(box), m_box(box), m_maxTyped(maxTyped), m_last(box->text()) {
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, &TypedEntry::textChanged);
    connect(box, &QLineEdit::textEdited, this, &TypedEntry::textEdited);
}

void TypedEntry::setDigitsOnly(const QString &alsoAllowed, std::function<bool()> active,
                               std::function<void()> refuse) {
    m_digitsOnly = true;
    m_alsoAllowed = alsoAllowed;
    m_active = std::move(active);
    m_refuse = std::move(refuse);
}

QString TypedEntry::asciiDigits(const QString &text) {
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= 0xFF10 && u <= 0xFF19)
            c = QChar(char16_t(u'0' + (u - 0xFF10)));
        else if (u == 0xFF0E || u == 0x3002)
            c = QLatin1Char('.');
    }
    return out;
}

bool TypedEntry::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_box) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Ctrl+V and friends type nothing themselves: what they insert is pasted.
            const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
            m_typedKey = shortcut ? QString() : key->text();
        } else if (event->type() == QEvent::KeyRelease || event->type() == QEvent::FocusOut) {
            m_typedKey.clear();
        }
    }
    return QObject::eventFilter(watched, event);
}

void TypedEntry::load(QLineEdit *box, const QString &text) {
    for (QObject *child : box->children()) {
        if (auto *entry = dynamic_cast<TypedEntry *>(child)) {
            const bool loading = std::exchange(entry->m_loading, true);
            box->setText(text);
            entry->m_loading = loading;
            return;
        }
    }
    box->setText(text);
}

void TypedEntry::setOwnText(const QString &text, int cursor) {
    const bool loading = std::exchange(m_loading, true);
    m_box->setText(text);
    m_box->setCursorPosition(cursor);
    m_loading = loading;
}

void TypedEntry::textChanged(const QString &) {
    // The box's own text, not the signal's: a change made while an edit is being handled is
    // announced before the edit's own textChanged.
    const QString before = m_last;
    m_last = m_box->text();
    if (m_loading)
        return;
    if (std::exchange(m_editAnnounced, false))
        return;
    // A change the box did not announce as an edit, and the program did not load: text set from
    // outside, as an assistive technology sets or edits it through the accessibility interface.
    // The user's rules hold for it as for typing.
    applyRules(before, m_last, false);
}

void TypedEntry::textEdited(const QString &text) {
    // A line edit announces an edit before it announces the change of text.
    const bool typed = !m_typedKey.isEmpty();
    const QString key = std::exchange(m_typedKey, QString());
    const QString before = m_last;
    qsizetype head = 0;
    while (head < before.size() && head < text.size() && before[head] == text[head])
        ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < text.size() - head &&
           before[before.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    applyRules(before, text, typed && text.mid(head, text.size() - head - tail) == key);
    // The change of text that follows is this edit's, already held to the rules.
    m_editAnnounced = true;
}

void TypedEntry::applyRules(const QString &before, const QString &text, bool typed) {
    qsizetype head = 0;
    while (head < before.size() && head < text.size() && before[head] == text[head])
        ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < text.size() - head &&
           before[before.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    const QString inserted = text.mid(head, text.size() - head - tail);

    QString kept = inserted;
    bool refused = false;
    if (m_digitsOnly && (!m_active || m_active())) {
        kept = asciiDigits(inserted);
        if (!typed) {
            for (const QChar c : kept) {
                const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
                if (!digit && !m_alsoAllowed.contains(c)) {
                    refused = true;
                    break;
                }
            }
        }
    }
    if (refused) {
        kept.clear();
    } else if (m_maxTyped > 0) {
        // Typing may fill the box up to the limit, or up to what the program put there.
        const qsizetype room = qMax<qsizetype>(m_maxTyped, before.size()) - head - tail;
        if (kept.size() > room)
            kept.truncate(qMax<qsizetype>(0, room));
    }
    if (kept != inserted) {
        const QString result = refused ? before : text.left(head) + kept + text.right(tail);
        setOwnText(result, int(head + (refused ? before.size() - head - tail : kept.size())));
    }
    if (refused && m_refuse)
        m_refuse();
}
