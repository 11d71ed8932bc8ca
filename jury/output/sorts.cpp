/*
 * Shows every review item in a grid, lets the user sort it with the mouse or keyboard, and prints
 * or previews the result. fill() loads the database items into m_grid through the model, sets
 * m_widths and calls Renumber(), which rewrites the numbering and applies the widths. Mouse
 * presses and releases reach gridPressed() and gridReleased() through eventFilter().
 * gridReleased() flips the direction, sorts by one column, may move the pressed column, renumbers
 * and selects again. Renumber() also runs each time the window is activated, and printing and
 * preview read m_grid as it then stands.
 */
#include "sorts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <utility>

#include "jury/output/printouts.h"
#include "jury/output/printpreview.h"
#include "jury/output/rankingmodel.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "shared/desktop/messageboxes.h"
#include "shared/desktop/programsetup.h"

namespace {

const QString kCaption = QStringLiteral("评审结果排序");
const QString kGridTip = QStringLiteral(
    "点击表头上的字段名，将对相应表头内容按升序排列，再次点击则降序排列，还可伸缩或拖放相应列到新的"
    "位置。");
const QString kPrintTip = QStringLiteral(
    "打印时以最近点击表头上的字段名为准，将对相应表头内容按序排列打印，取三位小数（多余的四舍五入）"
    "。");
const QString kBackTip = QStringLiteral(
    "点击表头上的字段名,将对相应表头内容按升序排列,再次点击则降序排列,如此反复;"
    "还可伸缩或拖放相应列到新的位置。");

}  // namespace

Sorts::Sorts(ReviewDatabase &db, QString title, PrinterTarget &printer, MessageBoxes &boxes,
             QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_db(db),
      m_title(std::move(title)),
      m_printer(printer),
      m_boxes(boxes) {
    setObjectName(QStringLiteral("Sorts"));
    setWindowTitle(kCaption);
    setModal(true);
    setFixedSize(634, 388);
    setFont(suiteFont(QStringLiteral("宋体"), 9));

    // The model holds a reference to m_grid, so the grid must outlive both the model and the view;
    // the destructor handles this.
    m_model = new RankingModel(m_grid, this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("MSFlexGrid1"));
    // No label stands beside the grid: it goes by the caption of its window.
    m_view->setAccessibleName(kCaption);
    m_view->setToolTip(kGridTip);
    m_view->setGeometry(10, 8, 614, 303);
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(20);
    m_view->setWordWrap(false);
    QHeaderView *header = m_view->horizontalHeader();
    // The header does no clicking of its own; sorting comes only from the release handled in
    // eventFilter.
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // A minimum of 0 lets the 0 width kept for a hidden column be applied without being raised.
    header->setMinimumSectionSize(0);
    header->setDefaultAlignment(Qt::AlignCenter);
    // The two viewports deliver mouse presses and releases on the header and on the cells; the
    // view itself delivers the Enter and Space keys.
    header->viewport()->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);
    // Widths set by applyWidths are skipped here. A user drag marks the press as a resize and
    // stores the new width, so the next Renumber keeps it.
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (m_applyingWidths)
            return;
        m_resizing = true;
        if (column >= 0 && column < m_widths.size())
            m_widths[column] = size;
    });

    QFont buttonFont = suiteFont(QStringLiteral("宋体"), 10.5);
    // All buttons share one row at y 319 and one size. With autoDefault off, no button becomes the
    // one Enter presses in the dialog.
    auto makeButton = [&](const char *name, const QString &text, const QString &tip,
                          const QIcon &icon, int x) {
        auto *button = new QPushButton(icon, text, this);
        button->setObjectName(QLatin1String(name));
        button->setFont(buttonFont);
        button->setToolTip(tip);
        button->setAutoDefault(false);
        button->setGeometry(x, 319, 77, 57);
        return button;
    };
    m_print = makeButton("Command1", QStringLiteral("打  印"), kPrintTip,
                         QIcon::fromTheme(QStringLiteral("document-print"),
                                          style()->standardIcon(QStyle::SP_FileIcon)),
                         239);
    m_back = makeButton("Command2", QStringLiteral("返  回"), kBackTip,
                        QIcon::fromTheme(QStringLiteral("go-previous"),
                                         style()->standardIcon(QStyle::SP_ArrowBack)),
                        318);
    // Beyond the two buttons: the ranking as it would print, before it goes to paper.
    m_preview = makeButton(
        "PreviewButton", QStringLiteral("预  览"), QStringLiteral("在屏幕上预览打印的排序结果。"),
        QIcon::fromTheme(QStringLiteral("document-print-preview"),
                         style()->standardIcon(QStyle::SP_FileDialogContentsView)),
        547);
    connect(m_print, &QPushButton::clicked, this, &Sorts::printRanking);
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_preview, &QPushButton::clicked, this, &Sorts::previewRanking);

    // Centres the dialog over its parent; rect() already has the fixed 634x388 size.
    if (parent)
        move(parent->geometry().center() - rect().center());
    // Runs last because it resets the model and sizes the view's columns, so both must already
    // exist.
    fill();
}

