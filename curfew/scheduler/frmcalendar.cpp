/*
 * Builds the date picker: a month calendar that starts its weeks on Sunday, a read-only year field
 * stepped by UpDownButtons, and a field showing the date the picker was opened. The year field and
 * the calendar's page follow each other through two connections, and each acts only on a real
 * difference so they do not echo. A click or activation on a day emits datePicked and accepts the
 * dialog; reject also schedules its deletion.
 */
#include "frmcalendar.h"

#include <QCalendarWidget>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "curfew/scheduler/taskform.h"
#include "shared/desktop/programsetup.h"
#include "shared/desktop/updownbuttons.h"

FrmCalendar::FrmCalendar(const QDate &today, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FrmCalendar"));
    setWindowTitle(QStringLiteral("输入日期"));
    setFont(suiteFont(QStringLiteral("宋体"), 10.5));

    m_monthView = new QCalendarWidget(this);
    m_monthView->setObjectName(QStringLiteral("MonthView1"));
    m_monthView->setAccessibleName(QStringLiteral("定时日期"));
    m_monthView->setLocale(dateLocale());
    m_monthView->setFirstDayOfWeek(Qt::Sunday);
    m_monthView->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);

    auto *yearFrame = new QGroupBox(QStringLiteral("更改年号"), this);
    yearFrame->setObjectName(QStringLiteral("Frame1"));
    // The load step below replaces both starting texts.
    m_text1 = new QLineEdit(QStringLiteral("2010"), yearFrame);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setReadOnly(true);
    m_text1->setAlignment(Qt::AlignCenter);
    m_text1->setFont(suiteFont(QStringLiteral("宋体"), 10.5, true));
    m_text1->setAccessibleName(QStringLiteral("更改年号"));
    // Wide enough for five digits plus 12 pixels.
    m_text1->setFixedWidth(
        QFontMetrics(m_text1->font()).horizontalAdvance(QStringLiteral("00000")) + 12);
    // The arrows are given the year field and the range 2009 to 2100.
    m_upDown1 = new UpDownButtons(m_text1, 2009, 2100, yearFrame);
    m_upDown1->setObjectName(QStringLiteral("UpDown1"));
    m_upDown1->setFixedWidth(18);
    auto *yearRow = new QHBoxLayout(yearFrame);
    yearRow->addStretch(1);
    yearRow->addWidget(m_text1);
    yearRow->addWidget(m_upDown1);
    yearRow->addStretch(1);

    auto *todayFrame = new QGroupBox(QStringLiteral("当前日期"), this);
    todayFrame->setObjectName(QStringLiteral("Frame2"));
    m_text2 = new QLineEdit(QStringLiteral("2010-01-01"), todayFrame);
    m_text2->setObjectName(QStringLiteral("Text2"));
    m_text2->setReadOnly(true);
    m_text2->setAlignment(Qt::AlignCenter);
    m_text2->setAccessibleName(QStringLiteral("当前日期"));
    auto *todayRow = new QHBoxLayout(todayFrame);
    todayRow->addWidget(m_text2);

    auto *frames = new QHBoxLayout;
    frames->addWidget(yearFrame);
    frames->addWidget(todayFrame);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_monthView, 1);
    layout->addLayout(frames);

    // Load: the date of this opening; the year field follows the month shown, so its arrows
    // step on from the year in view.
    m_text2->setText(shortDateText(today));
    m_monthView->setSelectedDate(today);
    m_monthView->setCurrentPage(today.year(), today.month());
    m_text1->setText(QString::number(today.year()));
    connect(m_monthView, &QCalendarWidget::currentPageChanged, this, [this](int year, int) {
        // Without this check the new text would fire textChanged and set the same page the
        // calendar already shows.
        if (m_text1->text() != QString::number(year))
            m_text1->setText(QString::number(year));
    });
    connect(m_text1, &QLineEdit::textChanged, this, [this](const QString &text) {
        bool ok = false;
        const int year = text.toInt(&ok);
        // A year that is not a number is ignored; a real change keeps the month, so stepping from
        // March 2024 to 2025 shows March 2025.
        if (ok && year != m_monthView->yearShown())
            m_monthView->setCurrentPage(year, m_monthView->monthShown());
    });
    // accept hides the dialog and ends exec, but the object and its month stay for the next
    // opening.
    connect(m_monthView, &QCalendarWidget::clicked, this, [this](const QDate &date) {
        emit datePicked(date);
        accept();
    });
    connect(m_monthView, &QCalendarWidget::activated, this, [this](const QDate &date) {
        emit datePicked(date);
        accept();
    });
    // Taken after the layout is complete, so the fixed size fits every part.
    setFixedSize(sizeHint());
}

void FrmCalendar::reject() {
    QDialog::reject();
    // Deletion waits for the event loop, so the dialog is not destroyed while exec and this call
    // are still on the stack.
    deleteLater();
}
