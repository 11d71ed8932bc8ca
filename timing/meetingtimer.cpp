/*
 * Counts one speaker's timing in whole seconds on 16-bit counts, driven by the host's running and
 * paused ticks. StartTiming reads the window's settings, turns the limit and advance texts into a
 * total and a notice second, and picks the three clips. Each tick passes through countDueSeconds,
 * which catches up on the seconds the monotonic clock says are owed for the current stretch.
 * TogglePause switches between the two counts and starts a new stretch. StopTiming asks first,
 * then stopConfirmed puts the window back to idle.
 */
#include "meetingtimer.h"

#include <cmath>
#include <limits>

#include "shared/audio/monotonicclock.h"
#include "shared/audio/wallclock.h"
#include "shared/desktop/messageboxes.h"

namespace {

const QString kRestLabel = QStringLiteral("剩 余 时 间");
const QString kOverLabel = QStringLiteral("超 过 时 间");
const QString kPauseCaption = QStringLiteral("暂停计时");
const QString kResumeCaption = QStringLiteral("恢复计时");
const QString kStartCaption = QStringLiteral("计时开始于：");
const QString kStopQuestion = QStringLiteral("您确实要中止计时吗？");
const QString kTipPrefix = QStringLiteral("晷衡会议报时系统 ");
const QString kZero = QStringLiteral("00:00:00");

// Clamps rather than wraps, so a count past the 16-bit range stays at its end.
qint16 saturate(qint64 value) {
    if (value > std::numeric_limits<qint16>::max())
        return std::numeric_limits<qint16>::max();
    if (value < std::numeric_limits<qint16>::min())
        return std::numeric_limits<qint16>::min();
    return static_cast<qint16>(value);
}

// One more second on a 16-bit count; a full count stays where it is. Returns whether it moved.
bool addSecond(qint16 &count) {
    if (count == std::numeric_limits<qint16>::max())
        return false;
    ++count;
    return true;
}

}  // namespace

// The sign goes in front and the magnitude is split: -3725 gives "-01:02:05". Hours are padded but
// not cut, so 100 hours show as "100:00:00".
QString FormatHms(int seconds) {
    const bool negative = seconds < 0;
    // Widened before negating so the lowest int does not overflow.
    const qint64 s = negative ? -qint64(seconds) : qint64(seconds);
    const qint64 hours = s / 3600;
    const qint64 minutes = (s - hours * 3600) / 60;
    const qint64 secs = s % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return (negative ? QStringLiteral("-") : QString()) + two(hours) + QLatin1Char(':') +
           two(minutes) + QLatin1Char(':') + two(secs);
}

// Blanks are dropped before parsing, so " 1 2.5 min" reads as 12.5, "-.5" as -0.5 and "abc" as 0.
// A second point ends the number, so "1.2.3" gives 1.2.
double leadingNumber(const QString &text) {
    QString compact;
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            compact.append(c);
    }
    int i = 0;
    bool negative = false;
    if (i < compact.size() && (compact[i] == QLatin1Char('-') || compact[i] == QLatin1Char('+'))) {
        negative = compact[i] == QLatin1Char('-');
        ++i;
    }
    double value = 0;
    bool point = false;
    double scale = 1;
    for (; i < compact.size(); ++i) {
        const QChar c = compact[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            const int digit = c.unicode() - '0';
            if (point) {
                scale /= 10;
                value += digit * scale;
            } else {
                value = value * 10 + digit;
            }
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    return negative ? -value : value;
}

qint16 roundToCount(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= std::numeric_limits<qint16>::max())
        return std::numeric_limits<qint16>::max();
    if (value <= std::numeric_limits<qint16>::min())
        return std::numeric_limits<qint16>::min();
    const double lower = std::floor(value);
    const double fraction = value - lower;
    double rounded = lower;
    // Ties go to the even neighbour: 2.5 rounds to 2 and 3.5 to 4. Anything else rounds to
    // nearest.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0))
        rounded = lower + 1;
    return saturate(static_cast<qint64>(rounded));
}

MeetingTimer::MeetingTimer(MeetingTimerHost &host, MonotonicClock &clock, WallClock &wallClock,
                           MessageBoxes &boxes, const QString &appDir)
    : m_host(host),
      m_clock(clock),
      m_wallClock(wallClock),
      m_boxes(boxes),
      m_appDir(appDir),
      m_pauseCaption(kPauseCaption) {}

