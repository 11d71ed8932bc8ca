#pragma once

// A scoring window over fakes: message boxes, clip player, help and quit are recorded, and the
// setup runs the real setup dialog on a temporary data folder.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "jury/conversion/folderbrowse.h"
#include "jury/reviewdb/evaluate.h"
#include "jury/scoring/counting.h"
#include "mock/fakeclock.h"
#include "mock/fakemessageboxes.h"
#include "mock/fakewaveplayer.h"
#include "shared/audio/clipplayer.h"

class NoFolderPicker : public FolderPicker {
public:
    QString PickFolder(QWidget *, const QString &) override { return QString(); }
};

struct CountingHarness {
    QTemporaryDir dir;
    FakeMessageBoxes boxes;
    FakeWavePlayer wave;
    FakeClock clock;
    FakeWaiter waiter{clock};
    ClipPlayer player{ClipPlayer::Variant::JuryCurfew, wave, clock, waiter, boxes};
    NoFolderPicker picker;
    int helpCalls = 0;
    int quitCalls = 0;
    std::unique_ptr<Counting> window;
    Evaluate *evaluate = nullptr;
    QString theme = QStringLiteral("第三届学术年会");
    // The setup dialog's button pressed: Command1 确 定 or Command2 取 消.
    QString dialogButton = QStringLiteral("Command1");

    CountingHarness() {
        CountingServices services;
        services.boxes = &boxes;
        services.player = &player;
        services.showHelp = [this] { ++helpCalls; };
        services.quit = [this] { ++quitCalls; };
        services.appDir = dir.path() + QStringLiteral("/");
        services.dataFolder = dir.path() + QStringLiteral("/Data/");
        services.setup = [this](Counting &w) {
            if (!evaluate) {
                evaluate = new Evaluate(w.session(), w.dataFolder(), boxes, picker, {}, &w);
                evaluate->setDateSource([] { return QDate(2016, 3, 9); });
            }
            // Type the theme and press 确 定 once the dialog is up.
            QTimer::singleShot(0, evaluate, [this] {
                evaluate->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(theme);
                evaluate->findChild<QPushButton *>(dialogButton)->click();
            });
            return runSetupDialog(*evaluate);
        };
        window = std::make_unique<Counting>(std::move(services));
        window->show();
    }

    template <typename T>
    T *find(const QString &name) const {
        T *w = window->findChild<T *>(name);
        if (!w)
            qFatal("control %s not found", qPrintable(name));
        return w;
    }
    QPushButton *button(const char *name) const { return find<QPushButton>(QLatin1String(name)); }
    QLineEdit *box(const char *name) const { return find<QLineEdit>(QLatin1String(name)); }
    QLineEdit *judge(int i) const { return find<QLineEdit>(QStringLiteral("Text9_%1").arg(i)); }
    QLabel *judgeLabel(int i) const { return find<QLabel>(QStringLiteral("Label15_%1").arg(i)); }
    QComboBox *list(const char *name) const { return find<QComboBox>(QLatin1String(name)); }
    ReviewDatabase &db() const { return *window->reviewDatabase(); }

    // 初始设置 with the default choice: a new database in the data folder.
    void setup() { QTest::mouseClick(button("Command1"), Qt::LeftButton); }

    void insert(const QString &name, const QString &publisher) {
        list("Item")->setEditText(name);
        list("Issue")->setEditText(publisher);
        QTest::mouseClick(button("Command3"), Qt::LeftButton);
    }

    void typeScores(const QStringList &scores) {
        for (int i = 0; i < 20; ++i)
            judge(i)->setText(i < scores.size() ? scores[i] : QString());
    }

    // 数据统计 by mouse: the left button acts on its click, every other on its press.
    void statistics(Qt::MouseButton mouseButton) {
        if (mouseButton == Qt::LeftButton)
            QTest::mouseClick(button("Command5"), mouseButton);
        else
            QTest::mousePress(button("Command5"), mouseButton);
    }

    // A user's choice of an entry in one of the two lists.
    void choose(const char *listName, int index) {
        QComboBox *combo = list(listName);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    QColor background(int judgeIndex) const {
        return judge(judgeIndex)->palette().color(QPalette::Base);
    }

    // Texts of the boxes shown since the last call, one per box.
    QStringList takeTexts() {
        QStringList texts;
        for (const FakeMessageBoxes::Shown &s : boxes.shown)
            texts.append(s.text);
        boxes.shown.clear();
        return texts;
    }
};
