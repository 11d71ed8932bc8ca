// The neutral reference of bench_resident.sh: the least a resident tray program with a clock
// does. A window, minimised and hidden, whose label shows the time of day, a notification-area
// icon with a menu, and one 1 Hz timer that updates the label and keeps the icon's tip.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QWidget window;
    auto *clock = new QLabel(&window);
    (new QVBoxLayout(&window))->addWidget(clock);
    QMenu menu;
    menu.addAction(QStringLiteral("正常窗口"), &window, &QWidget::showNormal);
    menu.addAction(QStringLiteral("退出系统"), &app, &QApplication::quit);
    QSystemTrayIcon icon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    icon.setContextMenu(&menu);
    icon.setToolTip(QStringLiteral("00:00:00"));
    icon.show();
    QTimer tick;
    tick.setInterval(1000);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        clock->setText(
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        if (window.isMinimized() && window.isVisible())
            window.hide();
    });
    tick.start();
    window.showMinimized();
    return app.exec();
}
