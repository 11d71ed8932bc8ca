#include "phonescoring.h"

#include <QPointer>

#include "jury/scoring/counting.h"
#include "shared/desktop/holdgate.h"

namespace {

const QString kEditingNames = QStringLiteral("工作人员正在录入评委姓名，请稍后再提交。");
const QString kNotOnDisplay = QStringLiteral("当前项目已切换或刷新，请按当前项目重新提交评分。");
const QString kClosed = QStringLiteral("本项目已完成数据统计，不能再修改评分。");

// The theme as the window's label shows it, without the brackets around it.
QString bareTheme(QString label) {
    if (label.startsWith(QStringLiteral("【")) && label.endsWith(QStringLiteral("】")))
        label = label.mid(1, label.size() - 2);
    return label;
}

}  // namespace

PhoneScoring::PhoneScoring(Counting &window, const MonotonicClock &clock, QObject *parent)
    : QObject(parent), m_window(window), m_service(*this, clock) {
    connect(&m_window, &Counting::itemDisplayed, this, &PhoneScoring::displayed);
    connect(&m_window, &Counting::judgeNamesChanged, this, &PhoneScoring::refreshEvent);
    m_opened = m_window.session().opened;
    refreshEvent();
    displayed(false);
}

PhoneScoring::~PhoneScoring() {
    m_service.stop();
}

bool PhoneScoring::start() {
    if (m_service.isRunning())
        return true;
    if (m_lastPort != 0 && m_service.start(QHostAddress::AnyIPv4, m_lastPort))
        return true;
    if (!m_service.start(QHostAddress::AnyIPv4, 0))
        return false;
    m_lastPort = m_service.port();
    return true;
}

void PhoneScoring::stop() {
    m_service.stop();
}

void PhoneScoring::refreshEvent() {
    // The session's theme: the window's label takes it only once the setup dialog has closed.
    m_service.setEvent(bareTheme(m_window.session().themeLabelText), m_window.judgeDisplayNames());
}

void PhoneScoring::displayed(bool afterStatistics) {
    if (m_window.session().opened != m_opened) {
        // Addresses belong to one database: another one gets new addresses, and the phones of
        // the old one are cut off.
        m_opened = m_window.session().opened;
        m_service.renewAllTokens();
        // Theme and names are read from the database only when it changes, not at every item.
        refreshEvent();
        afterStatistics = false;
    }
    PhoneItem item;
    item.present = m_window.reviewDatabase() && m_window.itemCount() > 0;
    if (item.present) {
        const ScoreSheet sheet = m_window.sheetFromBoxes();
        item.name = sheet.itemName;
        item.publisher = sheet.publisher;
    }
    if (afterStatistics && item.present) {
        // The same item, shown again as stored: the phones' scores have become results.
        item.seq = m_seq;
        item.closed = true;
    } else {
        item.seq = ++m_seq;
    }
    m_service.setItem(item);
}

void PhoneScoring::submitScore(int judge, quint64 seq, const QString &value,
                               std::function<void(const SubmitOutcome &)> answer) {
    // While a spoken report holds the program, the score waits and goes in afterwards.
    HoldGate::run([this, self = QPointer<PhoneScoring>(this), judge, seq, value, answer] {
        // The program may have let the service go while the score waited.
        if (!self)
            return;
        SubmitOutcome outcome;
        if (seq != m_service.item().seq) {
            outcome.message = kNotOnDisplay;
        } else if (m_service.item().closed) {
            outcome.message = kClosed;
        } else if (m_window.editingNames()) {
            outcome.message = kEditingNames;
        } else if (!m_window.putPhoneScore(judge, value)) {
            outcome.message = kNotOnDisplay;
        } else {
            outcome.accepted = true;
        }
        answer(outcome);
    });
}
