#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "curfew/scheduler/frmcurfew.h"
#include "mock/fakeclock.h"
#include "mock/fakefilepicker.h"
#include "mock/fakemessageboxes.h"
#include "mock/fakewaveplayer.h"
#include "shared/audio/clipplayer.h"

// Curfew's window over fakes, shared by the window tests.
const QString kAppDir = QStringLiteral("/opt/guiheng/");

// The window with a notification area, so that a minimised window leaves the task bar.
class TestableFrmCurfew : public FrmCurfew {
public:
    using FrmCurfew::FrmCurfew;

protected:
    bool canHideToTray() const override { return true; }
};

inline QIcon testIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

// One run of the program over a store in the given folder.
struct Rig {
    FakeClock clock;
    FakeWaiter waiter{clock};
    FakeWavePlayer wave;
    FakeMessageBoxes boxes;
    FakeFilePicker files;
    FakeWallClock wall;
    ClipPlayer player{ClipPlayer::Variant::JuryCurfew, wave, clock, waiter, boxes};
    TestableFrmCurfew window;
    int helpCount = 0;
    int quitCount = 0;

    explicit Rig(const QString &folder)
        : window(player, boxes, files, wall, kAppDir, folder + QStringLiteral("/Curfew.mdb"),
                 testIcon()) {
        wall.time = QDateTime(QDate(2026, 12, 15), QTime(10, 11, 12));
        window.setHelpLauncher([this] { ++helpCount; });
        window.setQuitHandler([this] { ++quitCount; });
    }
    void start() {
        window.startUp();
        window.showAtStart();
    }
    template <typename T>
    T *find(const QString &name) {
        T *w = window.findChild<T *>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    QLineEdit *box(const QString &name) { return find<QLineEdit>(name); }
    QCheckBox *check(const QString &name) { return find<QCheckBox>(name); }
    QPushButton *button(const QString &name) { return find<QPushButton>(name); }
    QComboBox *combo(int row) { return find<QComboBox>(QStringLiteral("Combo1_%1").arg(row)); }
    void choose(int row, const QString &action) {
        QComboBox *c = combo(row);
        c->setCurrentText(action);
        emit c->activated(c->currentIndex());
    }
    QStringList openedClips() const {
        QStringList list;
        for (const QString &call : wave.calls)
            if (call.startsWith(QLatin1String("open:")))
                list << call.mid(5);
        return list;
    }
};

// Curfew's Delay counts 960 to the second: the hold of Delay(n) in milliseconds, rounded up.
inline qint64 onCurfewScale(qint64 n) {
    return (n * 1000 + 959) / 960;
}
