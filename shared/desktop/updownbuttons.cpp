/*
 * Builds a widget of two stacked arrow buttons that step the number in a buddy line edit by one,
 * within minimum and maximum. Both buttons lead to step(), which reads the box's text, floors and
 * clamps it, adds the step, clamps again and writes the plain integer back.
 */
#include "updownbuttons.h"

#include <cmath>

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

UpDownButtons::UpDownButtons(QLineEdit *buddy, int minimum, int maximum, QWidget *parent,
                             NumberReader reader)
    : QWidget(parent),
      m_buddy(buddy),
      m_minimum(minimum),
      m_maximum(maximum),
      m_reader(std::move(reader)),
      m_up(new QToolButton(this)),
      m_down(new QToolButton(this)) {
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    // Holding an arrow steps on, as a spinner does.
    for (QToolButton *b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        // The buttons take no focus, so keyboard focus stays in the buddy box while they are
        // clicked.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    m_up->setAccessibleName(QStringLiteral("增加"));
    m_down->setAccessibleName(QStringLiteral("减少"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    connect(m_up, &QToolButton::clicked, this, &UpDownButtons::stepUp);
    connect(m_down, &QToolButton::clicked, this, &UpDownButtons::stepDown);
}

void UpDownButtons::step(int delta) {
    if (!m_buddy)
        return;
    // The box's number, held to the bounds, stepped by one and held again.
    const QString text = m_buddy->text();
    // Flooring makes "7.9" count as 7, so up writes 8. With the default reader, empty or
    // unreadable text counts as 0.
    const double current = std::floor(m_reader ? m_reader(text) : text.trimmed().toDouble());
    // Clamping happens while the value is still a double, so a huge number such as 1e20 becomes
    // the maximum instead of overflowing the int conversion; with a minimum of 1, a 0 becomes 1.
    const int from = current < m_minimum   ? m_minimum
                     : current > m_maximum ? m_maximum
                                           : int(current);
    // At the bound the value stays put: with a maximum of 10, up on 10 writes 10 again.
    const int value = qBound(m_minimum, from + delta, m_maximum);
    m_buddy->setText(QString::number(value));
}
