/*
 * Builds the jury program's concrete services, such as message boxes, audio, clocks, the folder
 * picker, the document opener and the printer. It wires them into CountingServices callbacks and
 * then creates the Counting window. Most dialogs and boards are made at their first opening by
 * those callbacks, given the window as Qt parent and kept in raw pointers for reuse. The phone
 * service, its viewers and the hall's feed are held by unique pointers instead. The destructor
 * takes these apart in a fixed order, so that nothing outlives what it refers to.
 */
#include "juryfactory.h"

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>

#include "jury/audience/audienceboard.h"
#include "jury/audience/audiencefeed.h"
#include "jury/audience/audienceviewers.h"
#include "jury/conversion/folderbrowse.h"
#include "jury/conversion/xlstomdb.h"
#include "jury/output/prints.h"
#include "jury/output/sorts.h"
#include "jury/output/systemprintertarget.h"
#include "jury/phones/judgephones.h"
#include "jury/phones/phonescoring.h"
#include "jury/reviewdb/evaluate.h"
#include "jury/reviewdb/modjury.h"
#include "jury/scoring/counting.h"
#include "shared/audio/clipplayer.h"
#include "shared/audio/eventholdwaiter.h"
#include "shared/audio/qtwaveplayer.h"
#include "shared/audio/steadyclock.h"
#include "shared/audio/wallclock.h"
#include "shared/desktop/appdir.h"
#include "shared/desktop/documentopener.h"
#include "shared/desktop/help.h"
#include "shared/desktop/qtmessageboxes.h"

JuryFactory::JuryFactory()
    : m_boxes(std::make_unique<QtMessageBoxes>(QStringLiteral("晷衡现场评审子系统"))),
      m_wavePlayer(std::make_unique<QtWavePlayer>()),
      m_clock(std::make_unique<SteadyClock>()),
      m_waiter(std::make_unique<EventHoldWaiter>()),
      m_folderPicker(std::make_unique<FolderBrowse>()),
      m_opener(std::make_unique<XdgDocumentOpener>()),
      m_wallClock(std::make_unique<SystemWallClock>()) {
    // The clip player is made in the body because it refers to the wave player, clock, waiter and
    // boxes, which must already exist.
    m_clipPlayer = std::make_unique<ClipPlayer>(ClipPlayer::Variant::JuryCurfew, *m_wavePlayer,
                                                *m_clock, *m_waiter, *m_boxes);

    // The program's picture, laid beside it with the clips; a missing file leaves Qt's default.
    QApplication::setWindowIcon(QIcon(AppDir() + QStringLiteral("icons/jury.png")));

    // Every callback captures this. None runs before the window is built at the end of the
    // constructor.
    CountingServices services;
    services.boxes = m_boxes.get();
    services.player = m_clipPlayer.get();
    services.showHelp = [] { ShowHelp(); };
    services.quit = [] { QCoreApplication::quit(); };
    services.appDir = AppDir();
    services.dataFolder = ModJury::DataFolder();
    // Evaluate is made once and reused. Its conversion callback holds the window by reference,
    // which stays valid while m_counting lives.
    services.setup = [this](Counting &window) {
        if (!m_evaluate) {
            m_evaluate = new Evaluate(
                window.session(), window.dataFolder(), *m_boxes, *m_folderPicker,
                [this, &window] { runConversion(window); }, &window);
        }
        return runSetupDialog(*m_evaluate);
    };
    installOutput(services);
    services.judgePhones = [this](Counting &window) {
        // The phone service and the viewers' page are created together, once. The board is created
        // separately, as a child of the window.
        if (!m_phones) {
            m_phones = std::make_unique<PhoneScoring>(window, *m_clock);
            // The hall's page is served beside the judges' before the service first starts.
            m_viewers =
                std::make_unique<AudienceViewers>(m_phones->service().lan(), audienceFeed(window));
        }
        if (!m_phonesBoard) {
            m_phonesBoard = new JudgePhones(*m_phones, *m_boxes, &window);
            // The page's lambdas hold a raw pointer to the viewers. The destructor deletes the
            // board before resetting m_viewers, so that pointer never dangles while in use.
            AudienceViewers *viewers = m_viewers.get();
            JudgePhones::ViewerPage page;
            page.title = QStringLiteral("观众大屏（只读，可在电视、平板的浏览器中打开）");
            page.path = [viewers] { return viewers->pagePath(); };
            page.status = [viewers] {
                return QStringLiteral("已连接观众屏幕 %1 个").arg(viewers->viewerCount());
            };
            page.renew = [viewers] { viewers->renewToken(); };
            m_phonesBoard->setViewerPage(std::move(page));
            // The board refreshes whenever the number of connected viewers changes.
            QObject::connect(viewers, &AudienceViewers::viewersChanged, m_phonesBoard,
                             &JudgePhones::refresh);
        }
        // Later openings bring the existing board forward instead of making a new one.
        m_phonesBoard->show();
        m_phonesBoard->raise();
        m_phonesBoard->activateWindow();
    };
    services.audienceDisplay = [this](Counting &window) {
        if (!m_audienceBoard)
            m_audienceBoard = new AudienceBoard(audienceFeed(window), &window);
        m_audienceBoard->show();
        m_audienceBoard->raise();
        m_audienceBoard->activateWindow();
    };
    m_counting = std::make_unique<Counting>(std::move(services));
    // The boxes get their owner only now, once the window they refer to exists.
    m_boxes->setOwner(m_counting.get());
}

