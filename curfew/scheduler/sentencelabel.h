#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>

// A sentence whose runs of blanks hold input fields ("在每天上午下班时间       时       分 …"):
// the words are drawn with the fields laid over the blanks, each blank run widened to its
// field. A leading widget (a tick box) may stand over the sentence's first characters, which are
// then not drawn. The label's text stays the whole sentence.
class SentenceLabel : public QLabel {
    Q_OBJECT
public:
    explicit SentenceLabel(const QString &text, QWidget *parent = nullptr);

    // One widget for each run of blanks, in order; they become children of the label.
    void setGapWidgets(const QList<QWidget *> &widgets);
    // A widget standing over the first `characters` characters.
    void setLeadingWidget(QWidget *widget, int characters);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Piece {
        QString words;          // drawn text
        QPointer<QWidget> gap;  // the widget after the words, if any
    };
    QList<Piece> pieces() const;
    int leadingWidth() const;
    void placeWidgets();

    QList<QPointer<QWidget>> m_gapWidgets;
    QPointer<QWidget> m_leading;
    int m_leadingChars = 0;
};