// notice indexes the three-entry table, so it must be 0, 1 or 2; the set number is 1 for Alarm, 2
// for Music and 3 otherwise. Alarm with notice 0 gives "half1.wav".
QString MeetingTimer::clipName(SoundKind kind, int notice) {
    static const char *const names[] = {"half", "advance", "already"};
    const int set = kind == SoundKind::Alarm ? 1 : kind == SoundKind::Music ? 2 : 3;
    return QString::fromLatin1(names[notice]) + QString::number(set) + QStringLiteral(".wav");
}

void MeetingTimer::initialise() {
    m_state = TimerState::Idle;
    m_elapsedSeconds = 0;
    m_pausedSeconds = 0;
    m_exitRequested = false;
    m_host.setCommandsEnabled(true, false, false);
    m_host.setRunningTickOn(false);
    m_host.setPausedTickOn(false);
    m_host.setRestLabel(kRestLabel);
    m_host.setMenuItemsEnabled(true, false, false, false);
    m_host.showElapsed(kZero);
    m_host.showRest(kZero);
    m_host.showPaused(kZero);
}

void MeetingTimer::StartTiming() {
    if (m_state != TimerState::Idle)
        return;
    m_host.setCommandsEnabled(false, true, true);
    m_host.setRunningTickOn(true);
    m_host.setSettingsEnabled(false);

    const MeetingSettings settings = m_host.readSettings();
    double limit = leadingNumber(settings.limitText);
    // Only the upper bound is enforced, and the box is rewritten so the window shows the value
    // actually used.
    if (limit > kMaxMinutes) {
        m_host.setLimitText(QString::number(kMaxMinutes));
        limit = kMaxMinutes;
    }
    double advance = leadingNumber(settings.advanceText);
    if (advance > kMaxMinutes) {
        m_host.setAdvanceText(QString::number(kMaxMinutes));
        advance = kMaxMinutes;
    }
    // With a limit of 10 and an advance of 2, the total is 600 seconds and the advance notice
    // falls on elapsed second 480. The cap of 540 minutes keeps 32400 seconds within the 16-bit
    // count.
    m_totalSeconds = roundToCount(limit * 60);
    m_noticeSecond = roundToCount(double(m_totalSeconds) - advance * 60);

    m_host.setStartCaption(kStartCaption);
    m_host.setStartTime(m_wallClock.now().time().toString(QStringLiteral("【HH:mm:ss】")));
    m_host.setMenuItemsEnabled(false, true, false, true);

    // The directory is joined to the file name as is, so it must already end with a separator.
    m_halfClip = m_appDir + clipName(settings.sound, 0);
    m_advanceClip = m_appDir + clipName(settings.sound, 1);
    m_timeUpClip = m_appDir + clipName(settings.sound, 2);

    m_host.showPaused(kZero);
    m_pauseCaption = kPauseCaption;
    m_host.setPauseCaption(m_pauseCaption);
    m_host.setRestLabel(kRestLabel);

    m_state = TimerState::Running;
    // Starting a stretch here, at the switch to Running, lets the first tick count the seconds
    // that passed since the start.
    m_stretchStartMs = m_clock.nowMs();
    m_stretchCounted = 0;
}

void MeetingTimer::RunningTick() {
    if (m_state != TimerState::Running)
        return;
    countDueSeconds(1);
}

void MeetingTimer::countDueSeconds(qint64 atLeast) {
    const TimerState stretch = m_state;
    // Worked example: a stretch that began at 10000 ms, read at 14600 ms with 2 seconds counted,
    // is owed 4 - 2 = 2 seconds. A tick that arrives slightly early still counts atLeast, so the
    // counted total can run ahead of due, and the next difference may be zero or negative until
    // time catches up.
    const qint64 due = (m_clock.nowMs() - m_stretchStartMs) / 1000;
    const qint64 seconds = qMax<qint64>(atLeast, due - m_stretchCounted);
    // The loop ends early if a call made while counting changes the state, so no second is booked
    // to a stretch that has already ended.
    for (qint64 i = 0; i < seconds && m_state == stretch; ++i) {
        ++m_stretchCounted;
        if (stretch == TimerState::Running) {
            countRunningSecond();
        } else {
            addSecond(m_pausedSeconds);
            m_host.showPaused(FormatHms(m_pausedSeconds));
        }
    }
}

