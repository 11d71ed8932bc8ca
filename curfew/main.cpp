#include <QApplication>

#include "curfew/scheduler/frmcurfew.h"
#include "curfewfactory.h"
#include "shared/desktop/programsetup.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Curfew"));
    // The window hides to the notification area; only "退出系统" ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    installChineseTranslations(app);

    CurfewProgram program;
    program.window().startUp();
    program.window().showAtStart();
    return app.exec();
}
