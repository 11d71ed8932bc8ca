/*
 * Supplies message boxes that count and print instead of appearing, and builds a scoring window on
 * a database file as it would be after a setup.
 */
#include "benchwindow.h"

#include <cstdio>

void CountingBoxes::show(Icon, const QString &, const QString &text) {
    ++shown;
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
}

bool CountingBoxes::ask(Icon, const QString &, const QString &, bool) {
    return m_answer;
}

std::unique_ptr<Counting> scoringWindowOn(const QString &path, const QString &fileName,
                                          MessageBoxes &boxes, const QString &folder) {
    CountingServices services;
    services.boxes = &boxes;
    services.appDir = folder + QStringLiteral("/");
    services.dataFolder = folder + QStringLiteral("/Data/");
    auto window = std::make_unique<Counting>(std::move(services));
    ReviewSession &session = window->session();
    QString error;
    // The session gets the database, path and name before Combo_init runs; if opening fails, the
    // window is dropped and null is returned.
    session.database = ReviewDatabase::open(path, &error);
    if (!session.database) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return nullptr;
    }
    ++session.opened;
    session.databasePath = path;
    session.fileName = fileName;
    window->Combo_init();
    return window;
}
