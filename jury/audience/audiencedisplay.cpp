/*
 * Draws the full-screen hall display from an AudienceView. A theme line sits over a stacked widget
 * with three pages: an idle notice, the current item with its judges' scores and results, and a
 * ranking board that turns its own pages. setView stores the view and picks the page by its phase;
 * showItem and showRanking rebuild their grids from nothing on each call. All type sizes, spacing
 * and margins derive from one unit, a twenty-fourth of the window height and at least 10 pixels,
 * so a change of height reapplies the sizes and rebuilds the view. m_building is set while a page
 * is built, so resize events raised by building it start no second rebuild.
 */
#include "audiencedisplay.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "shared/desktop/programsetup.h"

namespace {

const QString kTitle = QStringLiteral("现场大屏");
const QColor kBackground(12, 24, 64);
const QColor kWhite(255, 255, 255);
const QColor kGold(255, 214, 64);
const QColor kSky(150, 200, 255);
const QColor kGrey(170, 170, 190);
const QColor kHighest(255, 96, 96);
const QColor kLowest(255, 230, 80);
// Seconds a page of the ranking board stays before the next one.
constexpr int kPageMs = 8000;
// Judges per grid row while there are at most ten; more judges go ten to a row.
constexpr int kJudgeColumns = 5;

// Sets only the text colour; the dark background comes from the window's own palette, which the
// window fills in automatically.
void colour(QWidget *widget, const QColor &text) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, text);
    widget->setPalette(p);
}

// The pixel size replaces the point size passed to suiteFont and is never below 8, so a small
// window still gets readable text.
void pixelFont(QWidget *widget, int pixels, bool bold = false) {
    QFont font = suiteFont(QStringLiteral("黑体"), 12, bold);
    font.setPixelSize(qMax(8, pixels));
    widget->setFont(font);
}

}  // namespace

// Qt::Window makes this a top-level window even when it is given a parent.
AudienceDisplay::AudienceDisplay(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("AudienceDisplay"));
    setWindowTitle(kTitle);
    setAccessibleName(kTitle);
    // The hall sees no pointer over the display.
    setCursor(Qt::BlankCursor);
    // Strong focus lets the window receive the Esc key that closes it.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, kBackground);
    setPalette(p);

    auto *column = new QVBoxLayout(this);
    // The screen's size is the window's: long texts are cut rather than making it grow.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    m_theme = makeLabel(this);
    m_theme->setObjectName(QStringLiteral("AudienceTheme"));
    colour(m_theme, kGold);
    column->addWidget(m_theme);

    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    m_idle = makeLabel(m_pages);
    m_idle->setText(QStringLiteral("请稍候"));
    colour(m_idle, kGrey);
    m_pages->addWidget(m_idle);

    // The item on display: place, name, publisher, the judges and the results.
    m_itemPage = new QWidget(m_pages);
    auto *item = new QVBoxLayout(m_itemPage);
    m_position = makeLabel(m_itemPage);
    m_position->setObjectName(QStringLiteral("AudiencePosition"));
    colour(m_position, kGrey);
    m_name = makeLabel(m_itemPage);
    m_name->setObjectName(QStringLiteral("AudienceName"));
    colour(m_name, kWhite);
    m_publisher = makeLabel(m_itemPage);
    m_publisher->setObjectName(QStringLiteral("AudiencePublisher"));
    colour(m_publisher, kSky);
    m_count = makeLabel(m_itemPage);
    m_count->setObjectName(QStringLiteral("AudienceCount"));
    colour(m_count, kGold);
    m_judgeArea = new QWidget(m_itemPage);
    m_judgeGrid = new QGridLayout(m_judgeArea);
    m_results = new QWidget(m_itemPage);
    auto *results = new QGridLayout(m_results);
    m_average = makeLabel(m_results);
    m_prior = makeLabel(m_results);
    m_additional = makeLabel(m_results);
    for (QLabel *label : {m_average, m_prior, m_additional})
        colour(label, kSky);
    m_finalCaption = makeLabel(m_results);
    m_finalCaption->setText(QStringLiteral("最终得分"));
    colour(m_finalCaption, kWhite);
    m_final = makeLabel(m_results);
    m_final->setObjectName(QStringLiteral("AudienceFinal"));
    colour(m_final, kGold);
    // The parts of the result centred on one line, whichever of them are used.
    auto *partsRow = new QHBoxLayout;
    partsRow->addStretch(1);
    partsRow->addWidget(m_average);
    partsRow->addWidget(m_prior);
    partsRow->addWidget(m_additional);
    partsRow->addStretch(1);
    results->addLayout(partsRow, 0, 0, 1, 3);
    auto *finalRow = new QHBoxLayout;
    finalRow->addStretch(1);
    finalRow->addWidget(m_finalCaption);
    finalRow->addWidget(m_final);
    finalRow->addStretch(1);
    results->addLayout(finalRow, 1, 0, 1, 3);
    // The place in the list beside the name, so the name keeps the room it needs.
    auto *nameRow = new QHBoxLayout;
    m_position->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_position->setWordWrap(false);
    nameRow->addWidget(m_position);
    nameRow->addWidget(m_name, 1);
    item->addLayout(nameRow);
    item->addWidget(m_publisher);
    item->addStretch(1);
    item->addWidget(m_count);
    item->addWidget(m_judgeArea);
    item->addStretch(1);
    item->addWidget(m_results);
    item->addStretch(1);
    m_pages->addWidget(m_itemPage);

    // The ranking board.
    m_rankingPage = new QWidget(m_pages);
    auto *board = new QVBoxLayout(m_rankingPage);
    m_rankingTitle = makeLabel(m_rankingPage);
    m_rankingTitle->setText(QStringLiteral("排 名 榜"));
    colour(m_rankingTitle, kWhite);
    auto *rows = new QWidget(m_rankingPage);
    m_rankingGrid = new QGridLayout(rows);
    m_pageNumber = makeLabel(m_rankingPage);
    colour(m_pageNumber, kGrey);
    board->addWidget(m_rankingTitle);
    board->addWidget(rows);
    board->addStretch(1);
    board->addWidget(m_pageNumber);
    m_pages->addWidget(m_rankingPage);

    m_pageTimer = new QTimer(this);
    m_pageTimer->setInterval(kPageMs);
    connect(m_pageTimer, &QTimer::timeout, this, &AudienceDisplay::nextRankingPage);

    // A starting size until showOn makes it full screen; applySizes reads this height, so 720
    // pixels give a unit of 30.
    resize(1280, 720);
    applySizes();
    // A default-constructed view sets the theme and picks a page from that view's phase before any
    // feed data arrives.
    setView(AudienceView());
}

