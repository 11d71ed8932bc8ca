#include <QtTest>

#include <QWidget>

#include "curfew/scheduler/nonblockingmessageboxes.h"
#include "mock/fakemessageboxes.h"

// The boxes through which Curfew reports a clip that cannot play: the call returns at once with
// the box on screen, one box at a time, its text plain.
class TestNonBlockingMessageBoxes : public QObject {
    Q_OBJECT
private slots:
    void showReturnsWithTheBoxOnScreen();
    void questionsGoToTheModalBoxes();
};

void TestNonBlockingMessageBoxes::showReturnsWithTheBoxOnScreen() {
    FakeMessageBoxes modal;
    QWidget owner;
    owner.show();
    NonBlockingMessageBoxes boxes(QStringLiteral("晷衡定时任务子系统"), modal);
    boxes.setOwner(&owner);
    boxes.show(MessageBoxes::Icon::Critical, QString(), QStringLiteral("<b>无法连接声音服务</b>"));
    QMessageBox *box = boxes.box();
    QVERIFY(box);
    QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), 5000);
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(box->windowTitle(), QStringLiteral("晷衡定时任务子系统"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    // A second failure replaces the text of the box that stands.
    boxes.show(MessageBoxes::Icon::Critical, QStringLiteral("声音"), QStringLiteral("找不到文件"));
    QCOMPARE(boxes.box(), box);
    QCOMPARE(box->text(), QStringLiteral("找不到文件"));
    QCOMPARE(box->windowTitle(), QStringLiteral("声音"));
    // Closed by the user, the next failure brings a new box.
    box->close();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.box(), 5000);
    boxes.show(MessageBoxes::Icon::Critical, QString(), QStringLiteral("again"));
    QVERIFY(boxes.box());
    QVERIFY(modal.shown.isEmpty());
}

void TestNonBlockingMessageBoxes::questionsGoToTheModalBoxes() {
    FakeMessageBoxes modal;
    modal.answers << false;
    NonBlockingMessageBoxes boxes(QStringLiteral("晷衡定时任务子系统"), modal);
    QVERIFY(!boxes.ask(MessageBoxes::Icon::Question, QString(), QStringLiteral("是否？"), true));
    QCOMPARE(modal.shown.size(), 1);
    QVERIFY(modal.shown.first().question);
}

QTEST_MAIN(TestNonBlockingMessageBoxes)
#include "tst_nonblockingmessageboxes.moc"
