#include <QApplication>

#include "frmtiming.h"
#include "shared/desktop/programsetup.h"
#include "timingfactory.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Timing"));
    // The window hides to the notification area; only "退出系统" ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    installChineseTranslations(app);

    TimingProgram program;
    program.window().showAtStart();
    return app.exec();
}
