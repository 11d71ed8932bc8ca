/*
 * Draws a sentence in which each run of two or more blanks is covered by an input widget, and an
 * optional leading widget covers the sentence's first characters. pieces() splits the text into
 * word runs, each followed by its gap widget. sizeHint(), placeWidgets() and paintEvent() each
 * walk that same list with the same arithmetic: the text advance, then the widget width plus a
 * margin on each side. Because of this, every widget lands exactly where the painter skipped.
 */
#include "sentencelabel.h"

#include <QPainter>
#include <QRegularExpression>

namespace {

// Space on each side of a gap widget and after the leading widget. All three walks add it in the
// same way; if one differed, the words and the widgets would drift apart.
const int kGapMargin = 4;

// A fixed-width field reports its fixed width, not the width it would like.
QSize hintOf(const QWidget *w) {
    QSize s = w->sizeHint();
    // Equal minimum and maximum widths mean the width was fixed.
    if (w->minimumWidth() == w->maximumWidth())
        s.setWidth(w->minimumWidth());
    return s;
}

// A single blank stays part of the words. Only runs of two or more become gaps, so "时       分"
// yields one gap.
QRegularExpression blankRun() {
    return QRegularExpression(QStringLiteral(" {2,}"));
}

}  // namespace

SentenceLabel::SentenceLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

void SentenceLabel::setGapWidgets(const QList<QWidget *> &widgets) {
    m_gapWidgets.clear();
    for (QWidget *w : widgets) {
        w->setParent(this);
        m_gapWidgets.append(w);
    }
    updateGeometry();
    placeWidgets();
}

void SentenceLabel::setLeadingWidget(QWidget *widget, int characters) {
    widget->setParent(this);
    m_leading = widget;
    m_leadingChars = characters;
    updateGeometry();
    placeWidgets();
}

QList<SentenceLabel::Piece> SentenceLabel::pieces() const {
    // The leading widget's characters are cut off before splitting, so a blank run under the
    // leading widget never takes a gap widget.
    const QString sentence = text().mid(m_leading ? m_leadingChars : 0);
    QList<Piece> list;
    int from = 0, gap = 0;
    auto it = blankRun().globalMatch(sentence);
    while (it.hasNext()) {
        const auto match = it.next();
        // Blank runs beyond the number of widgets stay in the text. With three runs and two
        // widgets, the third run is drawn inside the final piece.
        if (gap >= m_gapWidgets.size())
            break;
        list.append({sentence.mid(from, match.capturedStart() - from), m_gapWidgets.at(gap++)});
        from = match.capturedEnd();
    }
    // The final piece has no widget. With no blank runs, it is the whole sentence.
    list.append({sentence.mid(from), nullptr});
    return list;
}

int SentenceLabel::leadingWidth() const {
    return m_leading ? hintOf(m_leading).width() + kGapMargin : 0;
}

QSize SentenceLabel::sizeHint() const {
    const QFontMetrics fm(font());
    int width = leadingWidth();
    int height = fm.height() + 4;
    for (const Piece &p : pieces()) {
        width += fm.horizontalAdvance(p.words);
        if (p.gap) {
            width += hintOf(p.gap).width() + 2 * kGapMargin;
            height = qMax(height, hintOf(p.gap).height());
        }
    }
    if (m_leading)
        height = qMax(height, hintOf(m_leading).height());
    return {width + 2, height};
}

void SentenceLabel::placeWidgets() {
    const QFontMetrics fm(font());
    int x = 0;
    if (m_leading) {
        const QSize s = hintOf(m_leading);
        m_leading->setGeometry(0, (height() - s.height()) / 2, s.width(), s.height());
        x = leadingWidth();
    }
    for (const Piece &p : pieces()) {
        x += fm.horizontalAdvance(p.words);
        if (p.gap) {
            const QSize s = hintOf(p.gap);
            p.gap->setGeometry(x + kGapMargin, (height() - s.height()) / 2, s.width(), s.height());
            x += s.width() + 2 * kGapMargin;
        }
    }
}

void SentenceLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    // Widgets are centred on height(), so every resize places them again.
    placeWidgets();
}

void SentenceLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Uses the disabled colour group when the label is disabled.
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QFontMetrics fm(font());
    int x = leadingWidth();
    // Only the pieces are painted, not QLabel's text, so the blanks under the widgets and the
    // leading characters stay undrawn.
    for (const Piece &p : pieces()) {
        painter.drawText(QRect(x, 0, fm.horizontalAdvance(p.words) + 1, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, p.words);
        x += fm.horizontalAdvance(p.words);
        if (p.gap)
            x += hintOf(p.gap).width() + 2 * kGapMargin;
    }
}
