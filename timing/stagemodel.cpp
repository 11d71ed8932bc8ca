/*
 * Turns the facts the window feeds in, the operator's message and the flash state into one
 * StageView, and signals only when that view really changes. viewOf is a pure static function: it
 * picks the phase first, then derives the texts, colour and message from it. follow, setMessage
 * and setFlash each store their own part and then call update. update rebuilds the whole view and
 * compares it with the last one before emitting changed.
 */
#include "stagemodel.h"

namespace {

// Messages the operator may show; a longer one is cut, so the figure keeps its room.
constexpr int kMessageLimit = 40;

}  // namespace

// Every field counts, the flash flags included, so a flash going on or off is enough on its own
// for update to emit changed.
bool StageView::operator==(const StageView &o) const {
    return phase == o.phase && bigText == o.bigText && bigCaption == o.bigCaption &&
           elapsedText == o.elapsedText && pausedText == o.pausedText && phaseText == o.phaseText &&
           colour == o.colour && message == o.message && flashing == o.flashing &&
           flashLit == o.flashLit;
}

// The colour goes out as colour.name(), a "#rrggbb" string. The "type" key lets a page tell this
// object from the other objects that arrive on the same socket.
QJsonObject StageView::toJson() const {
    return {{QStringLiteral("type"), QStringLiteral("stage")},
            {QStringLiteral("big"), bigText},
            {QStringLiteral("caption"), bigCaption},
            {QStringLiteral("elapsed"), elapsedText},
            {QStringLiteral("paused"), pausedText},
            {QStringLiteral("phase"), phaseText},
            {QStringLiteral("colour"), colour.name()},
            {QStringLiteral("message"), message},
            {QStringLiteral("flashing"), flashing},
            {QStringLiteral("lit"), flashLit}};
}

StageModel::StageModel(QObject *parent) : QObject(parent) {
    // Built from default facts, an empty message and no flash, so view() is complete before any
    // facts arrive, and update has a first view to compare against.
    m_view = viewOf(m_facts, m_message, false, false);
}

// Idle falls out of the switch to the grey below, as does any value the switch does not list.
QColor StageModel::colourOf(StagePhase phase) {
    switch (phase) {
        case StagePhase::Running:
            return QColor(0x2e, 0xcc, 0x40);
        case StagePhase::HalfPassed:
            return QColor(0xff, 0xdc, 0x00);
        case StagePhase::Advance:
            return QColor(0xff, 0x85, 0x1b);
        case StagePhase::Overtime:
            return QColor(0xff, 0x30, 0x30);
        case StagePhase::Paused:
            return QColor(0x7f, 0xdb, 0xff);
        case StagePhase::Idle:
            break;
    }
    return QColor(0xaa, 0xaa, 0xaa);
}

QString StageModel::phaseText(StagePhase phase) {
    switch (phase) {
        case StagePhase::Running:
            return QStringLiteral("计时中");
        case StagePhase::HalfPassed:
            return QStringLiteral("时间已过半");
        case StagePhase::Advance:
            return QStringLiteral("时间快到");
        case StagePhase::Overtime:
            return QStringLiteral("已超时");
        case StagePhase::Paused:
            return QStringLiteral("暂停计时");
        case StagePhase::Idle:
            break;
    }
    return QStringLiteral("未在计时");
}

// The checks run in order, so Paused and Idle win over any time. With total 600 and notice 540:
// elapsed 300 gives HalfPassed (2*300 >= 600), 550 gives Advance, and 600 gives Overtime. A total
// of 0 rules out both HalfPassed and Overtime by time; a notice second of 0 rules out Advance.
StageView StageModel::viewOf(const StageFacts &facts, const QString &message, bool flashing,
                             bool flashLit) {
    StageView view;
    const bool over = facts.overtime;
    if (facts.state == TimerState::Paused) {
        view.phase = StagePhase::Paused;
    } else if (facts.state == TimerState::Idle) {
        view.phase = StagePhase::Idle;
    } else if (over || (facts.totalSeconds > 0 && facts.elapsedSeconds >= facts.totalSeconds)) {
        view.phase = StagePhase::Overtime;
    } else if (facts.noticeSecond > 0 && facts.elapsedSeconds >= facts.noticeSecond) {
        view.phase = StagePhase::Advance;
    } else if (facts.totalSeconds > 0 && 2 * facts.elapsedSeconds >= facts.totalSeconds) {
        view.phase = StagePhase::HalfPassed;
    } else {
        view.phase = StagePhase::Running;
    }
    // Past the limit the figure counts the overtime up, marked so that nobody reads it as time
    // left.
    view.bigText = over ? QStringLiteral("+") + facts.restText : facts.restText;
    view.bigCaption = over ? QStringLiteral("超过时间") : QStringLiteral("剩余时间");
    view.elapsedText = QStringLiteral("已用时间 ") + facts.elapsedText;
    // The paused line shows while paused, and afterwards once any pause time has gathered.
    // Otherwise it is an empty string.
    view.pausedText =
        facts.state == TimerState::Paused || facts.pausedText != QStringLiteral("00:00:00")
            ? QStringLiteral("暂停时间 ") + facts.pausedText
            : QString();
    view.phaseText = phaseText(view.phase);
    view.colour = colourOf(view.phase);
    // Cut to kMessageLimit UTF-16 units; a shorter message is kept whole.
    view.message = message.left(kMessageLimit);
    view.flashing = flashing;
    // Lit only counts while flashing, so a lit flag left over after the flash cannot change the
    // view.
    view.flashLit = flashing && flashLit;
    return view;
}

void StageModel::follow(const StageFacts &facts) {
    m_facts = facts;
    update();
}

void StageModel::setMessage(const QString &message) {
    // simplified() trims the ends and folds every run of whitespace, line breaks included, into a
    // single space.
    m_message = message.simplified();
    update();
}

void StageModel::setFlash(bool flashing, bool lit) {
    m_flashing = flashing;
    m_flashLit = lit;
    update();
}

void StageModel::update() {
    const StageView view = viewOf(m_facts, m_message, m_flashing, m_flashLit);
    // Feeding the same facts on every tick yields an equal view, so no signal goes out.
    if (view == m_view)
        return;
    m_view = view;
    emit changed();
}
