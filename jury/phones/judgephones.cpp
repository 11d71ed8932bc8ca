/*
 * Builds the operator's window for the judges' phone service and keeps it in step with the
 * JudgeService reached through PhoneScoring. The constructor creates one card per judge in a grid,
 * a top row with the on/off switch and the chosen host address, an optional viewers' card, and a
 * bottom row with totals. refresh then rewrites every label from the service's state. It runs
 * after operator actions and whenever the service emits judgesChanged. Apart from the window's own
 * widgets, the only state kept here is the address each card last drew, which lets refresh skip
 * redrawing unchanged QR codes.
 */
#include "judgephones.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "jury/phones/phonescoring.h"
#include "shared/desktop/messageboxes.h"
#include "shared/lan/localnetwork.h"
#include "shared/lan/qrimage.h"

namespace {

// Used both as the window title and as the title of every message box this window raises.
const QString kTitle = QStringLiteral("评委手机打分");
// Cards per grid row: card i sits at row i / 5 and column i % 5, so judge 7 (i = 6) lands in row
// 1, column 1.
constexpr int kColumns = 5;
// Side in pixels of each QR label; the address label's fixed width below is derived from it.
constexpr int kCodePixels = 132;

}  // namespace

JudgePhones::JudgePhones(PhoneScoring &phones, MessageBoxes &boxes, QWidget *parent)
    : QDialog(parent), m_phones(phones), m_boxes(boxes) {
    setObjectName(QStringLiteral("JudgePhones"));
    setWindowTitle(kTitle);
    // Non-modal, so the operator can keep working in the scoring window while the board stays
    // open.
    setModal(false);
    resize(1070, 800);

    auto *top = new QHBoxLayout;
    m_switch = new QPushButton(QStringLiteral("开启服务"), this);
    m_switch->setObjectName(QStringLiteral("SwitchService"));
    m_switch->setAutoDefault(false);
    connect(m_switch, &QPushButton::clicked, this, &JudgePhones::switchService);
    m_state = new QLabel(this);
    m_state->setTextFormat(Qt::PlainText);
    m_state->setObjectName(QStringLiteral("ServiceState"));
    auto *hostCaption = new QLabel(QStringLiteral("本机地址："), this);
    m_host = new QComboBox(this);
    m_host->setObjectName(QStringLiteral("HostAddress"));
    // The list is filled once, here; judgeAddress uses whichever entry is current, the first one
    // until the operator picks another.
    m_host->addItems(localAddresses());
    hostCaption->setBuddy(m_host);
    // Picking a host changes every judge's address. Clearing each card's remembered address makes
    // refresh redraw its QR code and text, since a nonempty new address can no longer compare
    // equal to it.
    connect(m_host, qOverload<int>(&QComboBox::activated), this, [this] {
        for (Card &card : m_cards)
            card.shownAddress.clear();
        refresh();
    });
    top->addWidget(m_switch);
    top->addWidget(m_state, 1);
    top->addWidget(hostCaption);
    top->addWidget(m_host);

    auto *hint = new QLabel(
        QStringLiteral(
            "请各位评委用手机扫描自己的二维码（手机须与本机连接同一局域网）。"
            "手机提交的评分填入该评委的评分框（浅蓝底色），仍需点击“数据统计”才会统计保存；"
            "统计后手机不能再修改该项目的评分。更换链接后，旧链接立即失效。"),
        this);
    hint->setWordWrap(true);
    m_counts = new QLabel(this);
    m_counts->setTextFormat(Qt::PlainText);
    m_counts->setObjectName(QStringLiteral("JudgeCounts"));

    auto *grid = new QGridLayout;
    auto *board = new QWidget;
    board->setLayout(grid);
    for (int i = 0; i < JudgeCount; ++i) {
        const int judge = i + 1;
        auto *frame = new QFrame(board);
        frame->setFrameShape(QFrame::StyledPanel);
        auto *column = new QVBoxLayout(frame);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(3);
        // Cards are indexed from 0 while judges are numbered from 1; `judge` holds the 1-based
        // number that the service and the accessible name use.
        Card &card = m_cards[i];
        card.title = new QLabel(frame);
        // The judges' names come from the database.
        card.title->setTextFormat(Qt::PlainText);
        card.title->setObjectName(QStringLiteral("JudgeTitle_%1").arg(i));
        card.title->setAlignment(Qt::AlignCenter);
        QFont bold = card.title->font();
        bold.setBold(true);
        card.title->setFont(bold);
        card.code = new QLabel(frame);
        card.code->setTextFormat(Qt::PlainText);
        card.code->setFixedSize(kCodePixels, kCodePixels);
        card.code->setAlignment(Qt::AlignCenter);
        card.address = new QLabel(frame);
        card.address->setTextFormat(Qt::PlainText);
        card.address->setObjectName(QStringLiteral("JudgeAddress_%1").arg(i));
        card.address->setTextInteractionFlags(Qt::TextSelectableByMouse);
        card.address->setWordWrap(true);
        // Wide enough for the longest host and port on the first line, the token on the second.
        card.address->setMinimumWidth(kCodePixels + 44);
        card.address->setMaximumWidth(kCodePixels + 44);
        QFont small = card.address->font();
        // Scaled to 0.8 of the default, so a 10-point font becomes 8 points.
        small.setPointSizeF(small.pointSizeF() * 0.8);
        card.address->setFont(small);
        card.status = new QLabel(frame);
        card.status->setTextFormat(Qt::PlainText);
        card.status->setObjectName(QStringLiteral("JudgeStatus_%1").arg(i));
        card.status->setAlignment(Qt::AlignCenter);
        card.renew = new QPushButton(QStringLiteral("更换链接"), frame);
        card.renew->setObjectName(QStringLiteral("RenewJudge_%1").arg(i));
        card.renew->setAutoDefault(false);
        card.renew->setAccessibleName(QStringLiteral("更换%1号评委的链接").arg(judge));
        // No refresh here: renewToken emits judgesChanged, which is connected to refresh below, so
        // the new QR code arrives through that signal.
        connect(card.renew, &QPushButton::clicked, this,
                [this, judge] { m_phones.service().renewToken(judge); });
        column->addWidget(card.title);
        column->addWidget(card.code, 0, Qt::AlignHCenter);
        column->addWidget(card.address);
        column->addWidget(card.status);
        column->addWidget(card.renew);
        grid->addWidget(frame, i / kColumns, i % kColumns);
    }
    auto *scroll = new QScrollArea(this);
    // The grid is placed in a scroll area, so every card stays reachable when the window is
    // smaller than the board.
    scroll->setWidget(board);
    scroll->setWidgetResizable(true);

    auto *bottom = new QHBoxLayout;
    m_renewAll = new QPushButton(QStringLiteral("全部更换链接"), this);
    m_renewAll->setObjectName(QStringLiteral("RenewAll"));
    m_renewAll->setAutoDefault(false);
    connect(m_renewAll, &QPushButton::clicked, this, &JudgePhones::renewAll);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("ClosePhones"));
    close->setAutoDefault(false);
    // Close only hides the dialog; the object and the running service remain, so reopening shows
    // the same state.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    bottom->addWidget(m_renewAll);
    bottom->addStretch(1);
    bottom->addWidget(m_counts);
    bottom->addStretch(1);
    bottom->addWidget(close);

    // The viewers' card, shown once a viewers' page is set.
    m_viewerFrame = new QFrame(this);
    // m_viewerFrame is stored as a QWidget, so the cast is needed to reach the frame shape.
    static_cast<QFrame *>(m_viewerFrame)->setFrameShape(QFrame::StyledPanel);
    auto *viewerRow = new QHBoxLayout(m_viewerFrame);
    viewerRow->setContentsMargins(6, 6, 6, 6);
    m_viewer.code = new QLabel(m_viewerFrame);
    m_viewer.code->setTextFormat(Qt::PlainText);
    m_viewer.code->setFixedSize(kCodePixels, kCodePixels);
    m_viewer.code->setAlignment(Qt::AlignCenter);
    auto *viewerText = new QVBoxLayout;
    m_viewer.title = new QLabel(m_viewerFrame);
    m_viewer.title->setTextFormat(Qt::PlainText);
    m_viewer.title->setObjectName(QStringLiteral("ViewerTitle"));
    QFont viewerBold = m_viewer.title->font();
    viewerBold.setBold(true);
    m_viewer.title->setFont(viewerBold);
    m_viewer.address = new QLabel(m_viewerFrame);
    m_viewer.address->setTextFormat(Qt::PlainText);
    m_viewer.address->setObjectName(QStringLiteral("ViewerAddress"));
    m_viewer.address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_viewer.status = new QLabel(m_viewerFrame);
    m_viewer.status->setTextFormat(Qt::PlainText);
    m_viewer.status->setObjectName(QStringLiteral("ViewerStatus"));
    m_viewer.renew = new QPushButton(QStringLiteral("更换观众链接"), m_viewerFrame);
    m_viewer.renew->setObjectName(QStringLiteral("RenewViewer"));
    m_viewer.renew->setAutoDefault(false);
    // The viewers' renew callback is optional. refresh is called directly because the viewer card
    // is only redrawn when refresh runs.
    connect(m_viewer.renew, &QPushButton::clicked, this, [this] {
        if (m_viewerPage.renew)
            m_viewerPage.renew();
        refresh();
    });
    viewerText->addWidget(m_viewer.title);
    viewerText->addWidget(m_viewer.address);
    viewerText->addWidget(m_viewer.status);
    viewerText->addWidget(m_viewer.renew, 0, Qt::AlignLeft);
    viewerText->addStretch(1);
    viewerRow->addWidget(m_viewer.code);
    viewerRow->addLayout(viewerText, 1);
    // Stays hidden until setViewerPage supplies a path.
    m_viewerFrame->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(hint);
    layout->addWidget(m_viewerFrame);
    layout->addWidget(scroll, 1);
    layout->addLayout(bottom);

    // The service emits judgesChanged on connections, accepted scores, token renewals, start and
    // stop, so this one connection keeps the cards current.
    connect(&m_phones.service(), &JudgeService::judgesChanged, this, &JudgePhones::refresh);
    // Initial fill, so the labels are not blank before the first signal.
    refresh();
}

