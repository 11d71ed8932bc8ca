#pragma once

#include <QString>
#include <memory>

class AudienceBoard;
class AudienceFeed;
class AudienceViewers;
class ClipPlayer;
class Counting;
struct CountingServices;
class Evaluate;
class EventHoldWaiter;
class FolderBrowse;
class JudgePhones;
class PhoneScoring;
class QtMessageBoxes;
class QtWavePlayer;
class SteadyClock;
class SystemPrinterTarget;
class SystemWallClock;
class XdgDocumentOpener;
class prints;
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
    // The ranking window, the print dialog and what they print and export to.
    void installOutput(CountingServices &services);
    static QString documentsFolder();
    // The setup dialog's third option: shows the conversion dialog.
    void runConversion(Counting &window);
    // The hall's view of the window, made once.
    AudienceFeed &audienceFeed(Counting &window);

    std::unique_ptr<QtMessageBoxes> m_boxes;
    std::unique_ptr<QtWavePlayer> m_wavePlayer;
    std::unique_ptr<SteadyClock> m_clock;
    std::unique_ptr<EventHoldWaiter> m_waiter;
    std::unique_ptr<ClipPlayer> m_clipPlayer;
    std::unique_ptr<FolderBrowse> m_folderPicker;
    std::unique_ptr<XdgDocumentOpener> m_opener;
    std::unique_ptr<SystemWallClock> m_wallClock;
    std::unique_ptr<SystemPrinterTarget> m_printer;
    std::unique_ptr<Counting> m_counting;
    // The judges' phone service, made at the first opening of its board; it stops with the
    // program.
    std::unique_ptr<PhoneScoring> m_phones;
    JudgePhones *m_phonesBoard = nullptr;
    // The hall's display: its feed and the operator's board, made at the first opening.
    std::unique_ptr<AudienceFeed> m_audience;
    AudienceBoard *m_audienceBoard = nullptr;
    // The viewers' page on the phones' service, made with it.
    std::unique_ptr<AudienceViewers> m_viewers;
    // Built at the first 初始设置 and kept, so it shows the state it was left in.
    Evaluate *m_evaluate = nullptr;
    // Built at the first 打印报分 and kept, so it shows the option chosen last.
    prints *m_prints = nullptr;
    // Built at the first conversion and kept until its close box is used.
    XlsToMdb *m_xlsToMdb = nullptr;
};
