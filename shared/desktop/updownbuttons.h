#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QToolButton;

// A pair of arrow buttons bound to a box: each click writes the box's number one more or one
// less, within the bounds, as a plain number into the box. Stepping starts from the number the
// box holds (as `reader` takes it from the text), so a typed number is stepped on from where the
// user left it.
class UpDownButtons : public QWidget {
    Q_OBJECT
public:
    using NumberReader = std::function<double(const QString &)>;

    UpDownButtons(QLineEdit *buddy, int minimum, int maximum, QWidget *parent = nullptr,
                  NumberReader reader = {});

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }

    void stepUp() { step(+1); }
    void stepDown() { step(-1); }
    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

private:
    void step(int delta);

    QPointer<QLineEdit> m_buddy;
    int m_minimum;
    int m_maximum;
    NumberReader m_reader;
    QToolButton *m_up;
    QToolButton *m_down;
};