QStringList JudgePhones::localAddresses() {
    return LocalNetwork::localAddresses();
}

QString JudgePhones::judgeAddress(int judge) const {
    const JudgeService &service = m_phones.service();
    if (!service.isRunning())
        return QString();
    return QStringLiteral("http://%1:%2%3")
        .arg(m_host->currentText())
        .arg(service.port())
        .arg(service.pagePath(judge));
}

void JudgePhones::setViewerPage(ViewerPage page) {
    m_viewerPage = std::move(page);
    // The card shows only when a path callback is set; passing an empty ViewerPage hides it again.
    m_viewerFrame->setVisible(static_cast<bool>(m_viewerPage.path));
    refresh();
}

// Same scheme as judgeAddress, but the path comes from the callback on each call, so a renewed
// viewer path shows up on the next refresh.
QString JudgePhones::viewerAddress() const {
    const JudgeService &service = m_phones.service();
    if (!service.isRunning() || !m_viewerPage.path)
        return QString();
    return QStringLiteral("http://%1:%2%3")
        .arg(m_host->currentText())
        .arg(service.port())
        .arg(m_viewerPage.path());
}

// The QR code of an address on a card, drawn anew only when the address changed.
static void showCode(QLabel *code, const QString &address, int pixels) {
    // An empty address clears the image and puts placeholder text in the label instead.
    if (address.isEmpty()) {
        code->setPixmap(QPixmap());
        code->setText(QStringLiteral("服务未开启"));
        return;
    }
    // FastTransformation scales without smoothing, which keeps the code's squares sharp-edged.
    const QImage image = qrImage(address.toUtf8(), 3);
    code->setPixmap(QPixmap::fromImage(image).scaled(pixels, pixels, Qt::KeepAspectRatio,
                                                     Qt::FastTransformation));
}

