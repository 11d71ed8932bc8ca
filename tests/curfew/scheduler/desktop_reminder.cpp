/*
 * Runs a reminder task end to end on an X server and checks what is seen and heard. The window, a
 * WindowScheduleHost over faked system services, and a ScheduleEngine are wired together, and the
 * window's engine tick drives the engine. Task 2 is set through its controls to remind a few
 * seconds ahead. A ShowCounter records the awoke label's caption at each Show of the window, while
 * a private PulseAudio recording captures the clips. Captions, the chosen clip, message boxes, the
 * journal and the amount of sound are then checked.
 */
#include <QtTest>

#include <QLabel>
#include <QTimer>

#include "curfew/scheduler/scheduleengine.h"
#include "curfew/scheduler/windowschedulehost.h"
#include "curfewrig.h"
#include "mock/fakeidletimesource.h"
#include "mock/fakesystemservices.h"
#include "mock/privatepulse.h"
#include "shared/audio/eventholdwaiter.h"
#include "shared/audio/qtwaveplayer.h"
#include "shared/audio/steadyclock.h"
#include "shared/audio/wallclock.h"

// A reminder task on a real desktop: the window on an X server (with_xvfb.sh), the real timers,
// clock, holds and clip player, the clips of the program folder heard through a private
// PulseAudio null sink. Only the system services are doubles.
class DesktopReminder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(m_dir.isValid());
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QString error;
        QVERIFY2(m_pulse.start(&error), qPrintable(error));
    }

    void reminderTaskBlinksAndSpeaks() {
        const QString appDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
        QtWavePlayer wave;
        SteadyClock clock;
        EventHoldWaiter waiter;
        FakeMessageBoxes boxes;
        FakeFilePicker files;
        SystemWallClock wall;
        ClipPlayer player(ClipPlayer::Variant::JuryCurfew, wave, clock, waiter, boxes);
        TestableFrmCurfew window(player, boxes, files, wall, appDir,
                                 m_dir.filePath(QStringLiteral("Curfew.mdb")), testIcon());
        FakeSystem system;
        FakeIdleTimeSource idle;
        WindowScheduleHost host(window, system.services);
        ScheduleEngine engine(host, wall, clock, idle, appDir);
        // The engine needs the host at construction, so the host learns its engine only
        // afterwards; this must happen before the first tick.
        host.setEngine(&engine);
        window.setEngineTick([&] { engine.tick(); });
        window.startUp();
        window.showAtStart();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // How long the two clips of the reminder last.
        qint64 clipsMs = 0;
        // Measures the reminder's two clips with the same player, closing each again before the
        // task plays it.
        for (const QString name : {"2.wav", "already3.wav"}) {
            QString openError;
            QVERIFY2(wave.open(appDir + name, &openError), qPrintable(openError));
            clipsMs += wave.lengthMs();
            wave.close();
        }

        // Task 2 reminds only, a few seconds from now.
        const QTime due = QTime::currentTime().addSecs(4);
        // Row index 1 is task 2, whose caption is " 第２项 报时提醒".
        window.findChild<QCheckBox *>(QStringLiteral("Check1_1"))->setChecked(true);
        QComboBox *action = window.findChild<QComboBox *>(QStringLiteral("Combo1_1"));
        action->setCurrentText(QStringLiteral("定时提醒"));
        // setCurrentText does not emit activated, which Qt sends only for user choices, so it is
        // emitted here as the window would receive it.
        emit action->activated(action->currentIndex());
        window.findChild<QLineEdit *>(QStringLiteral("Text1_11"))
            ->setText(QString::number(due.hour()));
        window.findChild<QLineEdit *>(QStringLiteral("Text1_12"))
            ->setText(QString::number(due.minute()));
        window.findChild<QLineEdit *>(QStringLiteral("Text1_13"))
            ->setText(QString::number(due.second()));

        int shown = 0;
        QStringList captions;
        QLabel *awoke = window.AwokeLable();
        ShowCounter counter(&window, [&] {
            ++shown;
            captions << (awoke->isVisible() ? awoke->text() : QString());
        });
        QVERIFY(m_pulse.startRecording());
        // Both blinks (engine, then the reminder) and both clips, then the tick is over.
        QTRY_VERIFY_WITH_TIMEOUT(shown >= 8 && awoke->isHidden(), 60000);
        QTest::qWait(500);
        const QByteArray recording = m_pulse.stopRecording();

        QVERIFY(captions.contains(QStringLiteral(" 第２项 报时提醒")));
        QCOMPARE(window.ReminderClip(), QStringLiteral("2.wav"));
        QCOMPARE(awoke->text(), QStringLiteral(" 提醒项 　 无"));
        QVERIFY2(boxes.shown.isEmpty() || boxes.shown.size() == 1,  // the first-run explanation
                 qPrintable(boxes.shown.value(1).text));
        QVERIFY(system.journal.calls.isEmpty());
        const int loud = PrivatePulse::loudWindows(recording);
        qInfo("clips %lld ms, 10 ms windows with sound: %d", clipsMs, loud);
        // Requires sound in half the clips' length: for 3000 ms of clips, at least 150 loud 10 ms
        // windows.
        QVERIFY2(loud >= clipsMs / 10 / 2, qPrintable(QString::number(loud)));
    }

private:
    // Calls back at every Show event of a widget.
    class ShowCounter : public QObject {
    public:
        // The counter is declared after the window, so it is destroyed first and removes its
        // filter while the widget still exists. Returning false leaves every event to the window.
        ShowCounter(QWidget *widget, std::function<void()> onShow)
            : m_widget(widget), m_onShow(std::move(onShow)) {
            widget->installEventFilter(this);
        }
        ~ShowCounter() override { m_widget->removeEventFilter(this); }
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Show)
                m_onShow();
            return false;
        }

    private:
        QWidget *m_widget;
        std::function<void()> m_onShow;
    };

    QTemporaryDir m_dir;
    // m_dir is declared first, so its folder exists when m_pulse is constructed with its path.
    PrivatePulse m_pulse{m_dir.path()};
};

QTEST_MAIN(DesktopReminder)
#include "desktop_reminder.moc"
