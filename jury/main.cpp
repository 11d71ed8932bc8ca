#include <QApplication>

#include "jury/juryfactory.h"
#include "jury/scoring/counting.h"
#include "shared/desktop/programsetup.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    installChineseTranslations(app);
    // Leaving is decided by the window's own question, not by the last window closing.
    app.setQuitOnLastWindowClosed(false);
    JuryFactory factory;
    factory.counting().show();
    return app.exec();
}
