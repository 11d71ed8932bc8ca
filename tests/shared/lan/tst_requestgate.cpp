// The gate in front of the phone service: how many connections it holds at once for the number
// of files the process may open.

#include <QTest>

#include "shared/lan/requestgate.h"

// Checks two static helpers of RequestGate directly, without any socket.
class TestRequestGate : public QObject {
    Q_OBJECT

private slots:
    // Rows expect a cap of 256 when the descriptor limit is 0 (unknown) or at least 512, and
    // smaller caps below that: 400 gives 144, 128 gives 16, and 4 still gives 1.
    void connectionCapLeavesDescriptorsForTheProgram_data() {
        QTest::addColumn<qint64>("descriptorLimit");
        QTest::addColumn<int>("cap");
        QTest::newRow("limit unknown") << qint64(0) << 256;
        QTest::newRow("usual desktop limit") << qint64(1024) << 256;
        QTest::newRow("generous limit") << qint64(1048576) << 256;
        QTest::newRow("exactly enough") << qint64(512) << 256;
        QTest::newRow("tight limit") << qint64(400) << 144;
        QTest::newRow("very tight limit") << qint64(128) << 16;
        QTest::newRow("almost nothing") << qint64(4) << 1;
    }
    void connectionCapLeavesDescriptorsForTheProgram() {
        QFETCH(qint64, descriptorLimit);
        QFETCH(int, cap);
        QCOMPARE(RequestGate::connectionCap(RequestGate::kConnectionLimit, descriptorLimit), cap);
    }

    // A request counts as a WebSocket upgrade only when Upgrade names websocket, in any letter
    // case, and Connection lists Upgrade among its tokens.
    void headOfAnUpgradeNeedsBothHeaders_data() {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<bool>("upgrade");
        QTest::newRow("both") << QByteArray("Upgrade: websocket\r\nConnection: Upgrade\r\n")
                              << true;
        QTest::newRow("among other tokens")
            << QByteArray("Upgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n") << true;
        QTest::newRow("no Connection") << QByteArray("Upgrade: websocket\r\n") << false;
        QTest::newRow("Connection without upgrade")
            << QByteArray("Upgrade: websocket\r\nConnection: keep-alive\r\n") << false;
        QTest::newRow("another protocol")
            << QByteArray("Upgrade: h2c\r\nConnection: Upgrade\r\n") << false;
    }
    void headOfAnUpgradeNeedsBothHeaders() {
        QFETCH(QByteArray, headers);
        QFETCH(bool, upgrade);
        RequestHead head;
        bool malformed = false;
        // Each row's headers follow a fixed request line and Host header, and a blank line ends
        // the head; parseHead must accept every row, so only wantsWebSocket varies.
        QVERIFY(RequestGate::parseHead("GET /j/x/ws HTTP/1.1\r\nHost: a\r\n" + headers + "\r\n",
                                       &head, &malformed));
        QCOMPARE(head.wantsWebSocket(), upgrade);
    }
};

QTEST_GUILESS_MAIN(TestRequestGate)
#include "tst_requestgate.moc"
