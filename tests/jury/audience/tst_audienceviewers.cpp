/*
 * Runs the audience page beside the judges' phone service over a local web-socket connection and
 * checks it end to end. ViewerFixture builds a CountingHarness window with two items, a
 * PhoneScoring service on a fake clock, an AudienceFeed reading the window and AudienceViewers on
 * the service's LAN server, then starts the service on a free localhost port. Each test opens
 * viewers as PhoneClient connections on the viewers' page path and waits for view messages. The
 * cases cover updates as the window changes, tokens kept apart between judges and viewers, token
 * renewal, size and rate limits, and the viewer section of the JudgePhones board.
 */
#include <QJsonArray>
#include <QTest>

#include "../phones/phoneclient.h"
#include "../scoring/countingharness.h"
#include "jury/audience/audiencefeed.h"
#include "jury/audience/audienceviewers.h"
#include "jury/phones/judgephones.h"
#include "jury/phones/phonescoring.h"

// The viewers' page beside the judges' on the phones' service: its own address, read only,
// following the window, within the service's limits.
class TestAudienceViewers : public QObject {
    Q_OBJECT
private slots:
    void viewersFollowTheWindow();
    void viewerCannotSubmitNorUseAJudgesAddress();
    void renewedAddressCutsViewersOff();
    void limitsHoldForViewers();
    void phonesBoardShowsTheViewersAddress();
};

namespace {

// The members are destroyed in reverse declaration order, so viewers goes before the feed and the
// service it was given, and the feed before the window's users end.
struct ViewerFixture : CountingHarness {
    FakeClock clock;
    std::unique_ptr<PhoneScoring> phones;
    std::unique_ptr<AudienceFeed> feed;
    std::unique_ptr<AudienceViewers> viewers;
    // Stays 0 if the service fails to start; every test checks this first.
    quint16 port = 0;

    ViewerFixture() {
        setup();
        // The first item's name and publisher are markup-like texts; the view is expected to carry
        // them unchanged.
        insert(QStringLiteral("<b>x</b>"), QStringLiteral("<img src=x onerror=alert(1)>"));
        insert(QStringLiteral("论文乙"), QStringLiteral("李四"));
        // Selects the first of the two items, so the first view reads "1/2".
        choose("Item", 0);
        phones = std::make_unique<PhoneScoring>(*window, clock);
        feed = std::make_unique<AudienceFeed>(*window);
        viewers = std::make_unique<AudienceViewers>(phones->service().lan(), *feed);
        // Port 0 lets the system pick a free port; the real one is read back after a successful
        // start.
        if (phones->service().start(QHostAddress::LocalHost, 0))
            port = phones->service().port();
    }
    // Opens a viewer's connection; true once the first view came.
    bool openViewer(PhoneClient &viewer, const QString &path) {
        // The socket URL is the page path with "/ws" appended, on the fixture's port.
        viewer.socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2/ws").arg(port).arg(path)));
        return !viewer.next(QStringLiteral("view")).isEmpty();
    }
};

QJsonObject viewOf(const QJsonObject &message) {
    return message.value(QStringLiteral("view")).toObject();
}

// The view in the last message once it satisfies `holds`.
template <typename Holds>
QJsonObject waitForView(PhoneClient &viewer, Holds holds) {
    // Polls for up to 10000 ms while events run. On a timeout it still returns the last view it
    // saw, so the caller's comparison fails and shows what actually arrived.
    QJsonObject found;
    (void)QTest::qWaitFor(
        [&] {
            if (viewer.messages.isEmpty())
                return false;
            found = viewOf(viewer.messages.last());
            return holds(found);
        },
        10000);
    return found;
}

// A missing key reads as an empty string.
QString field(const QJsonObject &view, const char *name) {
    return view.value(QLatin1String(name)).toString();
}

}  // namespace

