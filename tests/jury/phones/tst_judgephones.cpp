// The operator's board of the phone service, and the QR codes it shows.

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "jury/phones/judgephones.h"
#include "jury/phones/phonescoring.h"
#include "jury/scoring/countingharness.h"
#include "phoneclient.h"
#include "shared/lan/qrimage.h"

namespace {

// A finder pattern: a 7×7 dark ring, a light ring inside it and a dark 3×3 core.
bool finderAt(const QImage &image, int left, int top, int module) {
    // Each module is sampled at its centre pixel and counts as dark below gray 128; with module 3,
    // module (1, 2) is read at (left + 4, top + 7).
    auto dark = [&](int x, int y) {
        return qGray(image.pixel(left + x * module + module / 2, top + y * module + module / 2)) <
               128;
    };
    // Rows 0 and 6 and columns 0 and 6 make the outer ring, so one light sample on any of them
    // rejects the spot.
    for (int i = 0; i < 7; ++i) {
        if (!dark(i, 0) || !dark(i, 6) || !dark(0, i) || !dark(6, i))
            return false;
    }
    // Modules 1 to 5 along rows 1 and 5 and columns 1 and 5 make the light ring; its corners are
    // read twice, which changes nothing.
    for (int i = 1; i < 6; ++i) {
        if (dark(i, 1) || dark(i, 5) || dark(1, i) || dark(5, i))
            return false;
    }
    // The core runs from module (2, 2) to (4, 4) and must be dark throughout.
    for (int y = 2; y < 5; ++y)
        for (int x = 2; x < 5; ++x)
            if (!dark(x, y))
                return false;
    return true;
}

}  // namespace

// Each test builds its own scoring harness, service and board, so no state carries from one to the
// next.
class TestJudgePhones : public QObject {
    Q_OBJECT

private slots:
    // The image is checked by its geometry alone: square, whole modules, a symbol of 17 + 4v
    // modules inside a four-module quiet zone, and finder patterns in three corners but not the
    // fourth.
    void qrCodeHasItsFinderPatternsAndQuietZone() {
        const QByteArray address = "http://192.168.1.20:40123/j/q1w2e3r4t5y6u7i8o9p0aZ";
        const int module = 3;
        const QImage image = qrImage(address, module);
        QVERIFY(!image.isNull());
        QCOMPARE(image.width(), image.height());
        QCOMPARE(image.width() % module, 0);
        const int modules = image.width() / module;
        // The eight modules taken off are the two quiet zones of four; a 111-pixel image at module
        // 3 is 37 modules, a symbol of 29, and (29 − 17) / 4 gives version 3.
        const int symbol = modules - 8;
        // A symbol of version v is 17 + 4v modules wide.
        QCOMPARE((symbol - 17) % 4, 0);
        // The quiet zone is light all round.
        for (int i = 0; i < image.width(); ++i) {
            // The samples run along row `module` and column `module`, one module in from the edge
            // and inside the quiet zone, and each must be pure white.
            QCOMPARE(qGray(image.pixel(i, module)), 255);
            QCOMPARE(qGray(image.pixel(module, i)), 255);
        }
        // The symbol's top-left module starts after the four quiet modules, 12 pixels in at module
        // 3.
        const int quiet = 4 * module;
        QVERIFY(finderAt(image, quiet, quiet, module));
        // Starting symbol − 7 modules across puts the seven finder modules flush with the symbol's
        // right edge; the next check does the same downwards.
        QVERIFY(finderAt(image, quiet + (symbol - 7) * module, quiet, module));
        QVERIFY(finderAt(image, quiet, quiet + (symbol - 7) * module, module));
        QVERIFY(
            !finderAt(image, quiet + (symbol - 7) * module, quiet + (symbol - 7) * module, module));
        // A longer text needs a larger symbol.
        QVERIFY(qrImage(address + address + address, module).width() > image.width());
    }

