// The lectern page and the chair's control page against the real window over 127.0.0.1: a
// command from the phone is the window's own command and is refused where the window's button
// is unavailable, a stop sent during a flash runs after it, the addresses keep to their own
// tokens and a lectern page can only look.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "mock/fakeclock.h"
#include "mock/fakemessageboxes.h"
#include "mock/fakewaveplayer.h"
#include "shared/audio/clipplayer.h"
#include "shared/desktop/holdgate.h"
#include "tests/shared/lan/lanclient.h"
#include "timing/frmtiming.h"

namespace {

// A solid 16×16 pixmap stands in as the window and tray icon, so no icon file is read.
QIcon testIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

// Members are built in declaration order, so the fakes exist before the ClipPlayer, and the player
// before the window that takes it. The player, waiter and window share one FakeClock, so advancing
// clock.now moves the timing's count.
struct Rig {
    FakeClock clock;
    FakeWaiter waiter{clock};
    FakeWavePlayer wave;
    FakeMessageBoxes boxes;
    FakeWallClock wall;
    ClipPlayer player{ClipPlayer::Variant::Timing, wave, clock, waiter, boxes};
    FrmTiming window{player, boxes, clock, wall, QStringLiteral("/opt/guiheng/"), testIcon()};

    // No-ops, so the help button and an exit request neither open help nor end the test run.
    Rig() {
        window.setHelpLauncher([] {});
        window.setQuitHandler([] {});
    }
    // The service belongs to the window; the rig only reaches it.
    StageService &service() { return window.stageService(); }
    quint16 port() { return service().port(); }
    QPushButton *button(const char *name) {
        return window.findChild<QPushButton *>(QLatin1String(name));
    }
    // Each tick moves the fake clock on one second and calls RunningTick directly. The window's
    // own QTimer plays no part, so a test sets the exact number of seconds.
    void runTicks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.now += 1000;
            window.timer().RunningTick();
        }
    }
};

// The chair's phone: its commands, each answered "done" or "refused".
struct Phone : Client {
    // Each command gets a fresh ref, so its answer can be picked out from the broadcasts that
    // arrive around it.
    int ref = 0;
    // The answer to the command just sent; empty on time-out.
    QJsonObject command(const QString &type, const QJsonObject &fields) {
        // The caller's fields are copied, then type and ref are added; a caller's own type or ref
        // would be overwritten.
        QJsonObject message = fields;
        message.insert(QStringLiteral("type"), type);
        message.insert(QStringLiteral("ref"), ++ref);
        // Only messages that arrive after this send are searched.
        const int from = int(messages.size());
        send(message);
        QJsonObject answer;
        (void)QTest::qWaitFor(
            [&] {
                // The first message since the send that carries the current ref is taken as the
                // answer.
                for (int i = from; i < messages.size(); ++i) {
                    const QJsonObject &m = messages.at(i);
                    if (m.value(QStringLiteral("ref")).toInt() == ref) {
                        answer = m;
                        return true;
                    }
                }
                return false;
            },
            5000);
        return answer;
    }
    // A button press as the page sends it: type "command" with the button's name.
    QJsonObject command(const QString &name) {
        return command(QStringLiteral("command"), {{QStringLiteral("name"), name}});
    }
};

}  // namespace

class TestStageRemote : public QObject {
    Q_OBJECT

    std::unique_ptr<Rig> m_rig;

private slots:
    // A fresh rig for each test, so no timing state, token or connection carries over. The service
    // listens on the loopback address only.
    void init() {
        m_rig = std::make_unique<Rig>();
        QVERIFY(m_rig->service().start(QHostAddress::LocalHost));
    }
    // Dropping the rig runs the window's destructor, which stops the service.
    void cleanup() { m_rig.reset(); }