Sorts::~Sorts() {
    // The view and its model read m_grid, a member that is gone before the dialog's own
    // destructor hides the window and the view asks for its header texts once more.
    // The event filter stops looking at the view while it is taken down.
    delete std::exchange(m_view, nullptr);
    delete std::exchange(m_model, nullptr);
}

void Sorts::fill() {
    // Each load starts descending, so the first release on a heading switches to ascending.
    m_direction = SortDirection::Descending;
    std::optional<QVector<ReviewItem>> items = m_db.allItems();
    // On a read failure the grid is emptied rather than left with older contents, and the error is
    // shown.
    if (!items) {
        reportError(m_db.lastError());
        m_model->change([](RankingGrid &grid) { grid.fill({}); });
    } else {
        m_model->change([&](RankingGrid &grid) { grid.fill(std::move(*items)); });
    }
    // With w = 96 the 13 widths are 48, 0 (hidden), 144, 96, then six of 72, then three of 96.
    const int w = DefaultColumnWidth;
    m_widths.clear();
    m_widths << w / 2 << 0 << w * 3 / 2 << w;
    for (int c = 4; c <= 9; ++c)
        m_widths << w * 3 / 4;
    m_widths << w << w << w;
    Renumber();
}

void Sorts::applyWidths() {
    // Raised so the sectionResized handler neither stores these widths nor treats them as a user
    // resize.
    m_applyingWidths = true;
    // Both bounds hold: m_widths has 13 entries, but the grid may have more or fewer columns, and
    // extra columns keep the view's own width.
    for (int c = 0; c < m_widths.size() && c < m_model->columnCount(); ++c) {
        m_view->setColumnHidden(c, m_widths[c] == 0);
        m_view->setColumnWidth(c, m_widths[c]);
    }
    m_applyingWidths = false;
}

void Sorts::Renumber() {
    // The count comes from the database each time, not from the grid. On failure neither the
    // numbering nor the widths are touched.
    const std::optional<int> count = m_db.itemCount();
    if (!count) {
        reportError(m_db.lastError());
        return;
    }
    m_model->change([&](RankingGrid &grid) { grid.renumber(*count); });
    applyWidths();
}

void Sorts::gridPressed(int pressedColumn) {
    m_pressedColumn = pressedColumn;
}