void TestAudienceViewers::viewersFollowTheWindow() {
    ViewerFixture f;
    QVERIFY(f.port != 0);
    // The page itself, with the page's rules of content.
    const QByteArray page = rawHttp(f.port, getRequest(f.viewers->pagePath().toLatin1()));
    QCOMPARE(statusOf(page), 200);
    QVERIFY(page.contains("textContent"));
    QVERIFY(!page.contains("innerHTML"));
    QVERIFY(page.contains("Content-Security-Policy"));

    PhoneClient viewer;
    QVERIFY(f.openViewer(viewer, f.viewers->pagePath()));
    QJsonObject view = viewOf(viewer.messages.first());
    QCOMPARE(field(view, "phase"), QStringLiteral("scoring"));
    // Texts from the database travel as they stand; the page sets them as text.
    QCOMPARE(field(view, "name"), QStringLiteral("<b>x</b>"));
    QCOMPARE(field(view, "publisher"), QStringLiteral("<img src=x onerror=alert(1)>"));
    QCOMPARE(field(view, "position"), QStringLiteral("1/2"));
    // QTRY because the count may change after the first view has been sent.
    QTRY_COMPARE(f.viewers->viewerCount(), 1);

    // Typed, from a phone, computed, switched: every change arrives.
    f.judge(0)->setText(QStringLiteral("90"));
    QVERIFY(f.window->putPhoneScore(2, QStringLiteral("80")));
    f.judge(2)->setText(QStringLiteral("85"));
    view = waitForView(viewer, [](const QJsonObject &v) {
        return v.value(QStringLiteral("judges")).toArray().size() == 3;
    });
    QCOMPARE(view.value(QStringLiteral("judges")).toArray().size(), 3);
    // Running the statistics reveals the result; the final text must equal the window's own Text8
    // box.
    f.statistics(Qt::LeftButton);
    view = waitForView(viewer, [](const QJsonObject &v) {
        return v.value(QStringLiteral("phase")).toString() == QStringLiteral("revealed");
    });
    QCOMPARE(field(view, "final"), f.box("Text8")->text());
    f.choose("Item", 1);
    view = waitForView(viewer, [](const QJsonObject &v) {
        return v.value(QStringLiteral("name")).toString() == QStringLiteral("论文乙");
    });
    QCOMPARE(field(view, "position"), QStringLiteral("2/2"));
    // The judges' phones saw the same switch on their own route.
    QCOMPARE(f.phones->service().item().name, QStringLiteral("论文乙"));
}

void TestAudienceViewers::viewerCannotSubmitNorUseAJudgesAddress() {
    ViewerFixture f;
    QVERIFY(f.port != 0);
    // A judge's token opens no viewer's page, and the viewers' token no judge's.
    const QString judgeToken = f.phones->service().pagePath(1).mid(3);
    const QString viewerToken = f.viewers->pagePath().mid(3);
    QCOMPARE(statusOf(rawHttp(f.port, getRequest("/v/" + judgeToken.toLatin1()))), 403);
    QCOMPARE(statusOf(rawHttp(f.port, getRequest("/j/" + viewerToken.toLatin1()))), 403);
    // A made-up token of plausible form is refused as well.
    QCOMPARE(statusOf(rawHttp(f.port, getRequest("/v/" + QByteArray(22, 'A')))), 403);

    // A viewer that tries to submit is cut off, and no box is filled.
    PhoneClient viewer;
    QVERIFY(f.openViewer(viewer, f.viewers->pagePath()));
    // A ping is allowed and answered with a pong, so the later close is due to the submission
    // alone.
    viewer.send({{QStringLiteral("type"), QStringLiteral("ping")}});
    QVERIFY(!viewer.next(QStringLiteral("pong")).isEmpty());
    // The submission uses the current item's sequence, so the viewer's role is the only reason it
    // can fail.
    viewer.submit(double(f.phones->service().item().seq), QStringLiteral("99"));
    QVERIFY(QTest::qWaitFor([&] { return viewer.closed; }, 10000));
    QCOMPARE(viewer.closeCode, int(QWebSocketProtocol::CloseCodePolicyViolated));
    for (int i = 0; i < JudgeCount; ++i)
        QVERIFY(f.judge(i)->text().isEmpty());
}

void TestAudienceViewers::renewedAddressCutsViewersOff() {
    ViewerFixture f;
    QVERIFY(f.port != 0);
    const QString old = f.viewers->pagePath();
    PhoneClient viewer;
    QVERIFY(f.openViewer(viewer, old));
    // Renewing the token closes open viewers with kCloseTokenInvalid. The old path is then refused
    // and only the new one serves the page.
    f.viewers->renewToken();
    QVERIFY(QTest::qWaitFor([&] { return viewer.closed; }, 10000));
    QCOMPARE(viewer.closeCode, int(LanService::kCloseTokenInvalid));
    QVERIFY(f.viewers->pagePath() != old);
    QCOMPARE(statusOf(rawHttp(f.port, getRequest(old.toLatin1()))), 403);
    QCOMPARE(statusOf(rawHttp(f.port, getRequest(f.viewers->pagePath().toLatin1()))), 200);
    // Another database keeps the viewers' address: the hall's screens keep following.
    PhoneClient again;
    QVERIFY(f.openViewer(again, f.viewers->pagePath()));
    // Setting the theme and running setup again loads another database. The viewer stays connected
    // and gets an idle view carrying the new theme.
    f.theme = QStringLiteral("歌手大赛");
    f.setup();
    const QJsonObject view = waitForView(again, [](const QJsonObject &v) {
        return v.value(QStringLiteral("theme")).toString() == QStringLiteral("歌手大赛");
    });
    QCOMPARE(field(view, "phase"), QStringLiteral("idle"));
    QVERIFY(!again.closed);
}

