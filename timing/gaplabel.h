#pragma once

#include <QLabel>

// A label whose run of blanks frames a box: the words before and after the blanks are drawn
// `gap` pixels apart, so the box laid over the blanks never hides them. The text stays as given.
class GapLabel : public QLabel {
    Q_OBJECT
public:
    GapLabel(const QString &text, QWidget *parent = nullptr);

    void setGap(int pixels);
    int gap() const { return m_gap; }
    // Where the blanks begin, from the label's left edge.
    int gapStart() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString before() const;
    QString after() const;

    int m_gap = 0;
};
