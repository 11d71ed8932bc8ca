// The scoring window with its judges' phone service, for the attack test: it runs in a process
// of its own (started with a limit on open files) under a real X server, so that a statistics
// run shows a real message box. It prints the service's port and the judges' page paths, then
// answers one command per line on its standard input:
//   ping           the window's event loop answers
//   paint          the window is resized and painted (a new image on the display)
//   stats-missing  数据统计 with every box emptied: a real message box ("box-open" once it is up),
//                  closed after a moment
//   stats          the other judges' scores typed in and 数据统计 run: says whether it was stored
//   judge <n>      the text of judge n's box
//   quit
// Each answer is one line beginning with the command's name.

#include <unistd.h>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTest>
#include <cstdio>

#include "jury/phones/phonescoring.h"
#include "jury/scoring/countingharness.h"
#include "shared/audio/steadyclock.h"

namespace {

void say(const QByteArray &line) {
    fputs(line.constData(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("青藏高原"), QStringLiteral("李娜"));
    h.choose("Item", 0);
    // The statistics run's boxes appear on the display, as the program's own do, and close
    // themselves: nobody is there to press 确定.
    int boxesShown = 0;
    h.boxes.whileOpen = [&] {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("评审"), QStringLiteral("数据统计"),
                        QMessageBox::Ok, h.window.get());
        QTimer::singleShot(3000, &box, &QDialog::accept);
        QTimer::singleShot(0, &box, [] { say("box-open"); });
        box.exec();
        ++boxesShown;
    };
    SteadyClock clock;
    PhoneScoring phones(*h.window, clock);
    if (!phones.start()) {
        say("error " + phones.service().errorString().toUtf8());
        return 1;
    }
    say("port " + QByteArray::number(phones.service().port()));
    for (int judge = 1; judge <= JudgeCount; ++judge)
        say("path " + QByteArray::number(judge) + ' ' +
            phones.service().pagePath(judge).toLatin1());
    say("ready");

    QSocketNotifier input(0, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QList<QByteArray> words = pending.left(end).trimmed().split(' ');
            pending.remove(0, end + 1);
            const QByteArray command = words.first();
            if (command == "ping") {
                say("ping");
            } else if (command == "paint") {
                const QSize size = h.window->size();
                h.window->resize(size + QSize(24, 16));
                h.window->repaint();
                h.window->resize(size);
                h.window->repaint();
                say("paint");
            } else if (command == "stats-missing") {
                const int before = boxesShown;
                h.typeScores({});
                h.statistics(Qt::LeftButton);
                say("stats-missing " + QByteArray::number(boxesShown - before));
            } else if (command == "stats") {
                for (int i = 1; i < JudgeCount; ++i)
                    h.judge(i)->setText(QStringLiteral("80"));
                h.takeTexts();
                h.statistics(Qt::LeftButton);
                const std::optional<int> count = h.db().itemCount();
                say("stats " + QByteArray(h.takeTexts().isEmpty() && count ? "stored" : "failed") +
                    ' ' + h.box("Text8")->text().toUtf8());
            } else if (command == "judge" && words.size() == 2) {
                say("judge " + h.judge(words.at(1).toInt() - 1)->text().toUtf8());
            } else if (command == "quit") {
                say("quit");
                QApplication::quit();
            }
        }
    });
    return app.exec();
}