QLabel *AudienceDisplay::makeLabel(QWidget *parent, const QString &accessibleName) {
    auto *label = new QLabel(parent);
    // Names, publishers and the theme come from the review database: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (!accessibleName.isEmpty())
        label->setAccessibleDescription(accessibleName);
    return label;
}

void AudienceDisplay::showOn(QScreen *screen) {
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // The window is placed on the screen before it is mapped, so the window manager puts
        // it full screen there and not on the operator's monitor.
        setGeometry(screen->geometry());
        // winId creates the native window, so windowHandle returns it and its screen can be set
        // before the window is shown; the geometry is set again once the screen is assigned.
        winId();
        if (QWindow *window = windowHandle())
            window->setScreen(screen);
        setGeometry(screen->geometry());
    }
    showFullScreen();
    raise();
    activateWindow();
}

int AudienceDisplay::rowsPerPage() const {
    // The lines that fit under the theme, the board's title and its page number, with the
    // layouts' margins and spacing; measured in the faces the CJK texts are drawn in.
    const int unit = qMax(10, height() / 24);
    QFont rowFont = suiteFont(QStringLiteral("黑体"), 12, true);
    rowFont.setPixelSize(int(unit * 1.2));
    const int spacing = unit / 4;
    const int line = QFontMetrics(rowFont).height() + spacing;
    const int fixed = QFontMetrics(m_theme->font()).height() +
                      QFontMetrics(m_rankingTitle->font()).height() +
                      QFontMetrics(m_pageNumber->font()).height() + 12 * spacing;
    // At least one row per page, so rankingPages never divides by zero.
    return qMax(1, (height() - fixed) / line);
}

int AudienceDisplay::rankingPages() const {
    const int per = rowsPerPage();
    // Rounds up: 23 rows at 10 per page give 3 pages, and an empty ranking still counts as one
    // page.
    return qMax(1, int((m_view.ranking.size() + per - 1) / per));
}

void AudienceDisplay::nextRankingPage() {
    // Holding m_building while the page is rebuilt keeps resize events from the grid from calling
    // setView again.
    const QScopedValueRollback<bool> building(m_building, true);
    // After the last page the board wraps back to the first.
    m_page = m_page + 1 >= rankingPages() ? 0 : m_page + 1;
    showRanking();
}

