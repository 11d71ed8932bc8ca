/*
 * Builds the operator's dialog for the stage service: a start and stop switch, a chooser for which
 * local address to advertise, and two cards that show the viewer and control links as text and as
 * QR codes. Everything shown is derived in refresh from the service's state and the chosen
 * address. refresh runs after construction, after each switch, when the address changes and
 * whenever the service reports that its connections have changed. Each card remembers the address
 * it last drew, so a refresh redraws the code only when the link has changed.
 */
#include "stageboard.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/desktop/messageboxes.h"
#include "shared/lan/localnetwork.h"
#include "shared/lan/qrimage.h"
#include "stageservice.h"

namespace {

const QString kTitle = QStringLiteral("讲台页与遥控");
constexpr int kCodePixels = 200;

}  // namespace

StageBoard::StageBoard(StageService &service, MessageBoxes &boxes, QWidget *parent)
    : QDialog(parent), m_service(service), m_boxes(boxes) {
    setObjectName(QStringLiteral("StageBoard"));
    setWindowTitle(kTitle);
    // Modeless, so the main window stays usable while the board is open.
    setModal(false);

    auto *top = new QHBoxLayout;
    m_switch = new QPushButton(QStringLiteral("开启服务"), this);
    m_switch->setObjectName(QStringLiteral("SwitchService"));
    m_switch->setAutoDefault(false);
    connect(m_switch, &QPushButton::clicked, this, &StageBoard::switchService);
    m_state = new QLabel(this);
    m_state->setTextFormat(Qt::PlainText);
    m_state->setObjectName(QStringLiteral("ServiceState"));
    auto *hostCaption = new QLabel(QStringLiteral("本机地址："), this);
    m_host = new QComboBox(this);
    m_host->setObjectName(QStringLiteral("HostAddress"));
    m_host->addItems(LocalNetwork::localAddresses());
    hostCaption->setBuddy(m_host);
    // Clearing what each card last showed forces both codes to be redrawn for the newly chosen
    // address.
    connect(m_host, qOverload<int>(&QComboBox::activated), this, [this] {
        m_viewer.shown.clear();
        m_control.shown.clear();
        refresh();
    });
    top->addWidget(m_switch);
    top->addWidget(m_state, 1);
    top->addWidget(hostCaption);
    top->addWidget(m_host);

    auto *hint = new QLabel(
        QStringLiteral("讲台页：演讲台上的平板电脑扫描左边的二维码，显示剩余时间，只能查看。"
                       "遥控页：会议主持人的手机扫描右边的二维码，可开始、暂停、恢复、中止计时，"
                       "未计时时可修改定时长度和报时方式。设备须与本机连接同一局域网；"
                       "更换链接后，旧链接立即失效。"),
        this);
    hint->setWordWrap(true);

    auto *cards = new QHBoxLayout;
    // Builds one card's frame and fills in the widget pointers of the given Card. The name is used
    // both for the address label and, with a prefix, for the renew button.
    auto makeCard = [this, cards](Card &card, const QString &title, const char *name,
                                  const QString &renewName) {
        auto *frame = new QFrame(this);
        frame->setFrameShape(QFrame::StyledPanel);
        auto *column = new QVBoxLayout(frame);
        auto *caption = new QLabel(title, frame);
        caption->setAlignment(Qt::AlignCenter);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        card.code = new QLabel(frame);
        card.code->setTextFormat(Qt::PlainText);
        card.code->setFixedSize(kCodePixels, kCodePixels);
        card.code->setAlignment(Qt::AlignCenter);
        card.address = new QLabel(frame);
        card.address->setTextFormat(Qt::PlainText);
        card.address->setObjectName(QLatin1String(name));
        card.address->setTextInteractionFlags(Qt::TextSelectableByMouse);
        card.address->setWordWrap(true);
        card.address->setMinimumWidth(kCodePixels + 60);
        card.renew = new QPushButton(QStringLiteral("更换链接"), frame);
        card.renew->setObjectName(QStringLiteral("Renew") + QLatin1String(name));
        card.renew->setAutoDefault(false);
        card.renew->setAccessibleName(renewName);
        column->addWidget(caption);
        column->addWidget(card.code, 0, Qt::AlignHCenter);
        column->addWidget(card.address);
        column->addWidget(card.renew);
        cards->addWidget(frame);
    };
    makeCard(m_viewer, QStringLiteral("讲台页（只读）"), "ViewerAddress",
             QStringLiteral("更换讲台页的链接"));
    makeCard(m_control, QStringLiteral("遥控页（主持人手机）"), "ControlAddress",
             QStringLiteral("更换遥控页的链接"));
    connect(m_viewer.renew, &QPushButton::clicked, this, &StageBoard::renewViewer);
    connect(m_control.renew, &QPushButton::clicked, this, &StageBoard::renewControl);

    auto *bottom = new QHBoxLayout;
    m_counts = new QLabel(this);
    m_counts->setTextFormat(Qt::PlainText);
    m_counts->setObjectName(QStringLiteral("StageCounts"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("CloseStageBoard"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    bottom->addWidget(m_counts, 1);
    bottom->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(hint);
    layout->addLayout(cards);
    layout->addLayout(bottom);

    // Renewals and new connections reach the board through this signal; the renew slots call only
    // the service.
    connect(&m_service, &StageService::connectionsChanged, this, &StageBoard::refresh);
    refresh();
}

QString StageBoard::addressOf(const QString &path) const {
    if (!m_service.isRunning())
        return QString();
    return QStringLiteral("http://%1:%2%3")
        .arg(m_host->currentText())
        .arg(m_service.port())
        .arg(path);
}

QString StageBoard::viewerAddress() const {
    return addressOf(m_service.viewerPath());
}

QString StageBoard::controlAddress() const {
    return addressOf(m_service.controlPath());
}

void StageBoard::switchService() {
    if (m_service.isRunning()) {
        m_service.stop();
    } else {
        // The same port again where it is free, so pages still open find the service.
        const bool started =
            (m_lastPort != 0 && m_service.start(QHostAddress::AnyIPv4, m_lastPort)) ||
            m_service.start(QHostAddress::AnyIPv4, 0);
        if (started)
            m_lastPort = m_service.port();
        else
            m_boxes.show(MessageBoxes::Icon::Critical, kTitle,
                         QStringLiteral("无法开启讲台页与遥控服务：") + m_service.errorString());
    }
    refresh();
}

void StageBoard::renewViewer() {
    m_service.renewViewer();
}

void StageBoard::renewControl() {
    m_service.renewControl();
}

void StageBoard::showCard(Card &card, const QString &address) {
    // The renew button follows the service state on every call, even when the code itself is not
    // redrawn.
    card.renew->setEnabled(m_service.isRunning());
    // drawn is needed because the default shown value is already empty: without it, the first
    // refresh while stopped would skip drawing the placeholder.
    if (card.drawn && address == card.shown)
        return;
    card.drawn = true;
    card.shown = address;
    if (address.isEmpty()) {
        card.code->setPixmap(QPixmap());
        card.code->setText(QStringLiteral("服务未开启"));
    } else {
        card.code->setText(QString());
        const QImage code = qrImage(address.toUtf8(), 4);
        // Fast scaling copies pixels without smoothing, so the modules keep hard edges at 200
        // pixels.
        card.code->setPixmap(QPixmap::fromImage(code).scaled(
            kCodePixels, kCodePixels, Qt::KeepAspectRatio, Qt::FastTransformation));
    }
    card.address->setText(address);
}

void StageBoard::refresh() {
    const bool running = m_service.isRunning();
    m_switch->setText(running ? QStringLiteral("停止服务") : QStringLiteral("开启服务"));
    m_state->setText(running ? QStringLiteral("服务已开启，端口 %1").arg(m_service.port())
                             : QStringLiteral("服务未开启"));
    showCard(m_viewer, viewerAddress());
    showCard(m_control, controlAddress());
    // The counts line is blanked while stopped rather than showing zeros.
    m_counts->setText(running ? QStringLiteral("讲台页已连接 %1 个，遥控页已连接 %2 个")
                                    .arg(m_service.viewers())
                                    .arg(m_service.controllers())
                              : QString());
}