void Sorts::gridReleased(int releaseColumn) {
    const int columns = m_grid.columnCount();
    if (columns == 0)
        return;
    // The direction flips on every release, whatever the column. Releasing on column 3 after a
    // load sorts ascending; releasing on column 5 next sorts descending.
    m_direction = m_direction == SortDirection::Ascending ? SortDirection::Descending
                                                          : SortDirection::Ascending;
    // A release off every column (-1) sorts by the last column, so with 13 columns it sorts by 12.
    // Values above range are clamped to 12 as well.
    const int key = qBound(0, releaseColumn < 0 ? columns - 1 : releaseColumn, columns - 1);
    // Read before the reset, because the reset clears the view's current index and selection.
    const QModelIndex current = m_view->currentIndex();
    m_model->change([&](RankingGrid &grid) {
        grid.sort(key, m_direction);
        // Column 0 is the fixed column of row numbers: it neither moves nor takes a moved
        // column, or the numbering would be written over a field.
        if (m_pressedColumn > 0 && key > 0 && m_pressedColumn != key) {
            // The sort key is the column as it stood before the move. Pressing heading 2 and
            // releasing on 5 sorts by column 5, then moves column 2 to position 5, and its width
            // moves with it.
            grid.moveColumn(m_pressedColumn, key);
            if (m_pressedColumn < m_widths.size() && key < m_widths.size())
                m_widths.move(m_pressedColumn, key);
        }
    });
    // The rows now sit in a new order, so the numbers in column 0 are written again.
    Renumber();
    // The selection runs from the current cell's column to the last column.
    if (m_model->rowCount() > 0) {
        // The earlier position is kept by row and column number, not by content. With no current
        // cell, the selection starts in row 0 at the sort column.
        const int row = current.isValid() ? current.row() : 0;
        const int column = current.isValid() ? current.column() : key;
        const QModelIndex from = m_model->index(row, column);
        const QModelIndex to = m_model->index(row, columns - 1);
        // The current index is set without touching the selection, then the range is selected.
        // With current (4, 2) and 13 columns, row 4 is selected from column 2 through column 12.
        m_view->selectionModel()->setCurrentIndex(from, QItemSelectionModel::NoUpdate);
        m_view->selectionModel()->select(QItemSelection(from, to),
                                         QItemSelectionModel::ClearAndSelect);
    }
}

bool Sorts::eventFilter(QObject *watched, QEvent *event) {
    if (m_view && watched == m_view && event->type() == QEvent::KeyPress) {
        // Enter and Space act as a click on the current cell, so the grid sorts without a mouse.
        auto *key = static_cast<QKeyEvent *>(event);
        const bool press = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                            key->key() == Qt::Key_Space) &&
                           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (press && m_view->currentIndex().isValid()) {
            // No pressed heading, so no column moves; the grid only sorts by the current cell's
            // column.
            gridPressed(-1);
            gridReleased(m_view->currentIndex().column());
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    QHeaderView *header = m_view ? m_view->horizontalHeader() : nullptr;
    // While a release is being forwarded, this same filter sees it again. Returning false lets it
    // reach the view untouched.
    if (m_forwarding)
        return false;
    const bool onHeader = header && watched == header->viewport();
    const bool onCells = m_view && watched == m_view->viewport();
    if (!onHeader && !onCells)
        return QDialog::eventFilter(watched, event);
    // A press on a heading records that column; a press in the cells records -1, so its release
    // only sorts.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int x = mouse->position().toPoint().x();
        // Cleared on every press; only a sectionResized signal during this drag sets it again.
        m_resizing = false;
        gridPressed(onHeader ? header->logicalIndexAt(x) : -1);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int x = mouse->position().toPoint().x();
        int column = onHeader ? header->logicalIndexAt(x) : m_view->columnAt(x);
        // A drag that ends beyond the grid's edge ends on the first or the last visible column.
        if (column < 0 && header->count() > 0)
            column = header->logicalIndex(x < 0 ? 0 : header->count() - 1);
        if (m_resizing) {
            // Widening or narrowing a column is not a click on it.
            m_resizing = false;
            m_pressedColumn = -1;
        } else {
            // The view finishes its own handling of the release first (a drag ending outside
            // the cells would otherwise undo the selection set below), then the grid sorts.
            m_forwarding = true;
            QCoreApplication::sendEvent(watched, event);
            m_forwarding = false;
            gridReleased(column);
            // Returning true keeps the view from getting this release a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool Sorts::event(QEvent *event) {
    // Each activation reads the item count again, so the numbering follows database changes made
    // while another window was active.
    if (event->type() == QEvent::WindowActivate)
        Renumber();
    return QDialog::event(event);
}

void Sorts::printRanking() {
    // Prints from m_grid in its current row order and column arrangement.
    RankingPrintout(m_grid, m_title, m_printer, m_boxes);
}

void Sorts::previewRanking() {
    QString error;
    // On failure the grid is not turned into rows, and the returned text is shown instead of a
    // preview.
    const std::optional<QVector<ResultRow>> rows = rankingRows(m_grid, &error);
    if (!rows) {
        reportError(error);
        return;
    }
    showPrintPreview(PrintLayout::resultsTable(*rows, m_title), m_boxes, this);
}

void Sorts::reportError(const QString &text) {
    m_boxes.show(MessageBoxes::Icon::Critical, QString(), text);
}
