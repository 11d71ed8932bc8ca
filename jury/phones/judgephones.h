#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "jury/reviewdb/reviewdatabase.h"

class MessageBoxes;
class PhoneScoring;
class QComboBox;
class QLabel;
class QPushButton;

// The operator's board of the judges' phone service: the switch, the address the phones use, and
// for each judge a QR code of their own address, whether their phone is connected and what they
// have submitted for the item on display. It stays open beside the scoring window while scores
// come in.
class JudgePhones : public QDialog {
    Q_OBJECT
public:
    JudgePhones(PhoneScoring &phones, MessageBoxes &boxes, QWidget *parent = nullptr);

    // The machine's addresses a phone on the local network can reach, the likeliest first.
    static QStringList localAddresses();
    // The full address of judge 1 … 20's page, as the QR code holds it; empty while stopped.
    QString judgeAddress(int judge) const;

    void switchService();  // 开启服务 / 停止服务
    void renewAll();       // 全部更换链接

    // A read-only page for the hall served beside the judges' pages: its own card with the
    // address and QR code. `path` gives the page's path, `status` a line about its viewers,
    // `renew` issues a new address.
    struct ViewerPage {
        QString title;
        std::function<QString()> path;
        std::function<QString()> status;
        std::function<void()> renew;
    };
    void setViewerPage(ViewerPage page);
    // The full address of the viewers' page; empty while stopped or without one.
    QString viewerAddress() const;
    // Shows the service's and the viewers' state anew.
    void refresh();

private:
    struct Card {
        QLabel *title = nullptr;
        QLabel *code = nullptr;
        QLabel *address = nullptr;
        QLabel *status = nullptr;
        QPushButton *renew = nullptr;
        QString shownAddress;
    };

    PhoneScoring &m_phones;
    MessageBoxes &m_boxes;
    QPushButton *m_switch = nullptr;
    QLabel *m_state = nullptr;
    QComboBox *m_host = nullptr;
    QLabel *m_counts = nullptr;
    QPushButton *m_renewAll = nullptr;
    std::array<Card, JudgeCount> m_cards;
    ViewerPage m_viewerPage;
    QWidget *m_viewerFrame = nullptr;
    Card m_viewer;
};
