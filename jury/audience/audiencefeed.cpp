/*
 * Keeps the hall's view in step with the scoring window. Counting's signals either snapshot the
 * item on show (displayed) or only queue a rebuild (schedule). refresh() then gathers the window's
 * state into an AudienceInput, builds it with AudienceModel::build and emits viewChanged only when
 * the result differs from the last view. The stored items for the ranking board are reread from
 * the database only while they are marked stale.
 */
#include "audiencefeed.h"

#include <QTimer>

#include "jury/scoring/counting.h"
#include "jury/scoring/judgeroster.h"

// The final refresh() builds the view at once, so view() is valid straight after construction; it
// also clears m_pending, so the call queued by displayed() does nothing.
AudienceFeed::AudienceFeed(Counting &window, QObject *parent) : QObject(parent), m_window(window) {
    connect(&m_window, &Counting::itemDisplayed, this, &AudienceFeed::displayed);
    connect(&m_window, &Counting::boxesChanged, this, &AudienceFeed::schedule);
    connect(&m_window, &Counting::judgeNamesChanged, this, [this] {
        readNames();
        schedule();
    });
    m_opened = m_window.session().opened;
    readNames();
    displayed();
    refresh();
}

void AudienceFeed::setOptions(const AudienceOptions &options) {
    // Only turning the board on forces a fresh read, since items may have changed while it was
    // off.
    if (options.ranking && !m_options.ranking)
        m_itemsStale = true;
    m_options = options;
    refresh();
}

void AudienceFeed::readNames() {
    m_names = m_window.judgeDisplayNames();
}

void AudienceFeed::displayed() {
    // A new value of the session's opened stamp means the window has opened a session since, so
    // the stored names are read again.
    if (m_window.session().opened != m_opened) {
        m_opened = m_window.session().opened;
        readNames();
    }
    const ScoreSheet sheet = m_window.sheetFromBoxes();
    // Without a database or items nothing counts as shown, and refresh() passes itemCount 0, which
    // leaves the view Idle.
    m_shown = m_window.reviewDatabase() && m_window.itemCount() > 0;
    m_itemName = sheet.itemName;
    m_publisher = sheet.publisher;
    m_shownScores = sheet.judges;
    // Every change of the stored items is followed by a showing.
    m_itemsStale = true;
    schedule();
}

void AudienceFeed::schedule() {
    if (m_pending)
        return;
    m_pending = true;
    // A direct refresh() before this runs clears m_pending, so the queued call is skipped.
    QTimer::singleShot(0, this, [this] {
        if (m_pending)
            refresh();
    });
}

void AudienceFeed::refresh() {
    m_pending = false;
    // While judge names are typed into the judge boxes, the hall keeps what it saw.
    if (m_window.editingNames())
        return;
    AudienceInput input;
    ReviewDatabase *db = m_window.reviewDatabase();
    input.databaseOpen = db && !m_window.session().databasePath.isEmpty();
    input.themeLabel = m_window.themeLabel();
    input.position = m_window.currentPosition();
    input.itemCount = m_shown ? m_window.itemCount() : 0;
    input.sheet = m_window.sheetFromBoxes();
    input.sheet.itemName = m_itemName;
    input.sheet.publisher = m_publisher;
    // The result boxes count as a run of the present scores only while the judge boxes still match
    // the scores shown; a score typed afterwards turns Revealed back into Scoring.
    input.computed = input.sheet.judges == m_shownScores;
    input.judgeNumbers = JudgeRoster::numberLabels();
    input.judgeNames = m_names;
    input.options = m_options;
    if (m_options.ranking && input.databaseOpen) {
        if (m_itemsStale) {
            // A failed read shows the board as it was last read.
            if (const std::optional<QVector<ReviewItem>> items = db->allItems())
                m_items = *items;
            m_itemsStale = false;
        }
        input.items = m_items;
    }
    const AudienceView view = AudienceModel::build(input);
    // An unchanged view emits nothing, so viewers get no repeated messages.
    if (view == m_view)
        return;
    m_view = view;
    emit viewChanged(m_view);
}
