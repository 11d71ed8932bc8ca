#pragma once

#include <QString>

class MessageBoxes;
class MonotonicClock;
class Waiter;
class WavePlayer;

// PlayWave and Delay as each program carries them.
//  Timing: PlayWave returns once playback has begun and ignores every error;
//          Delay(n) lasts n/1000 s.
//  Jury, Curfew: PlayWave waits for the clip's length and shows the error in a box;
//          Delay(n) lasts n/960 s.
class ClipPlayer {
public:
    enum class Variant { Timing, JuryCurfew };

    ClipPlayer(Variant variant, WavePlayer &player, MonotonicClock &clock, Waiter &waiter,
               MessageBoxes &boxes);

    void PlayWave(const QString &path);
    // Holds the program; 0 and negative counts return at once. Counts are 16-bit as callers pass.
    void Delay(int milliseconds);
    // Silences the clip still sounding (the meeting timer's stop).
    void Close();

    Variant variant() const { return m_variant; }

private:
    // Holds until count milliseconds on the variant's scale have passed on the monotonic clock.
    void holdScaled(qint64 count);

    Variant m_variant;
    WavePlayer &m_player;
    MonotonicClock &m_clock;
    Waiter &m_waiter;
    MessageBoxes &m_boxes;
};