void TestAudienceViewers::limitsHoldForViewers() {
    ViewerFixture f;
    QVERIFY(f.port != 0);
    // An oversized message closes the viewer's connection like a phone's.
    PhoneClient big;
    QVERIFY(f.openViewer(big, f.viewers->pagePath()));
    // Ten bytes past JudgeService::kMaxMessageBytes is enough to make the service close with
    // TooMuchData.
    big.socket->sendTextMessage(QString(JudgeService::kMaxMessageBytes + 10, QLatin1Char('x')));
    QVERIFY(QTest::qWaitFor([&] { return big.closed; }, 10000));
    QCOMPARE(big.closeCode, int(QWebSocketProtocol::CloseCodeTooMuchData));

    // Requests from one address beyond its burst are refused.
    LanService::Limits limits;
    // The burst of 3 with a refill of 0.001 per second adds almost nothing during the loop, so at
    // least the last three of six page requests must get 429.
    limits.requestBurst = 3;
    limits.requestsPerSecond = 0.001;
    f.phones->service().setLimits(limits);
    const QByteArray request = getRequest(f.viewers->pagePath().toLatin1());
    int refused = 0;
    for (int i = 0; i < 6; ++i)
        refused += statusOf(rawHttp(f.port, request)) == 429 ? 1 : 0;
    QVERIFY2(refused >= 3, qPrintable(QString::number(refused)));
}

void TestAudienceViewers::phonesBoardShowsTheViewersAddress() {
    ViewerFixture f;
    QVERIFY(f.port != 0);
    JudgePhones board(*f.phones, f.boxes);
    JudgePhones::ViewerPage page;
    page.title = QStringLiteral("观众大屏");
    // The board reads the path and status through these callbacks each time it refreshes. The
    // connect below refreshes it whenever the viewer count changes.
    page.path = [&] { return f.viewers->pagePath(); };
    page.status = [&] {
        return QStringLiteral("已连接观众屏幕 %1 个").arg(f.viewers->viewerCount());
    };
    page.renew = [&] { f.viewers->renewToken(); };
    board.setViewerPage(page);
    connect(f.viewers.get(), &AudienceViewers::viewersChanged, &board, &JudgePhones::refresh);
    board.show();
    auto *host = board.findChild<QComboBox *>(QStringLiteral("HostAddress"));
    // Emitting activated stands in for the user's choice, so the board builds its addresses from
    // 127.0.0.1.
    host->setCurrentIndex(host->findText(QStringLiteral("127.0.0.1")));
    emit host->activated(host->currentIndex());
    auto *address = board.findChild<QLabel *>(QStringLiteral("ViewerAddress"));
    auto *status = board.findChild<QLabel *>(QStringLiteral("ViewerStatus"));
    const QString first =
        QStringLiteral("http://127.0.0.1:%1%2").arg(f.port).arg(f.viewers->pagePath());
    QCOMPARE(address->text(), first);
    QCOMPARE(board.viewerAddress(), first);
    // Not any judge's address.
    for (int judge = 1; judge <= JudgeCount; ++judge)
        QVERIFY(board.judgeAddress(judge) != first);
    PhoneClient viewer;
    QVERIFY(f.openViewer(viewer, f.viewers->pagePath()));
    QTRY_COMPARE(status->text(), QStringLiteral("已连接观众屏幕 1 个"));
    // A new address from the board cuts the viewer off.
    QTest::mouseClick(board.findChild<QPushButton *>(QStringLiteral("RenewViewer")),
                      Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return viewer.closed; }, 10000));
    QVERIFY(address->text() != first);
    QTRY_COMPARE(status->text(), QStringLiteral("已连接观众屏幕 0 个"));
    // Stopped: no address to show.
    QTest::mouseClick(board.findChild<QPushButton *>(QStringLiteral("SwitchService")),
                      Qt::LeftButton);
    QVERIFY(address->text().isEmpty());
}

QTEST_MAIN(TestAudienceViewers)
#include "tst_audienceviewers.moc"