    // Walks one session: the service off, switched on, loopback chosen as host, a judge connecting
    // and submitting, one token and then all renewed, a name confirmed in the scoring window, and
    // the service switched off.
    void boardSwitchesTheServiceAndShowsEachJudgesAddress() {
        CountingHarness h;
        h.setup();
        h.insert(QStringLiteral("青藏高原"), QStringLiteral("李娜"));
        FakeClock clock;
        PhoneScoring phones(*h.window, clock);
        JudgePhones board(phones, h.boxes);
        board.show();
        auto *switchButton = board.findChild<QPushButton *>(QStringLiteral("SwitchService"));
        auto address = [&](int i) {
            return board.findChild<QLabel *>(QStringLiteral("JudgeAddress_%1").arg(i));
        };
        auto status = [&](int i) {
            return board.findChild<QLabel *>(QStringLiteral("JudgeStatus_%1").arg(i));
        };
        QCOMPARE(board.windowTitle(), QStringLiteral("评委手机打分"));
        QCOMPARE(switchButton->text(), QStringLiteral("开启服务"));
        QVERIFY(address(0)->text().isEmpty());
        QVERIFY(!phones.service().isRunning());

        QTest::mouseClick(switchButton, Qt::LeftButton);
        QVERIFY(phones.service().isRunning());
        QCOMPARE(switchButton->text(), QStringLiteral("停止服务"));
        const quint16 port = phones.service().port();
        auto *host = board.findChild<QComboBox *>(QStringLiteral("HostAddress"));
        // The combo box is set and `activated` is emitted by hand, because `setCurrentIndex` alone
        // does not emit it; the board builds the addresses only then.
        host->setCurrentIndex(host->findText(QStringLiteral("127.0.0.1")));
        emit host->activated(host->currentIndex());
        for (int i = 0; i < JudgeCount; ++i) {
            // Labels are counted from 0 while `pagePath` counts judges from 1, so label i shows
            // judge i + 1.
            QCOMPARE(address(i)->text(), QStringLiteral("http://127.0.0.1:%1%2")
                                             .arg(port)
                                             .arg(phones.service().pagePath(i + 1)));
            QCOMPARE(status(i)->text(), QStringLiteral("未连接"));
        }

        // A judge connects and submits: the board says so.
        PhoneClient phone;
        // Judge 2 owns the labels with index 1.
        QVERIFY(phone.open(port, phones.service().pagePath(2)));
        QTRY_COMPARE(status(1)->text(), QStringLiteral("已连接"));
        phone.submit(phones.service().item().seq, QStringLiteral("92"));
        // Polled, because the status changes only once the service has handled the socket's
        // messages in the event loop.
        QTRY_COMPARE(status(1)->text(), QStringLiteral("已连接，已提交 92"));
        QCOMPARE(board.findChild<QLabel *>(QStringLiteral("JudgeCounts"))->text(),
                 QStringLiteral("已连接 1/20　已提交 1/20"));

        // One judge's new address; the phone on the old one is cut off.
        const QString judge3 = address(2)->text();
        const QString judge2 = address(1)->text();
        // `RenewJudge_1` belongs to judge 2: that phone is closed and that address changes, while
        // judge 3's stays the same.
        QTest::mouseClick(board.findChild<QPushButton *>(QStringLiteral("RenewJudge_1")),
                          Qt::LeftButton);
        QTRY_VERIFY(phone.closed);
        QVERIFY(address(1)->text() != judge2);
        QCOMPARE(address(2)->text(), judge3);

        // Renewing all asks first; No keeps every address.
        auto *renewAll = board.findChild<QPushButton *>(QStringLiteral("RenewAll"));
        // `answers` supplies the reply the next question box gets; false stands for No, and the
        // box is shown with No as its default.
        h.boxes.answers = {false};
        QTest::mouseClick(renewAll, Qt::LeftButton);
        QCOMPARE(h.boxes.shown.last().icon, MessageBoxes::Icon::Question);
        QVERIFY(!h.boxes.shown.last().defaultYes);
        QCOMPARE(address(2)->text(), judge3);
        h.boxes.answers = {true};
        QTest::mouseClick(renewAll, Qt::LeftButton);
        QVERIFY(address(2)->text() != judge3);

        // Names confirmed in the scoring window show on the board at once.
        QTest::mousePress(h.button("Command8"), Qt::RightButton);
        // After the right press on Command8, the name typed into judge 1's box and confirmed with
        // Command9 shows in judge 1's title, and judge 2's title keeps the bare number.
        h.judge(0)->setText(QStringLiteral("王教授"));
        QTest::mouseClick(h.button("Command9"), Qt::LeftButton);
        QCOMPARE(board.findChild<QLabel *>(QStringLiteral("JudgeTitle_0"))->text(),
                 QStringLiteral("1号评委　王教授"));
        QCOMPARE(board.findChild<QLabel *>(QStringLiteral("JudgeTitle_1"))->text(),
                 QStringLiteral("2号评委"));

        // Switching off stops the service and clears the addresses again.
        QTest::mouseClick(switchButton, Qt::LeftButton);
        QVERIFY(!phones.service().isRunning());
        QCOMPARE(switchButton->text(), QStringLiteral("开启服务"));
        QVERIFY(address(0)->text().isEmpty());
    }

    // Each row is a name that a label would turn into formatting if it read the text as rich text.
    void judgeNamesShowAsTheyStand_data() {
        QTest::addColumn<QString>("name");
        // Typed names are held to the box's six characters.
        QTest::newRow("bold markup") << QStringLiteral("<b>粗");
        QTest::newRow("line break") << QStringLiteral("<br>张三");
        QTest::newRow("entity") << QStringLiteral("张&lt;李");
    }
    // Both the label's text and its accessible name must equal the typed name exactly.
    void judgeNamesShowAsTheyStand() {
        QFETCH(QString, name);
        CountingHarness h;
        h.setup();
        FakeClock clock;
        PhoneScoring phones(*h.window, clock);
        JudgePhones board(phones, h.boxes);
        board.show();
        QTest::mousePress(h.button("Command8"), Qt::RightButton);
        h.judge(0)->setText(name);
        QTest::mouseClick(h.button("Command9"), Qt::LeftButton);
        auto *title = board.findChild<QLabel *>(QStringLiteral("JudgeTitle_0"));
        const QString shown = QStringLiteral("1号评委　") + name;
        QCOMPARE(title->text(), shown);
        // What is drawn and read out is the text itself, not markup taken from it.
        QCOMPARE(QAccessible::queryAccessibleInterface(title)->text(QAccessible::Name), shown);
    }

    // Only IPv4 addresses are offered, with loopback last.
    void addressesOfferTheMachineItself() {
        const QStringList addresses = JudgePhones::localAddresses();
        QVERIFY(!addresses.isEmpty());
        QCOMPARE(addresses.last(), QStringLiteral("127.0.0.1"));
        for (const QString &a : addresses)
            QCOMPARE(QHostAddress(a).protocol(), QAbstractSocket::IPv4Protocol);
    }
};

QTEST_MAIN(TestJudgePhones)
#include "tst_judgephones.moc"