void AudienceDisplay::applySizes() {
    const int unit = qMax(10, height() / 24);
    // Sized so that twenty judges and every result fit a 16:9 screen at once.
    for (QLayout *box : findChildren<QLayout *>()) {
        box->setSpacing(unit / 4);
        box->setContentsMargins(unit / 4, unit / 8, unit / 4, unit / 8);
    }
    // At a unit of 30 the name is 60 pixels high and the final score 108.
    pixelFont(m_theme, int(unit * 1.3), true);
    pixelFont(m_idle, unit * 2);
    pixelFont(m_position, int(unit * 1.0));
    pixelFont(m_name, int(unit * 2.0), true);
    pixelFont(m_publisher, int(unit * 1.3));
    pixelFont(m_count, int(unit * 1.8), true);
    for (QLabel *label : {m_average, m_prior, m_additional}) {
        pixelFont(label, int(unit * 1.2), true);
        label->setContentsMargins(unit, 0, unit, 0);
    }
    pixelFont(m_finalCaption, int(unit * 1.2));
    pixelFont(m_final, int(unit * 3.6), true);
    pixelFont(m_rankingTitle, int(unit * 2.0), true);
    pixelFont(m_pageNumber, unit);
}

void AudienceDisplay::clearLayout(QGridLayout *layout) {
    // Takes items from the front until the grid is empty, deleting each cell widget with its
    // layout item, so a rebuild leaves no old cells behind.
    while (QLayoutItem *entry = layout->takeAt(0)) {
        delete entry->widget();
        delete entry;
    }
}

void AudienceDisplay::setView(const AudienceView &view) {
    const QScopedValueRollback<bool> building(m_building, true);
    // Compared before m_view is replaced: only a changed ranking sends the board back to page 1,
    // so other updates keep the page the audience is reading.
    const bool boardChanged = view.ranking != m_view.ranking;
    m_view = view;
    m_theme->setText(view.theme);
    switch (view.phase) {
        case AudienceView::Phase::Idle:
            m_pageTimer->stop();
            m_pages->setCurrentWidget(m_idle);
            break;
        case AudienceView::Phase::Scoring:
        case AudienceView::Phase::Revealed:
            m_pageTimer->stop();
            showItem();
            m_pages->setCurrentWidget(m_itemPage);
            break;
        // The page timer is left to showRanking, which runs it only while there is more than one
        // page.
        case AudienceView::Phase::Ranking:
            if (boardChanged)
                m_page = 0;
            showRanking();
            m_pages->setCurrentWidget(m_rankingPage);
            break;
    }
}

void AudienceDisplay::showItem() {
    const AudienceView &v = m_view;
    // Revealed shows the results block; otherwise, with countOnly set, the count of judges who
    // have scored is shown instead.
    const bool revealed = v.phase == AudienceView::Phase::Revealed;
    m_position->setText(v.position);
    m_name->setText(v.itemName);
    m_publisher->setText(v.publisher);
    const bool countShown = v.countOnly && !revealed;
    m_count->setText(countShown ? QStringLiteral("已有 %1 位评委评分").arg(v.scoredCount)
                                : QString());
    m_count->setVisible(countShown);

    clearLayout(m_judgeGrid);
    const int unit = qMax(10, height() / 24);
    // Up to ten judges sit five to a row at full size; eleven or more sit ten to a row at 0.8
    // scale, so 14 judges fill a row of ten and a row of four.
    const bool twoRows = v.judges.size() > 10;
    const int columns = twoRows ? 10 : kJudgeColumns;
    const double scale = twoRows ? 0.8 : 1.0;
    for (int i = 0; i < v.judges.size(); ++i) {
        const AudienceJudge &judge = v.judges[i];
        auto *cell = new QWidget(m_judgeArea);
        auto *stack = new QVBoxLayout(cell);
        stack->setContentsMargins(2, 2, 2, 2);
        stack->setSpacing(0);
        QLabel *label = makeLabel(cell);
        label->setText(judge.label);
        colour(label, kGrey);
        pixelFont(label, int(unit * 0.85 * scale));
        QLabel *score = makeLabel(cell);
        score->setText(judge.score);
        const bool dropped = judge.droppedHighest || judge.droppedLowest;
        // Red for a dropped highest score and yellow for a dropped lowest, both struck through; a
        // judge flagged both ways is shown as highest.
        colour(score, judge.droppedHighest ? kHighest : judge.droppedLowest ? kLowest : kWhite);
        QFont scoreFont = suiteFont(QStringLiteral("黑体"), 12, true);
        scoreFont.setPixelSize(int(unit * 1.6 * scale));
        scoreFont.setStrikeOut(dropped);
        score->setFont(scoreFont);
        stack->addWidget(label);
        stack->addWidget(score);
        if (dropped) {
            QLabel *mark = makeLabel(cell);
            mark->setText(judge.droppedHighest ? QStringLiteral("去掉最高分")
                                               : QStringLiteral("去掉最低分"));
            colour(mark, judge.droppedHighest ? kHighest : kLowest);
            pixelFont(mark, int(unit * 0.75 * scale));
            stack->addWidget(mark);
        }
        // Names and scores line up across the row whether or not a cell carries a mark.
        stack->addStretch(1);
        // Judge i goes to row i / columns and column i % columns; with 8 judges, judge 6 lands in
        // row 1, column 1.
        m_judgeGrid->addWidget(cell, i / columns, i % columns);
        // A cell created under a window that is already visible stays hidden until it is shown.
        cell->show();
    }
    m_judgeArea->setVisible(!v.judges.isEmpty());

    m_results->setVisible(revealed);
    // Prior and additional scores appear only when non-empty; the average is blanked before the
    // reveal, when the whole results block is hidden anyway.
    m_average->setText(revealed ? QStringLiteral("平均分  ") + v.average : QString());
    m_prior->setText(v.prior.isEmpty() ? QString() : QStringLiteral("初审分  ") + v.prior);
    m_additional->setText(v.additional.isEmpty() ? QString()
                                                 : QStringLiteral("附加分  ") + v.additional);
    m_prior->setVisible(!v.prior.isEmpty());
    m_additional->setVisible(!v.additional.isEmpty());
    m_final->setText(v.finalScore);
}

