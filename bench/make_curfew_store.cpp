// Writes a Curfew.mdb with every task ticked, for the resident CPU benchmark: tasks 1-4 remind
// only, at times that do not come within the run; task 5 announces the time every 1:15:00;
// task 6 reminds after 30 idle minutes; the advance reminder and all three chimes are on.
//
//   make_curfew_store [--idle-off] <folder of a copy of the program>
//
// --idle-off leaves task 6 unticked: nothing then asks the desktop for the idle time.

#include <cstdio>

#include <QCoreApplication>
#include <QDateTime>

#include "curfew/scheduler/taskstore.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const bool idleOff = argc == 3 && qstrcmp(argv[1], "--idle-off") == 0;
    if (argc != 2 && !idleOff) {
        std::fprintf(stderr, "usage: make_curfew_store [--idle-off] <program folder>\n");
        return 2;
    }
    const QString appDir = QString::fromLocal8Bit(argv[argc - 1]) + QLatin1Char('/');
    const QDateTime now = QDateTime::currentDateTime();
    const QTime away = now.time().addSecs(6 * 3600);  // far from the run
    TaskFormState form;
    for (int row = 0; row < 6; ++row) {
        TaskRowState &r = form.rows[row];
        r.ticked = true;
        r.action = QStringLiteral("定时提醒");
        r.hour = QString::number(away.hour());
        r.minute = QString::number((away.minute() + 7 * row) % 60);
        r.second = QStringLiteral("0");
    }
    form.rows[0].action = QStringLiteral("定时提醒");
    form.dateText = shortDateText(now.date().addDays(1));
    form.rows[4] = {true, QStringLiteral("实时报时"), "1", "15", "0", {}, {}, {}, {}};
    form.rows[5].minute = QStringLiteral("30");
    form.rows[5].second = QStringLiteral("0");
    form.rows[5].ticked = !idleOff;
    form.reminderTicked = true;
    form.advanceMinutes = QStringLiteral("3");
    form.advanceSecondsText = QStringLiteral("0");
    form.clipPath = appDir + QStringLiteral("Advance3.wav");
    form.reminderMode = 2;
    for (bool &chime : form.chimes)
        chime = true;
    for (QString &day : form.dayExceptions)
        day = QStringLiteral("0");
    TaskStore store(appDir + QStringLiteral("Curfew.mdb"), appDir);
    const DbError error = store.SaveTaskStore(form, now.date());
    if (error.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text));
        return 1;
    }
    return 0;
}
