#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QLineEdit;
class UpDownButtons;

// The date picker of task 1: a month calendar, the year with its arrows (2009-2100) and the date
// of its first opening. A day click hands the date on and hides the picker, which keeps its month
// and "当前日期" for the next opening; the close box ends it.
class FrmCalendar : public QDialog {
    Q_OBJECT
public:
    FrmCalendar(const QDate &today, QWidget *parent = nullptr);

    QCalendarWidget *monthView() const { return m_monthView; }

signals:
    void datePicked(const QDate &date);

public slots:
    // The close box and Escape end the picker; the next opening starts afresh.
    void reject() override;

private:
    QCalendarWidget *m_monthView;
    QLineEdit *m_text1;
    UpDownButtons *m_upDown1;
    QLineEdit *m_text2;
};
