// The request rate remembered per peer address: bounded in memory, and still holding back the
// peers that send too fast however many other addresses come by.

#include <QTest>

#include "mock/fakeclock.h"
#include "shared/lan/addresslimiter.h"

class TestAddressLimiter : public QObject {
    Q_OBJECT

    static QByteArray address(int i) { return QByteArray("10.0.") + QByteArray::number(i); }

private slots:
    void keepsAtMostItsAddresses() {
        FakeClock clock;
        AddressLimiter limiter(clock, 3, 1.0, 8);
        for (int i = 0; i < 1000; ++i) {
            QVERIFY(limiter.take(address(i)));
            QVERIFY(limiter.size() <= 8);
        }
    }

    void peerHeldBackStaysHeldBackWhileOthersComeAndGo() {
        FakeClock clock;
        AddressLimiter limiter(clock, 2, 1.0, 8);
        QVERIFY(limiter.take("flood"));
        QVERIFY(limiter.take("flood"));
        QVERIFY(!limiter.take("flood"));
        for (int i = 0; i < 1000; ++i)
            limiter.take(address(i));
        QVERIFY(!limiter.take("flood"));
        // Time fills every bucket again.
        clock.now += 2000;
        QVERIFY(limiter.take("flood"));
    }

    void filledBucketsAreForgottenFirst() {
        FakeClock clock;
        AddressLimiter limiter(clock, 5, 1.0, 3);
        limiter.take("a");
        limiter.take("b");
        clock.now += 10000;  // a and b are full again
        for (int i = 0; i < 5; ++i)
            limiter.take("c");
        limiter.take("d");
        QCOMPARE(limiter.size(), 2);
        QVERIFY(!limiter.take("c"));
    }
};

QTEST_GUILESS_MAIN(TestAddressLimiter)
#include "tst_addresslimiter.moc"
