#include <QApplication>

#include "jury/juryfactory.h"
#include "jury/scoring/counting.h"
#include "shared/desktop/programsetup.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // The program's name whatever its file is called (the installed launcher is guiheng-jury):
    // the window class the menu entry names and the name screen readers show.
    QApplication::setApplicationName(QStringLiteral("Jury"));
    installChineseTranslations(app);
    // Leaving is decided by the window's own question, not by the last window closing.
    app.setQuitOnLastWindowClosed(false);
    JuryFactory factory;
    factory.counting().show();
    return app.exec();
}
