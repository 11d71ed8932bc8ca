/*
 * Shows the model's current view on a frameless, cursorless window meant for a monitor facing the
 * speaker. The model's changed signal and each resize call refresh, which sets the colours and the
 * five lines' texts and then recomputes the fonts in fitFigure. showOn moves the window to the
 * chosen screen and fills it. Escape only closes the window, so it can be shown again.
 */
#include "stagedisplay.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "shared/desktop/programsetup.h"
#include "stagemodel.h"

namespace {

const QString kFace = QStringLiteral("黑体");

QLabel *makeLine(QWidget *parent, const char *name) {
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

StageDisplay::StageDisplay(const StageModel &model, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_model(model) {
    setObjectName(QStringLiteral("StageDisplay"));
    setWindowTitle(QStringLiteral("演讲者大屏"));
    // With delete-on-close off, Escape's close only hides the window, and the widget and its model
    // connection survive for the next showOn.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCursor(Qt::BlankCursor);
    setAutoFillBackground(true);
    m_phase = makeLine(this, "StagePhase");
    m_caption = makeLine(this, "StageCaption");
    m_figure = makeLine(this, "StageFigure");
    m_elapsed = makeLine(this, "StageElapsed");
    m_message = makeLine(this, "StageMessage");
    m_message->setWordWrap(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->addWidget(m_phase);
    column->addWidget(m_caption);
    column->addWidget(m_figure, 1);
    column->addWidget(m_elapsed);
    column->addWidget(m_message);
    connect(&m_model, &StageModel::changed, this, &StageDisplay::refresh);
    resize(960, 540);
    refresh();
}

void StageDisplay::showOn(QScreen *screen) {
    if (screen) {
        // The window goes to the monitor first, then fills it.
        if (isFullScreen())
            showNormal();
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    // With a null screen the window simply goes full screen wherever it already is.
    showFullScreen();
    raise();
    activateWindow();
}

void StageDisplay::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StageDisplay::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    refresh();
}

void StageDisplay::refresh() {
    const StageView &view = m_model.view();
    // A lit half of the flash turns the screen into the phase's colour, the figures dark.
    const QColor background = view.flashLit ? view.colour : QColor(Qt::black);
    const QColor figure = view.flashLit ? QColor(Qt::black) : view.colour;
    const QColor plain = view.flashLit ? QColor(Qt::black) : QColor(0xe0, 0xe0, 0xe0);
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    setPalette(p);
    auto paint = [](QLabel *label, const QColor &colour) {
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, colour);
        label->setPalette(lp);
    };
    paint(m_phase, figure);
    paint(m_caption, plain);
    paint(m_figure, figure);
    paint(m_elapsed, plain);
    paint(m_message, view.flashLit ? QColor(Qt::black) : QColor(0xff, 0xff, 0xff));
    m_phase->setText(view.phaseText);
    m_caption->setText(view.bigCaption);
    m_figure->setText(view.bigText);
    // The paused time follows the elapsed time after two ideographic spaces, and only when there
    // is one.
    m_elapsed->setText(view.pausedText.isEmpty()
                           ? view.elapsedText
                           : view.elapsedText + QStringLiteral("　　") + view.pausedText);
    m_message->setText(view.message);
    m_message->setVisible(!view.message.isEmpty());
    fitFigure();
}

// The figure as large as the screen allows: its width at most the screen's, its height what the
// other lines leave.
void StageDisplay::fitFigure() {
    // At 1080 pixels high the three small lines get 77 pixels and the message 108. At 1920 wide,
    // heightRoom is 1080 - 308 - 80 = 692 pixels without a message, or 557 pixels with one.
    const int side = qMax(1, height() / 14);
    QFont lineFont = suiteFont(kFace, 12, true);
    lineFont.setPixelSize(side);
    for (QLabel *l : {m_phase, m_caption, m_elapsed})
        l->setFont(lineFont);
    QFont messageFont = suiteFont(kFace, 12, true);
    messageFont.setPixelSize(qMax(1, height() / 10));
    m_message->setFont(messageFont);

    // An empty figure is measured as "00:00:00", so the size does not jump when text appears.
    const QString sample =
        m_figure->text().isEmpty() ? QStringLiteral("00:00:00") : m_figure->text();
    const int widthRoom = qMax(1, width() - 60);
    const int heightRoom =
        qMax(1, height() - 4 * side - (m_message->isVisible() ? height() / 8 : 0) - 80);
    QFont f = suiteFont(kFace, 12, true);
    f.setPixelSize(100);
    const QFontMetrics at100(f);
    // Advance and height grow roughly in proportion to pixel size, so one measurement at 100
    // pixels gives the size that fits each room. The smaller of the two wins, with 8 pixels as the
    // floor.
    const double byWidth = 100.0 * widthRoom / qMax(1, at100.horizontalAdvance(sample));
    const double byHeight = 100.0 * heightRoom / qMax(1, at100.height());
    f.setPixelSize(qMax(8, int(qMin(byWidth, byHeight))));
    m_figure->setFont(f);
}