// There is a single feed, shared by the operator's board and the viewers' page. It is built for
// whichever window first asks for it.
AudienceFeed &JuryFactory::audienceFeed(Counting &window) {
    if (!m_audience)
        m_audience = std::make_unique<AudienceFeed>(window);
    return *m_audience;
}

void JuryFactory::runConversion(Counting &window) {
    if (!m_xlsToMdb) {
        // The theme callback reads m_evaluate. runConversion is only reached through Evaluate's
        // callback, so m_evaluate is already set.
        m_xlsToMdb = new XlsToMdb(
            window.session(), window.dataFolder(), *m_boxes, *m_folderPicker,
            [this] { return m_evaluate->theme(); }, &window);
    }
    m_xlsToMdb->run();
    // Closed by its close box: the next opening starts with a new dialog.
    if (m_xlsToMdb->discarded()) {
        // Deleting the dialog also removes it from the window's children, so the window does not
        // delete it again.
        delete m_xlsToMdb;
        m_xlsToMdb = nullptr;
    }
}

JuryFactory::~JuryFactory() {
    // The phone service goes first: it refers to the window. Then the window (and the dialogs it
    // owns): it still refers to the services.
    if (m_phonesBoard)
        delete m_phonesBoard;
    m_viewers.reset();
    m_phones.reset();
    // So does the hall's display (the board closes its window).
    if (m_audienceBoard)
        delete m_audienceBoard;
    // The feed goes after the board that reads it, and before the window it refers to.
    m_audience.reset();
    // Dialogs parented to the window go with it. The remaining unique pointers are destroyed after
    // this body, in reverse order of declaration.
    m_counting.reset();
}

QString JuryFactory::documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void JuryFactory::installOutput(CountingServices &services) {
    // Each export gets a fresh PDF path in the documents folder, named using the wall clock's
    // current time.
    m_printer = std::make_unique<SystemPrinterTarget>(*m_boxes, *m_opener, [this] {
        ExportPlace place{documentsFolder(), m_wallClock->now()};
        return freshDocumentPath(place, QStringLiteral("pdf"));
    });
    services.ranking = [this](Counting &window) {
        // Without a review database there is nothing to rank, and the command does nothing.
        if (!window.reviewDatabase())
            return;
        // Built anew at every opening and discarded at its close.
        Sorts ranking(*window.reviewDatabase(), window.themeLabel(), *m_printer, *m_boxes, &window);
        ranking.exec();
    };
    services.print = [this](Counting &window) {
        // The print dialog is made once. Its source lambda reads the window's current scores each
        // time it is called, not at creation.
        if (!m_prints) {
            PrintServices output{m_printer.get(), m_boxes.get(), m_opener.get(), m_wallClock.get(),
                                 documentsFolder()};
            auto source = [&window] {
                // The sheet is taken from the window's score boxes as they stand when printing.
                const ScoreSheet sheet = window.sheetFromBoxes();
                PrintSource from;
                from.db = window.reviewDatabase();
                from.themeLabel = window.themeLabel();
                from.itemCount = window.itemCount();
                from.position = window.currentPosition();
                from.itemName = sheet.itemName;
                from.publisher = sheet.publisher;
                from.highest = sheet.highest;
                from.lowest = sheet.lowest;
                from.average = sheet.average;
                from.prior = sheet.prior;
                from.additional = sheet.additional;
                from.finalScore = sheet.finalScore;
                return from;
            };
            m_prints = new prints(source, output, &window);
        }
        m_prints->exec();
    };
}
