#include "clipplayer.h"

#include "monotonicclock.h"
#include "shared/desktop/messageboxes.h"
#include "waiter.h"
#include "waveplayer.h"

ClipPlayer::ClipPlayer(Variant variant, WavePlayer &player, MonotonicClock &clock, Waiter &waiter,
                       MessageBoxes &boxes)
    : m_variant(variant), m_player(player), m_clock(clock), m_waiter(waiter), m_boxes(boxes) {}

void ClipPlayer::PlayWave(const QString &path) {
    QString error;
    m_player.close();
    if (m_variant == Variant::Timing) {
        // The meeting timer goes on while the clip sounds; a clip that cannot play stays silent.
        m_player.open(path, &error);
        m_player.play(&error);
        return;
    }

    if (!m_player.open(path, &error) || !m_player.play(&error)) {
        m_boxes.show(MessageBoxes::Icon::Critical, QString(), error);
        return;
    }
    // Wait the clip's length on the program's scale, so a following clip does not cut it off.
    // Long clips are waited for in full as well.
    holdScaled(m_player.lengthMs());
}

void ClipPlayer::Delay(int milliseconds) {
    holdScaled(milliseconds);
}

void ClipPlayer::Close() {
    m_player.close();
}

void ClipPlayer::holdScaled(qint64 count) {
    if (count <= 0)
        return;
    // Timing counts 1000 to the second, Jury and Curfew 960. Compare in whole numbers:
    // the wait is over once elapsed * perSecond >= count * 1000.
    const qint64 perSecond = m_variant == Variant::Timing ? 1000 : 960;
    const qint64 needed = count * 1000;
    const qint64 start = m_clock.nowMs();
    for (;;) {
        const qint64 elapsed = m_clock.nowMs() - start;
        const qint64 missing = needed - elapsed * perSecond;
        if (missing <= 0)
            return;
        m_waiter.holdFor((missing + perSecond - 1) / perSecond);
    }
}