void MeetingTimer::countRunningSecond() {
    const bool moved = addSecond(m_elapsedSeconds);

    // Past the limit the rest becomes the overtime and the label switches. For example, 610
    // elapsed against 600 shows 00:00:10 under the overtime label.
    const qint64 rest = qint64(m_totalSeconds) - m_elapsedSeconds;
    if (rest < 0) {
        m_restSeconds = saturate(-rest);
        m_host.setRestLabel(kOverLabel);
    } else {
        m_restSeconds = saturate(rest);
    }
    m_host.showElapsed(FormatHms(m_elapsedSeconds));
    m_host.showRest(FormatHms(m_restSeconds));

    // A count held at its 16-bit top gives no notice twice.
    if (!moved)
        return;
    // Compared as a double, so only an even total has a half-time second: 600 gives 300, while 601
    // would need 300.5 and never gets the notice. An advance of 0 puts the notice second on the
    // total, so the advance and time-up notices come on the same second.
    const bool half = m_elapsedSeconds == m_totalSeconds / 2.0;
    const bool advance = m_elapsedSeconds == m_noticeSecond;
    // The switches matter only on a second that has a notice of its own.
    if (half || advance) {
        const MeetingSettings settings = m_host.readSettings();
        if (half) {
            if (settings.halfSound)
                m_host.playWave(m_halfClip);
            if (settings.halfFlash)
                m_host.flashForm();
        }
        if (advance) {
            if (settings.advanceSound)
                m_host.playWave(m_advanceClip);
            if (settings.advanceFlash)
                m_host.flashForm();
        }
    }
    // Time-up always sounds and flashes, whatever the switches say.
    if (m_elapsedSeconds == m_totalSeconds) {
        m_host.playWave(m_timeUpClip);
        m_host.flashForm();
    }
}

void MeetingTimer::PausedTick() {
    if (m_state != TimerState::Paused)
        return;
    countDueSeconds(1);
}

void MeetingTimer::TogglePause() {
    if (m_state == TimerState::Idle)
        return;
    // Whole seconds of this stretch that a hold kept from their tick still count where they
    // belong, before the other count takes over.
    countDueSeconds(0);
    // The direction is taken from the caption, not from m_state; the two are kept in step here and
    // in StartTiming.
    if (m_pauseCaption == kPauseCaption) {
        m_state = TimerState::Paused;
        m_pauseCaption = kResumeCaption;
        m_host.setPauseCaption(m_pauseCaption);
        m_host.setMenuItemsEnabled(false, false, true, true);
        m_host.setRunningTickOn(false);
        m_host.setPausedTickOn(true);
    } else {
        m_state = TimerState::Running;
        m_pauseCaption = kPauseCaption;
        m_host.setPauseCaption(m_pauseCaption);
        m_host.setMenuItemsEnabled(false, true, false, true);
        m_host.setRunningTickOn(true);
        m_host.setPausedTickOn(false);
    }
    // Both counts measure from this moment, so the seconds already counted before the switch are
    // not counted again.
    m_stretchStartMs = m_clock.nowMs();
    m_stretchCounted = 0;
}

void MeetingTimer::StopTiming() {
    // The stop command exists only while a timing is under way; a second request while the
    // question is still open is the same request.
    if (m_state == TimerState::Idle || m_askingStop)
        return;
    // The ask opens a question box and waits for the answer, so the flag keeps the same request
    // from opening a second box.
    m_askingStop = true;
    const bool yes = m_boxes.ask(MessageBoxes::Icon::Question, QString(), kStopQuestion, true);
    m_askingStop = false;
    if (yes)
        stopConfirmed();
}

QString MeetingTimer::stopQuestion() {
    return kStopQuestion;
}

QString MeetingTimer::pauseCaption() {
    return kPauseCaption;
}

QString MeetingTimer::resumeCaption() {
    return kResumeCaption;
}

QString MeetingTimer::overtimeLabel() {
    return kOverLabel;
}

// Called directly when a stop is confirmed elsewhere, so it repeats the Idle check itself. Total,
// rest and notice seconds stay as they were until the next StartTiming.
void MeetingTimer::stopConfirmed() {
    if (m_state == TimerState::Idle)
        return;
    m_host.setRunningTickOn(false);
    m_host.setPausedTickOn(false);
    m_host.setStartTime(QString());
    m_host.closeClip();
    m_state = TimerState::Idle;
    applyIdleAvailability();
    m_host.setTrayTip(kTipPrefix + kZero);
    m_host.setSettingsEnabled(true);
    m_elapsedSeconds = 0;
    m_pausedSeconds = 0;
}

void MeetingTimer::applyIdleAvailability() {
    m_host.setCommandsEnabled(true, false, false);
    m_host.setMenuItemsEnabled(true, false, false, false);
}
