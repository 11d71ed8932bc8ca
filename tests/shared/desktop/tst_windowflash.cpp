/*
 * Checks WindowFlash's flashing and restoring in its two off modes, Minimise and Unmap. Each flash
 * row starts the window normal, minimised, or minimised and hidden, runs three on/off rounds
 * checking the look after each half, then checks where end leaves it. The restore test calls
 * showRestored on a minimised window and counts hide events to tell whether it was unmapped on the
 * way. Watched reports its state as two words, so rows compare it as a plain string.
 */
#include <QWidget>
#include <QtTest>

#include "shared/desktop/windowflash.h"

namespace {

// What the window looked like, and whether it was unmapped on the way.
struct Watched : QWidget {
    // Counts hide events, which is how the tests see an unmap.
    int hides = 0;
    // A window minimised and then hidden reads "minimised hidden", the same words the rows use.
    QString look() const {
        return QStringLiteral("%1 %2")
            .arg(isMinimized() ? "minimised" : "normal")
            .arg(isVisible() ? "visible" : "hidden");
    }
    void hideEvent(QHideEvent *event) override {
        ++hides;
        QWidget::hideEvent(event);
    }
};

}  // namespace

class TestWindowFlash : public QObject {
    Q_OBJECT
private slots:
    void halvesAndEnd_data();
    void halvesAndEnd();
    void restoreMapsAMinimisedWindowAfreshWhereItMustBe_data();
    void restoreMapsAMinimisedWindowAfreshWhereItMustBe();
};

void TestWindowFlash::halvesAndEnd_data() {
    QTest::addColumn<int>("off");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("offLook");
    QTest::addColumn<QString>("endLook");
    // Off is stored as int so it fits a test data column.
    const int minimise = int(WindowFlash::Off::Minimise), unmap = int(WindowFlash::Off::Unmap);
    QTest::newRow("X11, shown") << minimise << "normal visible"
                                << "minimised visible"
                                << "normal visible";
    QTest::newRow("X11, minimised") << minimise << "minimised visible"
                                    << "minimised visible"
                                    << "minimised visible";
    QTest::newRow("X11, in the tray") << minimise << "minimised hidden"
                                      << "minimised visible"
                                      << "minimised hidden";
    // A Wayland program cannot bring back a window it minimised: the flash never minimises, and
    // a window found minimised ends shown.
    QTest::newRow("Wayland, shown") << unmap << "normal visible"
                                    << "normal hidden"
                                    << "normal visible";
    QTest::newRow("Wayland, minimised") << unmap << "minimised visible"
                                        << "normal hidden"
                                        << "normal visible";
    QTest::newRow("Wayland, in the tray") << unmap << "minimised hidden"
                                          << "normal hidden"
                                          << "minimised hidden";
}

void TestWindowFlash::halvesAndEnd() {
    QFETCH(int, off);
    QFETCH(QString, start);
    QFETCH(QString, offLook);
    QFETCH(QString, endLook);
    Watched window;
    window.resize(200, 100);
    if (start.startsWith("minimised"))
        window.showMinimized();
    else
        window.show();
    if (start.endsWith("hidden"))
        window.hide();
    QCOMPARE(window.look(), start);

    WindowFlash flash(&window, WindowFlash::Off(off));
    // Three rounds check that on and off give the same look every time, not only the first.
    for (int i = 0; i < 3; ++i) {
        flash.on();
        QCOMPARE(window.look(), QStringLiteral("normal visible"));
        flash.off();
        QCOMPARE(window.look(), offLook);
    }
    // end is expected to return to the starting look, except that in Unmap mode a visible
    // minimised window ends shown and normal.
    flash.end();
    QCOMPARE(window.look(), endLook);
}

void TestWindowFlash::restoreMapsAMinimisedWindowAfreshWhereItMustBe_data() {
    QTest::addColumn<int>("off");
    QTest::addColumn<int>("hides");
    QTest::newRow("X11") << int(WindowFlash::Off::Minimise) << 0;
    QTest::newRow("Wayland") << int(WindowFlash::Off::Unmap) << 1;
}

void TestWindowFlash::restoreMapsAMinimisedWindowAfreshWhereItMustBe() {
    QFETCH(int, off);
    QFETCH(int, hides);
    Watched window;
    window.showMinimized();
    // Reset after showMinimized so only the hides caused by showRestored are counted.
    window.hides = 0;
    WindowFlash::showRestored(&window, WindowFlash::Off(off));
    QCOMPARE(window.look(), QStringLiteral("normal visible"));
    // Minimise mode restores without unmapping; Unmap mode hides once before showing again.
    QCOMPARE(window.hides, hides);
}

QTEST_MAIN(TestWindowFlash)
#include "tst_windowflash.moc"
