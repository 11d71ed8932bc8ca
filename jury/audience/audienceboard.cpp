/*
 * Builds the operator's non-modal dialog for the hall display: a screen picker, three display
 * options, and an open/close switch with a state label. Toggling any option box pushes a fresh
 * AudienceOptions value into the shared AudienceFeed. switchDisplay either closes the open
 * display, or creates an AudienceDisplay wired to the feed's viewChanged signal and shows it on
 * the chosen screen. m_display is a QPointer, so it turns null by itself once the display deletes
 * itself on close. refresh reads it to set the switch text and the state label, and to decide
 * whether the screen can still be picked.
 */
#include "audienceboard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "jury/audience/audiencedisplay.h"
#include "jury/audience/audiencefeed.h"

namespace {

const QString kOpen = QStringLiteral("打开大屏");
const QString kClose = QStringLiteral("关闭大屏");

// Screens are numbered from 1 by their place in QGuiApplication::screens(), not by the offered
// order, so a monitor keeps its number when the list is reordered; index 0 at 1920×1080 reads 显示器
// 1（1920×1080）.
QString screenText(const QScreen *screen, int index) {
    const QRect g = screen->geometry();
    QString text =
        QStringLiteral("显示器 %1（%2×%3）").arg(index + 1).arg(g.width()).arg(g.height());
    if (screen == QGuiApplication::primaryScreen())
        text += QStringLiteral(" 主显示器");
    return text;
}

}  // namespace

AudienceBoard::AudienceBoard(AudienceFeed &feed, QWidget *parent) : QDialog(parent), m_feed(feed) {
    setObjectName(QStringLiteral("AudienceBoard"));
    setWindowTitle(QStringLiteral("现场大屏"));
    setModal(false);

    auto *column = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_screens = new QComboBox(this);
    m_screens->setObjectName(QStringLiteral("AudienceScreen"));
    auto *screenCaption = new QLabel(QStringLiteral("显示器："), this);
    screenCaption->setBuddy(m_screens);
    form->addRow(screenCaption, m_screens);
    column->addLayout(form);

    m_countOnly = new QCheckBox(QStringLiteral("评分统计后再显示"), this);
    m_countOnly->setObjectName(QStringLiteral("AudienceCountOnly"));
    m_countOnly->setToolTip(
        QStringLiteral("统计前只显示已评分的评委人数，统计后再显示各评委的评分"));
    m_names = new QCheckBox(QStringLiteral("显示评委姓名"), this);
    m_names->setObjectName(QStringLiteral("AudienceNames"));
    m_names->setToolTip(QStringLiteral("按评委姓名显示；未录入姓名的评委仍按编号显示"));
    m_ranking = new QCheckBox(QStringLiteral("显示排名榜"), this);
    m_ranking->setObjectName(QStringLiteral("AudienceRanking"));
    m_ranking->setToolTip(QStringLiteral("按最终得分显示已统计项目的排名，显示不下时自动翻页"));
    for (QCheckBox *box : {m_countOnly, m_names, m_ranking}) {
        column->addWidget(box);
        // Every toggle sends all three options together, so the feed always receives the complete
        // set.
        connect(box, &QCheckBox::toggled, this, &AudienceBoard::optionsChanged);
    }

    auto *row = new QHBoxLayout;
    m_switch = new QPushButton(kOpen, this);
    m_switch->setObjectName(QStringLiteral("AudienceSwitch"));
    // Kept from becoming the dialog's default button, so pressing Enter in the dialog does not
    // toggle the display.
    m_switch->setAutoDefault(false);
    connect(m_switch, &QPushButton::clicked, this, &AudienceBoard::switchDisplay);
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("AudienceState"));
    row->addWidget(m_switch);
    row->addWidget(m_state, 1);
    column->addLayout(row);
    auto *hint = new QLabel(QStringLiteral("大屏上按 Esc 键亦可关闭。"), this);
    column->addWidget(hint);

    // Listing the screens before the first refresh means the picker already holds a choice; adding
    // or removing a monitor later rebuilds the list.
    fillScreens();
    connect(qApp, &QGuiApplication::screenAdded, this, &AudienceBoard::fillScreens);
    connect(qApp, &QGuiApplication::screenRemoved, this, &AudienceBoard::fillScreens);
    refresh();
}

AudienceBoard::~AudienceBoard() {
    // m_display is already null once the display has closed and deleted itself, so only a display
    // that is still open is deleted here.
    delete m_display;
}

void AudienceBoard::showEvent(QShowEvent *event) {
    // The dialog is placed only on its first show, so later shows keep wherever the operator has
    // moved it.
    if (!m_placed) {
        m_placed = true;
        placeBesideOwner();
    }
    QDialog::showEvent(event);
}

