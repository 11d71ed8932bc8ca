#pragma once

#include <memory>

class ClipPlayer;
class Counting;
class Evaluate;
class EventHoldWaiter;
class FolderBrowse;
class QtMessageBoxes;
class QtWavePlayer;
class SteadyClock;
class XlsToMdb;

// Chooses the real implementations of everything the scoring program talks to and builds its
// window.
class JuryFactory {
public:
    JuryFactory();
    ~JuryFactory();
    JuryFactory(const JuryFactory &) = delete;
    JuryFactory &operator=(const JuryFactory &) = delete;

    Counting &counting() { return *m_counting; }

private:
    // The setup dialog's third option: shows the conversion dialog.
    void runConversion(Counting &window);

    std::unique_ptr<QtMessageBoxes> m_boxes;
    std::unique_ptr<QtWavePlayer> m_wavePlayer;
    std::unique_ptr<SteadyClock> m_clock;
    std::unique_ptr<EventHoldWaiter> m_waiter;
    std::unique_ptr<ClipPlayer> m_clipPlayer;
    std::unique_ptr<FolderBrowse> m_folderPicker;
    std::unique_ptr<Counting> m_counting;
    // Built at the first 初始设置 and kept, so it shows the state it was left in.
    Evaluate *m_evaluate = nullptr;
    // Built at the first conversion and kept until its close box is used.
    XlsToMdb *m_xlsToMdb = nullptr;
};
