/*
 * Splits the text at its first run of two or more blanks and paints the words before and after it
 * as two separate items, the second placed the set gap to the right instead of the blanks' own
 * width. sizeHint, paintEvent and gapStart all measure that same split, so setGap asks for a new
 * layout as well as a repaint.
 */
#include "gaplabel.h"

#include <QPainter>
#include <QRegularExpression>
#include <QStyle>

namespace {

const QRegularExpression &blankRun() {
    static const QRegularExpression re(QStringLiteral(" {2,}"));
    return re;
}

}  // namespace

GapLabel::GapLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

void GapLabel::setGap(int pixels) {
    m_gap = pixels;
    updateGeometry();
    update();
}

QString GapLabel::before() const {
    const auto match = blankRun().match(text());
    // For "A  B" the run starts after "A", so before() is "A" and after() is "B". With no run,
    // before() is the whole text and after() is empty, so nothing is painted on the right.
    return match.hasMatch() ? text().left(match.capturedStart()) : text();
}

QString GapLabel::after() const {
    const auto match = blankRun().match(text());
    return match.hasMatch() ? text().mid(match.capturedEnd()) : QString();
}

int GapLabel::gapStart() const {
    return fontMetrics().horizontalAdvance(before());
}

QSize GapLabel::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    return QSize(fm.horizontalAdvance(before()) + m_gap + fm.horizontalAdvance(after()) + 2,
                 fm.height() + 2);
}

void GapLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QFontMetrics fm = fontMetrics();
    const int leftWidth = fm.horizontalAdvance(before());
    const QRect whole = contentsRect();
    QRect left = whole;
    left.setWidth(leftWidth + 1);
    QRect right = whole;
    // The right part starts at the left part's advance plus the gap, whatever width the blanks
    // themselves would take.
    right.setLeft(whole.left() + leftWidth + m_gap);
    const Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    style()->drawItemText(&painter, left, align, palette(), isEnabled(), before(),
                          foregroundRole());
    style()->drawItemText(&painter, right, align, palette(), isEnabled(), after(),
                          foregroundRole());
}