    // Columns: the state to reach, the command the phone sends, whether the answer must be "done",
    // and the timer state afterwards. Every refused row leaves the state as it was.
    void commandsFollowTheWindowsButtons_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("after");
        // Held as ints to compare with the timer's state.
        const int idle = int(TimerState::Idle), running = int(TimerState::Running),
                  paused = int(TimerState::Paused);
        QTest::newRow("idle: start") << "idle"
                                     << "start" << true << running;
        QTest::newRow("idle: pause") << "idle"
                                     << "pause" << false << idle;
        QTest::newRow("idle: resume") << "idle"
                                      << "resume" << false << idle;
        QTest::newRow("idle: stop") << "idle"
                                    << "stop" << false << idle;
        QTest::newRow("running: start") << "running"
                                        << "start" << false << running;
        QTest::newRow("running: pause") << "running"
                                        << "pause" << true << paused;
        QTest::newRow("running: resume") << "running"
                                         << "resume" << false << running;
        QTest::newRow("running: stop") << "running"
                                       << "stop" << true << idle;
        QTest::newRow("paused: pause") << "paused"
                                       << "pause" << false << paused;
        QTest::newRow("paused: resume") << "paused"
                                        << "resume" << true << running;
        QTest::newRow("paused: stop") << "paused"
                                      << "stop" << true << idle;
        // A name the window does not know is refused and changes nothing.
        QTest::newRow("unknown") << "running"
                                 << "reboot" << false << running;
    }
    // States are reached through the window's own buttons: Command1 starts, then Command3 pauses.
    void commandsFollowTheWindowsButtons() {
        QFETCH(QString, state);
        QFETCH(QString, command);
        Rig &rig = *m_rig;
        if (state != QLatin1String("idle"))
            rig.button("Command1")->click();
        if (state == QLatin1String("paused"))
            rig.button("Command3")->click();
        Phone phone;
        QVERIFY(phone.open(rig.port(), rig.service().controlPath()));
        const QJsonObject answer = phone.command(command);
        QVERIFY2(!answer.isEmpty(), "the phone got no answer");
        // The QTEST compares whether the answer's type is "done" with the row's expectation.
        QTEST(answer.value(QStringLiteral("type")).toString() == QLatin1String("done"), "done");
        QTEST(int(rig.window.timer().state()), "after");
        // The phone asked the question itself: the window asks nothing.
        QCOMPARE(rig.boxes.shown.size(), 0);
        // The window's buttons show the change, and the phone hears of it.
        QCOMPARE(rig.button("Command1")->isEnabled(),
                 rig.window.timer().state() == TimerState::Idle);
        // The buttons' enabled states right now, which the latest controls message must match.
        const bool startShown = rig.button("Command1")->isEnabled();
        const bool stopShown = rig.button("Command2")->isEnabled();
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // Searched from the newest message backwards, so the first controls
                         // message found is the latest one. Earlier ones may still show the state
                         // from before the command.
                         for (int i = int(phone.messages.size()) - 1; i >= 0; --i) {
                             const QJsonObject &m = phone.messages.at(i);
                             if (m.value(QStringLiteral("type")).toString() == "controls")
                                 return m.value(QStringLiteral("start")).toBool() == startShown &&
                                        m.value(QStringLiteral("stop")).toBool() == stopShown;
                         }
                         return false;
                     },
                     5000),
                 "the phone was not told the window's commands");
    }

    // Settings go through "set" with a field and a value. Accepted values land in the window's
    // widgets: limit in Text1, advance in Text2, switch1 in Check1. Values out of range, not whole
    // numbers, strings and unknown switches are refused and leave Text1 as it was. Once the timing
    // runs, every setting is refused.
    void settingsOnlyWhileIdleAndWithinRange() {
        Rig &rig = *m_rig;
        Phone phone;
        QVERIFY(phone.open(rig.port(), rig.service().controlPath()));
        // Only the answer's type is kept: "done" or "refused".
        auto set = [&](const QString &field, const QJsonValue &value) {
            return phone
                .command(QStringLiteral("set"),
                         {{QStringLiteral("field"), field}, {QStringLiteral("value"), value}})
                .value(QStringLiteral("type"))
                .toString();
        };
        QCOMPARE(set("limit", 30), QStringLiteral("done"));
        QCOMPARE(rig.window.findChild<QLineEdit *>("Text1")->text(), QStringLiteral("30"));
        QCOMPARE(set("advance", 5), QStringLiteral("done"));
        QCOMPARE(rig.window.findChild<QLineEdit *>("Text2")->text(), QStringLiteral("5"));
        QCOMPARE(set("switch1", true), QStringLiteral("done"));
        QVERIFY(rig.window.findChild<QCheckBox *>("Check1")->isChecked());
        // remoteLimit clamps rather than refuses, so these refusals happen before the window is
        // reached.
        QCOMPARE(set("limit", 541), QStringLiteral("refused"));
        QCOMPARE(set("limit", 2.5), QStringLiteral("refused"));
        QCOMPARE(set("limit", "15"), QStringLiteral("refused"));
        QCOMPARE(set("switch5", true), QStringLiteral("refused"));
        QCOMPARE(rig.window.findChild<QLineEdit *>("Text1")->text(), QStringLiteral("30"));
        // Starting the timing disables the settings groups, which the window checks before any
        // setting.
        rig.button("Command1")->click();
        QCOMPARE(set("limit", 10), QStringLiteral("refused"));
        QCOMPARE(set("switch4", false), QStringLiteral("refused"));
        QCOMPARE(rig.window.findChild<QLineEdit *>("Text1")->text(), QStringLiteral("30"));
        // Check4 is checked from start-up and the refused switch4 left it so.
        QVERIFY(rig.window.findChild<QCheckBox *>("Check4")->isChecked());
    }

    // The stop reaches the program while the advance notice's flash holds it: it waits, the
    // flash runs its six halves with the timing still on, and the stop runs after it.
    void aStopSentDuringAFlashRunsAfterIt() {
        // A two-minute limit with one minute's notice puts the notice at second 60.
        Rig &rig = *m_rig;
        rig.window.findChild<QLineEdit *>("Text1")->setText(QStringLiteral("2"));
        rig.window.findChild<QLineEdit *>("Text2")->setText(QStringLiteral("1"));
        rig.button("Command1")->click();
        Phone phone;
        QVERIFY(phone.open(rig.port(), rig.service().controlPath()));
        QList<TimerState> duringFlash;
        bool sent = false;
        // The waiter calls this for each hold of the flash. On the first hold only, it sends the
        // stop with ref 7 and waits until the service has read it. It then records the timer's
        // state for every hold, with the check bracketed by HoldGate::begin and end.
        rig.waiter.onHold = [&](qint64) {
            HoldGate::begin();
            if (!sent) {
                sent = true;
                phone.send({{QStringLiteral("type"), QStringLiteral("command")},
                            {QStringLiteral("name"), QStringLiteral("stop")},
                            {QStringLiteral("ref"), 7}});
                // A ping behind it: its answer means the stop has been read.
                const int from = int(phone.messages.size());
                // Sent after the stop on the same connection, so its pong arrives once the stop
                // has been read.
                phone.send({{QStringLiteral("type"), QStringLiteral("ping")}});
                QVERIFY2(QTest::qWaitFor(
                             [&] {
                                 for (int i = from; i < phone.messages.size(); ++i)
                                     if (phone.messages.at(i).value("type").toString() == "pong")
                                         return true;
                                 return false;
                             },
                             5000),
                         "the service never read the phone's messages during the flash");
            }
            // flashForm waits six times, three lit halves and three dark ones, so six entries mean
            // the whole flash ran.
            duringFlash.append(rig.window.timer().state());
            HoldGate::end();
        };
        // Sixty ticks reach the notice second, and the flash runs inside the sixtieth tick.
        rig.runTicks(60);
        QCOMPARE(duringFlash.size(), 6);
        for (TimerState state : duringFlash)
            QCOMPARE(int(state), int(TimerState::Running));
        // The timer holds its seconds as qint16.
        QCOMPARE(rig.window.timer().elapsedSeconds(), qint16(60));
        // The stop was held back during the flash and runs only once control returns to the event
        // loop.
        QVERIFY2(
            QTest::qWaitFor([&] { return rig.window.timer().state() == TimerState::Idle; }, 5000),
            "the stop never ran after the flash");
        // The answer to ref 7 comes only after the stop has run.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (const QJsonObject &m : phone.messages)
                             if (m.value("ref").toInt() == 7)
                                 return m.value("type").toString() == "done";
                         return false;
                     },
                     5000),
                 "the phone was not told the stop was done");
        // A remote stop uses stopConfirmed, so the window shows no stop question.
        QCOMPARE(rig.boxes.shown.size(), 0);
    }

    // While the window's own stop question is open, a command from the phone does not run
    // inside it: it is refused, and the question's answer decides.
    void aCommandWhileTheWindowAsksIsRefused() {
        // The window's stop question is answered "no", and while it is open the phone sends a
        // pause. remoteCommand refuses anything while a box is open, with a reason. The declined
        // stop then leaves the timing running.
        Rig &rig = *m_rig;
        rig.button("Command1")->click();
        Phone phone;
        QVERIFY(phone.open(rig.port(), rig.service().controlPath()));
        QJsonObject answer;
        rig.boxes.answers = {false};
        rig.boxes.whileOpen = [&] { answer = phone.command(QStringLiteral("pause")); };
        rig.button("Command2")->click();
        QCOMPARE(rig.boxes.shown.size(), 1);
        QCOMPARE(answer.value(QStringLiteral("type")).toString(), QStringLiteral("refused"));
        QVERIFY(!answer.value(QStringLiteral("reason")).toString().isEmpty());
        QCOMPARE(int(rig.window.timer().state()), int(TimerState::Running));
        // Once the question is answered the phone's commands run again.
        QCOMPARE(phone.command(QStringLiteral("pause")).value(QStringLiteral("type")).toString(),
                 QStringLiteral("done"));
        QCOMPARE(int(rig.window.timer().state()), int(TimerState::Paused));
    }

    // Each path is a three-character prefix followed by a 22-character token, so mid(3) is the
    // token. The viewer and control tokens differ.
    void addressesKeepToTheirOwnTokens() {
        Rig &rig = *m_rig;
        StageService &service = rig.service();
        const QString viewerToken = service.viewerPath().mid(3);
        const QString controlToken = service.controlPath().mid(3);
        QVERIFY(viewerToken != controlToken);
        QCOMPARE(viewerToken.size(), 22);
        QCOMPARE(statusOf(rawGet(rig.port(), service.controlPath().toLatin1())), 200);
        QCOMPARE(statusOf(rawGet(rig.port(), service.viewerPath().toLatin1())), 200);
        // A wrong token, and the lectern's token on the control address.
        QByteArray wrong = service.controlPath().toLatin1();
        // The last character is flipped between 'A' and 'B', so the path is certain to differ from
        // the real one.
        wrong[wrong.size() - 1] = wrong.at(wrong.size() - 1) == 'A' ? 'B' : 'A';
        QCOMPARE(statusOf(rawGet(rig.port(), wrong)), 403);
        // The viewer's token is not accepted under the control prefix, neither over HTTP nor as a
        // connection.
        QCOMPARE(statusOf(rawGet(rig.port(), "/c/" + viewerToken.toLatin1())), 403);
        Phone borrowed;
        QVERIFY(!borrowed.open(rig.port(), QStringLiteral("/c/") + viewerToken));

        // A renewed address cuts the phone on the old one off at once.
        Phone phone;
        const QString old = service.controlPath();
        QVERIFY(phone.open(rig.port(), old));
        // Renewal closes open control connections with kCloseTokenInvalid, and the old path is
        // refused from then on. The timing and the viewer's token are left untouched.
        service.renewControl();
        QVERIFY2(QTest::qWaitFor([&] { return phone.closed; }, 5000),
                 "the phone on the old address stayed connected");
        QCOMPARE(phone.closeCode, LanService::kCloseTokenInvalid);
        QCOMPARE(statusOf(rawGet(rig.port(), old.toLatin1())), 403);
        Phone again;
        QVERIFY(!again.open(rig.port(), old));
        QCOMPARE(int(rig.window.timer().state()), int(TimerState::Idle));
        // The lectern's address is not touched by the control's renewal.
        QCOMPARE(service.viewerPath().mid(3), viewerToken);
    }

    // A viewer connection that sends a command is closed. processEvents lets anything queued run
    // before the check, so Idle shows that the start never ran.
    void aLecternPageCannotSendCommands() {
        Rig &rig = *m_rig;
        Client lectern;
        QVERIFY(lectern.open(rig.port(), rig.service().viewerPath()));
        lectern.send({{QStringLiteral("type"), QStringLiteral("command")},
                      {QStringLiteral("name"), QStringLiteral("start")}});
        QVERIFY2(QTest::qWaitFor([&] { return lectern.closed; }, 5000),
                 "the lectern page's connection stayed open after it sent a command");
        QCoreApplication::processEvents();
        QCOMPARE(int(rig.window.timer().state()), int(TimerState::Idle));
    }

    // A viewer gets a first view as soon as it connects, then one view per tick. The expected
    // figure counts down from the window's default of 15 minutes, starting at 00:14:59.
    void theLecternFollowsEveryTick() {
        Rig &rig = *m_rig;
        Client lectern;
        QVERIFY(lectern.open(rig.port(), rig.service().viewerPath()));
        QVERIFY2(QTest::qWaitFor([&] { return !lectern.messages.isEmpty(); }, 5000),
                 "the lectern page got no first view");
        rig.button("Command1")->click();
        for (int second = 1; second <= 3; ++second) {
            rig.runTicks(1);
            const QString expected = FormatHms(15 * 60 - second);
            QVERIFY2(
                QTest::qWaitFor(
                    [&] { return lectern.messages.last().value("big").toString() == expected; },
                    5000),
                qPrintable(QStringLiteral("the lectern page never showed ") + expected));
        }
        QCOMPARE(lectern.messages.last().value("phase").toString(), QStringLiteral("计时中"));
    }
};

// The window needs a widget application.
QTEST_MAIN(TestStageRemote)
#include "tst_stageremote.moc"