void AudienceDisplay::showRanking() {
    clearLayout(m_rankingGrid);
    const int per = rowsPerPage();
    const int pages = rankingPages();
    // A page index left over from a longer ranking or a taller window starts again at the first
    // page.
    if (m_page >= pages)
        m_page = 0;
    const int unit = qMax(10, height() / 24);
    // At 10 rows per page, the third page (m_page 2) shows entries 20 to 29, or fewer at the end
    // of the list.
    const int first = m_page * per;
    const int last = qMin(int(m_view.ranking.size()), first + per);
    for (int r = first; r < last; ++r) {
        const AudienceRankRow &row = m_view.ranking[r];
        const QStringList texts{QStringLiteral("第%1名").arg(row.rank), row.name, row.publisher,
                                row.finalScore};
        for (int c = 0; c < texts.size(); ++c) {
            QLabel *cell = makeLabel(m_rankingGrid->parentWidget());
            cell->setText(texts[c]);
            cell->setWordWrap(false);
            // Columns are rank, name, publisher and final score; only the publisher is not bold,
            // and name and publisher align left while rank and score align right.
            colour(cell, c == 3 ? kGold : (c == 2 ? kSky : kWhite));
            pixelFont(cell, int(unit * 1.2), c != 2);
            cell->setAlignment((c == 1 || c == 2 ? Qt::AlignLeft : Qt::AlignRight) |
                               Qt::AlignVCenter);
            m_rankingGrid->addWidget(cell, r - first, c);
            // Shown now, not at the layout's next turn: the page is complete when painted.
            cell->show();
        }
    }
    m_rankingGrid->setHorizontalSpacing(unit);
    // Spare width goes three parts to the name and two to the publisher; rank and score keep their
    // natural width.
    m_rankingGrid->setColumnStretch(1, 3);
    m_rankingGrid->setColumnStretch(2, 2);
    // An empty ranking shows one placeholder line across all four columns; with one page, the
    // timer is stopped below.
    if (m_view.ranking.isEmpty()) {
        QLabel *none = makeLabel(m_rankingGrid->parentWidget());
        none->setText(QStringLiteral("尚无统计结果"));
        colour(none, kGrey);
        pixelFont(none, int(unit * 1.4));
        m_rankingGrid->addWidget(none, 0, 0, 1, 4);
        none->show();
    }
    m_pageNumber->setText(pages > 1 ? QStringLiteral("第 %1/%2 页").arg(m_page + 1).arg(pages)
                                    : QString());
    // The timer runs only while there is more than one page; a timer already running is not
    // restarted, so rebuilding the page does not reset its eight seconds.
    if (pages > 1 && !m_pageTimer->isActive())
        m_pageTimer->start();
    else if (pages <= 1)
        m_pageTimer->stop();
}

void AudienceDisplay::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AudienceDisplay::closeEvent(QCloseEvent *event) {
    // The timer is stopped so it rebuilds no page of a closing window; closed tells the board,
    // which refreshes once the window is gone.
    m_pageTimer->stop();
    event->accept();
    emit closed();
}

void AudienceDisplay::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Type sizes and the board's page length follow the height. A layout settling while a page
    // is being built resizes nothing that matters here, and must not rebuild it under itself.
    if (m_building || event->size().height() == event->oldSize().height())
        return;
    // setView(m_view) finds the ranking unchanged, so the board keeps its page unless the new
    // height leaves fewer pages.
    applySizes();
    setView(m_view);
}
