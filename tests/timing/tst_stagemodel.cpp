// The stage display's model: the figure, its caption, the phase in words and colour for each
// moment of a timing, the operator's message and the flash mirrored.

#include <QSignalSpy>
#include <QTest>

#include "timing/stagemodel.h"

namespace {

// Builds the facts a timing would hand the model. The elapsed text comes from FormatHms of the
// elapsed seconds, so every row's elapsed line follows from its number. The rest text is passed in
// ready-made as the timer would show it. Overtime defaults to off and the paused text to zero.
StageFacts facts(TimerState state, int elapsed, int total, int notice, const QString &rest,
                 bool overtime = false, const QString &paused = QStringLiteral("00:00:00")) {
    StageFacts f;
    f.state = state;
    f.elapsedSeconds = elapsed;
    f.totalSeconds = total;
    f.noticeSecond = notice;
    f.elapsedText = FormatHms(elapsed);
    f.restText = rest;
    f.pausedText = paused;
    f.overtime = overtime;
    return f;
}

}  // namespace

// Needed so a StageFacts can sit in a QTest data column.
Q_DECLARE_METATYPE(StageFacts)

class TestStageModel : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the facts, then the expected phase as an int, the big figure, its caption,
    // the phase in words, the elapsed line and the paused line.
    void phases_data() {
        QTest::addColumn<StageFacts>("facts");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("big");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("elapsed");
        QTest::addColumn<QString>("paused");

        // Phases are held as ints so the int column and the QTEST comparison agree.
        const int idle = int(StagePhase::Idle), running = int(StagePhase::Running),
                  half = int(StagePhase::HalfPassed), advance = int(StagePhase::Advance),
                  over = int(StagePhase::Overtime), paused = int(StagePhase::Paused);
        // 15 minutes with the advance notice 3 minutes before the end.
        QTest::newRow("start-up") << facts(TimerState::Idle, 0, 0, 0, "00:00:00") << idle
                                  << "00:00:00"
                                  << "剩余时间"
                                  << "未在计时"
                                  << "已用时间 00:00:00"
                                  << "";
        // One second into 900 with the notice at 720: still plainly running, 899 seconds left.
        QTest::newRow("first second")
            << facts(TimerState::Running, 1, 900, 720, "00:14:59") << running << "00:14:59"
            << "剩余时间"
            << "计时中"
            << "已用时间 00:00:01"
            << "";
        // 449 is one short of half of 900, so the phase has not yet moved on.
        QTest::newRow("just before half")
            << facts(TimerState::Running, 449, 900, 720, "00:07:31") << running << "00:07:31"
            << "剩余时间"
            << "计时中"
            << "已用时间 00:07:29"
            << "";
        // At exactly 450 of 900 the half-time phase begins, so the boundary second already counts
        // as passed.
        QTest::newRow("half time")
            << facts(TimerState::Running, 450, 900, 720, "00:07:30") << half << "00:07:30"
            << "剩余时间"
            << "时间已过半"
            << "已用时间 00:07:30"
            << "";
        // The elapsed count equals the notice second here, 720 = 900 − 180, and the advance phase
        // starts on that very second.
        QTest::newRow("advance notice")
            << facts(TimerState::Running, 720, 900, 720, "00:03:00") << advance << "00:03:00"
            << "剩余时间"
            << "时间快到"
            << "已用时间 00:12:00"
            << "";
        // Elapsed equal to the total is already overtime in phase and words. Without the overtime
        // flag the figure has no plus sign and the caption is still the rest caption.
        QTest::newRow("time up") << facts(TimerState::Running, 900, 900, 720, "00:00:00") << over
                                 << "00:00:00"
                                 << "剩余时间"
                                 << "已超时"
                                 << "已用时间 00:15:00"
                                 << "";
        // 965 − 900 = 65 s, shown as +00:01:05. The overtime flag adds the plus sign and switches
        // the caption.
        QTest::newRow("overtime counts up")
            << facts(TimerState::Running, 965, 900, 720, "00:01:05", true) << over << "+00:01:05"
            << "超过时间"
            << "已超时"
            << "已用时间 00:16:05"
            << "";
        // Paused wins over the running phases. Across the rows the paused line appears only where
        // the paused text is not 00:00:00.
        QTest::newRow("paused shown plainly")
            << facts(TimerState::Paused, 300, 900, 720, "00:10:00", false, "00:00:30") << paused
            << "00:10:00"
            << "剩余时间"
            << "暂停计时"
            << "已用时间 00:05:00"
            << "暂停时间 00:00:30";
        // In overtime the figure and caption stay as in overtime, while the words and phase say
        // paused.
        QTest::newRow("paused in overtime")
            << facts(TimerState::Paused, 965, 900, 720, "00:01:05", true, "00:00:01") << paused
            << "+00:01:05"
            << "超过时间"
            << "暂停计时"
            << "已用时间 00:16:05"
            << "暂停时间 00:00:01";
        // Advance equal to the limit: the notice never comes, half time still does.
        QTest::newRow("no advance notice")
            << facts(TimerState::Running, 700, 900, 0, "00:03:20") << half << "00:03:20"
            << "剩余时间"
            << "时间已过半"
            << "已用时间 00:11:40"
            << "";
        // A limit of 0 is overtime from the first second.
        QTest::newRow("limit 0") << facts(TimerState::Running, 1, 0, 0, "00:00:01", true) << over
                                 << "+00:00:01"
                                 << "超过时间"
                                 << "已超时"
                                 << "已用时间 00:00:01"
                                 << "";
        QTest::newRow("stopped after overtime keeps the result")
            << facts(TimerState::Idle, 0, 900, 720, "00:02:00", true, "00:00:10") << idle
            << "+00:02:00"
            << "超过时间"
            << "未在计时"
            << "已用时间 00:00:00"
            << "暂停时间 00:00:10";
    }
    // viewOf is static and takes no model, so each row is checked in isolation. The colour is not
    // a column; it must equal colourOf of the phase the row produced.
    void phases() {
        QFETCH(StageFacts, facts);
        // With an empty message and no flash, only the facts decide the view.
        const StageView view = StageModel::viewOf(facts, QString(), false, false);
        QTEST(int(view.phase), "phase");
        QTEST(view.bigText, "big");
        QTEST(view.bigCaption, "caption");
        QTEST(view.phaseText, "words");
        QTEST(view.elapsedText, "elapsed");
        QTEST(view.pausedText, "paused");
        QCOMPARE(view.colour, StageModel::colourOf(view.phase));
    }

    // The QSet drops duplicates, so equal sizes mean no two of the six phases share an RGB value.
    void eachPhaseHasItsOwnColour() {
        const QList<StagePhase> phases{StagePhase::Idle,       StagePhase::Running,
                                       StagePhase::HalfPassed, StagePhase::Advance,
                                       StagePhase::Overtime,   StagePhase::Paused};
        QSet<QRgb> colours;
        for (StagePhase phase : phases)
            colours.insert(StageModel::colourOf(phase).rgb());
        QCOMPARE(colours.size(), phases.size());
        QCOMPARE(StageModel::colourOf(StagePhase::Overtime).red(), 255);
        QVERIFY(StageModel::colourOf(StagePhase::Overtime).green() < 80);
    }

    // The changed signal counts view changes, not calls. Following identical facts a second time
    // emits nothing.
    void changesAreToldOnlyWhenTheViewChanges() {
        StageModel model;
        QSignalSpy changed(&model, &StageModel::changed);
        const StageFacts f = facts(TimerState::Running, 10, 900, 720, "00:14:50");
        model.follow(f);
        QCOMPARE(changed.size(), 1);
        model.follow(f);
        QCOMPARE(changed.size(), 1);
        // Surrounding blanks are trimmed, and the trimmed message counts as a change.
        model.setMessage(QStringLiteral("  请抓紧时间 "));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(model.view().message, QStringLiteral("请抓紧时间"));
        // Sixty copies of one character are cut to 40.
        model.setMessage(QString(60, QChar(0x6587)));
        QCOMPARE(model.view().message.size(), 40);
        model.setMessage(QString());
        QCOMPARE(model.view().message, QString());
    }

    // setFlash takes (flashing, lit) and touches only those two fields. Once it is turned off, the
    // whole view compares equal to the one before the flash.
    void theFlashIsMirroredWithoutChangingTheFigures() {
        StageModel model;
        model.follow(facts(TimerState::Running, 720, 900, 720, "00:03:00"));
        const StageView before = model.view();
        model.setFlash(true, true);
        QVERIFY(model.view().flashing);
        QVERIFY(model.view().flashLit);
        QCOMPARE(model.view().bigText, before.bigText);
        QCOMPARE(model.view().colour, before.colour);
        model.setFlash(true, false);
        QVERIFY(!model.view().flashLit);
        model.setFlash(false, false);
        QCOMPARE(model.view(), before);
    }

    // toJson carries what the page needs under fixed keys. The colour goes as QColor::name() of
    // the view's colour and "lit" comes from the flash state.
    void thePageGetsTheSameView() {
        const StageView view =
            StageModel::viewOf(facts(TimerState::Running, 965, 900, 720, "00:01:05", true),
                               QStringLiteral("<b>x</b>"), true, true);
        const QJsonObject json = view.toJson();
        QCOMPARE(json.value("type").toString(), QStringLiteral("stage"));
        QCOMPARE(json.value("big").toString(), QStringLiteral("+00:01:05"));
        QCOMPARE(json.value("phase").toString(), QStringLiteral("已超时"));
        QCOMPARE(json.value("colour").toString(), view.colour.name());
        // The message goes as the text it is; the page shows it as plain text.
        QCOMPARE(json.value("message").toString(), QStringLiteral("<b>x</b>"));
        QVERIFY(json.value("lit").toBool());
    }
};

// Runs the model's tests under a core application, without widgets.
QTEST_GUILESS_MAIN(TestStageModel)
#include "tst_stagemodel.moc"