// Stops the service when it is running; otherwise starts it and shows the service's error text if
// starting fails. refresh runs either way, so the button caption matches the new state.
void JudgePhones::switchService() {
    if (m_phones.service().isRunning()) {
        m_phones.stop();
    } else if (!m_phones.start()) {
        m_boxes.show(
            MessageBoxes::Icon::Critical, kTitle,
            QStringLiteral("无法开启评委手机打分服务：") + m_phones.service().errorString());
    }
    refresh();
}

void JudgePhones::renewAll() {
    // Nothing changes unless the operator confirms, since renewing cuts off every connected phone.
    if (!m_boxes.ask(MessageBoxes::Icon::Question, kTitle,
                     QStringLiteral("确实要更换全部评委的链接吗？已连接的手机将被断开，"
                                    "评委须重新扫描二维码。"),
                     false))
        return;
    // The service emits judgesChanged afterwards, which redraws every card with its new address.
    m_phones.service().renewAllTokens();
}

// Safe to call repeatedly: labels are rewritten, but QR images are generated again only for cards
// whose address changed.
void JudgePhones::refresh() {
    const JudgeService &service = m_phones.service();
    const bool running = service.isRunning();
    m_switch->setText(running ? QStringLiteral("停止服务") : QStringLiteral("开启服务"));
    m_state->setText(running ? QStringLiteral("服务已开启，端口 %1").arg(service.port())
                             : QStringLiteral("服务未开启"));
    int connected = 0;
    int submitted = 0;
    // Names come from the service, which has them as the phones show them.
    for (int i = 0; i < JudgeCount; ++i) {
        const int judge = i + 1;
        Card &card = m_cards[i];
        const QString name = service.judgeName(judge);
        const QString number = QStringLiteral("%1号评委").arg(judge);
        // The service's default name is the number label itself, so the number is not repeated. A
        // named judge 3 shows the number, a full-width space, then the name.
        card.title->setText(name == number ? number : number + QStringLiteral("　") + name);
        const QString address = judgeAddress(judge);
        // shownAddress holds the last address drawn on this card. Comparing against it avoids
        // generating a new QR image on every signal.
        if (address != card.shownAddress) {
            card.shownAddress = address;
            showCode(card.code, address, kCodePixels);
            card.address->setText(address);
        }
        const bool live = service.isConnected(judge);
        const QString value = service.submitted(judge);
        connected += live ? 1 : 0;
        // Tallies for the bottom line, printed against JudgeCount. For example, 12 connected and 9
        // with a value give 12 and 9 over that total.
        submitted += value.isEmpty() ? 0 : 1;
        QString status = live ? QStringLiteral("已连接") : QStringLiteral("未连接");
        // A connected judge who sent a value reads as the connected text, then the value.
        if (!value.isEmpty())
            status += QStringLiteral("，已提交 ") + value;
        card.status->setText(status);
        // Renewal is offered only while running, because a stopped service shows no address.
        card.renew->setEnabled(running);
    }
    m_renewAll->setEnabled(running);
    // Skipped when there is no viewers' page; the hidden card keeps its old texts.
    if (m_viewerPage.path) {
        m_viewer.title->setText(m_viewerPage.title);
        const QString address = viewerAddress();
        if (address != m_viewer.shownAddress) {
            m_viewer.shownAddress = address;
            showCode(m_viewer.code, address, kCodePixels);
            m_viewer.address->setText(address);
        }
        // The status callback is optional; without it the line is left empty.
        m_viewer.status->setText(m_viewerPage.status ? m_viewerPage.status() : QString());
        m_viewer.renew->setEnabled(running);
    }
    m_counts->setText(
        QStringLiteral("已连接 %1/%2　已提交 %3/%2").arg(connected).arg(JudgeCount).arg(submitted));
}