void AudienceBoard::placeBesideOwner() {
    const QWidget *owner = parentWidget();
    if (!owner)
        return;
    // Laid out first, so that the size tested against the free area matches the dialog's contents.
    adjustSize();
    const QRect window = owner->frameGeometry();
    const QScreen *screen = owner->screen();
    const QRect room = screen ? screen->availableGeometry() : window;
    // Right of the window, else left, below or above, wherever it fits whole; on a screen too
    // small for any of them, at the right edge, overlapping the window's edge, not its middle.
    const QSize size = frameGeometry().size();
    const QPoint places[] = {
        {window.right() + 8, window.top()},
        {window.left() - 8 - size.width(), window.top()},
        {window.left(), window.bottom() + 8},
        {window.left(), window.top() - 8 - size.height()},
    };
    for (const QPoint &place : places) {
        if (room.contains(QRect(place, size))) {
            move(place);
            return;
        }
    }
    // Fallback: right edge of the free area, or its left edge if the dialog is wider, with the top
    // clamped so the bottom stays on screen. For a free area of 0–1919 by 0–1039, a 400×300 dialog
    // and the owner's top at 900: x = 1519, and y = qBound(0, 900, 739) = 739.
    const int x = qMax(room.left(), room.right() - size.width());
    const int y = qBound(room.top(), window.top(), qMax(room.top(), room.bottom() - size.height()));
    move(x, y);
}

QList<QScreen *> AudienceBoard::offeredScreens(const QWidget *operatorWindow) {
    QList<QScreen *> screens = QGuiApplication::screens();
    // stable_partition keeps the system order within each group and moves the operator's screen to
    // the end. With no operator window, own is null, no screen equals it, and the order stays
    // unchanged.
    const QScreen *own = operatorWindow ? operatorWindow->screen() : nullptr;
    // The projector is rarely the monitor the operator works on.
    std::stable_partition(screens.begin(), screens.end(),
                          [own](const QScreen *screen) { return screen != own; });
    return screens;
}

void AudienceBoard::fillScreens() {
    // The current choice is remembered by its QScreen pointer and restored if that screen is still
    // listed. Otherwise the picker keeps its first entry, which is a screen not holding the
    // operator's window whenever such a screen exists.
    QScreen *chosen = m_screens->currentData().value<QScreen *>();
    const QList<QScreen *> all = QGuiApplication::screens();
    m_screens->clear();
    for (QScreen *screen : offeredScreens(parentWidget()))
        m_screens->addItem(screenText(screen, int(all.indexOf(screen))),
                           QVariant::fromValue(screen));
    const int again = m_screens->findData(QVariant::fromValue(chosen));
    if (again >= 0)
        m_screens->setCurrentIndex(again);
}

void AudienceBoard::optionsChanged() {
    AudienceOptions options;
    options.countOnly = m_countOnly->isChecked();
    options.judgeNames = m_names->isChecked();
    options.ranking = m_ranking->isChecked();
    m_feed.setOptions(options);
}

void AudienceBoard::switchDisplay() {
    // A second press closes the open display. WA_DeleteOnClose then deletes it, the QPointer
    // clears, and the queued refresh turns the switch back.
    if (m_display) {
        m_display->close();
        return;
    }
    m_display = new AudienceDisplay();
    m_display->setAttribute(Qt::WA_DeleteOnClose);
    connect(&m_feed, &AudienceFeed::viewChanged, m_display.data(), &AudienceDisplay::setView);
    connect(m_display.data(), &AudienceDisplay::closed, this, [this] {
        // Refreshed once the window is gone.
        QMetaObject::invokeMethod(this, &AudienceBoard::refresh, Qt::QueuedConnection);
    });
    // Queued: while the display is being destroyed it is no longer a display, and the pointer to
    // it is cleared only after this signal.
    connect(m_display.data(), &QObject::destroyed, this, &AudienceBoard::refresh,
            Qt::QueuedConnection);
    // The feed is refreshed and its current view pushed by hand, so the display opens with the
    // present state instead of waiting for the next viewChanged.
    m_feed.refresh();
    m_display->setView(m_feed.view());
    m_display->showOn(m_screens->currentData().value<QScreen *>());
    // Refreshed at once, so the switch reads 关闭大屏 and the screen picker is locked while the
    // display is up.
    refresh();
}

void AudienceBoard::refresh() {
    // Open means both existing and visible; a display that has closed but is still awaiting
    // deletion counts as not open.
    const bool open = m_display && m_display->isVisible();
    m_switch->setText(open ? kClose : kOpen);
    m_state->setText(open ? QStringLiteral("大屏已打开") : QStringLiteral("大屏未打开"));
    m_screens->setEnabled(!open);
}
