/*
 * Adapts the FrmCurfew window to the schedule engine and to the task actions. readSnapshot copies
 * the current state of the window's controls into a TaskSnapshot. The other overrides pass each
 * engine request straight back to window methods, or to the few child widgets the constructor
 * looks up by object name. executeTask builds a TaskActionRequest from the window and hands it to
 * ExecuteTask together with this host and the services, so the action's own callbacks
 * (speakTimeNow, showRowMessage) come back here.
 */
#include "windowschedulehost.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "frmcurfew.h"
#include "scheduleengine.h"

// Child widgets are looked up once, by object name. Any that is not found stays null, and the
// methods that use it then skip it or return empty text.
WindowScheduleHost::WindowScheduleHost(FrmCurfew &window, SystemServices &services)
    : m_window(window),
      m_services(services),
      m_labDate0(window.findChild<QLabel *>(QStringLiteral("LabDate_0"))),
      m_labDate2(window.findChild<QLabel *>(QStringLiteral("LabDate_2"))),
      m_clipPath(window.findChild<QLineEdit *>(QStringLiteral("Text2_6"))),
      m_testMusic(window.findChild<QPushButton *>(QStringLiteral("Command2"))) {}

TaskSnapshot WindowScheduleHost::readSnapshot() {
    TaskSnapshot s;
    // Six task rows. Rows 0 to 4 read three time fields each, numbered 10·row+1 to 10·row+3 (row 2
    // reads fields 21, 22 and 23). Row 5 reads only fields 50 and 51 and leaves its third field at
    // the snapshot's default.
    for (int row = 0; row < 6; ++row) {
        TaskRowSettings &r = s.rows[row];
        r.ticked = m_window.taskTicked(row);
        r.action = m_window.taskAction(row);
        if (row < 5) {
            for (int field = 0; field < 3; ++field)
                r.fields[field] = m_window.timeField(10 * row + field + 1);
        } else {
            r.fields[0] = m_window.timeField(50);
            r.fields[1] = m_window.timeField(51);
        }
        r.openFilePath = m_window.OpenFilePath(row);
        r.closeProgramPath = m_window.CloseProgramPath(row);
        r.note = m_window.rowNote(row);
    }
    // The date box as the window reads it (the short date format it writes), else its text.
    const QDate date = m_window.taskDate();
    s.taskDate =
        date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : m_window.taskDateText();
    s.advanceMinutes = m_window.timeField(60);
    // Tick index 6 lies past the six task rows and is read as the advance switch, paired with time
    // field 60.
    s.advanceOn = m_window.taskTicked(6);
    const int mode = m_window.reminderMode();
    // Mode 0 maps to Voice, 1 to Blink and any other value to Both; executeTask repeats the same
    // mapping.
    s.mode = mode == 0 ? ReminderMode::Voice : mode == 1 ? ReminderMode::Blink : ReminderMode::Both;
    s.reminderClipPath = m_window.reminderClipPath();
    s.weekdayException = m_window.WeekdayException();
    s.dayException = m_window.DayException();
    s.dateLabel = m_labDate0 ? m_labDate0->text() : QString();
    s.weekdayLabel = m_labDate2 ? m_labDate2->text() : QString();
    s.osName = m_window.OsName();
    return s;
}

void WindowScheduleHost::setStatusLine(int row, const QString &text) {
    m_window.setStatusLine(row, text);
}

void WindowScheduleHost::setReminderCaption(const QString &text) {
    m_window.setAwokeCaption(text);
}

void WindowScheduleHost::setReminderClip(const QString &fileName) {
    m_window.setReminderClip(fileName);
}

void WindowScheduleHost::setReminderClipPath(const QString &path) {
    if (m_clipPath)
        m_clipPath->setText(path);
}

void WindowScheduleHost::blinkWindow() {
    m_window.BlinkWindow();
}

void WindowScheduleHost::playWave(const QString &path) {
    m_window.playClip(path);
}

void WindowScheduleHost::playReminderMusic() {
    // The test button's own handler: a short wait, then the reminder music.
    if (m_testMusic)
        m_testMusic->click();
}

void WindowScheduleHost::executeTask(int row) {
    // Mode, clip, paths, OS name and application directory are read from the window when the task
    // fires, not taken from the last snapshot.
    const int mode = m_window.reminderMode();
    const TaskActionRequest request{row,
                                    m_window.taskAction(row),
                                    mode == 0   ? ReminderMode::Voice
                                    : mode == 1 ? ReminderMode::Blink
                                                : ReminderMode::Both,
                                    m_window.ReminderClip(),
                                    m_window.OpenFilePath(row),
                                    m_window.CloseProgramPath(row),
                                    m_window.OsName(),
                                    m_window.appDir()};
    ExecuteTask(request, *this, m_services);
}

void WindowScheduleHost::speakTimeNow() {
    m_window.announceTime(3);
}

// Until setEngine is called the text goes straight to the row's status line; after that the engine
// decides how to show it.
void WindowScheduleHost::showRowMessage(int row, const QString &text) {
    if (m_engine)
        m_engine->showNotice(row, text);
    else
        m_window.setStatusLine(row, text);
}
